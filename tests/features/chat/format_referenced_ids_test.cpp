#include "app/features/chat/data/format/referenced_ids.h"
#include "tests/features/chat/format_fixtures.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using format_test::jsonArray;

const QList<ReactionIds> kReactions{{QStringLiteral("thumbsup"), {QStringLiteral("UR")}},
                                    {std::nullopt, {QStringLiteral("UX")}}};

TEST(ReferencedIds, MrkdwnGivesMentionsAndEmojiThenTheReactions)
{
    const ReferencedIds ids = collectMrkdwnIds(
        QStringLiteral("<@UB> <@UA> :smile: <!subteam^S1> <!date^1^{time}|x> :white_check_mark:"), kReactions);
    EXPECT_EQ(ids.userIds, (QStringList{QStringLiteral("UB"), QStringLiteral("UA"), QStringLiteral("UR"), QStringLiteral("UX")}));
    EXPECT_TRUE(ids.groupIds.isEmpty());
    // Underscored names are whole: no formatting runs first here.
    EXPECT_EQ(ids.emojiIds,
              (QStringList{QStringLiteral("smile"), QStringLiteral("white_check_mark"), QStringLiteral("thumbsup")}));
}

TEST(ReferencedIds, BlockPartsGiveTheirLeavesAndSkipWhatDoesNotRead)
{
    const QJsonArray parts = jsonArray(R"([
        {"type":"rich_text_section","elements":[
            {"type":"emoji","name":"tada"},{"type":"user","user_id":"U1"},{"type":"usergroup","usergroup_id":"S1"},
            {"type":"date","fallback":"<@U2> :wave:"}]},
        {"type":"rich_text_list","elements":[{"elements":[{"type":"user","user_id":"U3"},{"type":"text","elements":[]},{"type":"user","user_id":"U9"}]}]},
        {"type":"rich_text_quote","elements":[{"type":"emoji"}]},
        {"type":"rich_text_preformatted","elements":[{"type":"user","user_id":"U4"}]}])");
    ReferencedIds ids = collectBlockIds(parts, {});
    EXPECT_EQ(ids.userIds, (QStringList{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3"), QStringLiteral("U4")}));
    EXPECT_EQ(ids.groupIds, QStringList{QStringLiteral("S1")});
    EXPECT_EQ(ids.emojiIds, (QStringList{QStringLiteral("tada"), QStringLiteral("wave")}));
}

TEST(ReferencedIds, TextLeavesAddOnlyTheReactionsAndRepeatsGoAtTheEnd)
{
    ReferencedIds ids = collectBlockIds(
        jsonArray(R"([{"type":"rich_text_section","elements":[{"type":"text","text":"<@U5>"},{"type":"user","user_id":"UR"}]}])"),
        kReactions);
    EXPECT_EQ(ids.userIds, (QStringList{QStringLiteral("UR"), QStringLiteral("UX"), QStringLiteral("UR")}));
    ids.removeRepeats();
    EXPECT_EQ(ids.userIds, (QStringList{QStringLiteral("UR"), QStringLiteral("UX")}));
    EXPECT_EQ(ids.emojiIds, QStringList{QStringLiteral("thumbsup")});
}

} // namespace
} // namespace quorin
