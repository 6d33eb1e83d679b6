/*
 * Checks how reminder rows are built from events, replaced in the backend's table and kept apart
 * by kind and device. The fixture starts a backend peer, declares two tables and signs a client
 * in. The datasource under test writes through that client, while the assertions read the peer's
 * tables directly and so see what was really stored. One test drives the whole path, from a
 * published event list through the delayed save to an encrypted row, and the last one builds rows
 * with no backend at all.
 */
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/encrypted_text.h"
#include "app/core/flags/app_flags.h"
#include "app/features/calendar/application/calendar_list_session.h"
#include "app/features/calendar/application/calendar_reminder_rows.h"
#include "app/features/calendar/data/google_event.h"
#include "tests/features/calendar/application/event_list_fixture.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

const QString kDevice = QStringLiteral("device-1");
// Rows of this device belong to the same user, so only the device id protects them from a save
// made for the first one.
const QString kOtherDevice = QStringLiteral("device-2");
constexpr char kPassword[] = "correct horse 42";

// The backend peer with the device rows and the reminder table, and a signed-in client.
class ReminderRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // peer that did not start.
        ASSERT_TRUE(peer.start());
        peer.addTable({QStringLiteral("notifications"),
                       {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("device_id"),
                        QStringLiteral("linked_google_calendars"), QStringLiteral("linked_outlook_mails")},
                       QStringLiteral("id"),
                       QStringLiteral("user_id")});
        peer.addTable({QStringLiteral("calendar_reminder"),
                       {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("minutes"), QStringLiteral("user_id"),
                        QStringLiteral("email"), QStringLiteral("event_id"), QStringLiteral("device_id"),
                        QStringLiteral("calendar_id"), QStringLiteral("calendar_name"), QStringLiteral("provider"),
                        QStringLiteral("target_date_time"), QStringLiteral("start_date"), QStringLiteral("end_date"),
                        QStringLiteral("locale"), QStringLiteral("is_all_day"), QStringLiteral("is_encrypted"),
                        QStringLiteral("iv")},
                       QStringLiteral("id"),
                       QStringLiteral("user_id")});
        // The peer hands out the id, and the rows and filters below must carry this same value.
        userId = peer.createUser(QStringLiteral("ann@example.com"), QString::fromLatin1(kPassword));
        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.requestTimeoutMs = 2'000;
        client = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        runAsync(client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(kPassword)));
        // The QPointer does not own the client; the fixture's `client` member does, and must stay
        // alive while the store is used.
        store = std::make_shared<SupabaseCalendarDatasource>(QPointer<backend::BackendClient>(client.get()));
    }

    // The row id joins user and device, as in "<userId>-device-1", which gives each device of a
    // user a row of its own. Tests that need no device row simply don't call this.
    void seedDevice(const QJsonArray &calendars, const QJsonArray &mails = {})
    {
        const QJsonObject row{{"id", QString(userId + "-" + kDevice)}, {"user_id", userId}, {"device_id", kDevice},
                              {"linked_google_calendars", calendars}, {"linked_outlook_mails", mails}};
        runAsync(client->from(QStringLiteral("notifications")).upsert(QJsonArray{row}));
    }

    // The calendar id decides the kind: a row with "taskCalendarId" counts as a task row, one with
    // an id such as "cal-g" as an event row. Columns not given here are left out of the request.
    QJsonObject row(const QString &id, const QString &calendarId, const QString &device = kDevice,
                    const QString &title = QStringLiteral("t")) const
    {
        return QJsonObject{{"id", id},         {"user_id", userId},   {"calendar_id", calendarId},
                           {"device_id", device}, {"minutes", 10}, {"title", title}};
    }

    // Adds to what is stored and removes nothing, so a test that seeds more than once has to call
    // clearRows first.
    void seed(const QList<QJsonObject> &rows)
    {
        QJsonArray array;
        for (const QJsonObject &r : rows)
            array.append(r);
        runAsync(client->from(QStringLiteral("calendar_reminder")).upsert(array));
    }

    // Sorted, so the result doesn't depend on the order in which the peer keeps its rows. Expected
    // lists must therefore be written in alphabetical order.
    QStringList storedIds() const
    {
        QStringList ids;
        for (const QJsonValue &stored : peer.tableRows(QStringLiteral("calendar_reminder")))
            ids.append(stored.toObject().value(QStringLiteral("id")).toString());
        ids.sort();
        return ids;
    }

    // An id that has no row gives an empty string, the same as a row without a title.
    QString storedTitle(const QString &id) const
    {
        for (const QJsonValue &stored : peer.tableRows(QStringLiteral("calendar_reminder"))) {
            if (stored.toObject().value(QStringLiteral("id")).toString() == id)
                return stored.toObject().value(QStringLiteral("title")).toString();
        }
        return {};
    }

    // Filters by user alone, so the rows of both devices and both kinds go.
    void clearRows()
    {
        runAsync(client->from(QStringLiteral("calendar_reminder")).eq(QStringLiteral("user_id"), userId).remove());
    }

    // Members are destroyed in reverse order: the store goes before the client it points to, and
    // the client before the peer it talks to.
    TempHome home;
    testpeer::BackendPeer peer;
    std::unique_ptr<backend::BackendClient> client;
    std::shared_ptr<SupabaseCalendarDatasource> store;
    QString userId;
};

} // namespace

// Five rows are seeded for each case: two event rows and one task row here, one of each on the
// other device. Saving "new-event" as an event row removes "event-g-here" and "event-m-here" and
// leaves the other three. An empty save still removes this device's rows of its kind, and an id
// given twice ends as one row.
TEST_F(ReminderRowsTest, ASaveReplacesOnlyTheRowsOfItsOwnKindOnThisDevice)
{
    struct Case {
        const char *name;
        ReminderRowKind kind;
        QList<QJsonObject> rows;
        QStringList stored;
    };
    const ReminderDeviceRecord record{{QStringLiteral("cal-g")}, {QStringLiteral("cal-m")}};
    const QList<Case> cases{
        {"event rows", ReminderRowKind::calendar, {row("new-event", "cal-g")},
         {"event-g-other-device", "new-event", "task-here", "task-other-device"}},
        {"task rows", ReminderRowKind::task, {row("new-task", "taskCalendarId")},
         {"event-g-here", "event-g-other-device", "event-m-here", "new-task", "task-other-device"}},
        {"no event rows left", ReminderRowKind::calendar, {},
         {"event-g-other-device", "task-here", "task-other-device"}},
        {"the same id twice: one row, the later one", ReminderRowKind::task,
         {row("twice", "taskCalendarId", kDevice, "first"), row("twice", "taskCalendarId", kDevice, "second")},
         {"event-g-here", "event-g-other-device", "event-m-here", "task-other-device", "twice"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one peer, so rows left by the case before would otherwise show up in
        // this one.
        clearRows();
        seed({row("event-g-here", "cal-g"), row("event-m-here", "cal-m"), row("event-g-other-device", "cal-g", kOtherDevice),
              row("task-here", "taskCalendarId"), row("task-other-device", "taskCalendarId", kOtherDevice)});
        runAsync(store->replaceReminderRows(c.kind, record, c.rows, userId, kDevice));
        EXPECT_EQ(storedIds(), c.stored);
    }
    // Reads what the last case of the loop left behind, so the case with the repeated id has to
    // stay last.
    EXPECT_EQ(storedTitle(QStringLiteral("twice")), QStringLiteral("second"));
}

// With no linked Google calendar, saveReminders does nothing for either kind, even though an
// Outlook mailbox is linked and a new row is passed. An empty link list thus means "leave the rows
// alone", not "remove them".
TEST_F(ReminderRowsTest, ADeviceThatLinksNoGoogleCalendarKeepsItsRowsOfBothKinds)
{
    seed({row("event-here", "cal-g"), row("task-here", "taskCalendarId")});
    // Drops the requests made by seeding, so that the final check counts only those of the saves.
    // The row check in between reads the peer directly and adds none.
    peer.clearRequests();
    for (ReminderRowKind kind : {ReminderRowKind::calendar, ReminderRowKind::task})
        runAsync(store->saveReminders(kind, ReminderDeviceRecord{{}, {QStringLiteral("cal-m")}}, {row("new", "cal-g")},
                                      userId, kDevice));
    EXPECT_EQ(storedIds(), (QStringList{"event-here", "task-here"}));
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(ReminderRowsTest, TheDeviceRecordIsReadFromThisDevicesRow)
{
    // Before the device has a row the answer is an empty optional, not a record with empty lists.
    EXPECT_EQ(runAsync(store->fetchNotificationRow(kDevice, userId)), std::nullopt);
    seedDevice(QJsonArray{"cal-g", "cal-h"}, QJsonArray{"mail-1"});
    const std::optional<ReminderDeviceRecord> record = runAsync(store->fetchNotificationRow(kDevice, userId));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->linkedGoogleCalendars, (QStringList{"cal-g", "cal-h"}));
    EXPECT_EQ(record->linkedOutlookMails, QStringList{"mail-1"});
}

// The event lists' sync as the program provides it: the latest list of a second is saved
// for this device, and a calendar showing another month leaves the rows alone.
TEST_F(ReminderRowsTest, TheEventSyncSavesTheLatestListOfTheCurrentMonthForThisDevice)
{
    // Titles are stored encrypted, and the check below decrypts with this same text, so it has to
    // be set before the sync runs.
    setEncryptionPassphrase(QStringLiteral("calendar-test-passphrase"));
    // A device that links no Google calendar gets no rows saved, so the link must be there before
    // the first sync.
    seedDevice(QJsonArray{"cal-g"});
    CalendarListSession session;
    session.realUser = true;
    session.userId = userId;
    session.preferencesLoaded = true;
    session.deviceId = kDevice;
    std::vector<state::Override> overrides;
    // The lambda holds its own copy of the session, so later changes to the local variable would
    // not reach the container.
    overrides.push_back(calendarListSessionProvider.overrideWithValue([session] { return session; }));
    overrides.push_back(supabaseCalendarDatasourceProvider.overrideWithValue(store));
    state::ProviderContainer container(std::move(overrides));
    const EventReminderSync sync = container.read(eventReminderSyncProvider);

    CalendarEntity calendar;
    calendar.id = QStringLiteral("cal-g");
    calendar.name = QStringLiteral("Work");
    calendar.email = QStringLiteral("ann@gmail.com");
    calendar.type = CalendarEntityType::google;
    // The start lies three hours ahead, so reminders 10 or 15 minutes before it are still to come.
    // With "useDefault" false the event's own popup entry supplies the minutes, which then appear
    // in the row id.
    const auto event = [&calendar](const QString &id, qint64 minutes) {
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3 * 3600);
        const QJsonObject json{{"id", id},
                               {"summary", "Review"},
                               {"start", QJsonObject{{"dateTime", start.toString(Qt::ISODate)}}},
                               {"end", QJsonObject{{"dateTime", start.addSecs(1800).toString(Qt::ISODate)}}},
                               {"reminders", QJsonObject{{"useDefault", false},
                                                         {"overrides", QJsonArray{QJsonObject{{"method", "popup"},
                                                                                              {"minutes", minutes}}}}}}};
        return googleEventEntity(GoogleEvent::fromJson(json), calendar);
    };
    const QDateTime thisMonth = QDateTime::currentDateTime();
    // The three calls follow each other without the event loop running in between. The first shows
    // next month and must not count; the second is overtaken by the third before it is saved, so
    // only "ev-2" may reach the table.
    sync({event("ev-1", 10)}, thisMonth.addMonths(1));
    sync({event("ev-1", 10)}, thisMonth);
    sync({event("ev-2", 15)}, thisMonth);
    // The row id is made of user, event and minutes, so the same reminder keeps its id from one
    // save to the next.
    const QString expected = userId + QStringLiteral("_ev-2_15");
    // The save waits for its delay and then for the backend, so the table is polled for up to 4
    // seconds rather than checked at once.
    ASSERT_TRUE(spinUntil([&] { return storedIds() == QStringList{expected}; }, 4s)) << storedIds().join(u' ').toStdString();
    EXPECT_EQ(decryptText(storedTitle(expected), QStringLiteral("calendar-test-passphrase")), QStringLiteral("Review"));
    // Waits longer than the one-second delay, so a separate, late save for "ev-1" would have
    // changed the rows by now.
    test::spin(1500ms);
    EXPECT_EQ(storedIds(), QStringList{expected});
    // Only the calendar of another month asks: nothing is written.
    clearRows();
    // The table was emptied first, so either a save of "ev-3" or a repeat of the earlier list
    // would be seen after the wait.
    sync({event("ev-3", 10)}, thisMonth.addMonths(-1));
    test::spin(1500ms);
    EXPECT_TRUE(storedIds().isEmpty());
}

// Calls eventListReminderRows directly with a fixed `now`, so neither the clock nor a backend
// plays a part.
TEST(EventListReminderRows, AnEventWhoseSeriesDoesNotReadCostsOnlyItsOwnRows)
{
    // The rows are made from a timer after each publication: a series rule that does not
    // read must not end the program, nor take the other events' reminders with it.
    const QDateTime now(QDate(2025, 9, 15), QTime(8, 0), Qt::LocalTime);
    const CalendarEntity calendar = outlookCalendarOf(QStringLiteral("work"));
    const QJsonObject reminder{{"isReminderOn", true}, {"reminderMinutesBeforeStart", 15}};
    // Starts at 09:00, an hour after `now`, so its reminder falls at 08:45 and is still ahead.
    const EventEntity good = outlookEventAt(QStringLiteral("good"), calendar, now.addSecs(3600), 30, reminder);
    // The same reminder settings plus a monthly rule whose index, "fifth", is not among those
    // Microsoft Graph defines: first to fourth, and last. The rule is thus the reason why this
    // event gives no row.
    QJsonObject unreadable = reminder;
    unreadable.insert("type", "seriesMaster");
    unreadable.insert("recurrence", QJsonObject{{"pattern", QJsonObject{{"type", "relativeMonthly"}, {"interval", 1},
                                                                        {"daysOfWeek", QJsonArray{"monday"}}, {"index", "fifth"}}},
                                                {"range", QJsonObject{{"type", "noEnd"}, {"startDate", "2025-09-01"}}}});
    const EventEntity broken = outlookEventAt(QStringLiteral("broken"), calendar, now.addSecs(7200), 30, unreadable);
    const EventReminderContext context{QStringLiteral("u1"), kDevice, QStringLiteral("pass"), now, QStringLiteral("en_US")};
    QList<QJsonObject> rows;
    // The broken event comes first, so stopping at it would also lose the row of the good one.
    EXPECT_NO_THROW(rows = eventListReminderRows({broken, good}, context));
    // Fatal on failure, because calling first() on an empty list is not allowed.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("event_id").toString(), QStringLiteral("good"));
}
