#pragma once

#include "app/features/chat/data/message_pages.h"
#include "app/features/chat/data/slack_request_frame.h"

#include <QDate>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

// Pages of a conversation's history and of a thread's replies from Slack. Nothing is
// retried: a rate-limited answer comes back as a page marked so.
class SlackMessagePageReader {
public:
    explicit SlackMessagePageReader(std::shared_ptr<SlackRequestFrame> frame) : m_frame(std::move(frame)) {}

    // The newest page, an older one from `cursor`, or the messages around `anchorTs`
    // (newer ones first, then older; the cursor is not used then).
    QCoro::Task<MessageFetchResultEntity> fetchHistory(MessageChannelEntity channel, std::optional<QString> cursor,
                                                       std::optional<QString> anchorTs);
    QCoro::Task<MessageFetchResultEntity> fetchSlackReplies(MessageChannelEntity channel, std::optional<QString> cursor,
                                                            QString threadTs);
    // The inbox: in each workspace of `conversations`, one after the other, the channel
    // search and the direct-message search. Without a search text the user's filters
    // ("all", "mentions" or "none", keyed by workspace id and e-mail address) choose
    // them. `pageTokens` ("cm"/"dm" + workspace id → page) asks for the next pages.
    QCoro::Task<MessageFetchResultEntity> searchInboxMessages(QList<MessageChannelEntity> conversations,
                                                              std::optional<QDate> before,
                                                              std::optional<QMap<QString, QString>> pageTokens,
                                                              QString searchText, std::optional<QDate> after,
                                                              QMap<QString, QString> channelFilters,
                                                              QMap<QString, QString> dmFilters);

private:
    std::shared_ptr<SlackRequestFrame> m_frame;
};

// The two search queries of a workspace; an empty query is not sent.
struct InboxQueries {
    QString channels;
    QString directMessages;
};
InboxQueries inboxQueries(const QString &searchText, const QString &memberId, const QList<MessageChannelEntity> &conversations,
                          std::optional<QDate> before, std::optional<QDate> after, const QString &channelFilter,
                          const QString &dmFilter);

// The messages of a history or replies answer; one that does not read is left out.
QList<MessageEntity> answerMessages(const QJsonObject &answer);

} // namespace quorin
