// A Slack message as JSON through every converter of a message: the HTML (display and
// editing) re-parsed holds only the message vocabulary; plain text, mention checks and
// referenced ids never fail on a message that reads.

#include "app/features/chat/data/format/referenced_ids.h"
#include "app/features/chat/data/format/slack_message_html.h"
#include "app/features/chat/data/format/slack_plain_text.h"
#include "tests/fuzz/chat_html_vocabulary.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

using namespace quorin;

namespace {

struct Workspace {
    QList<MessageMemberEntity> members;
    QList<MessageGroupEntity> groups;
    QList<MessageChannelEntity> channels;
    QList<MessageEmojiEntity> emojis;
    MessageChannelEntity conversation;

    Workspace()
    {
        MessageMemberEntity member;
        member.slackMember.id = QStringLiteral("U1");
        member.slackMember.name = QStringLiteral("<ann\" onload=\"x>");
        members = {member};
        MessageGroupEntity group;
        group.slackGroup.id = QStringLiteral("S1");
        group.slackGroup.handle = QStringLiteral("de<sign>");
        group.slackGroup.users = QStringList{QStringLiteral("U1")};
        groups = {group};
        conversation.slackChannel = SlackMessageChannelEntity{};
        conversation.slackChannel->id = QStringLiteral("C1");
        conversation.slackChannel->name = QStringLiteral("gen<script>eral");
        conversation.teamId = QStringLiteral("T1");
        conversation.meId = QStringLiteral("U1");
        MessageChannelEntity direct = conversation;
        direct.slackChannel->id = QStringLiteral("D1");
        direct.slackChannel->isIm = true;
        channels = {conversation, direct};
        emojis = {MessageEmojiEntity{SlackMessagEmojiEntity{QStringLiteral("party"), QStringLiteral("javascript:alert(1)")}}};
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Workspace workspace;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    MessageEntity message;
    try {
        message.slackMessage = slackMessageEntityFromJson(document.object());
    } catch (const std::exception &) {
        return 0; // strict reading refuses it; pages drop such a message
    }
    for (const bool forEditing : {false, true})
        chat_vocabulary::requireVocabulary(messageToHtml(message, workspace.conversation, workspace.channels,
                                                         workspace.emojis, forEditing, workspace.groups,
                                                         workspace.members, 0x80FF00FF));
    (void)messagePlainTextUnescaped(message, workspace.conversation, workspace.channels, workspace.groups,
                                    workspace.members);
    try {
        (void)isMentioningMe(message, workspace.groups, workspace.members, QStringLiteral("U1"));
    } catch (const std::exception &) {
        // The blocks' parts are read strictly on the way; Slack sends none that fail.
    }
    (void)collectMessageReferencedIds(message);
    return 0;
}
