#include "app/features/mail/data/graph/graph_batch.h"

#include "app/features/mail/data/graph/graph_http.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace quorin {

namespace {

QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString messagePath(const QString &messageId)
{
    return QStringLiteral("/me/messages/") + segment(messageId);
}

QJsonObject jsonHeaders()
{
    return QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

QJsonObject withoutInnerCredentials(QJsonObject part)
{
    const auto headers = part.find(QStringLiteral("headers"));
    if (headers == part.end() || !headers->isObject())
        return part;
    QJsonObject kept;
    const QJsonObject given = headers->toObject();
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (it.key().compare(QLatin1String("Authorization"), Qt::CaseInsensitive) != 0)
            kept.insert(it.key(), it.value());
    }
    part.insert(QStringLiteral("headers"), kept);
    return part;
}

// Graph reads a part's URL relative to the version root and refuses the whole batch for
// an absolute one.
QJsonObject patchPart(const QString &messageId, const QJsonObject &body)
{
    return QJsonObject{{QStringLiteral("id"), messageId},
                       {QStringLiteral("method"), QStringLiteral("PATCH")},
                       {QStringLiteral("url"), messagePath(messageId)},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("headers"), jsonHeaders()}};
}

} // namespace

QCoro::Task<QList<QJsonObject>> graphBatchRequest(QUrl graphRoot, QString accessToken, QList<QJsonObject> parts)
{
    QList<QJsonObject> answers;
    QUrl batchUrl = serviceUrl(graphRoot, {});
    batchUrl.setPath(batchUrl.path(QUrl::FullyEncoded) + QStringLiteral("/$batch"), QUrl::StrictMode);
    for (qsizetype from = 0; from < parts.size(); from += kGraphBatchSize) {
        QJsonArray chunk;
        for (const QJsonObject &part : parts.mid(from, kGraphBatchSize))
            chunk.append(withoutInnerCredentials(part));
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("requests"), chunk}}).toJson(QJsonDocument::Compact);
        auto sending = sendServiceRequest("POST", batchUrl, accessToken, body, true);
        const ServiceHttpAnswer answer = co_await sending;
        if (answer.status == 0)
            throw ServiceRequestError(QStringLiteral("Graph batch failed: ") + answer.transportError, 0);
        answers << graphBatchAnswers(graphJsonObject(answer, QStringLiteral("Graph batch")));
    }
    co_return answers;
}

QList<QJsonObject> graphBatchAnswers(const QJsonObject &json)
{
    QList<QJsonObject> answers;
    for (const QJsonValue &response : json.value(QStringLiteral("responses")).toArray())
        answers << response.toObject();
    return answers;
}

void requireGraphPartsTaken(const QList<QJsonObject> &answers, const QList<QJsonObject> &parts, const QString &what)
{
    int refused = 0;
    int status = 0;
    for (const QJsonObject &part : parts) {
        const QString id = part.value(QStringLiteral("id")).toString();
        const auto answer = std::find_if(answers.begin(), answers.end(), [&id](const QJsonObject &candidate) {
            return candidate.value(QStringLiteral("id")).toString() == id;
        });
        const int partStatus = answer == answers.end() ? 0 : answer->value(QStringLiteral("status")).toInt();
        if (partStatus < 200 || partStatus >= 300) {
            ++refused;
            status = partStatus;
        }
    }
    if (refused > 0)
        throw ServiceRequestError(QStringLiteral("%1: Graph refused %2 of %3 changes").arg(what).arg(refused).arg(parts.size()),
                                  status);
}

QJsonObject graphReadPart(const QUrl &graphRoot, const QString &messageId, bool read)
{
    Q_UNUSED(graphRoot);
    return patchPart(messageId, QJsonObject{{QStringLiteral("isRead"), read}});
}

QJsonObject graphFlagPart(const QUrl &graphRoot, const QString &messageId, bool flagged)
{
    Q_UNUSED(graphRoot);
    const QString status = flagged ? QStringLiteral("flagged") : QStringLiteral("notFlagged");
    return patchPart(messageId,
                     QJsonObject{{QStringLiteral("flag"), QJsonObject{{QStringLiteral("flagStatus"), status}}}});
}

QJsonObject graphMovePart(const QString &messageId, const QString &folder)
{
    return QJsonObject{{QStringLiteral("id"), messageId},
                       {QStringLiteral("method"), QStringLiteral("POST")},
                       {QStringLiteral("url"), QString(messagePath(messageId) + QStringLiteral("/move"))},
                       {QStringLiteral("body"), QJsonObject{{QStringLiteral("destinationId"), folder}}},
                       {QStringLiteral("headers"), jsonHeaders()}};
}

QJsonObject graphPermanentDeletePart(const QString &messageId)
{
    return QJsonObject{{QStringLiteral("id"), messageId},
                       {QStringLiteral("method"), QStringLiteral("POST")},
                       {QStringLiteral("url"), QString(messagePath(messageId) + QStringLiteral("/permanentDelete"))}};
}

QJsonObject graphDeletePart(const QString &messageId)
{
    return QJsonObject{{QStringLiteral("id"), messageId},
                       {QStringLiteral("method"), QStringLiteral("DELETE")},
                       {QStringLiteral("url"), messagePath(messageId)}};
}

QJsonObject graphConversationPart(const QString &headId, const QString &conversationId)
{
    const QString filter = QStringLiteral("conversationId eq '") + odataString(conversationId) + QLatin1Char('\'');
    return QJsonObject{{QStringLiteral("id"), headId},
                       {QStringLiteral("method"), QStringLiteral("GET")},
                       {QStringLiteral("url"), QString(QStringLiteral("/me/messages?$filter=")
                                                           + QString::fromLatin1(QUrl::toPercentEncoding(filter))
                                                           + QStringLiteral("&$top=100"))}};
}

QJsonObject graphWellKnownFolderPart(const QString &folder)
{
    return QJsonObject{{QStringLiteral("id"), folder},
                       {QStringLiteral("method"), QStringLiteral("GET")},
                       {QStringLiteral("url"), QString(QStringLiteral("/me/mailFolders/") + segment(folder))}};
}

} // namespace quorin
