#include "app/core/emoji/emoji_table.h"

#include <gtest/gtest.h>

namespace quorin::emoji {
namespace {

struct LookupCase {
    const char *key;
    const char *codePoints; // nullptr: no emoji
};

// Every kind of key, and the keys where two emoji compete for one text.
const LookupCase kLookups[] = {
    {"smile", "1F604"},
    {":smile:", "1F604"},
    {":smile", "1F604"},
    {"::smile::", nullptr},       // one colon each side only
    {"SMILE", nullptr},           // short codes keep their case
    {"+1", "1F44D"},
    {"thumbsup", "1F44D"},
    {"😄", "1F604"},
    {"1F604", "1F604"},
    {"1f604", nullptr},           // code-point text is upper case
    {"grinning face with smiling eyes", "1F604"},
    {"Grinning Face With Smiling Eyes", "1F604"},
    {"smiling face with open mouth and smiling eyes", "1F604"},
    {":D", "1F604"},              // an alias, not a short code
    {"heart", "2764-FE0F"},
    {"❤", "2764-FE0F"},           // written without the variation selector
    {"❤️", "2764-FE0F"},
    {"2764", "2764-FE0F"},
    {"2764-FE0F", "2764-FE0F"},
    {"1F44D-1F3FB", "1F44D-1F3FB"},
    {"👍🏻", "1F44D-1F3FB"},
    {"point_up", "261D-FE0F"},    // GitHub's point_up_2 and other sets' point_up differ
    {"calendar", "1F4C5"},      // the display name of an earlier emoji beats the short code of 1F4C6
    {"heavy_check_mark", "2714-FE0F"},
    {"custom_one", nullptr},
    {"", nullptr},
    {":", nullptr},
};

TEST(EmojiTable, LookupFindsTheFirstEmojiOfEveryKindOfKey)
{
    for (const LookupCase &c : kLookups) {
        SCOPED_TRACE(c.key);
        const std::optional<EmojiEntry> found = findEmoji(QString::fromUtf8(c.key));
        if (!c.codePoints) {
            EXPECT_FALSE(found.has_value()) << found->codePoints().toStdString();
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->codePoints(), QString::fromLatin1(c.codePoints));
    }
}

TEST(EmojiTable, EntryCarriesItsUnicodeData)
{
    const std::optional<EmojiEntry> smile = findEmoji(u"smile");
    ASSERT_TRUE(smile.has_value());
    EXPECT_EQ(smile->character(), QString::fromUtf8("😄"));
    EXPECT_EQ(smile->name(), QStringLiteral("SMILING FACE WITH OPEN MOUTH AND SMILING EYES"));
    EXPECT_EQ(smile->appleName(), QStringLiteral("grinning face with smiling eyes"));
    EXPECT_EQ(smile->group(), QStringLiteral("smileys-emotion"));
    EXPECT_EQ(smile->subgroup(), QStringLiteral("face-smiling"));
    EXPECT_EQ(smile->version(), QStringLiteral("0.6"));
    EXPECT_EQ(smile->qualification(), EmojiQualification::fullyQualified);
    EXPECT_EQ(smile->shortCodes(), QStringList{QStringLiteral("smile")});
    EXPECT_TRUE(smile->aliases().contains(QStringLiteral(":D")));

    const std::optional<EmojiEntry> heart = findEmoji(u"heart");
    ASSERT_TRUE(heart.has_value());
    EXPECT_EQ(heart->character(), QString::fromUtf8("\u2764\uFE0F"));

    const std::optional<EmojiEntry> tone = findEmoji(u"1F3FB");
    ASSERT_TRUE(tone.has_value());
    EXPECT_EQ(tone->qualification(), EmojiQualification::component);
    EXPECT_EQ(findEmoji(u"1F468-200D-1F469-200D-1F467")->version(), QStringLiteral("2.0"));
}

TEST(EmojiTable, TableHoldsTheWholeSetInUnicodeOrder)
{
    EXPECT_GT(emojiCount(), 3500);
    // The table starts with the first emoji of Unicode's order.
    EXPECT_EQ(EmojiEntry(0).codePoints(), QStringLiteral("1F600"));
    EXPECT_LT(findEmoji(u"grinning")->index(), findEmoji(u"smile")->index());
}

} // namespace
} // namespace quorin::emoji
