#pragma once

#include "app/features/chat/data/message_pages.h"
#include "app/features/chat/data/slack_request_frame.h"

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

private:
    std::shared_ptr<SlackRequestFrame> m_frame;
};

// The messages of a history or replies answer; one that does not read is left out.
QList<MessageEntity> answerMessages(const QJsonObject &answer);

} // namespace quorin
