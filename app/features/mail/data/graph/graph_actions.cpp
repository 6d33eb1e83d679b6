#include "app/features/mail/data/graph/graph_actions.h"

#include "app/features/mail/data/graph/graph_batch.h"
#include "app/features/mail/data/graph/graph_http.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace quorin {

namespace {

std::optional<QString> destinationOf(GraphMailAction action)
{
    switch (action) {
    case GraphMailAction::trash:
        return QStringLiteral("deleteditems");
    case GraphMailAction::markAsSpam:
        return QStringLiteral("junkemail");
    case GraphMailAction::archive:
        return QStringLiteral("archive");
    case GraphMailAction::untrash:
    case GraphMailAction::markAsNotSpam:
    case GraphMailAction::unarchive:
        return QStringLiteral("inbox");
    default:
        return std::nullopt;
    }
}

QJsonObject partOf(const QUrl &root, const QString &id, GraphMailAction action)
{
    switch (action) {
    case GraphMailAction::markAsRead:
        return graphReadPart(root, id, true);
    case GraphMailAction::markAsUnread:
        return graphReadPart(root, id, false);
    case GraphMailAction::star:
        return graphFlagPart(root, id, true);
    case GraphMailAction::unstar:
        return graphFlagPart(root, id, false);
    default:
        return graphMovePart(id, *destinationOf(action));
    }
}

QUrl messageUrl(const QUrl &root, const QString &id, const QString &action = {})
{
    QStringList segments{QStringLiteral("me"), QStringLiteral("messages"), id};
    if (!action.isEmpty())
        segments << action;
    return serviceUrl(root, segments);
}

bool allTaken(const QList<QJsonObject> &answers, qsizetype expected)
{
    if (answers.size() != expected)
        return false;
    for (const QJsonObject &answer : answers) {
        const int status = answer.value(QStringLiteral("status")).toInt();
        if (status < 200 || status >= 300)
            return false;
    }
    return true;
}

} // namespace

QCoro::Task<> graphApplyAction(QUrl graphRoot, QString token, QStringList messageIds, GraphMailAction action)
{
    if (messageIds.isEmpty())
        co_return;
    if (messageIds.size() > 1) {
        QList<QJsonObject> parts;
        for (const QString &id : messageIds)
            parts << partOf(graphRoot, id, action);
        auto batching = graphBatchRequest(graphRoot, token, parts);
        const QList<QJsonObject> answers = co_await batching;
        requireGraphPartsTaken(answers, parts, QStringLiteral("Graph mail change"));
        co_return;
    }
    const QString id = messageIds.first();
    if (const std::optional<QString> folder = destinationOf(action)) {
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("destinationId"), *folder}}).toJson(QJsonDocument::Compact);
        auto moving = sendServiceRequest("POST", messageUrl(graphRoot, id, QStringLiteral("move")), token, body, true);
        const ServiceHttpAnswer moved = co_await moving;
        requireSuccess(moved, QStringLiteral("Graph move"));
        co_return;
    }
    const QJsonObject change = partOf(graphRoot, id, action).value(QStringLiteral("body")).toObject();
    auto updating = sendServiceRequest("PATCH", messageUrl(graphRoot, id), token,
                                       QJsonDocument(change).toJson(QJsonDocument::Compact), true);
    const ServiceHttpAnswer updated = co_await updating;
    requireSuccess(updated, QStringLiteral("Graph mail change"));
}

QCoro::Task<bool> graphDeleteForever(QUrl graphRoot, QString token, QStringList messageIds)
{
    if (messageIds.isEmpty())
        co_return true;
    // DELETE would only move the messages to Deleted Items.
    if (messageIds.size() == 1) {
        auto deleting = sendServiceRequest("POST", messageUrl(graphRoot, messageIds.first(), QStringLiteral("permanentDelete")),
                                           token, {}, false);
        const ServiceHttpAnswer deleted = co_await deleting;
        if (deleted.status == 0)
            throw ServiceRequestError(QStringLiteral("Graph delete failed: ") + deleted.transportError, 0);
        co_return deleted.isSuccess();
    }
    QList<QJsonObject> parts;
    for (const QString &id : messageIds)
        parts << graphPermanentDeletePart(id);
    auto batching = graphBatchRequest(graphRoot, token, parts);
    const QList<QJsonObject> answers = co_await batching;
    co_return allTaken(answers, parts.size());
}

QCoro::Task<QStringList> graphFolderMessageIds(QUrl graphRoot, QString token, QString folder)
{
    QStringList ids;
    QUrl next = serviceUrl(graphRoot, {QStringLiteral("me"), QStringLiteral("mailFolders"), folder, QStringLiteral("messages")},
                           {{QStringLiteral("$select"), QStringLiteral("id")}});
    while (next.isValid()) {
        auto reading = sendServiceRequest("GET", next, token, {}, false);
        const ServiceHttpAnswer page = co_await reading;
        const QJsonObject json = graphJsonObject(page, QStringLiteral("Graph folder listing"));
        if (page.status == 200) {
            for (const QJsonValue &message : json.value(QStringLiteral("value")).toArray())
                ids << message.toObject().value(QStringLiteral("id")).toString();
        }
        const QString link = json.value(QStringLiteral("@odata.nextLink")).toString();
        if (link.isEmpty())
            break;
        if (!isGraphLinkUnderRoot(link, graphRoot))
            throw ServiceRequestError(QStringLiteral("Graph folder listing: the next link leads outside Graph"), page.status);
        next = QUrl(link, QUrl::StrictMode);
    }
    co_return ids;
}

QCoro::Task<bool> graphEmptyFolder(QUrl graphRoot, QString token, QString folder)
{
    auto listing = graphFolderMessageIds(graphRoot, token, folder);
    const QStringList ids = co_await listing;
    if (ids.isEmpty())
        co_return true;
    QList<QJsonObject> parts;
    for (const QString &id : ids)
        parts << graphPermanentDeletePart(id);
    auto batching = graphBatchRequest(graphRoot, token, parts);
    const QList<QJsonObject> answers = co_await batching;
    co_return allTaken(answers, parts.size());
}

} // namespace quorin
