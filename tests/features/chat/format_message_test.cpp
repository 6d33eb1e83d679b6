#include "app/features/chat/data/format/outgoing_message.h"
#include "app/features/chat/data/format/referenced_ids.h"
#include "app/features/chat/data/format/slack_message_html.h"
#include "app/features/chat/data/format/slack_plain_text.h"
#include "tests/features/chat/format_fixtures.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Harbor's workspace: Ann and Bo, the design group (Ann in it), #general and a direct
// message, one custom emoji.
struct Workspace {
    QList<MessageMemberEntity> members;
    QList<MessageGroupEntity> groups;
    QList<MessageChannelEntity> channels;
    QList<MessageEmojiEntity> emojis;
    MessageChannelEntity general;

    Workspace()
    {
        MessageMemberEntity ann;
        ann.slackMember.id = QStringLiteral("U1");
        ann.slackMember.name = QStringLiteral("ann.lee");
        ann.slackMember.profile = SlackMessageMemberProfileEntity{};
        ann.slackMember.profile->displayName = QStringLiteral("Ann");
        MessageMemberEntity bo;
        bo.slackMember.id = QStringLiteral("U2");
        bo.slackMember.name = QStringLiteral("bo");
        members = {ann, bo};
        MessageGroupEntity design;
        design.slackGroup.id = QStringLiteral("S1");
        design.slackGroup.handle = QStringLiteral("design");
        design.slackGroup.users = QStringList{QStringLiteral("U1")};
        groups = {design};
        general.slackChannel = SlackMessageChannelEntity{};
        general.slackChannel->id = QStringLiteral("C1");
        general.slackChannel->name = QStringLiteral("general");
        general.teamId = QStringLiteral("T1");
        general.meId = QStringLiteral("U1");
        MessageChannelEntity direct;
        direct.slackChannel = SlackMessageChannelEntity{};
        direct.slackChannel->id = QStringLiteral("D1");
        direct.slackChannel->name = QStringLiteral("ann");
        direct.slackChannel->isIm = true;
        direct.teamId = QStringLiteral("T1");
        direct.meId = QStringLiteral("U1");
        channels = {general, direct};
        emojis = {MessageEmojiEntity{SlackMessagEmojiEntity{QStringLiteral("partyparrot"), QStringLiteral("https://emoji.example.com/parrot.gif")}}};
    }

    QString html(const char *json, bool forEditing = false) const
    {
        return slackMessageToHtml(read(json), general, channels, emojis, forEditing, groups, members);
    }
    QString plainText(const char *json) const
    {
        return messagePlainText(read(json), general, channels, groups, members);
    }
    static SlackMessageEntity read(const char *json)
    {
        return slackMessageEntityFromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    }
};

struct MessageCase {
    const char *name;
    const char *message;
    const char *display;
    const char *editing;
    const char *plainText;
};

const MessageCase kMessageCases[] = {
    {"blocks win over the text",
     R"({"type":"message","text":"fallback","blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"shown","style":{"bold":true}}]}]}]})",
     "<strong>shown</strong>", "<strong>shown</strong>", "*shown*"},
    {"a join without blocks shows only its text", R"({"type":"message","subtype":"channel_join","text":"<@U2> has joined"})",
     R"(<span class="user-mention" data-user-id="U2">@bo</span> has joined)",
     R"(<p class="user-mention" data-user-id="U2">@bo</p> has joined)", "@bo has joined"},
    {"a join with empty blocks adds its notice, never when editing",
     R"({"type":"message","subtype":"channel_join","text":"hi","blocks":[]})", "hi<p>joined #general</p>", "hi",
     "hijoined #general"},
    {"an archive notice", R"({"type":"message","subtype":"group_archive","blocks":[]})",
     "<p>archived #general. The contents will still be browsable and available in search.</p>", "",
     "archived #general. The contents will still be browsable and available in search."},
    {"editing keeps dividers, rich text and context, drops the rest",
     R"({"type":"message","blocks":[
        {"type":"header","text":{"type":"plain_text","text":"Title"}},
        {"type":"divider"},
        {"type":"section","text":{"type":"mrkdwn","text":"*Q3* plan"}},
        {"type":"image","image_url":"https://img.example.com/chart.png","alt_text":"chart"},
        {"type":"video","video_url":"https://video.example.com/v","title":{"type":"plain_text","text":"Demo"},"description":{"type":"plain_text","text":"A <b>demo</b>"}},
        {"type":"context","elements":[{"type":"mrkdwn","text":"by <@U1>"}]}],
      "attachments":[{"text":"unfurl"}]})",
     R"(<h3>Title</h3><hr><p><strong>Q3</strong> plan</p><div class="image-container"><img src="https://img.example.com/chart.png" alt="chart"></div><div class="video-container"><p>A &lt;b&gt;demo&lt;/b&gt;</p><a href="https://video.example.com/v" class="link">Demo</a></div><div class="context-container">by <span class="user-mention" data-user-id="U1">@Ann</span></div><div class="attachment"><div class="attachment-content" style="border-left: 3px solid #e1e1e6; border-radius: 4px; padding-left: 8px; margin-top: 8px;"><div class="attachment-content-wrapper"><div class="text-section"><p>unfurl</p></div></div></div></div>)",
     R"(<hr><div class="context-container">by <p class="user-mention" data-user-id="U1">@Ann</p></div>)",
     // Context objects give their text as it is.
     "# Title\n---*Q3* plan\n(Image)\n(Video)\nby <@U1>unfurl\n"},
    {"outer line breaks go, inner ones stay", R"({"type":"message","text":"\n\nhi\n\nthere\n"})", "hi<br/><br/>there",
     "hi<br/><br/>there", "\n\nhi\n\nthere\n"},
    {"an attachment box with its parts",
     R"({"type":"message","attachments":[{"pretext":"FYI","color":"36a64f","service_icon":"https://s.example.com/i.png","service_name":"Docs",
        "author_name":"Ann <Lee>","author_icon":"javascript:x","title":"Plan","title_link":"https://docs.example.com/plan",
        "fields":[{"title":"Owner","value":"<@U1>","short":true}],"footer":"Docs","from_url":"https://harbor.slack.com/archives/D1/p1"}]})",
     R"(<div class="attachment"><p>FYI</p><div class="attachment-content" style="border-left: 3px solid #36a64f; border-radius: 4px; padding-left: 8px; margin-top: 8px;"><div class="attachment-content-wrapper"><div class="service-info"><serviceicon src="https://s.example.com/i.png" class="service-icon" text="Docs"></div><div class="author-info"><img src="null" class="author-icon"><span>Ann &lt;Lee&gt;</span></div><div class="title-section"><a href="https://docs.example.com/plan" class="link">Plan</a></div><div class="attachment-fields"><div class="attachment-field"><p>Owner</p><p><span class="user-mention" data-user-id="U1">@Ann</span></p></div></div><div class="attachment-footer"><footericon src="null" class="footer-icon" text="Docs"/></div><div class="forwarded-message-footer"><span> | View Conversation</span></div></div></div></div>)",
     "", "FYI\nPlan\nOwner: @Ann\n"},
    {"attachment colours only as hexadecimal",
     R"j({"type":"message","attachments":[{"color":"#FF0000"},{"color":"red;background:url(x)"},{"from_url":"https://harbor.slack.com/archives/C1/p2"}]})j",
     R"(<div class="attachment"><div class="attachment-content" style="border-left: 3px solid #FF0000; border-radius: 4px; padding-left: 8px; margin-top: 8px;"><div class="attachment-content-wrapper"></div></div></div><div class="attachment"><div class="attachment-content" style="border-left: 3px solid #e1e1e6; border-radius: 4px; padding-left: 8px; margin-top: 8px;"><div class="attachment-content-wrapper"></div></div></div><div class="attachment"><div class="attachment-content" style="border-left: 3px solid #e1e1e6; border-radius: 4px; padding-left: 8px; margin-top: 8px;"><div class="attachment-content-wrapper"><div class="forwarded-message-footer"><span> | View Message</span></div></div></div></div>)",
     "", ""},
    {"files end the plain text", R"({"type":"message","text":"see","files":[{"id":"F1","name":"plan.pdf"},{"id":"F2","name":"chart.png"}]})",
     "see", "see", "seeplan.pdf\nchart.png\n"},
};

TEST(SlackMessageFormats, GoldenTable)
{
    const Workspace workspace;
    for (const MessageCase &c : kMessageCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspace.html(c.message).toStdString(), std::string(c.display));
        EXPECT_EQ(workspace.html(c.message, true).toStdString(), std::string(c.editing));
        EXPECT_EQ(workspace.plainText(c.message).toStdString(), std::string(c.plainText));
    }
}

TEST(SlackMessageFormats, UnescapedPlainTextDecodesEveryReferenceOnce)
{
    const Workspace workspace;
    MessageEntity message;
    message.slackMessage = Workspace::read(R"({"type":"message","text":"a &amp;lt; b &copy; &#x1F600; &#65;&#66 &nosuch; &"})");
    EXPECT_EQ(messagePlainTextUnescaped(message, workspace.general, workspace.channels, workspace.groups, workspace.members),
              QString::fromUtf8("a &lt; b © 😀 AB &nosuch; &"));
}

TEST(SlackMessageFormats, MentioningMe)
{
    const Workspace workspace;
    const struct {
        const char *name;
        const char *message;
        bool mentions;
    } cases[] = {
        {"my user token", R"({"type":"message","text":"hi <@U1>"})", true},
        {"someone else", R"({"type":"message","text":"hi <@U2>"})", false},
        {"a group I am in, anywhere in the text", R"({"type":"message","text":"<!subteam^S1> review"})", true},
        {"a broadcast", R"({"type":"message","text":"<!here> lunch"})", true},
        {"blocks count instead of the text",
         R"({"type":"message","text":"<@U1>","blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"x"}]}]}]})",
         false},
        {"a user element of mine",
         R"({"type":"message","blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[{"type":"user","user_id":"U1"}]}]}]})",
         true},
        {"a group element of a group missing from the list",
         R"({"type":"message","blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[{"type":"usergroup","usergroup_id":"S9"}]}]}]})",
         false},
        {"a broadcast element",
         R"({"type":"message","blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[{"type":"broadcast","range":"channel"}]}]}]})",
         true},
    };
    for (const auto &c : cases) {
        MessageEntity message;
        message.slackMessage = Workspace::read(c.message);
        EXPECT_EQ(isMentioningMe(message, workspace.groups, workspace.members, QStringLiteral("U1")), c.mentions) << c.name;
    }
}

TEST(SlackMessageReferencedIds, AuthorMentionsEmojiAndReactions)
{
    EXPECT_FALSE(collectReferencedIds(Workspace::read(R"({"type":"message","text":"<@U2>"})")).has_value());

    const std::optional<ReferencedIds> text
        = collectReferencedIds(Workspace::read(R"({"type":"message","user":"UA","text":"<@UB> <@UA> :smile: :smile:"})"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->userIds, (QStringList{QStringLiteral("UA"), QStringLiteral("UB")}));
    EXPECT_EQ(text->emojiIds, QStringList{QStringLiteral("smile")});

    const std::optional<ReferencedIds> blocks = collectReferencedIds(Workspace::read(
        R"({"type":"message","user":"UA","text":"<@UT>","blocks":[{"type":"section","text":{"type":"mrkdwn","text":"<@US>"}}],
            "attachments":[{"title":":tada:","fields":[{"title":"<@UF>","value":"x"}]}]})"));
    ASSERT_TRUE(blocks.has_value());
    EXPECT_EQ(blocks->userIds, (QStringList{QStringLiteral("UA"), QStringLiteral("US"), QStringLiteral("UF")}));
    EXPECT_EQ(blocks->emojiIds, QStringList{QStringLiteral("tada")});

    // No text is examined for a bare file share: the reaction names count, not who reacted.
    const std::optional<ReferencedIds> share = collectReferencedIds(Workspace::read(
        R"({"type":"message","user":"UA","reactions":[{"name":"eyes","count":1,"users":["UR"]}]})"));
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->userIds, QStringList{QStringLiteral("UA")});
    EXPECT_EQ(share->emojiIds, QStringList{QStringLiteral("eyes")});
}

TEST(OutgoingMessage, ComposerHtmlBecomesALocalRichTextMessage)
{
    const Workspace workspace;
    MessageFileEntity file;
    file.slackMessageFile.id = QStringLiteral("F1");
    const MessageEntity edited = buildOutgoingMessage(workspace.channels, workspace.general, {file}, workspace.groups,
                                                      QString::fromUtf8("<p>\u200b@Ann\u200b ship it</p>"), QStringLiteral("U1"),
                                                      workspace.members, QStringLiteral("1726023600.123456"));
    const SlackMessageEntity &slack = edited.slackMessage;
    EXPECT_EQ(slack.type, QStringLiteral("message"));
    EXPECT_EQ(slack.user, QStringLiteral("U1"));
    EXPECT_EQ(slack.team, QStringLiteral("T1"));
    EXPECT_EQ(slack.channel, QStringLiteral("C1"));
    EXPECT_EQ(slack.ts, QStringLiteral("1726023600.123456"));
    EXPECT_EQ(slack.text, QString::fromUtf8("\u200b@Ann\u200b ship it"));
    EXPECT_EQ(slack.isLocalTempMessage, true);
    EXPECT_FALSE(slack.subtype.has_value());
    EXPECT_FALSE(slack.threadTs.has_value());
    ASSERT_TRUE(slack.files.has_value());
    ASSERT_EQ(slack.files->size(), 1);
    ASSERT_TRUE(slack.blocks.has_value());
    ASSERT_EQ(slack.blocks->size(), 1);
    const SlackMessageBlockEntity &block = slack.blocks->first();
    EXPECT_EQ(block.type, SlackMessageBlockEntityType::richText);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{3}$")).match(block.blockId.value_or(QString())).hasMatch());
    ASSERT_TRUE(block.elements.has_value());
    EXPECT_EQ(QJsonDocument(QJsonArray{block.elements->first()}).toJson(QJsonDocument::Compact),
              QByteArray(R"([{"elements":[{"type":"user","user_id":"U1"},{"text":" ship it","type":"text"}],"type":"rich_text_section"}])"));

    const MessageEntity empty = buildOutgoingMessage(workspace.channels, workspace.general, {}, workspace.groups,
                                                     QStringLiteral("<p><br/></p>"), QStringLiteral("U1"), workspace.members);
    EXPECT_FALSE(empty.slackMessage.blocks.has_value());
    EXPECT_EQ(empty.slackMessage.text, QString());
    EXPECT_EQ(empty.slackMessage.files, QList<SlackMessageFileEntity>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{6}$")).match(empty.slackMessage.ts.value_or(QString())).hasMatch());
}

} // namespace
} // namespace quorin
