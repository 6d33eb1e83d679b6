#pragma once

// The pure rules of the inbox list: how a mail or a Slack message becomes an item with
// its state row, the item date and order, the duplicate key, the state carried over when
// a list is published again, the visible cut of several sources' pages, and the next-page
// tokens.

#include "app/features/inbox/application/inbox_feeds.h"
#include "app/features/inbox/data/inbox_entity.h"

#include <QMap>

#include <optional>

namespace quorin::inbox {

// "mail_" + provider + "_" + account e-mail + "_" + message id.
QString mailItemId(const MailEntity &mail);
// "message_slack_" + team + "_" + channel + "_" + ts: a ts is unique only within its conversation.
QString chatItemId(const QString &teamId, const QString &channelId, const QString &ts);
// user id + "_mail_" + provider + "_" + message id.
QString mailStateRowId(const QString &userId, const MailEntity &mail);
// user id + "_message_slack_" + team + "_" + channel + "_" + ts.
QString chatStateRowId(const QString &userId, const QString &teamId, const QString &channelId, const QString &ts);
// The row id older versions stored for a chat item (the ts alone): read so its state is kept.
QString legacyChatStateRowId(const QString &userId, const QString &ts);

// The state rows of a page, found by id.
using StateRows = QHash<QString, InboxConfigEntity>;
StateRows stateRowsById(const QList<InboxConfigEntity> &rows);

InboxEntity inboxItemFromMail(const MailEntity &mail, const StateRows &rows, const QString &userId);
// None when the conversation or the sender is unknown.
std::optional<InboxEntity> inboxItemFromChatMessage(const MessageEntity &message, const StateRows &rows,
                                                    const QString &userId, const QList<MessageChannelEntity> &channels,
                                                    const ChatWorkspaceCache &cache);

QDateTime inboxItemDate(const InboxEntity &item);
// The mail's message id, or team + ":" + channel + ":" + ts of a message.
std::optional<QString> inboxDedupeKey(const InboxEntity &item);
// "suggestion_" for the copies of the suggestions section, then the duplicate key.
QString inboxItemKey(const InboxEntity &item);
bool isInboxItemDeleted(const InboxEntity &item);
// Whether the item is read: its row's flag, else what its source says.
bool isInboxItemRead(const InboxEntity &item);

// Duplicates removed (first kept), newest first.
QList<InboxEntity> dedupedNewestFirst(QList<InboxEntity> items);
InboxEntity mergeRepublishedItem(const InboxEntity &item, const QHash<QString, const InboxEntity *> &shownById);
QList<InboxEntity> visibleInboxItems(const QList<InboxEntity> &items, bool searching);

QMap<QString, std::optional<QString>> mailNextPageTokens(const QList<InboxEntity> &items);
QMap<QString, std::optional<QString>> chatNextPageTokens(const QList<InboxEntity> &items);
QMap<QString, std::optional<QString>> sourceMoreTokens(const QList<InboxEntity> &items, bool searchMode);
QStringList stateRowIdsOfResults(const MailPages &mails, const MessageFetchResultEntity &chat, const QString &userId,
                                 const QList<MessageChannelEntity> &channels);

// The key a task linked to mails or messages is listed under: the item id of its first
// linked mail, else of its first linked message.
std::optional<QString> linkedTaskKey(const TaskEntity &task);

} // namespace quorin::inbox
