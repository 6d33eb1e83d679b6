#include "app/features/chat/ui/message/chat_task_request.h"

#include "app/features/chat/data/format/slack_plain_text.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/chat_workspace_cache.h"

namespace quorin::chat_ui {

const state::Provider<std::shared_ptr<ChatTaskHooks>> chatTaskHooksProvider{
    QStringLiteral("chatTaskHooksProvider"), [](state::Ref &) { return std::make_shared<ChatTaskHooks>(); }};

ChatTaskRequest chatTaskRequest(const MessageEntity &message, const MessageChannelEntity &conversation,
                                const QList<MessageChannelEntity> &conversations, const ChatWorkspaceCache &cache)
{
    ChatTaskRequest request;
    request.title =
        messagePlainTextUnescaped(message, conversation, conversations, cache.groups(), cache.members()).trimmed();
    request.teamId = conversation.teamId;
    request.channelId = conversation.slackChannel ? conversation.slackChannel->id.value_or(QString()) : QString();
    request.userId = message.slackMessage.user.value_or(QString());
    request.messageTs = message.slackMessage.ts.value_or(QString());
    request.threadTs = message.slackMessage.threadTs.value_or(QString());
    if (const MessageMemberEntity *author = cache.member(request.userId))
        request.userName = memberDisplayName(*author).value_or(QString());
    request.channelName = conversation.customName.value_or(QString());
    request.date = messageDateTime(message).value_or(QDateTime::currentDateTime());
    request.link = message.slackMessage.link;
    request.pageToken = message.pageToken;
    request.isDm = conversation.slackChannel && conversation.slackChannel->isIm.value_or(false);
    request.isGroupDm = conversation.slackChannel && conversation.slackChannel->isMpim.value_or(false);
    request.isChannel = isChannelConversation(conversation);
    request.isUserTagged = isMentioningMe(message, cache.groups(), cache.members(), conversation.meId);
    request.isMe = !request.userId.isEmpty() && request.userId == conversation.meId;
    return request;
}

QDateTime chatTaskStart(const QDateTime &now)
{
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    return hour.addSecs(qint64((now.time().minute() / 15) * 15 + 15) * 60);
}

} // namespace quorin::chat_ui
