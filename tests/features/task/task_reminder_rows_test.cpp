/*
 * Checks how a task's reminders become rows of the calendar_reminder table, first as plain JSON
 * and then as stored by a backend peer. The row tests run against the fixed clock of rowContext(),
 * so dates and ids can be written out as literals. The save tests go on to
 * replaceTaskReminderRows(), which swaps a device's task rows for new ones, and to the calendar's
 * task list, which saves its rows by itself after a pause. Each fixture prepares what its tests
 * lean on: the signed-in flag for the first, the two extra tables for the second.
 */
#include "tests/features/task/task_backend_fixture.h"
#include "tests/features/task/task_controller_fixture.h"

#include "app/core/encrypted_text.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_reminder_rows.h"
#include "app/features/task/data/task_repository.h"

#include <QJsonArray>
#include <QTest>

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

// The row tests count from this local 09:00 and pass it in as the context's now, so their results
// do not depend on the day of the run. The start_date and end_date texts are local too, which is
// why they can be literals.
const QDateTime kNow(QDate(2026, 3, 16), QTime(9, 0), Qt::LocalTime);

TaskReminderRowContext rowContext()
{
    TaskReminderRowContext context;
    context.userId = QStringLiteral("u1");
    context.deviceId = QStringLiteral("d1");
    context.passphrase = QString::fromLatin1(kTaskPassphrase);
    context.now = kNow;
    return context;
}

// A minute value of nullopt makes a reminder without a time, which yields no row. The expected end
// dates rely on timedTask() giving the task a length of one hour: a start at 10:00 ends at 11:00.
TaskEntity remindedTask(const QString &id, const QDateTime &start, QList<std::optional<qint64>> minutes)
{
    TaskEntity task = timedTask(id, start, QStringLiteral("Pay the rent"));
    auto reminders = std::make_shared<QList<TaskReminder>>();
    for (const std::optional<qint64> &m : minutes)
        reminders->append(TaskReminder{QStringLiteral("popup"), m});
    task.reminders = reminders;
    return task;
}

// A signed-in session's tasks keep their own dates.
class TaskReminderRows : public ::testing::Test {
protected:
    // The signed-in flag lives outside the fixture, so TearDown has to put it back, or the next
    // test would start out signed in.
    void SetUp() override { signedInNotifier().setValue(true); }
    void TearDown() override { signedInNotifier().setValue(false); }
};

// A key that is missing or holds no string reads as an empty string, so a comparison with
// QString() cannot tell an absent key from an empty text.
QString text(const QJsonObject &row, const char *key)
{
    return row.value(QLatin1String(key)).toString();
}

} // namespace

TEST_F(TaskReminderRows, OneRowPerTimedReminderWithTheTaskCalendarsFieldsAndAnEncryptedTitle)
{
    // The start is 10:00. The reminder without minutes drops out, which leaves two rows in the
    // order of the reminders: 10 first, 30 last.
    const TaskEntity task = remindedTask(QStringLiteral("t1"), kNow.addSecs(3600), {10, std::nullopt, 30});
    const QList<QJsonObject> rows = taskReminderRows(task, rowContext(), {});
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject &row = rows.first();
    EXPECT_EQ(text(row, "id"), QStringLiteral("u1_t1_10"));
    EXPECT_EQ(text(rows.last(), "id"), QStringLiteral("u1_t1_30"));
    // Run together, task "t11" at 0 minutes would share the id of "t1" at 10.
    const TaskEntity longer = remindedTask(QStringLiteral("t11"), kNow.addSecs(3600), {0});
    EXPECT_EQ(text(taskReminderRows(longer, rowContext(), {}).value(0), "id"), QStringLiteral("u1_t11_0"));
    EXPECT_EQ(row.value(QStringLiteral("minutes")).toInteger(), 10);
    EXPECT_EQ(text(row, "user_id"), QStringLiteral("u1"));
    EXPECT_EQ(text(row, "device_id"), QStringLiteral("d1"));
    EXPECT_EQ(text(row, "event_id"), QStringLiteral("t1"));
    EXPECT_EQ(text(row, "calendar_id"), QStringLiteral("taskCalendarId"));
    EXPECT_EQ(text(row, "email"), QStringLiteral("task"));
    EXPECT_EQ(text(row, "calendar_name"), QStringLiteral("task"));
    EXPECT_EQ(text(row, "provider"), QStringLiteral("task"));
    EXPECT_EQ(text(row, "locale"), QStringLiteral("en_US"));
    // The moment to remind is the start less the minutes: 10:00 less 10 is 09:50, or kNow plus 50
    // minutes. It is written in UTC, while start_date and end_date are local times without a zone
    // mark.
    EXPECT_EQ(text(row, "target_date_time"), kNow.addSecs(50 * 60).toUTC().toString(Qt::ISODateWithMs));
    EXPECT_EQ(text(row, "start_date"), QStringLiteral("2026-03-16T10:00:00.000"));
    EXPECT_EQ(text(row, "end_date"), QStringLiteral("2026-03-16T11:00:00.000"));
    EXPECT_FALSE(row.value(QStringLiteral("is_all_day")).toBool());
    EXPECT_TRUE(row.value(QStringLiteral("is_encrypted")).toBool());
    EXPECT_EQ(text(row, "iv"), QString());
    EXPECT_EQ(decryptText(text(row, "title"), QString::fromLatin1(kTaskPassphrase)), QStringLiteral("Pay the rent"));
    EXPECT_NE(text(row, "title"), text(rows.last(), "title")); // a new salt for each row
}

TEST_F(TaskReminderRows, ClosedPastAndUntitledTasksAndAllDayEnds)
{
    struct Case {
        const char *name;
        std::function<void(TaskEntity &)> change;
        qsizetype rows;
        QString endDate;
        QString title;
    };
    // 18 March. An all-day task of today would start at 00:00, before the clock's 09:00, and so
    // count as started in the past.
    const QDate day = kNow.date().addDays(2);
    const QList<Case> cases{
        {"done", [](TaskEntity &t) { t.status = TaskStatus::done; }, 0, {}, {}},
        {"cancelled", [](TaskEntity &t) { t.status = TaskStatus::cancelled; }, 0, {}, {}},
        {"started in the past", [](TaskEntity &t) { t.startAt = kNow.addSecs(-60); }, 0, {}, {}},
        {"starting now", [](TaskEntity &t) { t.startAt = kNow; t.endAt = kNow.addSecs(600); }, 1,
         QStringLiteral("2026-03-16T09:10:00.000"), QStringLiteral("Pay the rent")},
        {"untitled", [](TaskEntity &t) { t.title.reset(); }, 1, QStringLiteral("2026-03-16T11:00:00.000"),
         QStringLiteral("(No title)")},
        {"one all-day day ends on its own day",
         [day](TaskEntity &t) {
             // The endAt of an all-day task is the midnight after its last day, so one day on 18
             // March ends at 19 March 00:00. The row's end_date steps back to the last day itself
             // and says 18 March.
             t.isAllDay = true;
             t.startAt = day.startOfDay();
             t.endAt = day.addDays(1).startOfDay();
         },
         1, QStringLiteral("2026-03-18T00:00:00.000"), QStringLiteral("Pay the rent")},
        {"three all-day days end on the last one",
         [day](TaskEntity &t) {
             t.isAllDay = true;
             t.startAt = day.startOfDay();
             t.endAt = day.addDays(3).startOfDay();
         },
         1, QStringLiteral("2026-03-20T00:00:00.000"), QStringLiteral("Pay the rent")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no change carries over. At 0 minutes the moment to remind
        // equals the start, which puts "starting now" on the exact edge: a moment equal to now
        // still gets a row, one 60 seconds earlier does not.
        TaskEntity task = remindedTask(QStringLiteral("t1"), kNow.addSecs(3600), {0});
        c.change(task);
        const QList<QJsonObject> rows = taskReminderRows(task, rowContext(), {});
        ASSERT_EQ(rows.size(), c.rows);
        if (rows.isEmpty())
            continue;
        EXPECT_EQ(text(rows.first(), "end_date"), c.endDate);
        EXPECT_EQ(decryptText(text(rows.first(), "title"), QString::fromLatin1(kTaskPassphrase)), c.title);
    }
}

// The row names the event's account and calendar, but stays a task row: the event rows'
// replacement leaves it, and its notice opens the task.
TEST_F(TaskReminderRows, ATaskOfAnEventNamesTheEventsCalendarAndStaysATaskRow)
{
    TaskEntity task = remindedTask(QStringLiteral("t1"), kNow.addSecs(3600), {5});
    // LinkedEvent wraps the event's JSON. The row takes email and name from its calendar object;
    // id and type have values of their own here, so they would show up if they were taken as well.
    task.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{QJsonObject{
        {"calendar", QJsonObject{{"id", "work-cal"}, {"email", "ann@work.example"}, {"name", "Work"}, {"type", "google"}}}}});
    const QList<QJsonObject> rows = taskReminderRows(task, rowContext(), {});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(text(rows.first(), "calendar_id"), QStringLiteral("taskCalendarId"));
    EXPECT_EQ(text(rows.first(), "email"), QStringLiteral("ann@work.example"));
    EXPECT_EQ(text(rows.first(), "calendar_name"), QStringLiteral("Work"));
    EXPECT_EQ(text(rows.first(), "provider"), QStringLiteral("task"));
}

TEST_F(TaskReminderRows, ASeriesRemindsOfItsInstancesOfTheNext28DaysButNotOfExcludedOrClosedOnes)
{
    // Daily at 10:00 since two days ago: today's 10:00 is the first instance ahead, and
    // the last one within 28 days is on the 27th day from today.
    TaskEntity master = remindedTask(QStringLiteral("m1"), kNow.addDays(-2).addSecs(3600), {15});
    master.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));
    const QDateTime excluded = kNow.addDays(2).addSecs(3600);
    // The exclusion is given in UTC while the series runs in local time, so the two must match as
    // moments.
    master.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>(QList<QDateTime>{excluded.toUTC()});
    // A closed instance is a task of its own that points to its series through recurringTaskId.
    // Its start, 19 March 10:00, tells which day it takes out.
    TaskEntity doneRow = timedTask(QStringLiteral("o1"), kNow.addDays(3).addSecs(3600));
    doneRow.recurringTaskId = QStringLiteral("m1");
    doneRow.status = TaskStatus::done;
    TaskEntity otherSeriesRow = doneRow;
    otherSeriesRow.id = QStringLiteral("o2");
    otherSeriesRow.recurringTaskId = QStringLiteral("another-series");
    otherSeriesRow.startAt = kNow.addDays(4).addSecs(3600);

    const QList<QJsonObject> rows = taskReminderRows(master, rowContext(), {doneRow, otherSeriesRow});
    QStringList days;
    for (const QJsonObject &row : rows)
        days.append(text(row, "start_date").left(10));
    // 16 to 31 March and 1 to 12 April make 28 instances; less the excluded and the done day, 26
    // remain. The instance of 13 April at 10:00 is outside, since the 28 days end that day at
    // 09:00.
    ASSERT_EQ(rows.size(), 26) << days.join(u' ').toStdString();
    EXPECT_EQ(days.first(), QStringLiteral("2026-03-16"));
    EXPECT_EQ(days.last(), QStringLiteral("2026-04-12"));
    EXPECT_FALSE(days.contains(QStringLiteral("2026-03-18"))); // excluded
    EXPECT_FALSE(days.contains(QStringLiteral("2026-03-19"))); // done as its own row
    EXPECT_TRUE(days.contains(QStringLiteral("2026-03-20")));  // closed in another series
    const QDateTime first = kNow.addSecs(3600);
    // An instance's id carries its start in milliseconds since the epoch between the task id and
    // the minutes. Without it, every day of the series would share the id u1_m1_15.
    EXPECT_EQ(text(rows.first(), "id"), QString(QStringLiteral("u1_m1_") + QString::number(first.toMSecsSinceEpoch()) + "_15"));
    EXPECT_EQ(text(rows.first(), "end_date"), QStringLiteral("2026-03-16T11:00:00.000"));
    EXPECT_EQ(text(rows.first(), "target_date_time"), first.addSecs(-15 * 60).toUTC().toString(Qt::ISODateWithMs));

    master.startAt = kNow.addDays(29);
    master.endAt = master.startAt->addSecs(3600);
    EXPECT_TRUE(taskReminderRows(master, rowContext(), {}).isEmpty());
}

TEST_F(TaskReminderRows, AListKeepsTheRowsStillAheadAndLetsItsClosedRowsTakeDaysOutOfTheirSeries)
{
    // The task starts at 09:05. Ten minutes before is 08:55, already gone, while one minute before
    // is 09:04, so one of its two reminders is left although the task itself is ahead.
    TaskEntity soon = remindedTask(QStringLiteral("soon"), kNow.addSecs(5 * 60), {10, 1});
    TaskEntity master = remindedTask(QStringLiteral("m1"), kNow.addSecs(3600), {0});
    master.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY;COUNT=2"));
    TaskEntity doneRow = timedTask(QStringLiteral("o1"), kNow.addDays(1).addSecs(3600));
    doneRow.recurringTaskId = QStringLiteral("m1");
    doneRow.status = TaskStatus::done;
    QStringList ids;
    // taskListReminderRows() finds the closed rows in the list itself, where taskReminderRows() is
    // handed them as its third argument. Here the done row takes out 17 March, the second of the
    // two instances.
    for (const QJsonObject &row : taskListReminderRows({soon, master, doneRow}, rowContext()))
        ids.append(text(row, "id"));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("u1_soon_1"),
                                QString(QStringLiteral("u1_m1_") + QString::number(kNow.addSecs(3600).toMSecsSinceEpoch()) + "_0")}));
}

namespace {

const QString kDevice = QStringLiteral("device-7");

// The backend peer with this device's row of "notifications" and the reminder table.
class TaskReminderSaveTest : public TaskBackendFixture {
protected:
    void SetUp() override
    {
        TaskBackendFixture::SetUp();
        peer.addTable({QStringLiteral("notifications"),
                       {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("device_id"),
                        QStringLiteral("linked_google_calendars")},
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
    }

    // The id is built from user and device, so seeding again overwrites the device's row. An empty
    // array still makes a row, which is a different case from having no device row.
    void seedDevice(const QJsonArray &calendars)
    {
        const QJsonObject row{{"id", QString(annId + "-" + kDevice)}, {"user_id", annId}, {"device_id", kDevice},
                              {"linked_google_calendars", calendars}};
        runAsync(client->from(QStringLiteral("notifications")).upsert(QJsonArray{row}));
    }

    void seedReminder(const QString &id, const QString &calendarId, const QString &device = kDevice)
    {
        const QJsonObject row{
            {"id", id}, {"user_id", annId}, {"device_id", device}, {"calendar_id", calendarId}, {"minutes", 10}};
        runAsync(client->from(QStringLiteral("calendar_reminder")).upsert(QJsonArray{row}));
    }

    // Reads the peer's table directly, not through the client. The ids are sorted to be
    // independent of the storage order, so expected lists have to be written in sorted order.
    QStringList storedReminderIds() const
    {
        QStringList ids;
        for (const QJsonValue &row : peer.tableRows(QStringLiteral("calendar_reminder")))
            ids.append(row.toObject().value(QStringLiteral("id")).toString());
        ids.sort();
        return ids;
    }

    QJsonObject newRow(const QString &id) const
    {
        return QJsonObject{{"id", id}, {"user_id", annId}, {"calendar_id", "taskCalendarId"}, {"minutes", 5}};
    }
};

} // namespace

// Only this device's task rows are replaced: another device's stay, as do event rows.
TEST_F(TaskReminderSaveTest, TheTaskRowsOfTheUserAreReplacedOnlyForADeviceThatLinksAGoogleCalendar)
{
    // A missing device row and one with an empty calendar list are separate cases with the same
    // outcome: nothing is deleted and nothing is written, so old-task-row stays and new-1 does not
    // appear.
    struct Case {
        const char *name;
        std::optional<QJsonArray> deviceCalendars; // none: no device row
        QList<QJsonObject> rows;
        QStringList stored;
    };
    const QList<Case> cases{
        {"no device row", std::nullopt, {newRow("new-1")}, {"event-row", "old-task-row", "other-device-row"}},
        {"a device without Google calendars", QJsonArray{}, {newRow("new-1")},
         {"event-row", "old-task-row", "other-device-row"}},
        {"a device with a Google calendar", QJsonArray{"ann@gmail.com"}, {newRow("new-1"), newRow("new-2")},
         {"event-row", "new-1", "new-2", "other-device-row"}},
        {"no rows left", QJsonArray{"ann@gmail.com"}, {}, {"event-row", "other-device-row"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"notifications", "calendar_reminder"})
            runAsync(client->from(QLatin1String(table)).eq(QStringLiteral("user_id"), annId).remove());
        // This row belongs to the device under test and is kept by its calendar id alone, while
        // other-device-row has the task calendar id and is kept by its device alone. A replacement
        // that filtered on just one of the two would lose a row.
        seedReminder(QStringLiteral("event-row"), QStringLiteral("ann@gmail.com"));
        seedReminder(QStringLiteral("old-task-row"), QStringLiteral("taskCalendarId"));
        seedReminder(QStringLiteral("other-device-row"), QStringLiteral("taskCalendarId"), QStringLiteral("device-9"));
        if (c.deviceCalendars)
            seedDevice(*c.deviceCalendars);
        runAsync(replaceTaskReminderRows(QPointer<backend::BackendClient>(client.get()), annId, kDevice, c.rows));
        EXPECT_EQ(storedReminderIds(), c.stored);
    }
}

// The calendar's task list as the program builds it: its saver is the one of the
// container's backend client, reached through the task kind's own debounce.
TEST_F(TaskReminderSaveTest, TheCalendarTaskListSavesTheRowsOfItsLatestListASecondAfterItSettles)
{
    seedDevice(QJsonArray{"ann@gmail.com"});
    seedReminder(QStringLiteral("old-task-row"), QStringLiteral("taskCalendarId"));
    TaskSession session;
    session.signedIn = true;
    session.userId = annId;
    session.preferencesLoaded = true;
    session.deviceId = kDevice;
    auto remote = std::make_shared<RecordingTaskSource>();
    auto cache = std::make_shared<RecordingCacheSource>();
    std::vector<state::Override> overrides;
    overrides.push_back(taskBackendClientProvider.overrideWithValue(QPointer<backend::BackendClient>(client.get())));
    overrides.push_back(taskRepositoryProvider.overrideWithValue(std::make_shared<TaskRepository>(
        std::map<DatasourceType, std::shared_ptr<TaskDatasource>>{{DatasourceType::supabase, remote},
                                                                  {DatasourceType::drift, cache}})));
    // The lambda reads session by reference, so session is declared before the container and
    // outlives it.
    overrides.push_back(taskSessionProvider.overrideWithValue([&session] { return session; }));
    state::ProviderContainer container(std::move(overrides));
    const std::shared_ptr<CalendarTaskListController> calendarTasks = container.notifier(calendarTaskListControllerProvider);

    // The list runs on the real clock here, not on kNow. Two hours ahead keeps both reminder
    // moments in the future for the whole test.
    const QDateTime start = QDateTime::currentDateTime().addSecs(2 * 3600);
    const TaskEntity first = remindedTask(QStringLiteral("t-first"), start, {10});
    const TaskEntity second = remindedTask(QStringLiteral("t-second"), start.addSecs(600), {5});
    calendarTasks->applyFetchedTasks(false, {first}, calendarTasks->now());
    calendarTasks->applyFetchedTasks(false, {first, second}, calendarTasks->now());
    QTest::qWait(500);
    EXPECT_EQ(storedReminderIds(), QStringList{QStringLiteral("old-task-row")});
    // The count starts at one with the old row and reaches two only when both new rows are in, so
    // this waits for the whole swap.
    ASSERT_TRUE(spinUntil([&] { return storedReminderIds().size() == 2; }, 3s)) << storedReminderIds().join(u' ').toStdString();
    EXPECT_EQ(storedReminderIds(), (QStringList{QString(annId + "_t-first_10"), QString(annId + "_t-second_5")}));
    // Adds one for each DELETE on the table. A single one shows that the two lists led to one
    // replacement; a second would mean that the first list was saved too.
    int deletes = 0;
    for (const testpeer::PeerRequest &request : peer.requests())
        deletes += request.method == "DELETE" && request.path.endsWith(QStringLiteral("/calendar_reminder"));
    EXPECT_EQ(deletes, 1);
}
