#include "app/features/chat/data/slack_message_writes.h"

#include "app/core/errors.h"
#include "app/core/record/json_fields.h"
#include "app/core/record/record_fields.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_ts.h"

#include <QJsonDocument>
#include <QMimeDatabase>
#include <QDebug>

namespace quorin {

namespace {

QJsonValue pruned(const QJsonValue &value);

QJsonObject prunedObject(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isNull())
            continue;
        out.insert(it.key(), pruned(it.value()));
    }
    return out;
}

QJsonValue pruned(const QJsonValue &value)
{
    if (value.isObject())
        return prunedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray()) {
            if (item.isNull())
                continue;
            // Objects in a list are pruned; a list inside a list is kept as it is.
            out.append(item.isObject() ? QJsonValue(prunedObject(item.toObject())) : item);
        }
        return out;
    }
    return value;
}

QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString outgoingAttachments(const MessageEntity &message)
{
    QJsonArray array;
    for (const SlackMessageAttachmentEntity &attachment : message.slackMessage.attachments.value_or(QList<SlackMessageAttachmentEntity>()))
        array.append(slackMessageAttachmentEntityToJson(attachment));
    return jsonText(array);
}

bool requiredOk(const SlackAnswer &answer)
{
    const QJsonValue ok = answer.object().value(QStringLiteral("ok"));
    if (!ok.isBool())
        throw TypeError(QStringLiteral("Slack's answer has no \"ok\""));
    return ok.toBool();
}

} // namespace

QString outgoingBlocks(const MessageEntity &message)
{
    QJsonArray array;
    for (const MessageBlockEntity &block : messageBlocks(message))
        array.append(prunedObject(slackMessageBlockEntityToJson(block.slackMessageBlock)));
    return jsonText(array);
}

QString uploadContentType(const QString &fileName, const QByteArray &content)
{
    static const QMimeDatabase database;
    const QMimeType fromContent = database.mimeTypeForData(content);
    if (fromContent.isValid() && !fromContent.isDefault() && fromContent.name() != QLatin1String("text/plain"))
        return fromContent.name();
    const QMimeType fromName = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (fromName.isValid() && !fromName.isDefault())
        return fromName.name();
    return QStringLiteral("image/png");
}

QCoro::Task<SlackAnswer> SlackMessageWriter::post(SlackAccount account, QString method, QJsonObject body)
{
    auto sending = m_frame->send(QStringLiteral("POST"), slackMethodUrl(method), body,
                                 withSlackAuth(jsonContentHeaders(), account), account);
    SlackAnswer answer = co_await sending;
    co_return answer;
}

QCoro::Task<MessageEntity> SlackMessageWriter::postOrUpdateMessage(MessageChannelEntity channel, bool update,
                                                                   MessageEntity message,
                                                                   std::optional<QString> threadTs)
{
    const SlackAccount account = m_frame->findSlackAccount(channel.teamId);
    QJsonObject body{{QStringLiteral("channel"), channel.id()}};
    if (!messageBlocks(message).isEmpty())
        body.insert(QStringLiteral("blocks"), outgoingBlocks(message));
    if (message.slackMessage.text)
        body.insert(QStringLiteral("text"), *message.slackMessage.text);
    if (message.slackMessage.attachments && !message.slackMessage.attachments->isEmpty())
        body.insert(QStringLiteral("attachments"), outgoingAttachments(message));
    if (update)
        body.insert(QStringLiteral("ts"), message.slackMessage.ts.value_or(QString()));
    // chat.update takes no "thread_ts": the ts alone names a reply, and Slack refuses the
    // argument.
    if (threadTs && !update)
        body.insert(QStringLiteral("thread_ts"), *threadTs);
    auto posting = post(account, update ? QStringLiteral("chat.update") : QStringLiteral("chat.postMessage"), body);
    const SlackAnswer answer = co_await posting;
    const QJsonObject object = answer.object();
    const QJsonValue posted = object.value(QStringLiteral("message"));
    if (!posted.isObject())
        throw TypeError(QStringLiteral("Slack did not take the message: ") + answer.error().value_or(QStringLiteral("no answer")));
    MessageEntity result;
    try {
        result.slackMessage = slackMessageEntityFromJson(posted.toObject());
    } catch (const Error &error) {
        // Slack holds the message now; sending it again would post it twice.
        qWarning().noquote() << "Slack's copy of a sent message does not read:" << error.message();
        result.slackMessage = message.slackMessage;
        result.slackMessage.isLocalTempMessage.reset();
        result.slackMessage.ts = json::optionalString(posted.toObject(), QStringLiteral("ts")).value_or(
            object.value(QStringLiteral("ts")).toString(message.slackMessage.ts.value_or(QString())));
        result.slackMessage.channel = channel.id();
    }
    co_return result;
}

QCoro::Task<bool> SlackMessageWriter::okOf(QString method, QJsonObject body, QString teamId)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    auto posting = post(account, method, body);
    const SlackAnswer answer = co_await posting;
    co_return requiredOk(answer);
}

QCoro::Task<bool> SlackMessageWriter::deleteSlackMessage(QString channelId, QString ts, QString teamId)
{
    auto deleting = okOf(QStringLiteral("chat.delete"), QJsonObject{{QStringLiteral("channel"), channelId}, {QStringLiteral("ts"), ts}}, teamId);
    const bool ok = co_await deleting;
    co_return ok;
}

QCoro::Task<bool> SlackMessageWriter::addSlackReaction(QString channelId, QString name, QString ts, QString teamId)
{
    auto adding = okOf(QStringLiteral("reactions.add"),
                       QJsonObject{{QStringLiteral("channel"), channelId}, {QStringLiteral("name"), name},
                                   {QStringLiteral("timestamp"), ts}},
                       teamId);
    const bool ok = co_await adding;
    co_return ok;
}

QCoro::Task<bool> SlackMessageWriter::removeSlackReaction(QString channelId, QString name, QString ts, QString teamId)
{
    auto removing = okOf(QStringLiteral("reactions.remove"),
                         QJsonObject{{QStringLiteral("channel"), channelId}, {QStringLiteral("name"), name},
                                     {QStringLiteral("timestamp"), ts}},
                         teamId);
    const bool ok = co_await removing;
    co_return ok;
}

QCoro::Task<> SlackMessageWriter::markConversationRead(QString channelId, QString readTs, QString teamId,
                                                       QString userId)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    // The ts travels as Slack wrote it: a ts read back through a date-time would lose its
    // microseconds and leave the newest message unread.
    const QString exactTs = slackTsFromMicros(slackTsMicros(readTs));
    MessageUnreadEntity row{messageUnreadRowId(userId, teamId, channelId), channelId, teamId, userId,
                            localDateTimeAtMicros(slackTsMicros(readTs)), exactTs};
    if (!m_readState)
        throw StateError(QStringLiteral("no read-state store"));
    auto storing = m_readState->upsertUnread(row);
    co_await storing;
    const QJsonObject body{{QStringLiteral("channel"), channelId},
                           {QStringLiteral("ts"), exactTs}};
    auto marking = post(account, QStringLiteral("conversations.mark"), body);
    const SlackAnswer answer = co_await marking;
    // A refused mark leaves Slack's cursor where it was: the caller must know.
    if (!requiredOk(answer))
        throw Error(QStringLiteral("Slack did not mark the conversation read: ")
                    + answer.error().value_or(QStringLiteral("no reason given")));
}

QCoro::Task<std::optional<QString>> SlackMessageWriter::uploadFileToSlack(QString fileName, QByteArray content,
                                                                          QString teamId)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    auto asking = m_frame->send(QStringLiteral("GET"), slackMethodUrl(QStringLiteral("files.getUploadURLExternal")),
                                QJsonObject{{QStringLiteral("filename"), fileName},
                                            {QStringLiteral("length"), QString::number(content.size())}},
                                withSlackAuth(formContentHeaders(), account), account);
    const SlackAnswer answer = co_await asking;
    const QJsonObject object = answer.object();
    const QString uploadUrl = json::requireString(object, QStringLiteral("upload_url"));
    const QString fileId = json::requireString(object, QStringLiteral("file_id"));
    const QList<SlackFilePart> parts{{QStringLiteral("file"), fileName, uploadContentType(fileName, content), content}};
    // The frame sends the account's credentials only when the address is Slack's own.
    auto uploading = m_frame->upload(QUrl(uploadUrl), withSlackAuth(multipartContentHeaders(), account), parts);
    const std::optional<QByteArray> uploaded = co_await uploading;
    if (!uploaded)
        co_return std::nullopt;
    co_return fileId;
}

QCoro::Task<QList<MessageFileEntity>> SlackMessageWriter::completeFileUpload(QString channelId,
                                                                             QList<SlackUploadedFile> files,
                                                                             MessageEntity message, QString teamId,
                                                                             std::optional<QString> threadTs)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    QJsonArray shared;
    for (const SlackUploadedFile &file : files)
        shared.append(QJsonObject{{QStringLiteral("id"), file.fileId}, {QStringLiteral("title"), file.title}});
    QJsonObject body{{QStringLiteral("channel_id"), channelId}};
    const bool hasBlocks = !messageBlocks(message).isEmpty();
    if (hasBlocks)
        body.insert(QStringLiteral("blocks"), outgoingBlocks(message));
    if (threadTs)
        body.insert(QStringLiteral("thread_ts"), *threadTs);
    if (!hasBlocks && message.slackMessage.text && !message.slackMessage.text->isEmpty())
        body.insert(QStringLiteral("initial_comment"), *message.slackMessage.text);
    body.insert(QStringLiteral("files"), jsonText(shared));
    auto completing = post(account, QStringLiteral("files.completeUploadExternal"), body);
    const SlackAnswer answer = co_await completing;
    const QJsonValue list = answer.object().value(QStringLiteral("files"));
    QList<MessageFileEntity> result;
    if (list.isUndefined() || list.isNull())
        co_return result;
    for (const QJsonValue &item : record::arrayFrom(list, QStringLiteral("files"))) {
        if (!item.isObject())
            continue;
        try {
            result.append(MessageFileEntity{slackMessageFileEntityFromJson(item.toObject())});
        } catch (const Error &) {
        }
    }
    co_return result;
}

} // namespace quorin
