#pragma once

#include "app/features/chat/data/message_pages.h"
#include "app/features/chat/data/slack_request_frame.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

// Where a user's read time of a conversation is kept (the backend's "message_unread").
class ChatReadStateWriter {
public:
    virtual ~ChatReadStateWriter() = default;
    // Inserts the row or merges it into the row with the same id.
    virtual QCoro::Task<> upsertUnread(MessageUnreadEntity row) = 0;
};

// A file uploaded to Slack, not yet shared into a conversation.
struct SlackUploadedFile {
    QString fileId;
    QString title;
    bool operator==(const SlackUploadedFile &) const = default;
};

// The blocks of a message as Slack takes them: JSON text of the blocks with every null
// left out (also inside nested objects and in lists of objects).
QString outgoingBlocks(const MessageEntity &message);
// The content type of an upload: from the leading bytes, else the name's extension,
// else "image/png".
QString uploadContentType(const QString &fileName, const QByteArray &content);

// Posting, editing and deleting messages, reactions, read marks and file sharing.
class SlackMessageWriter {
public:
    SlackMessageWriter(std::shared_ptr<SlackRequestFrame> frame, std::shared_ptr<ChatReadStateWriter> readState)
        : m_frame(std::move(frame)), m_readState(std::move(readState))
    {
    }

    // The message as Slack now holds it. When Slack accepted the write but its copy of
    // the message does not read, the sent message with Slack's ts stands in for it, so a
    // message that was posted is never reported as not posted.
    QCoro::Task<MessageEntity> postOrUpdateMessage(MessageChannelEntity channel, bool update, MessageEntity message,
                                                   std::optional<QString> threadTs);
    // Slack's "ok".
    QCoro::Task<bool> deleteSlackMessage(QString channelId, QString ts, QString teamId);
    QCoro::Task<bool> addSlackReaction(QString channelId, QString name, QString ts, QString teamId);
    QCoro::Task<bool> removeSlackReaction(QString channelId, QString name, QString ts, QString teamId);
    // Stores the read ts in the backend, then moves Slack's read cursor to the same ts;
    // throws when either refuses. The row carries what the user has seen, not the newest
    // message known, so another device never counts an unseen message as read.
    QCoro::Task<> markConversationRead(QString channelId, QString readTs, QString teamId, QString userId);
    // The uploaded file's Slack id; none when the upload was not accepted.
    QCoro::Task<std::optional<QString>> uploadFileToSlack(QString fileName, QByteArray content, QString teamId);
    QCoro::Task<QList<MessageFileEntity>> completeFileUpload(QString channelId, QList<SlackUploadedFile> files,
                                                             MessageEntity message, QString teamId,
                                                             std::optional<QString> threadTs);

private:
    QCoro::Task<SlackAnswer> post(SlackAccount account, QString method, QJsonObject body);
    QCoro::Task<bool> okOf(QString method, QJsonObject body, QString teamId);

    std::shared_ptr<SlackRequestFrame> m_frame;
    std::shared_ptr<ChatReadStateWriter> m_readState;
};

} // namespace quorin
