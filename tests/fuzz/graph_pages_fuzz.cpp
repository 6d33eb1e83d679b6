// Graph's answers to mail listings and JSON batches: a listing page (messages and the
// next link, sorted when searched), the folders, the subscriptions of an account, and the
// parts of a batch answer matched against the parts sent.

#include "app/features/mail/data/graph/graph_batch.h"
#include "app/features/mail/data/graph/graph_listing.h"
#include "app/features/mail/data/graph/graph_subscriptions.h"

#include "app/core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    const QJsonObject json = document.object();
    for (const bool searched : {false, true}) {
        try {
            (void)graphMessagePageFromJson(json, searched).messages.size();
        } catch (const Error &) {
        }
    }
    for (const QJsonValue &value : json.value(QStringLiteral("value")).toArray()) {
        try {
            (void)outlookFolderFromJson(value.toObject());
        } catch (const Error &) {
        }
    }
    const GraphAccountSubscriptions subscriptions =
        graphAccountSubscriptions(json.value(QStringLiteral("value")).toArray(), QStringLiteral("maya@example.org"));
    (void)subscriptions.surplus.size();
    const QList<QJsonObject> answers = graphBatchAnswers(json);
    QList<QJsonObject> parts;
    for (int i = 1; i <= 3; ++i)
        parts << QJsonObject{{QStringLiteral("id"), QString::number(i)}};
    try {
        requireGraphPartsTaken(answers, parts, QStringLiteral("Graph mail change"));
    } catch (const Error &) {
    }
    return 0;
}
