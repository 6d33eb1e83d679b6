#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "tests/features/auth/data/fixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// The stored names of one enumeration, in declaration order, must be those of the fixture,
// and each must read back as the value at its position.
template <typename E>
void expectNames(const QJsonObject &expected)
{
    const QString type = QLatin1String(EnumNames<E>::typeName);
    SCOPED_TRACE(type.toStdString());
    const QJsonArray names = expected.value(type).toArray();
    ASSERT_FALSE(names.isEmpty());
    ASSERT_EQ(static_cast<qsizetype>(EnumNames<E>::names.size()), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto value = static_cast<E>(i);
        EXPECT_EQ(enumName(value), names.at(i).toString());
        EXPECT_EQ(enumFromName<E>(names.at(i).toString()), value);
        EXPECT_EQ(enumToString(value), type + QLatin1Char('.') + names.at(i).toString());
    }
    EXPECT_FALSE(enumFromName<E>(QString()).has_value());
}

} // namespace

TEST(EnumNames, EveryEnumerationStoresTheNamesOfItsWireFormat)
{
    const QJsonObject expected = quorin::test::loadFixture(QStringLiteral("enum_names.json"));
    expectNames<InboxCalendarActionType>(expected);
    expectNames<TaskReminderOptionType>(expected);
    expectNames<CompletedTaskOptionType>(expected);
    expectNames<SortChannelType>(expected);
    expectNames<MailPrefSwipeActionType>(expected);
    expectNames<MailContentThemeType>(expected);
    expectNames<UpdateChannel>(expected);
    expectNames<UserTutorialType>(expected);
    expectNames<MailInboxFilterType>(expected);
    expectNames<MessageInboxFilterType>(expected);
    expectNames<ThemeMode>(expected);
    expectNames<TabBarDisplayType>(expected);
    expectNames<InboxLastCreateEventType>(expected);
    expectNames<MailNotificationFilterType>(expected);
    expectNames<MessagNotificationFilterType>(expected);
    expectNames<InboxSuggestionSortType>(expected);
    expectNames<InboxSuggestionFilterType>(expected);
    expectNames<TimeSavedViewType>(expected);
    expectNames<TabType>(expected);
    expectNames<OAuthType>(expected);
    expectNames<MessageTeamEntityType>(expected);
    EXPECT_EQ(expected.size(), 21);
}
