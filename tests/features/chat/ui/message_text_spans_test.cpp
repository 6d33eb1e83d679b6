// Flattened chat text as the spans a rich-text label shows: each stage's styling, what a
// later stage never sees, mentions resolved by their longest name, and which links open.

#include "app/features/chat/ui/message/message_text_spans.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::chat_ui;

namespace {

MessageMemberEntity spanMember(const QString &id, const QString &displayName)
{
    MessageMemberEntity built;
    built.slackMember.id = id;
    built.slackMember.name = displayName.toLower();
    built.slackMember.profile = SlackMessageMemberProfileEntity{};
    built.slackMember.profile->displayName = displayName;
    return built;
}

MessageGroupEntity spanGroup(const QString &handle, const QStringList &users)
{
    MessageGroupEntity built;
    built.slackGroup.handle = handle;
    built.slackGroup.users = users;
    return built;
}

MessageChannelEntity spanChannel(const QString &id, const QString &name)
{
    MessageChannelEntity built;
    built.slackChannel = SlackMessageChannelEntity{};
    built.slackChannel->id = id;
    built.slackChannel->name = name;
    built.meId = QStringLiteral("U0ME");
    return built;
}

} // namespace

TEST(MessageTextSpans, TextBecomesTheSpansOfEachStage)
{
    // «Team» is listed before «Team Lead»: the longer name still wins.
    const QList<MessageMemberEntity> members{spanMember("U1", "Team"), spanMember("U2", "Team Lead"), spanMember("U0ME", "Alex"),
                                             spanMember("U3", "Kim")};
    const QList<MessageGroupEntity> groups{spanGroup("design-team", {"U1", "U2"}), spanGroup("leads", {"U0ME"})};
    const QList<MessageChannelEntity> channels{spanChannel("C1", "general")};
    const QString z(QChar(0x200B));
    struct Case {
        QString text;
        QString printed;
    };
    const Case cases[] = {
        {"", R"p("")p"},
        {"~_old_~ **new**", R"p(strike-italic["old"] " " bold["new"])p"},
        {"**a** and *b*", R"p(bold["a"] " and " italic["b"])p"},
        // The bold stage hands on only what follows its last match.
        {"*a* and **b**", R"p("*a* and " bold["b"])p"},
        {"see [docs](https://example.com/d) now", R"p("see " link<https://example.com/d>["docs"] " now")p"},
        {"[write](mailto:kim@example.com)", R"p(link<mailto:kim@example.com>["write"])p"},
        {"`a` and `b`", R"p(code["a"] " and " code["b"])p"},
        {"**`x` y**", R"p(bold[code["x"] " y"])p"},
        // Italic runs before code, and links before bold: what they pass over stays as typed.
        {"`a*b*c`", R"p("`a" italic["b"] "c`")p"},
        {"**`x` [y](http://h)**", R"p("**`x` " link<http://h>["y"] italic[""])p"},
        // Only http, https and mailto open; the label stays.
        {"[run](javascript:alert(1))", R"p(link<>["run"] ")")p"},
        {"[passwd](file:///etc/passwd)", R"p(link<>["passwd"])p"},
        {"[self](quorin://open)", R"p(link<>["self"])p"},
        // Mentions: the longest name, then what follows as plain text.
        {"@Team Lead", R"p(secondary"@Team Lead")p"},
        {"@Team Lead please", R"p(secondary"@Team Lead" " please")p"},
        {"@Teamwork", R"p(secondary"@Team" "work")p"},
        {"hi @Alex", R"p("hi " primary"@Alex")p"},
        {"@leads and @design-team", R"p(primary"@leads" " and " secondary"@design-team")p"},
        {z + "@Kim" + z + " ok", R"p(secondary"@Kim" "\u200b\u200b" " ok")p"},
        {z + "#general" + z, R"p(secondary"#general" "\u200b\u200b")p"},
        // A channel named after "@" shows as the channel, once.
        {"@general", R"p(secondary"#general")p"},
        {"@here", R"p(secondary"@here")p"},
        {"@channel", R"p(secondary"@channel")p"},
        {"@here please", R"p("@here please")p"},
        {"@Nobody at all", R"p("@Nobody at all")p"},
        {"a@b", R"p("a" "@b")p"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(printSpans(messageTextToSpans(c.text, QStringLiteral("C1"), channels, groups, members)).toStdString(),
                  c.printed.toStdString())
            << qPrintable(c.text);
    }
}

// Without the conversation nothing counts as the user's own; without lookups nothing
// resolves and nothing fails.
TEST(MessageTextSpans, MentionsOfTheUserNeedTheConversation)
{
    const QList<MessageMemberEntity> members{spanMember("U0ME", "Alex")};
    const QList<MessageChannelEntity> channels{spanChannel("C1", "general")};
    EXPECT_EQ(printSpans(messageTextToSpans("@Alex", QStringLiteral("C1"), channels, {}, members)), R"p(primary"@Alex")p");
    EXPECT_EQ(printSpans(messageTextToSpans("@Alex", std::nullopt, channels, {}, members)), R"p(secondary"@Alex")p");
    EXPECT_EQ(printSpans(messageTextToSpans("@Alex", QStringLiteral("C9"), channels, {}, members)), R"p(secondary"@Alex")p");
    EXPECT_EQ(printSpans(messageTextToSpans("@Alex **hi**", std::nullopt, {}, {}, {})), R"p("@Alex " bold["hi"])p");
}
