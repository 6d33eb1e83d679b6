#include "app/core/errors.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "tests/features/auth/data/fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::loadFixture;
using quorin::test::parseObject;
using quorin::test::withKey;

namespace {

QJsonObject fullFixture()
{
    return loadFixture(QStringLiteral("local_pref_full.json"));
}

OAuthEntity accountOf(const QByteArray &json)
{
    return oAuthEntityFromJson(parseObject(json));
}

// The record of local_pref_full.json, written out field by field from the fixture's text.
LocalPrefEntity expectedFullPrefs()
{
    OAuthEntity google;
    google.email = "robin.vale@example.com";
    google.name = "Robin Vale";
    google.imageUrl = "https://images.example.com/robin.png";
    google.notificationUrl =
        "https://backend.example.com/storage/v1/object/public/notification_profile/gcal/robin.vale@example.com.png";
    google.serverCode = "{\"refresh_token\":\"1//SECRET-SERVER\"}";
    google.accessToken = parseObject(R"({"type": "Bearer", "data": "ya29.SECRET-GOOGLE", "expiry": "2024-11-20T18:45:00.000Z"})");
    google.refreshToken = "1//SECRET-REFRESH";
    google.type = OAuthType::google;

    OAuthEntity microsoft;
    microsoft.email = "robin@work.example.org";
    microsoft.name = "Robin (work)";
    microsoft.imageUrl = "https://backend.example.com/storage/v1/object/public/logo/microsoft_default.png";
    microsoft.accessToken = parseObject(R"({"type": "Bearer", "data": "EwB-SECRET-MS", "expiry": "2024-11-20T18:00:00.000Z"})");
    microsoft.refreshToken = "M.SECRET-MS-REFRESH";
    microsoft.type = OAuthType::microsoft;
    microsoft.needReAuth = false;

    SlackMessageTeamEntity team;
    team.id = "T0123ABC";
    team.name = "Vale Studio";
    team.domain = "valestudio";
    team.email_domain = "valestudio.example";
    OAuthEntity slack;
    slack.email = "robin.vale@example.com";
    slack.accessToken = parseObject(R"({"access_token": "xoxp-SECRET-SLACK"})");
    slack.type = OAuthType::slack;
    slack.team = MessageTeamEntity{team};

    LocalPrefEntity p;
    p.themeMode = ThemeMode::dark;
    p.calendarTypeIndex = 6;
    p.initialCalendarScale = 1.25;
    p.devicePixelRatio = 1.1;
    p.lastUsedCalendarIds = QStringList{"primaryrobin.vale@example.com", "teamrobin@work.example.org"};
    p.calendarOAuths = QList<OAuthEntity>{google};
    p.mailOAuths = QList<OAuthEntity>{microsoft};
    p.messengerOAuths = QList<OAuthEntity>{slack};
    p.excludedCalendarIds = QStringList{"holidaysrobin.vale@example.com"};
    p.frequentlyUsedEmojiIds = QStringList{"thumbsup", "tada"};
    p.isMessageIntegrationTutorialCompleted = true;
    p.notificationPayload = QMap<QString, QString>{{"type", "mail"}, {"mailId", "m-1"}, {"threadId", "t-1"}};
    p.mailSidebarWidth = 220;
    p.mailListWidth = 360.5;
    p.messageChannelWidth = 280;
    p.messageReplyWidth = 300;
    p.tabBarDisplayType = TabBarDisplayType::alwaysCollapsed;
    p.inboxListWidth = 400;
    p.inboxCalendarTypeIndex = 0;
    p.inboxExcludedCalendarIds = QStringList{"birthdaysrobin.vale@example.com"};
    p.inboxInitialCalendarScale = 0.75;
    p.showTasksOnHomeTab = true;
    p.hiddenTaskColorsOnHomeTab = QStringList{"#9e9e9e"};
    p.inboxLastCreateEventType = InboxLastCreateEventType::task;
    p.showTaskNotification = false;
    p.showCalendarNotifications = QMap<QString, bool>{{"robin.vale@example.com", false}};
    p.mailNotificationFilterTypes = QMap<QString, MailNotificationFilterType>{
        {"robin.vale@example.com", MailNotificationFilterType::withSpecificLables},
        {"robin@work.example.org", MailNotificationFilterType::none}};
    p.mailNotificationFilterLabelIds = QMap<QString, QStringList>{{"robin.vale@example.com", {"IMPORTANT", "Label_7"}}};
    p.messageDmNotificationFilterTypes =
        QMap<QString, MessagNotificationFilterType>{{"T0123ABCrobin.vale@example.com", MessagNotificationFilterType::mentions}};
    p.messageChannelNotificationFilterTypes =
        QMap<QString, MessagNotificationFilterType>{{"T0123ABCrobin.vale@example.com", MessagNotificationFilterType::all}};
    p.allDayPanelExpanded = false;
    p.desktopTabValuesV2 = QList<TabType>{TabType::home, TabType::mail, TabType::task, TabType::messages,
                                          TabType::calendar, TabType::inbox};
    p.mobileTabValuesV2 = QList<TabType>{TabType::home, TabType::inbox, TabType::task, TabType::mail, TabType::messages};
    p.taskSidebarWidth = 240;
    p.taskDetailWidth = 420;
    p.hourlyWage = 65.5;
    p.totalSavedTime = 12345.75;
    p.googleConnectionSyncToken = QMap<QString, std::optional<QString>>{
        {"robin.vale@example.com", "sync-token-1"}, {"robin.other@example.com", std::nullopt}};
    p.quickLinks = QList<QMap<QString, std::optional<QString>>>{
        {{"title", "Wiki"}, {"link", "https://wiki.example.com"}, {"favicon", std::nullopt}}};
    p.hideUnreadIndicator = true;
    p.inboxSuggestionSortType = InboxSuggestionSortType::importance;
    p.inboxSuggestionFilterType = InboxSuggestionFilterType::actionRequired;
    p.createTaskFromMailTutorialDone = true;
    p.lastTimeSavedViewType = TimeSavedViewType::last12weeks;
    p.lastOpenedChatChannelId = "C0789GHI";
    p.oAuthDisconnectedIgnored = false;
    p.textScaler = 1.15;
    p.defaultTimezone = "Europe/Berlin";
    p.secondaryTimezone = "America/New_York";
    p.homeDefaultTimezone = "Europe/Berlin";
    p.homeSecondaryTimezone = "Asia/Tokyo";
    return p;
}

} // namespace

TEST(LocalPrefEntity, FullRecordReadsEveryFieldAndWritesBackTheSameObject)
{
    const LocalPrefEntity prefs = localPrefEntityFromJson(fullFixture());
    EXPECT_EQ(prefs, expectedFullPrefs());
    const QJsonObject written = localPrefEntityToJson(prefs);
    EXPECT_EQ(written, fullFixture());
    EXPECT_EQ(written.size(), 51);

    // The stored text reads back to the same record.
    const QByteArray text = QJsonDocument(written).toJson(QJsonDocument::Compact);
    EXPECT_EQ(localPrefEntityFromJson(parseObject(text)), prefs);
    EXPECT_EQ(readLocalPrefEntityPartially(fullFixture()).record, prefs);
    EXPECT_TRUE(readLocalPrefEntityPartially(fullFixture()).isComplete());
}

TEST(LocalPrefEntity, EmptyRecordIsTheEmptyObject)
{
    const QJsonObject empty = loadFixture(QStringLiteral("local_pref_empty.json"));
    EXPECT_EQ(localPrefEntityFromJson(empty), LocalPrefEntity{});
    EXPECT_EQ(localPrefEntityToJson(LocalPrefEntity{}), empty);
    EXPECT_EQ(QJsonDocument(localPrefEntityToJson(LocalPrefEntity{})).toJson(QJsonDocument::Compact), "{}");
}

TEST(LocalPrefEntity, NullsReadAsUnsetAndUnknownKeysAreIgnored)
{
    QJsonObject json;
    for (const char *key : {"theme_mode", "calendar_type_index", "mail_list_width", "mail_o_auths",
                            "desktop_tab_values_v2", "notification_payload", "secondary_timezone"})
        json.insert(QLatin1String(key), QJsonValue::Null);
    json.insert("pane_layout_v3", QJsonObject{{"left", 200}});
    EXPECT_EQ(localPrefEntityFromJson(json), LocalPrefEntity{});
    EXPECT_TRUE(readLocalPrefEntityPartially(json).isComplete());
}

TEST(LocalPrefEntity, IntegersAreTruncatedAndRealsKeepTheirValue)
{
    const LocalPrefEntity prefs = localPrefEntityFromJson(
        parseObject(R"({"calendar_type_index": 2.7, "inbox_calendar_type_index": -0.5, "mail_list_width": 300})"));
    EXPECT_EQ(prefs.calendarTypeIndex, 2);
    EXPECT_EQ(prefs.inboxCalendarTypeIndex, 0);
    EXPECT_EQ(prefs.mailListWidth, 300.0);
}

TEST(LocalPrefEntity, OneBadValueFailsTheStrictRead)
{
    struct Case {
        const char *key;
        const char *json;
    };
    const Case cases[] = {
        {"theme_mode", "\"sepia\""},
        {"theme_mode", "\"Dark\""},
        {"desktop_tab_values_v2", "[\"home\", \"settings\"]"},
        {"mobile_tab_values_v2", "[\"home\", null]"},
        {"mail_notification_filter_types", "{\"a@x.example\": \"withSpecificLabels\"}"},
        {"message_dm_notification_filter_types", "{\"T1a@x.example\": null}"},
        {"inbox_suggestion_filter_type", "\"later\""},
        {"last_time_saved_view_type", "\"last30days\""},
        {"calendar_type_index", "\"week\""},
        {"mail_list_width", "\"300\""},
        {"show_task_notification", "1"},
        {"last_opened_chat_channel_id", "12"},
        {"last_used_calendar_ids", "[\"a\", 1]"},
        {"notification_payload", "{\"type\": 1}"},
        {"show_calendar_notifications", "{\"a@x.example\": \"yes\"}"},
        {"mail_notification_filter_label_ids", "{\"a@x.example\": [null]}"},
        {"google_connection_sync_token", "{\"a@x.example\": 5}"},
        {"quick_links", "[{\"title\": true}]"},
        {"mail_o_auths", "[{\"email\": \"a@x.example\", \"access_token\": {}, \"type\": \"google\"}]"},
        {"calendar_o_auths", "[\"a@x.example\"]"},
        {"messenger_o_auths", "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        const QJsonObject json = withKey(fullFixture(), c.key, c.json);
        EXPECT_THROW(localPrefEntityFromJson(json), Error);
        // The partial read loses only that field and keeps the rest.
        const PartialLocalPref partial = readLocalPrefEntityPartially(json);
        EXPECT_FALSE(partial.isComplete());
        EXPECT_EQ(partial.record.homeSecondaryTimezone, "Asia/Tokyo");
    }
    // A null inside a sync-token map is a value, not an error.
    EXPECT_NO_THROW(localPrefEntityFromJson(withKey({}, "google_connection_sync_token", "{\"a@x.example\": null}")));
}

TEST(LocalPrefEntity, PartlyCorruptStoredValueKeepsEveryFieldAndAccountThatReads)
{
    const PartialLocalPref partial = readLocalPrefEntityPartially(loadFixture(QStringLiteral("local_pref_partly_corrupt.json")));
    const LocalPrefEntity &p = partial.record;

    // What reads is kept.
    EXPECT_EQ(p.mailListWidth, 333.0);
    EXPECT_EQ(p.secondaryTimezone, "Asia/Tokyo");
    EXPECT_EQ(p.hourlyWage, 42.0);
    ASSERT_TRUE(p.mailOAuths.has_value());
    ASSERT_EQ(p.mailOAuths->size(), 1);
    EXPECT_EQ(p.mailOAuths->at(0).email, "good@example.com");
    EXPECT_EQ(p.mailOAuths->at(0).refreshToken, "1//GOOD-7Kq2");
    ASSERT_TRUE(p.messengerOAuths.has_value());
    EXPECT_EQ(p.messengerOAuths->at(0).slackTeamId(), "T9");

    // What does not is unset, each with one line naming where.
    EXPECT_FALSE(p.themeMode.has_value());
    EXPECT_FALSE(p.calendarTypeIndex.has_value());
    EXPECT_FALSE(p.desktopTabValuesV2.has_value());
    EXPECT_FALSE(p.calendarOAuths.has_value());
    EXPECT_FALSE(p.showCalendarNotifications.has_value());
    ASSERT_EQ(partial.problems.size(), 8) << partial.problems.join(" | ").toStdString();
    const QString all = partial.problems.join(QLatin1Char('\n'));
    for (const char *where : {"theme_mode", "calendar_type_index", "desktop_tab_values_v2", "mail_o_auths[1]",
                              "mail_o_auths[2]", "mail_o_auths[3]", "calendar_o_auths", "show_calendar_notifications"})
        EXPECT_TRUE(all.contains(QLatin1String(where))) << where;
    // The problem lines never carry the accounts' tokens.
    EXPECT_FALSE(all.contains("7Kq2")) << all.toStdString();

    EXPECT_THROW(localPrefEntityFromJson(loadFixture(QStringLiteral("local_pref_partly_corrupt.json"))), Error);
}

TEST(LocalPrefEntity, EqualityIsDeepAndListsKeepTheirOrder)
{
    LocalPrefEntity a;
    a.desktopTabValuesV2 = QList<TabType>{TabType::home, TabType::mail};
    LocalPrefEntity b;
    b.desktopTabValuesV2 = QList<TabType>{TabType::mail, TabType::home};
    EXPECT_NE(a, b);
    LocalPrefEntity c;
    c.desktopTabValuesV2 = QList<TabType>{TabType::home, TabType::mail};
    EXPECT_EQ(a, c);
    EXPECT_EQ(qHash(a), qHash(c));

    const LocalPrefEntity full = localPrefEntityFromJson(fullFixture());
    EXPECT_EQ(qHash(full), qHash(expectedFullPrefs()));
    LocalPrefEntity refreshed = full;
    refreshed.mailOAuths->first().refreshToken = "other";
    EXPECT_NE(refreshed, full);
}

TEST(LocalPrefEntity, ChatNotificationKeysAreTeamIdThenEmailWithNothingBetween)
{
    const LocalPrefEntity prefs = localPrefEntityFromJson(fullFixture());
    const OAuthEntity &slack = prefs.messengerOAuths->at(0);
    const QString key = *slack.slackTeamId() + slack.email;
    EXPECT_TRUE(prefs.messageDmNotificationFilterTypes->contains(key));
    EXPECT_TRUE(prefs.messageChannelNotificationFilterTypes->contains(key));
}

TEST(LocalPrefEntity, DemoRecordHoldsTheSampleAccountsAndTutorialsOnly)
{
    const LocalPrefEntity &demo = demoLocalPrefs();
    const QString placeholderEmail = *placeholderUser().email;
    for (const auto *list : {&demo.calendarOAuths, &demo.mailOAuths}) {
        ASSERT_TRUE(list->has_value());
        ASSERT_EQ((*list)->size(), 2);
        EXPECT_EQ((*list)->at(0).type, OAuthType::google);
        EXPECT_EQ((*list)->at(0).email, placeholderEmail);
        EXPECT_EQ((*list)->at(1).type, OAuthType::microsoft);
        EXPECT_NE((*list)->at(1).email, placeholderEmail);
        for (const OAuthEntity &account : **list) {
            OAuthEntity bare;
            bare.email = account.email;
            bare.type = account.type;
            EXPECT_EQ(account, bare) << "only an e-mail, a type and empty tokens";
        }
    }
    ASSERT_EQ(demo.messengerOAuths->size(), 2);
    EXPECT_NE(demo.messengerOAuths->at(0).slackTeamId(), demo.messengerOAuths->at(1).slackTeamId());
    for (const OAuthEntity &account : *demo.messengerOAuths) {
        EXPECT_EQ(account.type, OAuthType::slack);
        EXPECT_EQ(account.email, placeholderEmail);
        EXPECT_TRUE(account.refreshToken.isEmpty());
        EXPECT_TRUE(account.accessToken.isEmpty());
        ASSERT_TRUE(account.team.has_value());
        const SlackMessageTeamEntity &team = account.team->slackTeam;
        EXPECT_FALSE(team.id.isEmpty() || team.name.isEmpty() || team.domain.isEmpty() || team.email_domain.isEmpty());
        EXPECT_TRUE(team.avatar_base_url && team.enterprise_id && team.enterprise_name);
        EXPECT_EQ(team.isVerified, true);
        ASSERT_TRUE(team.icon.has_value());
        EXPECT_TRUE(team.icon->image_44.has_value());
        EXPECT_EQ(team.icon->image_44, team.icon->image_132);
    }
    EXPECT_EQ(demo.messengerOAuths->at(0).slackTeamName(), "Quorin");

    LocalPrefEntity rest = demo;
    EXPECT_EQ(rest.isMessageIntegrationTutorialCompleted, true);
    EXPECT_EQ(rest.createTaskFromMailTutorialDone, true);
    rest.calendarOAuths.reset();
    rest.mailOAuths.reset();
    rest.messengerOAuths.reset();
    rest.isMessageIntegrationTutorialCompleted.reset();
    rest.createTaskFromMailTutorialDone.reset();
    EXPECT_EQ(rest, LocalPrefEntity{});

    // It survives its own stored form.
    EXPECT_EQ(localPrefEntityFromJson(localPrefEntityToJson(demo)), demo);
}

TEST(LocalPrefEntity, PrintableFormListsEveryFieldInOrder)
{
    EXPECT_EQ(LocalPrefEntity{}.toString(),
              "LocalPrefEntity(themeMode: null, calendarTypeIndex: null, initialCalendarScale: null, "
              "devicePixelRatio: null, lastUsedCalendarIds: null, calendarOAuths: null, mailOAuths: null, "
              "messengerOAuths: null, excludedCalendarIds: null, frequentlyUsedEmojiIds: null, "
              "isMessageIntegrationTutorialCompleted: null, notificationPayload: null, mailSidebarWidth: null, "
              "mailListWidth: null, messageChannelWidth: null, messageReplyWidth: null, tabBarDisplayType: null, "
              "inboxListWidth: null, inboxCalendarTypeIndex: null, inboxExcludedCalendarIds: null, "
              "inboxInitialCalendarScale: null, showTasksOnHomeTab: null, hiddenTaskColorsOnHomeTab: null, "
              "inboxLastCreateEventType: null, showTaskNotification: null, showCalendarNotifications: null, "
              "mailNotificationFilterTypes: null, mailNotificationFilterLabelIds: null, "
              "messageDmNotificationFilterTypes: null, messageChannelNotificationFilterTypes: null, "
              "allDayPanelExpanded: null, desktopTabValuesV2: null, mobileTabValuesV2: null, "
              "taskSidebarWidth: null, taskDetailWidth: null, hourlyWage: null, totalSavedTime: null, "
              "googleConnectionSyncToken: null, quickLinks: null, hideUnreadIndicator: null, "
              "inboxSuggestionSortType: null, inboxSuggestionFilterType: null, createTaskFromMailTutorialDone: null, "
              "lastTimeSavedViewType: null, lastOpenedChatChannelId: null, oAuthDisconnectedIgnored: null, "
              "textScaler: null, defaultTimezone: null, secondaryTimezone: null, homeDefaultTimezone: null, "
              "homeSecondaryTimezone: null)");

    LocalPrefEntity p;
    p.themeMode = ThemeMode::dark;
    p.devicePixelRatio = 1.1;
    p.mailOAuths = QList<OAuthEntity>{accountOf(R"({"email": "a@x.example", "access_token": {}, "refresh_token": "r", "type": "google"})")};
    p.showCalendarNotifications = QMap<QString, bool>{{"a@x.example", false}};
    p.desktopTabValuesV2 = QList<TabType>{TabType::home, TabType::mail};
    p.googleConnectionSyncToken = QMap<QString, std::optional<QString>>{{"a@x.example", std::nullopt}};
    const QString text = p.toString();
    EXPECT_TRUE(text.startsWith("LocalPrefEntity(themeMode: ThemeMode.dark, calendarTypeIndex: null, "
                                "initialCalendarScale: null, devicePixelRatio: 1.1, ")) << text.toStdString();
    EXPECT_TRUE(text.contains(", mailOAuths: [OAuthEntity(email: a@x.example, name: null, imageUrl: null, "
                              "notificationUrl: null, serverCode: null, accessToken: ***, refreshToken: ***, "
                              "type: OAuthType.google, team: null, needReAuth: null)], ")) << text.toStdString();
    EXPECT_TRUE(text.contains(", showCalendarNotifications: {a@x.example: false}, ")) << text.toStdString();
    EXPECT_TRUE(text.contains(", desktopTabValuesV2: [TabType.home, TabType.mail], ")) << text.toStdString();
    EXPECT_TRUE(text.contains(", googleConnectionSyncToken: {a@x.example: null}, ")) << text.toStdString();
}
