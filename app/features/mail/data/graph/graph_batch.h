#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace quorin {

inline constexpr int kGraphBatchSize = 20;

// Sends the parts through Graph's "/$batch" endpoint under `graphRoot`, 20 to a POST,
// one POST after the answer to the one before. Returns every answer part in the order
// Graph gave them (callers match answers by "id", never by position); a POST answered
// without "responses" (a refused or throttled batch) adds nothing. Only the outer POST
// carries the token: an "Authorization" header inside a part is dropped, so the token
// never travels in a request body. Throws ServiceRequestError on a transport failure or an
// answer that is not JSON; POSTs sent before stay done.
QCoro::Task<QList<QJsonObject>> graphBatchRequest(QUrl graphRoot, QString accessToken, QList<QJsonObject> parts);

// The answer parts of one batch POST's answer; none when it has no "responses".
QList<QJsonObject> graphBatchAnswers(const QJsonObject &json);
// Throws ServiceRequestError when Graph did not take every part (matched by "id"): each
// part answers on its own, and a batch refused whole answers none.
void requireGraphPartsTaken(const QList<QJsonObject> &answers, const QList<QJsonObject> &parts, const QString &what);

// The parts this program sends. Ids are percent-encoded as one path segment each.
// Mark read or unread: PATCH of the message's URL (relative, as every part's) with
// {"isRead": read}. `graphRoot` is not part of it.
QJsonObject graphReadPart(const QUrl &graphRoot, const QString &messageId, bool read);
// Star or unstar: PATCH of the message's URL with the flag status.
QJsonObject graphFlagPart(const QUrl &graphRoot, const QString &messageId, bool flagged);
// Move to a folder (an id or a well-known folder name).
QJsonObject graphMovePart(const QString &messageId, const QString &folder);
QJsonObject graphPermanentDeletePart(const QString &messageId);
QJsonObject graphDeletePart(const QString &messageId);
// The messages of a conversation (at most 100), keyed by the head message's id.
QJsonObject graphConversationPart(const QString &headId, const QString &conversationId);
// A well-known folder, keyed by its name.
QJsonObject graphWellKnownFolderPart(const QString &folder);

} // namespace quorin
