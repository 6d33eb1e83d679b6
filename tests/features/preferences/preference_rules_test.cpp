// The settings window's arithmetic: the GMT labels and the time-zone list, the sidebar's
// entries and keys, the captions of stored values, the addresses the pages open and what
// a connected mail account adds to the user record.

#include "app/features/mail/module/mail_module.h"
#include "app/features/preferences/application/external_links.h"
#include "app/features/preferences/application/mail_connect_records.h"
#include "app/features/preferences/application/mail_signatures.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/application/preference_screen_type.h"
#include "app/features/preferences/application/setting_captions.h"
#include "app/features/preferences/application/time_zone_entries.h"
#include "app/features/preferences/ui/general_settings_page.h"
#include "app/features/preferences/ui/inbox_filter_pages.h"
#include "app/features/preferences/ui/option_rows.h"
#include "app/ui/app_icons.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <QFile>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::preferences;

TEST(PreferenceRules, GmtLabelsTakeTheirSignFromTheWholeOffset)
{
    const QList<std::pair<int, const char *>> cases{
        {330, "GMT+5:30"}, {-210, "GMT-3:30"}, {0, "GMT+0:00"}, {-600, "GMT-10:00"}, {765, "GMT+12:45"},
        // Less than an hour west: the hours are 0, the offset is still west.
        {-30, "GMT-0:30"}, {-45, "GMT-0:45"}, {30, "GMT+0:30"},
    };
    for (const auto &[minutes, label] : cases)
        EXPECT_EQ(gmtOffsetLabel(minutes), QString::fromLatin1(label)) << minutes;
}

TEST(PreferenceRules, TheZonesRunFromWestToEastAndTheSearchFindsCityRegionOffsetAndName)
{
    const QDateTime january(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc());
    const QList<TimeZoneEntry> entries = buildTimeZoneEntries(january);
    ASSERT_GT(entries.size(), 300);
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const TimeZoneEntry &a = entries.at(i - 1);
        const TimeZoneEntry &b = entries.at(i);
        ASSERT_TRUE(a.offsetMinutes < b.offsetMinutes || (a.offsetMinutes == b.offsetMinutes && a.city <= b.city))
            << qPrintable(a.name) << " before " << qPrintable(b.name);
    }
    const auto names = [&](const QString &search) {
        QStringList found;
        for (const TimeZoneEntry *entry : filterTimeZoneEntries(entries, search))
            found << entry->name;
        return found;
    };
    EXPECT_TRUE(names(QStringLiteral("york")).contains(QStringLiteral("America/New_York")));
    EXPECT_TRUE(names(QStringLiteral("New York")).contains(QStringLiteral("America/New_York"))) << "the city has blanks";
    EXPECT_TRUE(names(QStringLiteral("america/")).contains(QStringLiteral("America/Chicago"))) << "through the name";
    for (const TimeZoneEntry *entry : filterTimeZoneEntries(entries, QStringLiteral("gmt+5:30")))
        EXPECT_EQ(entry->offsetMinutes, 330) << qPrintable(entry->name);
    EXPECT_TRUE(names(QStringLiteral("gmt+5:30")).contains(QStringLiteral("Asia/Kolkata")));
    EXPECT_TRUE(names(QStringLiteral(" york")).contains(QStringLiteral("America/New_York"))) << "\"new york\" holds \" york\"";
    EXPECT_TRUE(names(QStringLiteral("york ")).isEmpty()) << "the search is not trimmed";
    EXPECT_EQ(names(QString()).size(), entries.size());
    // Every entry is a zone of the zone database (where the system keeps one as files), none
    // a fixed offset of Qt's own.
    const bool zoneFiles = QFile::exists(QStringLiteral("/usr/share/zoneinfo/UTC"));
    for (const TimeZoneEntry &entry : entries) {
        EXPECT_FALSE(entry.name.contains(u':')) << qPrintable(entry.name);
        if (zoneFiles)
            EXPECT_TRUE(QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + entry.name)) << qPrintable(entry.name);
    }
    EXPECT_TRUE(names(QStringLiteral("utc+")).isEmpty());

    const auto utc = std::find_if(entries.begin(), entries.end(), [](const TimeZoneEntry &e) { return e.name == u"UTC"; });
    ASSERT_NE(utc, entries.end());
    EXPECT_EQ(utc->offsetLabel, QStringLiteral("GMT+0:00"));
    EXPECT_EQ(utc->city, QStringLiteral("UTC"));
    EXPECT_TRUE(utc->region.isEmpty());
    const auto newYork = std::find_if(entries.begin(), entries.end(), [](const TimeZoneEntry &e) { return e.name == u"America/New_York"; });
    ASSERT_NE(newYork, entries.end());
    EXPECT_EQ(newYork->offsetLabel, QStringLiteral("GMT-5:00")) << "January: standard time";
    // Built again for another instant, the offsets follow daylight-saving time.
    const QList<TimeZoneEntry> july = buildTimeZoneEntries(QDateTime(QDate(2026, 7, 15), QTime(12, 0), QTimeZone::utc()));
    const auto summer = std::find_if(july.begin(), july.end(), [](const TimeZoneEntry &e) { return e.name == u"America/New_York"; });
    ASSERT_NE(summer, july.end());
    EXPECT_EQ(summer->offsetLabel, QStringLiteral("GMT-4:00"));
}

TEST(PreferenceRules, TheSidebarListsEntriesByConnectedAccountsAndTheKeysFollowPositions)
{
    using T = PreferenceScreenType;
    EXPECT_EQ(preferenceEntries({}), (QList<T>{T::general, T::integration, T::notification, T::home})) << "while loading";
    EXPECT_EQ(preferenceEntries({true, false, false, false}), (QList<T>{T::general, T::integration, T::notification, T::home}));
    EXPECT_EQ(preferenceEntries({true, true, true, true}),
              (QList<T>{T::general, T::integration, T::notification, T::home, T::mail, T::chat, T::calendar}));
    const QList<T> noChat = preferenceEntries({true, true, true, false});
    EXPECT_EQ(noChat.at(selectedEntryIndex(noChat, T::chat)), T::general) << "a page not listed falls back to General";

    const QList<std::pair<TabType, T>> tabs{{TabType::messages, T::chat}, {TabType::mail, T::mail}, {TabType::calendar, T::calendar},
                                            {TabType::task, T::general}, {TabType::home, T::home}, {TabType::inbox, T::home},
                                            {TabType::global, T::home}};
    for (const auto &[tab, screen] : tabs)
        EXPECT_EQ(initialScreenForTab(tab), screen) << qPrintable(toString(tab));

    EXPECT_EQ(entryDigit(0), QChar(u'1'));
    EXPECT_EQ(entryDigit(8), QChar(u'9'));
    EXPECT_EQ(entryDigit(9), QChar(u'0'));
    EXPECT_FALSE(entryDigit(10));
    // Seven entries, Mail selected at 4: Home (3) takes Up, Chat (5) takes Down; they wrap.
    EXPECT_EQ(entryAbove(4, 7), 3);
    EXPECT_EQ(entryBelow(4, 7), 5);
    EXPECT_EQ(entryAbove(0, 7), 6);
    EXPECT_EQ(entryBelow(6, 7), 0);
    EXPECT_EQ(toString(T::integration), QStringLiteral("PreferenceScreenType.integration"));
    EXPECT_EQ(preferenceScreenFromName(QStringLiteral("chat")), T::chat);
    EXPECT_FALSE(preferenceScreenFromName(QStringLiteral("Chat")));
}

// Each sidebar entry is drawn with a picture of its own (General is not the bell of
// Notifications).
TEST(PreferenceRules, EachSidebarEntryDrawsAGlyphOfItsOwn)
{
    using T = PreferenceScreenType;
    QHash<char32_t, T> drawnBy;
    for (const T type : {T::general, T::integration, T::notification, T::home, T::mail, T::chat, T::calendar}) {
        const std::optional<ui::IconGlyph> glyph = ui::iconGlyph(preferenceSidebarGlyph(type));
        ASSERT_TRUE(glyph) << qPrintable(toString(type));
        EXPECT_FALSE(drawnBy.contains(glyph->glyph))
            << qPrintable(toString(type)) << " draws the picture of " << qPrintable(toString(drawnBy.value(glyph->glyph)));
        drawnBy.insert(glyph->glyph, type);
    }
}

TEST(PreferenceRules, AddressesAreHttpsToAPlainHostWithTheirFixedPath)
{
    EXPECT_EQ(termsPageUrl({})->toString(), QStringLiteral("https://quorin.app/terms"));
    EXPECT_EQ(privacyPageUrl({})->toString(), QStringLiteral("https://quorin.app/privacy"));
    EXPECT_EQ(googleCalendarSettingsUrl({})->toString(), QStringLiteral("https://calendar.google.com/calendar/r/settings"));
    for (const char *host : {"evil.example/x", "user@quorin.app", "quorin.app:8443", "quorin.app?x=1", "", "javascript:alert(1)",
                             "QUORIN.APP", "a..b", "-a.b", "quorin.app#top", "quorin.app\nHost: x"}) {
        ExternalHosts hosts;
        hosts.website = QString::fromLatin1(host);
        EXPECT_FALSE(termsPageUrl(hosts)) << host;
    }
    EXPECT_FALSE(externalPageUrl(QStringLiteral("quorin.app"), QStringLiteral("//evil.example/x")));
    EXPECT_FALSE(externalPageUrl(QStringLiteral("quorin.app"), QStringLiteral("terms")));
    const std::optional<QUrl> withQuery =
        externalPageUrl(QStringLiteral("quorin.app"), QStringLiteral("/invite"), {{QStringLiteral("ref"), QStringLiteral("a&b=c #d")}});
    ASSERT_TRUE(withQuery);
    EXPECT_EQ(withQuery->toString(QUrl::FullyEncoded), QStringLiteral("https://quorin.app/invite?ref=a%26b%3Dc%20%23d"));
}

TEST(PreferenceRules, CaptionsOfStoredValues)
{
    const QList<std::pair<qint64, const char *>> durations{{15, "15 minutes"}, {30, "30 minutes"}, {45, "45 minutes"},
                                                          {60, "1 hour"},      {90, "1 hour 30 minutes"}, {120, "2 hours"}, {20, ""}};
    for (const auto &[minutes, caption] : durations)
        EXPECT_EQ(durationCaption(minutes), QString::fromUtf8(caption)) << minutes;
    EXPECT_EQ(weekdayCaption(0), QStringLiteral("Today"));
    EXPECT_EQ(weekdayCaption(7), QStringLiteral("Sunday"));
    EXPECT_EQ(weekdayCaption(3), QString());

    const QList<std::tuple<const char *, bool, const char *>> reminders{
        {"none", false, "None"},
        {"atTheStart", false, "At the start of event"},
        {"fiveMinutesBefore", false, "5 minutes before"},
        {"hourBefore", false, "1 hour before"},
        {"dayBefore", false, "24 hour before"},
        {"fifteenHoursBefore", true, "1 day before at 9:00 AM"},
        {"nineHoursAfter", true, "On day of event at 9:00 AM"},
        {"dayBefore", true, "1 day before at midnight"},
        {"custom", true, "Custom..."},
    };
    for (const auto &[option, allDay, caption] : reminders)
        EXPECT_EQ(reminderCaption(QString::fromLatin1(option), allDay), QString::fromLatin1(caption)) << option << allDay;

    const QList<std::tuple<const char *, const char *, const char *>> chats{
        {"all", "mentions", "Direct messages, Mentions from channels"},
        {"all", "all", "Direct messages, Channels"},
        {"all", "none", "Direct messages"},
        {"mentions", "all", "Mentions from direct messages, Channels"},
        {"mentions", "mentions", "Mentions"},
        {"mentions", "none", "Mentions from direct messages"},
        {"none", "all", "Channels"},
        {"none", "mentions", "Mentions from channels"},
        {"none", "none", "None"},
    };
    for (const auto &[dm, channel, summary] : chats)
        EXPECT_EQ(chatNotificationSummary(QString::fromLatin1(dm), QString::fromLatin1(channel)), QString::fromLatin1(summary));
    EXPECT_EQ(mailNotificationSummary(QStringLiteral("withSpecificLables"), {}), QStringLiteral("With labels []"));
    EXPECT_EQ(mailNotificationSummary(QStringLiteral("all"), {}), QStringLiteral("All mails"));
}

TEST(PreferenceRules, CustomizedTabsKeepTheFixedOrder)
{
    EXPECT_EQ(tabsToggled({QStringLiteral("home"), QStringLiteral("mail"), QStringLiteral("task")}, QStringLiteral("calendar")),
              (QStringList{QStringLiteral("home"), QStringLiteral("task"), QStringLiteral("mail"), QStringLiteral("calendar")}));
    QStringList tabs{QStringLiteral("home"), QStringLiteral("inbox"), QStringLiteral("task"), QStringLiteral("mail")};
    tabs = tabsToggled(tabs, QStringLiteral("task"));
    tabs = tabsToggled(tabs, QStringLiteral("mail"));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("home"), QStringLiteral("inbox")}));
}

TEST(PreferenceRules, AccountListsAreReadWithoutTheirTokens)
{
    const QJsonObject prefs{{QStringLiteral("messenger_o_auths"),
                             QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("a@b.c")},
                                                    {QStringLiteral("type"), QStringLiteral("slack")},
                                                    {QStringLiteral("need_re_auth"), true},
                                                    {QStringLiteral("access_token"), QJsonObject{{QStringLiteral("token"), QStringLiteral("xoxp-1")}}},
                                                    {QStringLiteral("team"), QJsonObject{{QStringLiteral("_slackTeam"),
                                                                                          QJsonObject{{QStringLiteral("id"), QStringLiteral("T1")},
                                                                                                      {QStringLiteral("name"), QStringLiteral("Acme")}}}}}}}}};
    const QList<SettingsAccount> accounts = accountsIn(prefs, QStringLiteral("messenger_o_auths"));
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first(), (SettingsAccount{QStringLiteral("a@b.c"), QStringLiteral("slack"), true, QStringLiteral("T1"), QStringLiteral("Acme")}));
    EXPECT_TRUE(accountsIn(prefs, QStringLiteral("mail_o_auths")).isEmpty());
}

TEST(PreferenceRules, ANewMailAccountTakesTheFirstFreeColourAndKeepsAColourItHas)
{
    const QStringList palette{QStringLiteral("#f44336"), QStringLiteral("#ff5722"), QStringLiteral("#ff9800")};
    const QString added = QStringLiteral("new@example.com");
    struct Case {
        const char *name;
        QJsonObject colors;
        QString expected;
    };
    const Case cases[] = {
        {"no colours yet", {}, QStringLiteral("#f44336")},
        {"red taken", {{QStringLiteral("a@x"), QStringLiteral("#f44336")}}, QStringLiteral("#ff5722")},
        {"red in capitals is another text", {{QStringLiteral("a@x"), QStringLiteral("#F44336")}}, QStringLiteral("#f44336")},
        {"every colour taken", {{QStringLiteral("a@x"), QStringLiteral("#f44336")}, {QStringLiteral("b@x"), QStringLiteral("#ff5722")},
                                {QStringLiteral("c@x"), QStringLiteral("#ff9800")}}, QStringLiteral("#f44336")},
        {"the account has one", {{added, QStringLiteral("#ff9800")}}, QStringLiteral("#ff9800")},
    };
    for (const Case &c : cases) {
        const QJsonObject out = withAccountColor(c.colors, added, palette);
        EXPECT_EQ(out.value(added).toString(), c.expected) << c.name;
        EXPECT_EQ(out.size(), c.colors.size() + (c.colors.contains(added) ? 0 : 1)) << c.name;
    }

    // The accounts' palette: red, then orange; each name read whatever the case of the
    // digits, none for a colour outside it.
    QStringList accounts;
    for (const NamedColor &color : mailAccountColorChoices())
        accounts << color.text;
    ASSERT_EQ(accounts.size(), 12);
    EXPECT_EQ(withAccountColor({{QStringLiteral("a@x"), QStringLiteral("#f44336")}}, added, accounts).value(added),
              QStringLiteral("#ff9800"));
    EXPECT_EQ(accounts.last(), QStringLiteral("#795548"));
    EXPECT_EQ(mailAccountColorCaption(QStringLiteral("#009688")), QStringLiteral("Teal"));
    EXPECT_EQ(mailAccountColorCaption(QStringLiteral("#F44336")), QStringLiteral("Red"));
    EXPECT_EQ(mailAccountColorCaption(QStringLiteral("#80f44336")), QString()) << "another opacity";
    EXPECT_EQ(mailAccountColorCaption(QStringLiteral("#123456")), QString());
    EXPECT_EQ(mailAccountColorCaption(QString()), QString());
}

TEST(PreferenceRules, ImportedSignaturesAreNumberedAfterTheLargestAndNeverTwice)
{
    const auto signature = [](qint64 number, const char *text) {
        return QJsonObject{{QStringLiteral("number"), number}, {QStringLiteral("signature"), QString::fromUtf8(text)}};
    };
    // An empty list starts at 0; a fetched text already stored, or fetched twice, is added once.
    EXPECT_EQ(withImportedSignatures({}, {QStringLiteral("<p>A</p>"), QStringLiteral("<p>A</p>"), QStringLiteral("<p>B</p>")}),
              (QJsonArray{signature(0, "<p>A</p>"), signature(1, "<p>B</p>")}));
    const QJsonArray stored{signature(0, "<p>Old</p>"), signature(4, "<p>Kept</p>")};
    EXPECT_EQ(withImportedSignatures(stored, {QStringLiteral("<p>Kept</p>"), QStringLiteral("<p>New</p>")}),
              (QJsonArray{signature(0, "<p>Old</p>"), signature(4, "<p>Kept</p>"), signature(5, "<p>New</p>")}));
    EXPECT_EQ(withImportedSignatures(stored, {}), stored);
}

TEST(PreferenceRules, DeletingASignatureTakesItAwayAsEveryAccountsDefault)
{
    const auto signature = [](qint64 number) {
        return QJsonObject{{QStringLiteral("number"), number}, {QStringLiteral("signature"), QString(QStringLiteral("<p>S") + QString::number(number) + QStringLiteral("</p>"))}};
    };
    const QJsonObject user{{QStringLiteral("mail_signatures"), QJsonArray{signature(0), signature(1), signature(4)}},
                           {QStringLiteral("default_signatures"),
                            QJsonObject{{QStringLiteral("a@x.example"), 4}, {QStringLiteral("b@x.example"), 1}, {QStringLiteral("c@x.example"), 4}}}};
    struct Case {
        const char *name;
        qint64 deleted;
        QJsonArray signatures;
        std::optional<QJsonObject> defaults; // none: the defaults are not written
    };
    const QList<Case> cases{
        {"the largest, default of two accounts", 4, QJsonArray{signature(0), signature(1)},
         QJsonObject{{QStringLiteral("b@x.example"), 1}}},
        {"one in the middle", 1, QJsonArray{signature(0), signature(4)},
         QJsonObject{{QStringLiteral("a@x.example"), 4}, {QStringLiteral("c@x.example"), 4}}},
        {"nobody's default", 0, QJsonArray{signature(1), signature(4)}, std::nullopt},
    };
    for (const Case &c : cases) {
        const QJsonObject fields = withoutSignature(user, c.deleted);
        EXPECT_EQ(fields.value(QStringLiteral("mail_signatures")).toArray(), c.signatures) << c.name;
        EXPECT_EQ(fields.contains(QStringLiteral("default_signatures")), c.defaults.has_value()) << c.name;
        if (c.defaults)
            EXPECT_EQ(fields.value(QStringLiteral("default_signatures")).toObject(), *c.defaults) << c.name;
        // A signature made afterwards under the freed number is nobody's default.
        QJsonObject after = user;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            after.insert(it.key(), it.value());
        const qint64 next = nextSignatureNumber(after);
        const QJsonObject made = withNewSignature(after, next);
        after.insert(QStringLiteral("mail_signatures"), made.value(QStringLiteral("mail_signatures")));
        for (const char *email : {"a@x.example", "b@x.example", "c@x.example"}) {
            const std::optional<MailSignature> chosen = defaultSignatureOf(after, QString::fromLatin1(email));
            EXPECT_TRUE(!chosen || chosen->number != c.deleted) << c.name << " " << email;
        }
    }
    // Numbers run on from the largest; a default naming no stored signature is none.
    EXPECT_EQ(nextSignatureNumber(user), 5);
    EXPECT_EQ(nextSignatureNumber(QJsonObject{}), 0);
    EXPECT_EQ(defaultSignatureOf(QJsonObject{{QStringLiteral("mail_signatures"), QJsonArray{signature(0)}},
                                             {QStringLiteral("default_signatures"), QJsonObject{{QStringLiteral("a@x.example"), 3}}}},
                                 QStringLiteral("a@x.example")),
              std::nullopt);
    EXPECT_EQ(withSignatureText(user, 2, QStringLiteral("<p>x</p>")), QJsonObject()) << "no such signature: nothing to write";
    EXPECT_EQ(withSignatureText(user, 1, QStringLiteral("<p>x</p>")).value(QStringLiteral("mail_signatures")).toArray(),
              (QJsonArray{signature(0), QJsonObject{{QStringLiteral("number"), 1}, {QStringLiteral("signature"), QStringLiteral("<p>x</p>")}},
                          signature(4)}));
}

TEST(PreferenceRules, ALevelChangedForOneWorkspaceKeepsThoseOfTheOthers)
{
    const QString field = QStringLiteral("slack_notification_levels");
    // A workspace whose conversations are not loaded now keeps its stored level.
    const QJsonObject record{{field, QJsonObject{{QStringLiteral("T1a@x.example"), "mentions"}, {QStringLiteral("T2a@x.example"), "none"}}},
                             {QStringLiteral("theme_mode"), "dark"}};
    struct Case {
        const char *name;
        QJsonObject record;
        QString key;
        QJsonObject expected;
    };
    const QList<Case> cases{
        {"an existing entry", record, QStringLiteral("T1a@x.example"),
         QJsonObject{{QStringLiteral("T1a@x.example"), "all"}, {QStringLiteral("T2a@x.example"), "none"}}},
        {"a new workspace", record, QStringLiteral("T3a@x.example"),
         QJsonObject{{QStringLiteral("T1a@x.example"), "mentions"}, {QStringLiteral("T2a@x.example"), "none"}, {QStringLiteral("T3a@x.example"), "all"}}},
        {"no map stored yet", QJsonObject{}, QStringLiteral("T1a@x.example"), QJsonObject{{QStringLiteral("T1a@x.example"), "all"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withMapEntry(c.record, field, c.key, QStringLiteral("all")), (QJsonObject{{field, c.expected}})) << c.name;
}

TEST(PreferenceRules, ProviderSignaturesLoseScriptsAndHandlersBeforeTheyAreStored)
{
    const QStringList safe = storableSignatures({
        QStringLiteral("<p onclick=\"steal()\">Dana <b>Whitfield</b></p><script>steal()</script>"),
        QStringLiteral("<a href=\"javascript:steal()\">site</a><iframe src=\"https://x.example\"></iframe>"),
        QStringLiteral("<script>only()</script>"),
    });
    ASSERT_EQ(safe.size(), 2) << "a signature with nothing safe left is dropped";
    for (const QString &html : safe) {
        EXPECT_FALSE(html.contains(QStringLiteral("script"), Qt::CaseInsensitive)) << qPrintable(html);
        EXPECT_FALSE(html.contains(QStringLiteral("onclick"), Qt::CaseInsensitive)) << qPrintable(html);
        EXPECT_FALSE(html.contains(QStringLiteral("iframe"), Qt::CaseInsensitive)) << qPrintable(html);
        EXPECT_FALSE(html.contains(QStringLiteral("steal"))) << qPrintable(html);
    }
    EXPECT_TRUE(safe.first().contains(QStringLiteral("Whitfield")));
    EXPECT_TRUE(safe.at(1).contains(QStringLiteral("site")));
}

TEST(PreferenceRules, InboxFiltersReadPerAccountWithTheirDefaultsAndOfferOnlyTheAccountsOwnLabels)
{
    const QString mail = QStringLiteral("ana@example.com");
    // Two workspaces of different teams under one address keep apart.
    const QJsonObject user{
        {QStringLiteral("mail_inbox_filter_types"), QJsonObject{{QStringLiteral("other@example.com"), QStringLiteral("none")}}},
        {QStringLiteral("message_dm_inbox_filter_types"), QJsonObject{{QStringLiteral("T1") + mail, QStringLiteral("mentions")}}},
        {QStringLiteral("message_channel_inbox_filter_types"), QJsonObject{{QStringLiteral("T2") + mail, QStringLiteral("all")}}}};
    const QList<std::tuple<QString, QString, QString>> chats{
        {QStringLiteral("T1"), QStringLiteral("mentions"), QStringLiteral("mentions")},
        {QStringLiteral("T2"), QStringLiteral("all"), QStringLiteral("all")},
        {QStringLiteral("T3"), QStringLiteral("all"), QStringLiteral("mentions")}};
    for (const auto &[team, dm, channel] : chats) {
        EXPECT_EQ(chatDmInboxFilterOf(user, team + mail), dm) << qPrintable(team);
        EXPECT_EQ(chatChannelInboxFilterOf(user, team + mail), channel) << qPrintable(team);
    }
    EXPECT_EQ(levelFilterCaption(QStringLiteral("all")), QStringLiteral("All")) << "a stored all on channels shows as it is";
    EXPECT_EQ(mailInboxFilterOf(user, mail), QStringLiteral("all"));
    EXPECT_EQ(mailInboxFilterOf(user, QStringLiteral("other@example.com")), QStringLiteral("none"));
    EXPECT_TRUE(mailInboxFilterLabelIdsOf(user, mail).isEmpty());

    const QList<SettingsLabel> labels{{QStringLiteral("Label_9"), QStringLiteral("Travel")},
                                      {QStringLiteral("INBOX"), QStringLiteral("Inbox")},
                                      {QStringLiteral("Label_1"), QStringLiteral("Receipts")},
                                      {QString(), QStringLiteral("No id")},
                                      {QStringLiteral("CATEGORY_SOCIAL"), QStringLiteral("Social")},
                                      {QStringLiteral("AAMkAD-folder"), QStringLiteral("Projects")}};
    EXPECT_EQ(offeredFilterLabels(labels), (QList<SettingsLabel>{{QStringLiteral("Label_9"), QStringLiteral("Travel")},
                                                                 {QStringLiteral("AAMkAD-folder"), QStringLiteral("Projects")}}));
    EXPECT_EQ(filterExcludedLabelIds().size(), 18);
}

TEST(PreferenceRules, TheComposeWindowReadsTheStoredSignaturesAndEachAccountsDefault)
{
    const QJsonObject user{
        {"mail_signatures", QJsonArray{QJsonObject{{"number", 2}, {"signature", "<b>Dana</b>"}},
                                       QJsonObject{{"number", 0}, {"signature", "Dana W."}}}},
        {"default_signatures", QJsonObject{{"dana@example.com", 0}, {"dana@work.example", 5}, {"x@example.com", "0"}}},
    };
    EXPECT_EQ(storedSignatures(user), (QList<ComposeSignature>{{2, QStringLiteral("<b>Dana</b>")}, {0, QStringLiteral("Dana W.")}}));
    EXPECT_TRUE(storedSignatures(QJsonObject{}).isEmpty());
    const std::pair<const char *, std::optional<qint64>> defaults[] = {
        {"dana@example.com", 0},
        {"dana@work.example", std::nullopt}, // names a signature that is gone
        {"x@example.com", std::nullopt},     // not a number
        {"nobody@example.com", std::nullopt},
    };
    for (const auto &[email, expected] : defaults)
        EXPECT_EQ(storedDefaultSignature(user, QString::fromLatin1(email)), expected) << email;
}
