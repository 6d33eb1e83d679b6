#include "app/core/errors.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "tests/features/auth/data/fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::loadFixture;
using quorin::test::withKey;

namespace {

QJsonObject idOnly()
{
    return loadFixture(QStringLiteral("user_id_only.json"));
}

// The user of user_full.json, written out field by field from the fixture's text.
UserEntity expectedFullUser()
{
    UserEntity u;
    u.id = QStringLiteral("6f1c2a9e-3b7d-4e21-9c55-0a8b7d2e4f10");
    u.name = QStringLiteral("Robin Vale");
    u.email = QStringLiteral("robin.vale@example.com");
    u.avatarUrl = QStringLiteral("https://images.example.com/robin.png");
    u.createdAt = QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30, 250), Qt::UTC);
    u.updatedAt = QDateTime(QDate(2024, 11, 20), QTime(17, 45), Qt::UTC);
    u.badge = 4;
    u.mailColors = QMap<QString, QString>{{"robin.vale@example.com", "#f44336"}, {"robin@work.example.org", "#009688"}};
    u.mailSignatures = QList<MailSignatureEntity>{{1, "<p>Best,<br>Robin</p>"}, {2, "<p>Sent from the office</p>"}};
    u.defaultSignatures = QMap<QString, qint64>{{"robin.vale@example.com", 1}, {"robin@work.example.org", 2}};
    u.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{
        {"robin.vale@example.com", MailInboxFilterType::withSpecificLables},
        {"robin@work.example.org", MailInboxFilterType::all}};
    u.mailInboxFilterLabelIds = QMap<QString, QStringList>{{"robin.vale@example.com", {"INBOX", "Label_42"}}};
    u.messageDmInboxFilterTypes = QMap<QString, MessageInboxFilterType>{{"T0123ABC", MessageInboxFilterType::all}};
    u.messageChannelInboxFilterTypes =
        QMap<QString, MessageInboxFilterType>{{"T0123ABC", MessageInboxFilterType::mentions}};
    u.taskColorHex = QStringLiteral("#3f51b5");
    u.taskDefaultDurationInMinutes = 30;
    u.inboxCalendarDoubleClickActionType = InboxCalendarActionType::lastCreated;
    u.inboxCalendarDragActionType = InboxCalendarActionType::task;
    u.inboxFloatingButtonActionType = InboxCalendarActionType::calendar;
    u.defaultTaskReminderType = TaskReminderOptionType::tenMinutesBefore;
    u.defaultAllDayTaskReminderType = TaskReminderOptionType::fifteenHoursBefore;
    u.completedTaskOptionType = CompletedTaskOptionType::delete_;
    u.homeCalendarWeekViewStartWeekday = 1;
    u.homeCalendarDefaultCalendarId = QStringLiteral("primary");
    u.homeCalendarDefaultDurationInMinutes = 45;
    u.showUnreadChannelsOnly = true;
    u.showUnreadDmsOnly = false;
    u.sortChannelType = SortChannelType::mostRecent;
    u.excludedChannelIds = QStringList{"C02", "C01"};
    u.mailSwipeRightActionType = MailPrefSwipeActionType::archive;
    u.mailSwipeLeftActionType = MailPrefSwipeActionType::delete_;
    u.mailContentThemeType = MailContentThemeType::followQuorinTheme;
    u.firstDayOfWeek = 7;
    u.weekViewStartWeekday = 1;
    u.defaultDurationInMinutes = 60;
    u.defaultCalendarId = QStringLiteral("work@group.calendar.example.com");
    u.lastGmailHistoryIds = QMap<QString, QString>{{"robin.vale@example.com", "123456789"}};
    u.updateChannel = UpdateChannel::beta;
    u.taskCompletionSound = true;
    u.mobileAppOpened = false;
    u.desktopAppOpened = true;
    u.quickLinks = QList<QuickLink>{
        {{"title", "Docs"}, {"link", "https://docs.example.com"}, {"favicon", std::nullopt}},
        {{"title", "Board"}, {"link", "https://board.example.com"}, {"favicon", "https://board.example.com/favicon.ico"},
         {"pinned", "yes"}},
    };
    u.isAdmin = false;
    u.includeConferenceLinkOnHomeTab = true;
    u.includeConferenceLinkOnCalendarTab = false;
    u.userTutorialDoneList = QList<UserTutorialType>{UserTutorialType::timeSaved, UserTutorialType::earlyAccessEnd};
    return u;
}

} // namespace

TEST(UserEntity, FullRowReadsEveryFieldAndWritesBackTheSameRow)
{
    const QJsonObject row = loadFixture(QStringLiteral("user_full.json"));
    const UserEntity user = userEntityFromJson(row);
    EXPECT_EQ(user, expectedFullUser());
    EXPECT_EQ(userEntityToJson(user), row);
    EXPECT_EQ(userEntityToJson(user).size(), 46);
}

TEST(UserEntity, RowWithOnlyAnIdHasEveryOtherFieldUnsetAndWritesOnlyTheId)
{
    const UserEntity user = userEntityFromJson(idOnly());
    UserEntity expected;
    expected.id = QStringLiteral("a1b2c3");
    EXPECT_EQ(user, expected);
    EXPECT_EQ(userEntityToJson(user), idOnly());
}

TEST(UserEntity, NullValuesReadAsUnsetAndAreNeverWritten)
{
    // One null per kind of key: text, date-time, integer, flag, enumeration, map, list.
    QJsonObject row = idOnly();
    for (const char *key : {"name", "created_at", "badge", "is_admin", "sort_channel_type", "mail_colors",
                            "excluded_channel_ids", "user_tutorial_done_list", "quick_links"})
        row.insert(QLatin1String(key), QJsonValue::Null);
    const UserEntity user = userEntityFromJson(row);
    EXPECT_EQ(user, userEntityFromJson(idOnly()));
    EXPECT_EQ(userEntityToJson(user), idOnly());
}

TEST(UserEntity, UnknownColumnsAreIgnored)
{
    QJsonObject row = withKey(idOnly(), "plan_tier", "\"gold\"");
    row = withKey(row, "raw_user_meta_data", "{\"provider\": \"email\"}");
    const UserEntity user = userEntityFromJson(row);
    EXPECT_EQ(user.id, "a1b2c3");
    EXPECT_EQ(userEntityToJson(user), idOnly());
}

TEST(UserEntity, NumbersAreTruncatedTowardZero)
{
    struct Case {
        const char *key;
        const char *json;
        qint64 expected;
    };
    const Case cases[] = {
        {"badge", "3.9", 3},
        {"badge", "-3.9", -3},
        {"task_default_duration_in_minutes", "30.0", 30},
        {"first_day_of_week", "1e2", 100},
        {"badge", "9007199254740993", 9007199254740993LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        const QJsonObject written = userEntityToJson(userEntityFromJson(withKey(idOnly(), c.key, c.json)));
        EXPECT_EQ(written.value(QLatin1String(c.key)).toInteger(), c.expected);
    }
    const UserEntity user = userEntityFromJson(
        withKey(withKey(idOnly(), "default_signatures", "{\"a@x.example\": 2.7}"), "mail_signatures",
                "[{\"number\": 1.0, \"signature\": \"<b>Hi</b>\"}]"));
    EXPECT_EQ(user.defaultSignatures->value("a@x.example"), 2);
    ASSERT_EQ(user.mailSignatures->size(), 1);
    EXPECT_EQ(user.mailSignatures->at(0), (MailSignatureEntity{1, "<b>Hi</b>"}));
    const QByteArray text = QJsonDocument(userEntityToJson(user)).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(text.contains("{\"number\":1,\"signature\":\"<b>Hi</b>\"}")) << text.toStdString();
}

TEST(UserEntity, EnumerationNamesReadAndWriteBackUnchanged)
{
    const QJsonObject row = withKey(withKey(withKey(idOnly(), "sort_channel_type", "\"mostRecent\""),
                                            "mail_content_theme_type", "\"followQuorinTheme\""),
                                    "user_tutorial_done_list", "[\"timeSaved\", \"earlyAccessEnd\"]");
    const UserEntity user = userEntityFromJson(row);
    EXPECT_EQ(user.sortChannelType, SortChannelType::mostRecent);
    EXPECT_EQ(user.mailContentThemeType, MailContentThemeType::followQuorinTheme);
    EXPECT_EQ(user.userTutorialDoneList,
              (QList<UserTutorialType>{UserTutorialType::timeSaved, UserTutorialType::earlyAccessEnd}));
    EXPECT_EQ(userEntityToJson(user), row);
}

TEST(UserEntity, OneBadValueRejectsTheWholeRow)
{
    struct Case {
        const char *key;
        const char *json;
    };
    const Case cases[] = {
        {"id", "null"},
        {"id", "42"},
        {"name", "7"},
        {"avatar_url", "[]"},
        {"created_at", "\"yesterday\""},
        {"updated_at", "\"2024-02-30T10:00:00Z\""},
        {"updated_at", "1700000000"},
        {"badge", "\"3\""},
        {"badge", "1e300"},
        {"is_admin", "\"true\""},
        {"show_unread_dms_only", "0"},
        {"sort_channel_type", "\"newest\""},
        {"sort_channel_type", "\"MostRecent\""},
        {"update_channel", "1"},
        {"completed_task_option_type", "\"delete_\""},
        {"mail_colors", "[\"#ffffff\"]"},
        {"mail_colors", "{\"a@x.example\": null}"},
        {"mail_colors", "{\"a@x.example\": 16777215}"},
        {"default_signatures", "{\"a@x.example\": \"1\"}"},
        {"mail_inbox_filter_types", "{\"a@x.example\": null}"},
        {"mail_inbox_filter_types", "{\"a@x.example\": \"withSpecificLabels\"}"},
        {"mail_inbox_filter_label_ids", "{\"a@x.example\": [\"INBOX\", 3]}"},
        {"mail_inbox_filter_label_ids", "{\"a@x.example\": \"INBOX\"}"},
        {"message_dm_inbox_filter_types", "{\"T1\": \"some\"}"},
        {"message_channel_inbox_filter_types", "{\"T1\": null}"},
        {"last_gmail_history_ids", "{\"a@x.example\": 12345}"},
        {"mail_signatures", "[{\"number\": 1}]"},
        {"mail_signatures", "[{\"signature\": \"x\"}]"},
        {"mail_signatures", "[null]"},
        {"excluded_channel_ids", "[\"C1\", null]"},
        {"excluded_channel_ids", "\"C1\""},
        {"quick_links", "[{\"title\": 5}]"},
        {"quick_links", "[\"https://x.example\"]"},
        {"user_tutorial_done_list", "[\"timeSaved\", null]"},
        {"user_tutorial_done_list", "[\"timeSaved\", \"tourDone\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        EXPECT_THROW(userEntityFromJson(withKey(idOnly(), c.key, c.json)), Error);
    }
    EXPECT_THROW(userEntityFromJson(QJsonObject{}), TypeError);
}

TEST(UserEntity, UnknownEnumerationNameIsQuotedWithTheSupportedValues)
{
    try {
        userEntityFromJson(withKey(idOnly(), "sort_channel_type", "\"newest\""));
        FAIL() << "read did not fail";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains("sort_channel_type")) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains("\"newest\"")) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains("alphabetically, mostRecent")) << error.message().toStdString();
    }
}

TEST(UserEntity, DateTimesWithZoneAreUtcAndWithoutAreLocal)
{
    struct Case {
        const char *text;
        QDateTime expected;
        const char *written;
    };
    const Case cases[] = {
        {"2024-03-05T08:15:30.250Z", QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30, 250), Qt::UTC),
         "2024-03-05T08:15:30.250Z"},
        // The backend writes microseconds and "+00:00".
        {"2024-03-05T08:15:30.123456+00:00", QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30, 123), Qt::UTC),
         "2024-03-05T08:15:30.123Z"},
        {"2024-03-05T10:15:30+02:00", QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30), Qt::UTC),
         "2024-03-05T08:15:30.000Z"},
        {"2024-03-05 03:45:30-0430", QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30), Qt::UTC),
         "2024-03-05T08:15:30.000Z"},
        {"2024-03-05T08:15:30", QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30), Qt::LocalTime),
         "2024-03-05T08:15:30.000"},
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime), "2024-03-05T00:00:00.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const UserEntity user = userEntityFromJson(withKey(idOnly(), "created_at", QByteArray("\"") + c.text + "\""));
        ASSERT_TRUE(user.createdAt.has_value());
        EXPECT_EQ(*user.createdAt, c.expected);
        EXPECT_EQ(user.createdAt->timeSpec(), c.expected.timeSpec());
        EXPECT_EQ(userEntityToJson(user).value("created_at").toString(), QLatin1String(c.written));
    }
}

TEST(UserEntity, MapsCompareByContentListsByOrder)
{
    const UserEntity a = userEntityFromJson(withKey(idOnly(), "mail_colors", "{\"a@x.example\": \"#000000\", \"b@x.example\": \"#ffffff\"}"));
    const UserEntity b = userEntityFromJson(withKey(idOnly(), "mail_colors", "{\"b@x.example\": \"#ffffff\", \"a@x.example\": \"#000000\"}"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    const UserEntity c = userEntityFromJson(withKey(idOnly(), "excluded_channel_ids", "[\"C1\", \"C2\"]"));
    const UserEntity d = userEntityFromJson(withKey(idOnly(), "excluded_channel_ids", "[\"C2\", \"C1\"]"));
    EXPECT_NE(c, d);

    const UserEntity full = userEntityFromJson(loadFixture(QStringLiteral("user_full.json")));
    EXPECT_EQ(qHash(full), qHash(expectedFullUser()));
}

TEST(UserEntity, ClearingASettingLeavesItsKeyOut)
{
    UserEntity user = userEntityFromJson(loadFixture(QStringLiteral("user_full.json")));
    UserEntity copy = user;
    copy.taskColorHex.reset();
    EXPECT_FALSE(userEntityToJson(copy).contains("task_color_hex"));
    EXPECT_TRUE(userEntityToJson(user).contains("task_color_hex"));
    EXPECT_NE(copy, user);
}

TEST(UserEntity, PlaceholderIsTheSignedOutSampleUser)
{
    const UserEntity &placeholder = placeholderUser();
    EXPECT_EQ(&placeholder, &placeholderUser());
    EXPECT_EQ(placeholder.id, "fake");
    EXPECT_TRUE(placeholder.name.has_value());
    ASSERT_TRUE(placeholder.createdAt && placeholder.updatedAt);
    EXPECT_EQ(placeholder.createdAt->timeSpec(), Qt::LocalTime);
    EXPECT_LE(qAbs(placeholder.createdAt->secsTo(QDateTime::currentDateTime())), 600);

    // The demo preferences use the same addresses for their accounts.
    const LocalPrefEntity &demo = demoLocalPrefs();
    ASSERT_EQ(demo.mailOAuths->size(), 2);
    const OAuthEntity &google = demo.mailOAuths->at(0);
    const OAuthEntity &microsoft = demo.mailOAuths->at(1);
    EXPECT_EQ(placeholder.email, google.email);
    EXPECT_EQ(placeholder.mailColors,
              (QMap<QString, QString>{{google.email, "#f44336"}, {microsoft.email, "#009688"}}));
    // One sample person: the mailboxes the signed-out mail tab shows are these accounts'.
    EXPECT_EQ(google.email, QString::fromLatin1(kDemoGmailMailboxEmail));
    EXPECT_EQ(microsoft.email, QString::fromLatin1(kDemoOutlookMailboxEmail));
    EXPECT_EQ(placeholder.userTutorialDoneList->size(), 11);
    EXPECT_EQ(QSet<UserTutorialType>(placeholder.userTutorialDoneList->cbegin(), placeholder.userTutorialDoneList->cend()).size(), 11);

    UserEntity rest = placeholder;
    rest.name.reset();
    rest.email.reset();
    rest.createdAt.reset();
    rest.updatedAt.reset();
    rest.mailColors.reset();
    rest.userTutorialDoneList.reset();
    UserEntity onlyId;
    onlyId.id = "fake";
    EXPECT_EQ(rest, onlyId);
}

TEST(UserEntity, OnlyThePlaceholderIdIsNotARealUser)
{
    EXPECT_FALSE(isRealUser(placeholderUser()));
    UserEntity user;
    user.id = "fake";
    user.email = "someone@example.com";
    EXPECT_FALSE(isRealUser(user));
    for (const char *id : {"a1b2c3", "", "Fake", "fake "}) {
        user.id = QLatin1String(id);
        EXPECT_TRUE(isRealUser(user)) << id;
    }
}

TEST(UserEntity, PrintableFormListsEveryFieldInOrder)
{
    UserEntity user;
    user.id = "u1";
    user.name = "Robin";
    user.createdAt = QDateTime(QDate(2024, 3, 5), QTime(8, 15, 30, 250), Qt::UTC);
    user.badge = 0;
    user.mailColors = QMap<QString, QString>{{"a@x.example", "#f44336"}};
    user.mailSignatures = QList<MailSignatureEntity>{{1, "<p>Hi</p>"}};
    user.mailInboxFilterLabelIds = QMap<QString, QStringList>{{"a@x.example", {"INBOX", "L1"}}};
    user.sortChannelType = SortChannelType::mostRecent;
    user.excludedChannelIds = QStringList{};
    user.quickLinks = QList<QuickLink>{{{"favicon", std::nullopt}, {"title", "Docs"}}};
    user.isAdmin = false;
    user.userTutorialDoneList = QList<UserTutorialType>{UserTutorialType::timeSaved};
    EXPECT_EQ(user.toString(),
              "UserEntity(id: u1, name: Robin, email: null, avatarUrl: null, "
              "createdAt: 2024-03-05 08:15:30.250Z, updatedAt: null, badge: 0, "
              "mailColors: {a@x.example: #f44336}, "
              "mailSignatures: [MailSignatureEntity(number: 1, signature: <p>Hi</p>)], defaultSignatures: null, "
              "mailInboxFilterTypes: null, mailInboxFilterLabelIds: {a@x.example: [INBOX, L1]}, "
              "messageDmInboxFilterTypes: null, messageChannelInboxFilterTypes: null, taskColorHex: null, "
              "taskDefaultDurationInMinutes: null, inboxCalendarDoubleClickActionType: null, "
              "inboxCalendarDragActionType: null, inboxFloatingButtonActionType: null, "
              "defaultTaskReminderType: null, defaultAllDayTaskReminderType: null, completedTaskOptionType: null, "
              "homeCalendarWeekViewStartWeekday: null, homeCalendarDefaultCalendarId: null, "
              "homeCalendarDefaultDurationInMinutes: null, showUnreadChannelsOnly: null, showUnreadDmsOnly: null, "
              "sortChannelType: SortChannelType.mostRecent, excludedChannelIds: [], mailSwipeRightActionType: null, "
              "mailSwipeLeftActionType: null, mailContentThemeType: null, firstDayOfWeek: null, "
              "weekViewStartWeekday: null, defaultDurationInMinutes: null, defaultCalendarId: null, "
              "lastGmailHistoryIds: null, updateChannel: null, taskCompletionSound: null, mobileAppOpened: null, "
              "desktopAppOpened: null, quickLinks: [{favicon: null, title: Docs}], isAdmin: false, "
              "includeConferenceLinkOnHomeTab: null, includeConferenceLinkOnCalendarTab: null, "
              "userTutorialDoneList: [UserTutorialType.timeSaved])");
}
