#pragma once

// The workspace lists the chat fuzz targets convert against: plain names that typed
// mentions can find, and names, handles and addresses that would break out of markup
// if they were copied unescaped.

#include "app/features/chat/data/slack_workspace_entities.h"

#include <QList>

namespace quorin::chat_fuzz {

struct Workspace {
    QList<MessageMemberEntity> members;
    QList<MessageGroupEntity> groups;
    QList<MessageChannelEntity> channels;
    QList<MessageEmojiEntity> emojis;
    MessageChannelEntity conversation;

    Workspace()
    {
        for (const auto &[id, name] : {std::pair{"U1", "Ann"}, std::pair{"U2", "<ann\" onload=\"x>"}}) {
            MessageMemberEntity member;
            member.slackMember.id = QLatin1String(id);
            member.slackMember.name = QString::fromUtf8(name);
            members.append(member);
        }
        for (const auto &[id, handle] : {std::pair{"S1", "design"}, std::pair{"S2", "de<sign>"}}) {
            MessageGroupEntity group;
            group.slackGroup.id = QLatin1String(id);
            group.slackGroup.handle = QString::fromUtf8(handle);
            group.slackGroup.users = QStringList{QStringLiteral("U1")};
            groups.append(group);
        }
        conversation.slackChannel = SlackMessageChannelEntity{};
        conversation.slackChannel->id = QStringLiteral("C1");
        conversation.slackChannel->name = QStringLiteral("general");
        conversation.teamId = QStringLiteral("T1");
        conversation.meId = QStringLiteral("U1");
        MessageChannelEntity direct = conversation;
        direct.slackChannel->id = QStringLiteral("D1");
        direct.slackChannel->name = QStringLiteral("gen<script>eral");
        direct.slackChannel->isIm = true;
        channels = {conversation, direct};
        emojis = {MessageEmojiEntity{SlackMessagEmojiEntity{QStringLiteral("party"), QStringLiteral("javascript:alert(1)")}},
                  MessageEmojiEntity{SlackMessagEmojiEntity{QStringLiteral("parrot"), QStringLiteral("https://emoji.example.com/p.gif\"x")}}};
    }
};

} // namespace quorin::chat_fuzz
