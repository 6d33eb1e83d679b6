// Mail as the services describe it in JSON: Gmail messages, labels and history records,
// Graph messages, and the stored mail record.

#include "app/features/mail/data/gmail_history.h"
#include "app/features/mail/data/gmail_resources.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/outlook_message_entity.h"

#include "app/core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QList<QJsonObject> objects;
    if (document.isObject())
        objects << document.object();
    for (const QJsonValue &value : document.array())
        objects << value.toObject();
    for (const QJsonObject &object : objects) {
        try {
            (void)gmailMessageFromJson(object);
            (void)gmailLabelFromJson(object);
            (void)gmailHistoryFromJson(object);
            (void)outlookMessageFromJson(object);
            (void)MailEntity::fromJson(object).toJson();
        } catch (const Error &) {
            // A record the reader refuses, with a clear error.
        }
    }
    return 0;
}
