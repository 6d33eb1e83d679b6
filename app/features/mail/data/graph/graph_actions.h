#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace quorin {

// The changes the mail screens make to Outlook messages.
enum class GraphMailAction { markAsRead, markAsUnread, star, unstar, trash, untrash, markAsSpam, markAsNotSpam, archive, unarchive };

// Applies the action to the messages of one account: one request for one message, JSON
// batches for several. Refused changes are not failures (the next fetch shows the truth);
// a move of one message that Graph refuses is. Throws ServiceRequestError.
QCoro::Task<> graphApplyAction(QUrl graphRoot, QString token, QStringList messageIds, GraphMailAction action);

// Deletes the messages of one account for good. True only when Graph took every
// deletion. Throws ServiceRequestError when a request could not go out.
QCoro::Task<bool> graphDeleteForever(QUrl graphRoot, QString token, QStringList messageIds);

// The ids of every message in the folder, all pages read. Throws ServiceRequestError when
// a page is not JSON or its next link leads outside `graphRoot`.
QCoro::Task<QStringList> graphFolderMessageIds(QUrl graphRoot, QString token, QString folder);

// Deletes every message of the folder of one account. True when the folder was empty or
// Graph took every deletion.
QCoro::Task<bool> graphEmptyFolder(QUrl graphRoot, QString token, QString folder);

} // namespace quorin
