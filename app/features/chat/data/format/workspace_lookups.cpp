#include "app/features/chat/data/format/workspace_lookups.h"

#include "app/features/chat/data/message_accessors.h"

namespace quorin {

SlackFormatLookups workspaceFormatLookups(const QList<MessageChannelEntity> &channels,
                                          const QList<MessageEmojiEntity> &emojis,
                                          const QList<MessageGroupEntity> &groups,
                                          const QList<MessageMemberEntity> &members)
{
    SlackFormatLookups lookups;
    lookups.memberName = [&members](const QString &id) -> std::optional<QString> {
        for (const MessageMemberEntity &member : members)
            if (member.slackMember.id == id)
                return memberDisplayName(member);
        return std::nullopt;
    };
    lookups.groupHandle = [&groups](const QString &id) -> std::optional<QString> {
        for (const MessageGroupEntity &group : groups)
            if (group.slackGroup.id == id)
                return group.slackGroup.handle.value_or(QString());
        return std::nullopt;
    };
    lookups.channel = [&channels](const QString &id) -> std::optional<SlackFormatLookups::Channel> {
        for (const MessageChannelEntity &channel : channels) {
            if (!channel.slackChannel || channel.slackChannel->id != id)
                continue;
            const SlackMessageChannelEntity &slack = *channel.slackChannel;
            return SlackFormatLookups::Channel{id, slack.name, slack.isIm.value_or(false) || slack.isMpim.value_or(false)};
        }
        return std::nullopt;
    };
    lookups.customEmoji = [&emojis](const QString &name) -> std::optional<SlackFormatLookups::CustomEmoji> {
        for (const MessageEmojiEntity &emoji : emojis)
            if (emoji.slackEmoji.name == name)
                return SlackFormatLookups::CustomEmoji{emoji.slackEmoji.name, emoji.slackEmoji.url};
        return std::nullopt;
    };
    return lookups;
}

ComposerMentionLookups composerMentionLookups(const QList<MessageChannelEntity> &channels,
                                              const QList<MessageGroupEntity> &groups,
                                              const QList<MessageMemberEntity> &members)
{
    ComposerMentionLookups lookups;
    lookups.memberId = [&members](const QString &displayName) -> std::optional<QString> {
        for (const MessageMemberEntity &member : members)
            if (member.slackMember.id && memberDisplayName(member) == displayName)
                return member.slackMember.id;
        return std::nullopt;
    };
    lookups.groupId = [&groups](const QString &handle) -> std::optional<QString> {
        for (const MessageGroupEntity &group : groups)
            if (group.slackGroup.id && group.slackGroup.handle == handle)
                return group.slackGroup.id;
        return std::nullopt;
    };
    lookups.channelId = [&channels](const QString &name) -> std::optional<QString> {
        for (const MessageChannelEntity &channel : channels)
            if (channel.slackChannel && channel.slackChannel->id && channel.slackChannel->name == name)
                return channel.slackChannel->id;
        return std::nullopt;
    };
    return lookups;
}

} // namespace quorin
