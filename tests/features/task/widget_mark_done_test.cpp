/*
 * Checks the task work that happens outside the task screens: ticking a task done from the widget,
 * and giving a new account its guide tasks. The tick tests compare the rows written to a test peer
 * with a table of expected ones, and make the first write fail to show that nothing follows it.
 * The guide tests go from the plain task lists, through the encrypted rows built from them, to the
 * rows found in the backend after a sign-up. The row builder, the widget entry and the passphrase
 * are shared by the whole process, so tests that depend on them set them first.
 */
#include "tests/features/task/task_backend_fixture.h"
#include "tests/features/task/recording_task_source.h"

#include "app/core/startup/guide_task_rows.h"
#include "app/core/startup/widget_entry.h"
#include "app/features/task/application/widget_mark_done.h"
#include "app/features/task/data/guide_tasks.h"
#include "app/features/task/data/task_datasource.h"
#include "app/features/task/data/task_repository.h"
#include "app/features/task/module/task_module.h"
#include "app/root/modules.h"
#include "app/features/auth/realtime/auth_repository.h"
#include "engine/plugin_registrar.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace quorin;
using namespace quorin::test;

namespace {

// Today at a fixed hour, so the rows fall inside the loaded 60 days.
QDateTime today(int hour)
{
    // Counts seconds from local midnight: hour 9 adds 32,400 seconds and gives 09:00 on a day
    // without a clock change.
    return QDate::currentDate().startOfDay(Qt::LocalTime).addSecs(hour * 3600);
}

// Seeds a daily series, one done occurrence of it and a plain task before each test, through the
// same client the repository uses.
class WidgetMarkDone : public TaskBackendFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the client used below belongs to it.
        TaskBackendFixture::SetUp();
        repository = std::make_unique<TaskRepository>(
            std::map<DatasourceType, std::shared_ptr<TaskDatasource>>{
                {DatasourceType::supabase, std::make_shared<SupabaseTaskDatasource>(client.get())}},
            client.get());
        TaskEntity daily = datedTask(QStringLiteral("master"), annId, today(9));
        daily.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));
        // An end this far away keeps today's and the coming days' occurrences inside the series.
        daily.recurrenceEndAt = QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC);
        TaskEntity doneRow = datedTask(QStringLiteral("done-row"), annId, today(9).addDays(1));
        doneRow.recurringTaskId = QStringLiteral("master");
        doneRow.status = TaskStatus::done;
        // The link runs both ways: the done row names its series, and the series lists the done
        // row's id. The excluded dates start empty, so a date found there later must come from the
        // tick.
        daily.editedRecurrenceTaskIds = std::make_shared<const QStringList>(QStringList{QStringLiteral("done-row")});
        daily.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
        for (const TaskEntity &task : {daily, doneRow, datedTask(QStringLiteral("plain"), annId, today(14))})
            runAsync(SupabaseTaskDatasource(client.get()).saveTask(task));
    }

    // The rows the peer received in upserts, in order.
    QList<QJsonObject> writtenRows()
    {
        QList<QJsonObject> rows;
        // Reads go to the same path, so only POST requests count as writes. The arrays are
        // flattened: one upsert of two rows looks the same as two upserts of one row each.
        for (const auto &request : requestsTo(QStringLiteral("/rest/v1/tasks"))) {
            if (request.method != "POST")
                continue;
            for (const QJsonValue &row : QJsonDocument::fromJson(request.body).array())
                rows.append(row.toObject());
        }
        return rows;
    }

    std::unique_ptr<TaskRepository> repository;
};

// The widget's tick takes its times as milliseconds since the epoch, so the cases convert theirs
// here.
qint64 ms(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

} // namespace

TEST_F(WidgetMarkDone, WritesExactlyTheRowsOfEachKindOfTick)
{
    // Loaded once and handed unchanged to each case, so no case sees the ticks of those before it
    // in its list.
    const std::optional<TaskTabList> loaded = runAsync(loadTaskTabList(*repository, annId, QDate::currentDate()));
    ASSERT_TRUE(loaded);
    // The id the list gave today's generated occurrence.
    QString occurrenceId;
    // The id of a generated occurrence is made by the list, so it is looked up by series and start
    // instead of being written out.
    for (const TaskEntity &task : loaded->visible) {
        if (task.recurringTaskId == QStringLiteral("master") && task.occurrenceStart == today(9))
            occurrenceId = *task.id;
    }
    ASSERT_FALSE(occurrenceId.isEmpty());
    const QDateTime now = today(12);

    struct Row {
        QString id;
        QString status;
        QString startAt;
        QStringList edited;
        QStringList excluded;
    };
    // An empty series id marks a plain task, and an empty row list means that nothing may be
    // written. For today's occurrence two rows are expected in this order: the series, with the
    // occurrence added after done-row in its edited ids and today 09:00 as its excluded date, then
    // the occurrence itself as done. Ticking done-row again writes that row alone and leaves the
    // series as it is.
    const struct {
        const char *name;
        QString id;
        QString recurringTaskId;
        QDateTime start;
        QDateTime end;
        QList<Row> rows;
    } cases[] = {
        {"plain task", QStringLiteral("plain"), QString(), {}, {},
         {{QStringLiteral("plain"), QStringLiteral("done"), taskTimeText(today(14)), {}, {}}}},
        {"occurrence of a daily task", occurrenceId, QStringLiteral("master"), today(9), today(10),
         {{QStringLiteral("master"), QStringLiteral("none"), taskTimeText(today(9)),
           {QStringLiteral("done-row"), occurrenceId}, {taskTimeText(today(9))}},
          {occurrenceId, QStringLiteral("done"), taskTimeText(today(9)), {}, {}}}},
        {"occurrence already done", QStringLiteral("done-row"), QStringLiteral("master"), today(9).addDays(1),
         today(10).addDays(1), {{QStringLiteral("done-row"), QStringLiteral("done"), taskTimeText(today(9).addDays(1)), {}, {}}}},
        {"slot outside the list", QStringLiteral("x"), QStringLiteral("master"), today(9).addDays(-3), today(10).addDays(-3), {}},
        {"unknown plain task", QStringLiteral("nope"), QString(), {}, {}, {}},
    };
    for (const auto &c : cases) {
        // Drops the requests of the set-up and of earlier cases, so that writtenRows returns this
        // case's writes only.
        peer.clearRequests();
        // Cases without times pass 0 for both start and end.
        const std::optional<TaskTabList> published =
            runAsync(markDoneFromWidget(*repository, *loaded, c.end.isValid() ? ms(c.end) : 0, c.recurringTaskId,
                                        c.start.isValid() ? ms(c.start) : 0, c.id, now));
        const QList<QJsonObject> rows = writtenRows();
        // Has to stop the test on a mismatch, because the loop below reads the expected rows by
        // the same index.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject &row = rows.at(i);
            const Row &want = c.rows.at(i);
            EXPECT_EQ(row.value("id").toString(), want.id) << c.name;
            EXPECT_EQ(row.value("status").toString(), want.status) << c.name;
            EXPECT_EQ(row.value("start_at").toString(), want.startAt) << c.name;
            // A done occurrence is a row of its own: it carries no repetition rule, which would
            // make it a second series, but still points to its master.
            if (want.status == QLatin1String("done") && !c.recurringTaskId.isEmpty()) {
                EXPECT_TRUE(row.value("rrule").isNull()) << c.name;
                EXPECT_EQ(row.value("recurring_task_id").toString(), QStringLiteral("master")) << c.name;
            }
            if (want.id == QLatin1String("master")) {
                QStringList edited;
                for (const QJsonValue &value : row.value("edited_recurrence_task_ids").toArray())
                    edited << value.toString();
                QStringList excluded;
                for (const QJsonValue &value : row.value("excluded_recurrence_date").toArray())
                    excluded << value.toString();
                // Both lists are compared in order, so a new id must come after those already
                // there.
                EXPECT_EQ(edited, want.edited) << c.name;
                EXPECT_EQ(excluded, want.excluded) << c.name;
            }
        }
        // A new list is published exactly when rows were written; the two cases that match nothing
        // give an empty result.
        EXPECT_EQ(bool(published), !c.rows.isEmpty()) << c.name;
        if (published) {
            const auto saved = std::find_if(published->tasks.cbegin(), published->tasks.cend(),
                                            [&](const TaskEntity &task) { return task.id == c.id; });
            ASSERT_NE(saved, published->tasks.cend()) << c.name;
            EXPECT_EQ(saved->status, TaskStatus::done) << c.name;
        }
    }
}

// The series is written before the done row, so a failure at the first write has to end the whole
// tick.
TEST(WidgetMarkDoneWrites, AFailedSaveOfTheSeriesWritesNoDoneRow)
{
    // A signed-in list: its dates are its own, not moved as samples.
    struct SignedIn {
        SignedIn() { signedInNotifier().setValue(true); }
        // The destructor resets the shared flag even when an assertion leaves the test early.
        ~SignedIn() { signedInNotifier().setValue(false); }
    } signedIn;
    // The test keeps its own share of the source, so it can make writes fail and read what the
    // repository did.
    auto remote = std::make_shared<RecordingTaskSource>();
    TaskRepository repository(std::map<DatasourceType, std::shared_ptr<TaskDatasource>>{{DatasourceType::supabase, remote}});
    TaskEntity daily;
    daily.id = QStringLiteral("master");
    daily.title = QStringLiteral("Stretch");
    daily.startAt = today(9);
    daily.endAt = today(10);
    daily.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));
    daily.recurrenceEndAt = QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC);
    remote->seed({daily});
    // A copy taken before the tick, to compare with the store afterwards.
    const QMap<QString, TaskEntity> stored = remote->stored;
    // The list is computed in memory from the one series, so no load from the repository is
    // involved.
    const TaskTabList list = applyTaskTabList({daily}, taskTabSectionDates(QDate::currentDate()), {});
    const auto occurrence = std::find_if(list.visible.cbegin(), list.visible.cend(),
                                         [](const TaskEntity &task) { return task.occurrenceStart == today(9); });
    ASSERT_NE(occurrence, list.visible.cend());

    // Without the series leaving the slot out, the done row would stand beside it.
    remote->failWrite = 1;
    EXPECT_FALSE(runAsync(markDoneFromWidget(repository, list, ms(today(10)), QStringLiteral("master"), ms(today(9)),
                                             *occurrence->id, today(12))));
    // The failed attempt is itself recorded, so one entry means the done row was never tried. The
    // unchanged store shows that the series was not half saved either.
    EXPECT_EQ(remote->writes.size(), 1);
    EXPECT_EQ(remote->stored, stored);
}

TEST(TaskModule, TheProgramsModuleListStartsTheWidgetAndOnboardingHooks)
{
    // Both hooks are emptied first, since an earlier test may have set them; otherwise the checks
    // at the end could pass without the module doing anything.
    startup::widgetEntryServices().markTaskDone = nullptr;
    startup::setGuideTaskRowsBuilder(nullptr);
    const std::vector<startup::AppModule> modules = root::appModules();
    const auto found = std::find_if(modules.cbegin(), modules.cend(),
                                    [](const startup::AppModule &module) { return module.name == QLatin1String("task"); });
    ASSERT_NE(found, modules.cend());
    const startup::AppModule &module = *found;
    ASSERT_EQ(module.onStart.size(), 1u);
    // With no builder set, the call gives an empty list, which is the state the start hook has to
    // change.
    EXPECT_TRUE(startup::buildGuideTaskRows(QDateTime::currentDateTime(), QStringLiteral("u")).isEmpty());
    // An empty function stands for a start without a container, so the hook must register its
    // services without calling it.
    std::function<startup::AppContainer *()> none;
    engine::PluginRegistrar plugins;
    startup::AppStart start{plugins, nullptr, nullptr, none};
    module.onStart.front()(start);
    EXPECT_TRUE(bool(startup::widgetEntryServices().markTaskDone));
    EXPECT_EQ(startup::buildGuideTaskRows(QDateTime::currentDateTime(), QStringLiteral("u")).size(), 7);
}

TEST(GuideTasks, TwoListsOfAllDayTasksForTheNewUser)
{
    // The rows built further down hold encrypted titles, so the passphrase must be set before they
    // are made.
    setEncryptionPassphrase(QString::fromLatin1(kTaskPassphrase));
    // A fixed moment lets the expected dates be written out: the lists fall on 13 and 20 September
    // 2025.
    const QDateTime now(QDate(2025, 9, 13), QTime(15, 30), Qt::LocalTime);
    const QList<TaskEntity> first = firstWeekGuideTasks(now, QStringLiteral("u-1"));
    const QList<TaskEntity> second = secondWeekGuideTasks(now.addDays(7), QStringLiteral("u-1"));
    ASSERT_EQ(first.size(), 5);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(first.at(0).title, QStringLiteral("1. Connect Services 🔗"));
    EXPECT_EQ(second.at(1).description, QStringLiteral("Generate and share the image on social."));
    for (const QList<TaskEntity> *list : {&first, &second}) {
        const QDate day = list == &first ? QDate(2025, 9, 13) : QDate(2025, 9, 20);
        for (qsizetype i = 0; i < list->size(); ++i) {
            const TaskEntity &task = list->at(i);
            EXPECT_EQ(task.ownerId, QStringLiteral("u-1"));
            EXPECT_EQ(task.startAt, day.startOfDay(Qt::LocalTime));
            EXPECT_EQ(task.endAt, day.addDays(1).startOfDay(Qt::LocalTime));
            // Each task covers one local day, from midnight to the next midnight, and its
            // recurrence ends with it.
            EXPECT_EQ(task.recurrenceEndAt, task.endAt);
            EXPECT_EQ(task.isAllDay, true);
            EXPECT_EQ(task.backgroundColor, QColor(0xF4, 0x43, 0x36));
            EXPECT_TRUE(task.locallyChanged);
            const QDateTime moment = list == &first ? now : now.addDays(7);
            // Creation times step back a minute per task, starting two minutes before the given
            // moment: at 15:30 the first task gets 15:28 and the fifth 15:24.
            EXPECT_EQ(task.createdAt, moment.addSecs(-60 * (2 + i)));
        }
    }
    EXPECT_NE(first.at(0).id, first.at(1).id);
    const QJsonArray rows = guideTaskRows(now, QStringLiteral("u-1"));
    ASSERT_EQ(rows.size(), 7);
    // The rows hold both lists one after the other, five and then two, so index 5 is the first
    // task of the second week.
    EXPECT_EQ(decryptText(rows.at(5).toObject().value("title").toString(), QString::fromLatin1(kTaskPassphrase)),
              QStringLiteral("1. Check Time Saved ⏳"));
}

namespace {
// Adds nothing to the fixture; it only gives the sign-up test a suite name of its own.
class OnboardingTasks : public TaskBackendFixture {};
} // namespace

TEST_F(OnboardingTasks, ANewSignUpGetsTheGuideTasksInTheBackendForm)
{
    // The builder as the program's task module sets it, the sign-in report as auth runs it.
    startup::setGuideTaskRowsBuilder(guideTaskRows);
    // Without automatic confirmation the sign-up would not leave a signed-in user, and the guide
    // tasks need an owner.
    peer.setAutoConfirm(true);
    auto fresh = signedOutClient();
    AuthRepository repository(fresh.get());
    AuthStateHooks hooks;
    hooks.guideTasks = startup::buildGuideTaskRows;
    // The raw pointer stays valid for the hook because the client is declared before the
    // repository and so is destroyed after it.
    backend::BackendClient *signingUp = fresh.get();
    hooks.currentUser = [signingUp]() -> std::optional<UserEntity> {
        // The user is read when the hook is called, since nobody is signed in yet while the hooks
        // are being set up.
        const std::optional<backend::AuthUser> user = signingUp->auth().currentUser();
        if (!user)
            return std::nullopt;
        UserEntity entity;
        entity.id = user->id();
        return entity;
    };
    // Listening has to begin before the sign-up, so that its auth event reaches the hooks.
    repository.listenAuthState(hooks);
    runAsync(fresh->auth().signUp(QStringLiteral("new@example.com"), QString::fromLatin1(kTaskPassword), QJsonObject(), QStringLiteral("quorin://login-callback")));
    // The rows are written in answer to the auth event and not as part of the sign-up call, so the
    // table is polled. The exact count below then catches rows written twice.
    ASSERT_TRUE(spinUntil([&] { return peer.tableRows(QStringLiteral("tasks")).size() >= 7; }, std::chrono::seconds(8)));
    const std::optional<backend::AuthUser> user = fresh->auth().currentUser();
    ASSERT_TRUE(user);
    const QJsonArray rows = peer.tableRows(QStringLiteral("tasks"));
    ASSERT_EQ(rows.size(), 7);
    QStringList titles;
    for (const QJsonValue &row : rows) {
        const TaskEntity task = taskFromJson(row.toObject(), false);
        EXPECT_EQ(task.ownerId, user->id());
        titles << task.title.value_or(QString());
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("1. Connect Services 🔗")));
    EXPECT_TRUE(titles.contains(QStringLiteral("2. Share Image 🖼️")));
    // Clears the process-wide builder, so later tests do not start with this one's.
    startup::setGuideTaskRowsBuilder(nullptr);
}
