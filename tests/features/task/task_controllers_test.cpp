/*
 * Pins down how the calendar's and the task tab's lists settle when loads, saves, backend pushes
 * and cache reads overlap. The recording backend logs each fetch and can answer by index, fail, or
 * hold its writes, so a test sets the exact order of events: start a request, wait until it is
 * out, change something, then let the answer arrive. Expected outcomes are awaited with settle;
 * where nothing may happen, spin gives a wrong change time to show. Two tests run signed out, on
 * the sample tasks, where neither backend nor cache may be touched.
 */
#include "tests/features/task/task_controller_fixture.h"

#include "app/core/asset_bundle.h"
#include "app/core/start_task.h"
#include "app/core/time/sample_dates.h"
#include "app/features/task/application/task_actions.h"
#include "tests/support/build_paths.h"

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

const QDateTime kMarch(QDate(2026, 3, 16), QTime(9, 0), Qt::LocalTime);

class TaskControllers : public TaskControllerFixture {};

// A task without an id becomes an empty string instead of being skipped, so the result keeps the
// list's length and order.
QStringList idsOf(const TaskList &tasks)
{
    QStringList ids;
    for (const TaskEntity &task : tasks)
        ids << task.id.value_or(QString());
    return ids;
}

// The id stays the same, so the lists take the result for another copy of the same task; the title
// then tells which copy won.
TaskEntity renamed(const TaskEntity &task, const QString &title)
{
    TaskChanges changes;
    changes.title = std::optional<QString>(title);
    return copyTask(task, changes);
}

} // namespace

TEST_F(TaskControllers, ALoadSentBeforeASaveNeverShowsItsOlderCopy)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), kMarch, QStringLiteral("Book the flights"));

    // The calendar's months.
    startTask(calendarTasks->load(false, kMarch), "test load");
    // The save must come after the request is out. Otherwise the load would simply be newer than
    // the save and the test would prove nothing.
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 1; }));
    ASSERT_TRUE(runAsync(calendarTasks->upsertTask(std::nullopt, renamed(task, QStringLiteral("Book the train")))).isValue());
    remote->answer(0, {task});
    // The right outcome is that nothing changes, so there is no condition to wait for; the pause
    // lets a wrong overwrite happen before the check.
    spin(50ms);
    ASSERT_EQ(calendarTasks->tasks().size(), 1);
    EXPECT_EQ(calendarTasks->tasks().first().title, QStringLiteral("Book the train"));

    // The task tab's refresh.
    remote->fetches.clear();
    startTask(taskList->refresh(), "test refresh");
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 1; }));
    ASSERT_TRUE(runAsync(taskList->upsertTask(std::nullopt, renamed(task, QStringLiteral("Book the ferry")))).isValue());
    remote->answer(0, {task});
    // The loading flag drops once the answer has been dealt with, so the check below cannot run
    // too early.
    ASSERT_TRUE(settle([] { return taskListLoadingNotifier().value() == false; }));
    ASSERT_EQ(taskList->tasks().size(), 1);
    EXPECT_EQ(taskList->tasks().first().title, QStringLiteral("Book the ferry"));
}

TEST_F(TaskControllers, CalendarLoadsAnsweredOutOfOrderKeepTheMonthsOfBoth)
{
    const TaskEntity march = timedTask(QStringLiteral("a-march"), kMarch);
    const TaskEntity august = timedTask(QStringLiteral("b-august"), kMarch.addMonths(5));
    startTask(calendarTasks->load(false, kMarch), "first load");
    // Sent while the first load is still unanswered, so months already asked for have to count as
    // taken before their answer arrives.
    startTask(calendarTasks->load(false, kMarch.addMonths(5)), "second load");
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 2; }));
    // January to May, then only June to October.
    EXPECT_EQ(remote->fetches[0].start.date(), QDate(2026, 1, 1));
    // Each load covers the given month and two on either side. The end is exclusive: the first
    // range stops at 1 June, exactly where the second begins, so no month is skipped or fetched
    // twice.
    EXPECT_EQ(remote->fetches[0].end.date(), QDate(2026, 6, 1));
    EXPECT_EQ(remote->fetches[1].start.date(), QDate(2026, 6, 1));
    EXPECT_EQ(remote->fetches[1].end.date(), QDate(2026, 11, 1));

    // The later request is answered first; the earlier answer must then be merged in, not dropped
    // as outdated, since it covers other months.
    remote->answer(1, {august});
    ASSERT_TRUE(settle([&] { return calendarTasks->tasks().size() == 1; }));
    remote->answer(0, {march});
    ASSERT_TRUE(settle([&] { return calendarTasks->tasks().size() == 2; }));
    EXPECT_EQ(idsOf(calendarTasks->tasks()), (QStringList{QStringLiteral("a-march"), QStringLiteral("b-august")}));
    // The cache must receive the merged list, not just the months of the answer that came last.
    EXPECT_EQ(idsOf(cache->calendarWrites.last()), idsOf(calendarTasks->tasks()));
}

TEST_F(TaskControllers, AFailedCalendarLoadAsksForItsMonthsAgain)
{
    startTask(calendarTasks->load(true, kMarch), "failing load");
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 1; }));
    EXPECT_EQ(calendarTasksLoadingNotifier().value(), true);
    remote->fail(0);
    ASSERT_TRUE(settle([] { return calendarTasksLoadedNotifier().value() == false; }));
    EXPECT_EQ(calendarTasksLoadingNotifier().value(), false);
    // A request claims its months when it is sent, so a failure has to release them; otherwise the
    // next load of the same date would find nothing left to ask for.
    EXPECT_TRUE(calendarTasks->loadedMonths().isEmpty());

    remote->nextAnswer = QList<TaskEntity>{timedTask(QStringLiteral("t1"), kMarch)};
    runAsync(calendarTasks->load(true, kMarch));
    EXPECT_EQ(remote->fetches.size(), 2);
    EXPECT_EQ(calendarTasks->tasks().size(), 1);
    // Moving a month on asks only for the month that comes into view; the first date
    // again sends nothing.
    runAsync(calendarTasks->load(true, kMarch.addMonths(1)));
    // April needs February to June, and January to May are already loaded, so the third request is
    // for June alone.
    EXPECT_EQ(remote->fetches.size(), 3);
    runAsync(calendarTasks->load(true, kMarch));
    // Going back to March needs January to May, all loaded, so the count stays at three.
    EXPECT_EQ(remote->fetches.size(), 3);
}

TEST_F(TaskControllers, AnUnchangedAnswerPublishesAndCachesNothing)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), kMarch);
    remote->nextAnswer = QList<TaskEntity>{task};
    runAsync(calendarTasks->load(false, kMarch));
    ASSERT_EQ(cache->calendarWrites.size(), 1);
    runAsync(calendarTasks->reloadCalendarTasks());
    EXPECT_EQ(cache->calendarWrites.size(), 1);
    // The counterpart to the check above: a changed title does write to the cache, which shows
    // that the steady count came from the equal answer and not from a reload that did nothing.
    remote->nextAnswer = QList<TaskEntity>{renamed(task, QStringLiteral("Pay the rent"))};
    runAsync(calendarTasks->reloadCalendarTasks());
    EXPECT_EQ(cache->calendarWrites.size(), 2);
    EXPECT_EQ(calendarTasks->tasks().first().title, QStringLiteral("Pay the rent"));
}

TEST_F(TaskControllers, AFailedSaveShowsTheListFromBeforeIt)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), kMarch);
    calendarTasks->applyFetchedTasks(true, {task}, calendarTasks->now());
    taskList->applyFetchedTasks(true, {task}, taskList->now());
    // Holding the write keeps the save unfinished, so the new title can be seen in the list before
    // the failure takes it back.
    remote->holdWrites = true;
    remote->failWrite = 1;
    auto calendarSave = calendarTasks->upsertTask(task, renamed(task, QStringLiteral("Renew the passport")));
    EXPECT_EQ(calendarTasks->tasks().first().title, QStringLiteral("Renew the passport"));
    remote->releaseWrites();
    EXPECT_TRUE(runAsync(std::move(calendarSave)).isFailure());
    EXPECT_EQ(calendarTasks->tasks(), TaskList{task});

    // Writes are counted across both lists. The calendar's save was the first, so the task tab's
    // is the second.
    remote->failWrite = 2;
    auto tabSave = taskList->upsertTask(task, renamed(task, QStringLiteral("Renew the passport")));
    EXPECT_TRUE(runAsync(std::move(tabSave)).isFailure());
    EXPECT_EQ(taskList->tasks(), TaskList{task});
    // The lists were filled directly and both writes failed, so the backend must have stored
    // nothing.
    EXPECT_TRUE(remote->stored.isEmpty());
}

namespace {
// Signed out: both lists loaded with the demonstration tasks.
void openSampleWorkspace(TaskSession &session, TaskListController &taskList, CalendarTaskListController &calendarTasks)
{
    // Signing out takes both the session and the global flag, as the fixture signs in through
    // both. They and the asset root have to be set before the loads, which read the sample tasks
    // from the source tree.
    session.signedIn = false;
    signedInNotifier().setValue(false);
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    runAsync(taskList.refresh());
    runAsync(calendarTasks.load(false, QDateTime::currentDateTime()));
}
} // namespace

TEST_F(TaskControllers, SignedOutBothListsShowTheSampleTasksTodayAndKeepChangesInMemory)
{
    openSampleWorkspace(session, *taskList, *calendarTasks);
    const QDate today = QDate::currentDate();
    // The sample workspace is moved to the present: its reference day shows on the latest
    // day of its weekday, whatever the day and hour the program starts at.
    const QDate referenceDay = shiftSampleDay(sampleReferenceTime()).date();
    EXPECT_EQ(referenceDay.dayOfWeek(), sampleReferenceTime().date().dayOfWeek());
    EXPECT_LE(referenceDay, today);
    // Together with the check above, this leaves the seven days ending today. With a Saturday as
    // reference, a Sunday start shows it one day back and a Friday start six days back.
    EXPECT_GT(referenceDay, today.addDays(-7));
    for (const TaskList &list : {taskList->tasks(), calendarTasks->tasks()}) {
        ASSERT_FALSE(list.isEmpty());
        EXPECT_TRUE(std::any_of(list.cbegin(), list.cend(), [&](const TaskEntity &task) {
            return task.startAt && taskDisplayStart(task).date() == referenceDay && !task.locallyChanged;
        }));
    }
    // The sample task that carries a calendar event belongs to the calendar alone: the task tab
    // must leave it out, while the calendar holds exactly one.
    EXPECT_TRUE(std::none_of(taskList->tasks().cbegin(), taskList->tasks().cend(),
                             [](const TaskEntity &task) { return bool(task.linkedEvent); }));
    // A copy, so the indexes and entries used below stay fixed while the controller's own list is
    // being changed.
    const TaskList calendar = calendarTasks->tasks();
    EXPECT_EQ(std::count_if(calendar.cbegin(), calendar.cend(), [](const TaskEntity &task) { return bool(task.linkedEvent); }), 1);
    ASSERT_GE(calendar.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // The numbered guide tasks are the last five entries. In a list of 30 they sit at 25 to 29
        // and their titles start with "1. " to "5. ". They begin at today's midnight and not on
        // the reference day.
        const TaskEntity &guide = calendar.at(calendar.size() - 5 + i);
        EXPECT_EQ(guide.startAt, today.startOfDay(Qt::LocalTime));
        EXPECT_TRUE(guide.title->startsWith(QString::number(i + 1) + QStringLiteral(". ")));
    }

    const TaskEntity first = calendar.first();
    ASSERT_TRUE(runAsync(calendarTasks->upsertTask(first, renamed(first, QStringLiteral("Pick up the dry cleaning")))).isValue());
    const auto titleOf = [](const TaskList &list, const std::optional<QString> &id) {
        const auto found = std::find_if(list.cbegin(), list.cend(), [&id](const TaskEntity &task) { return task.id == id; });
        // An id that is not in the list gives no title at all, so a lost task fails the comparison
        // instead of matching by chance.
        return found == list.cend() ? std::optional<QString>() : found->title;
    };
    EXPECT_EQ(titleOf(calendarTasks->tasks(), first.id), QStringLiteral("Pick up the dry cleaning"));
    ASSERT_TRUE(runAsync(calendarTasks->removeTask(calendar.last())).isValue());
    const TaskEntity tabTask = taskList->tasks().first();
    ASSERT_TRUE(runAsync(taskList->upsertTask(tabTask, renamed(tabTask, QStringLiteral("Sort the receipts")))).isValue());
    EXPECT_EQ(titleOf(taskList->tasks(), tabTask.id), QStringLiteral("Sort the receipts"));
    TaskActions actions(*container);
    ToggleTaskOptions slot;
    // The slot uses the times as shown, after the move to the present, and not the raw start
    // stored in the sample.
    slot.slotStart = taskStartAt(tabTask);
    slot.slotEnd = taskEndAt(tabTask);
    // The task is read from the list again because the rename has replaced it; the earlier copy
    // still has its old title.
    runAsync(actions.toggleTaskStatus(TabType::task, taskList->tasks().first(), slot));
    spin(50ms);

    // Signed out, changes live only in memory: after a rename, a removal and a toggle there may be
    // no request, no backend write and no cache write.
    EXPECT_TRUE(remote->writes.isEmpty());
    EXPECT_TRUE(remote->fetches.isEmpty());
    EXPECT_TRUE(cache->tabWrites.isEmpty());
    EXPECT_TRUE(cache->calendarWrites.isEmpty());
}

TEST_F(TaskControllers, SignedOutATaskMadeOrRemovedInOneListShowsInTheOther)
{
    openSampleWorkspace(session, *taskList, *calendarTasks);
    const auto has = [](const TaskList &list, const QString &id) {
        return std::any_of(list.cbegin(), list.cend(), [&](const TaskEntity &task) { return task.id == id; });
    };
    const auto statusIn = [](const TaskList &list, const QString &id) {
        const auto found = std::find_if(list.cbegin(), list.cend(), [&](const TaskEntity &task) { return task.id == id; });
        // An absent task gives an empty result, which equals no status, so the checks below also
        // prove that the task is in the list.
        return found == list.cend() ? std::optional<TaskStatus>() : std::optional<TaskStatus>(found->status);
    };
    TaskActions actions(*container);

    // Dated: saved by the calendar's list; no backend pushes it back to the task tab.
    const QDateTime noon = QDate::currentDate().startOfDay(Qt::LocalTime).addSecs(13 * 3600);
    const TaskEntity dated = timedTask(QStringLiteral("t-dated"), noon, QStringLiteral("Renew the library card"));
    // Created from the task tab, yet saved through the calendar because it has a date. When signed
    // in, a backend push would carry it to the other list; here the lists have to tell each other
    // directly.
    runAsync(actions.createTask(CalendarTaskEditSourceType::fab, TabType::task, dated));
    EXPECT_TRUE(has(calendarTasks->tasks(), "t-dated"));
    EXPECT_TRUE(has(taskList->tasks(), "t-dated")) << "the task tab shows the new task";

    // Marked done in the task tab: the calendar's copy follows.
    ToggleTaskOptions slot;
    slot.slotStart = taskStartAt(dated);
    slot.slotEnd = taskEndAt(dated);
    runAsync(actions.toggleTaskStatus(TabType::task, dated, slot));
    EXPECT_EQ(statusIn(taskList->tasks(), "t-dated"), TaskStatus::done);
    EXPECT_EQ(statusIn(calendarTasks->tasks(), "t-dated"), TaskStatus::done);

    // Undated: saved by the task tab's list; the calendar learns of it too.
    TaskEntity undated = dated;
    // A new id makes this a second task; with the old one it would count as a change to the dated
    // task.
    undated.id = QStringLiteral("t-undated");
    undated.startAt.reset();
    undated.endAt.reset();
    runAsync(actions.createTask(CalendarTaskEditSourceType::fab, TabType::task, undated));
    EXPECT_TRUE(has(taskList->tasks(), "t-undated"));
    EXPECT_TRUE(has(calendarTasks->tasks(), "t-undated"));

    runAsync(actions.deleteTask(CalendarTaskEditSourceType::fab, TabType::task, dated));
    EXPECT_FALSE(has(taskList->tasks(), "t-dated")) << "gone from the task tab too";
    // Leaves time for a delayed write, so that the empty logs below mean more than that none had
    // happened yet.
    spin(20ms);
    EXPECT_TRUE(remote->writes.isEmpty());
    EXPECT_TRUE(cache->tabWrites.isEmpty());
    EXPECT_TRUE(cache->calendarWrites.isEmpty());
}

TEST_F(TaskControllers, TaskRowsPushedByTheBackendShowAtOnceWithoutCaching)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), kMarch);
    calendarTasks->applyPushedTask(task);
    taskList->applyPushedTask(task);
    EXPECT_EQ(calendarTasks->tasks(), TaskList{task});
    EXPECT_EQ(taskList->tasks(), TaskList{task});
    // A pushed deletion carries only the id, so the row has to be found without its contents.
    calendarTasks->applyPushedDeletion(QStringLiteral("t1"));
    taskList->applyPushedDeletion(QStringLiteral("t1"));
    EXPECT_TRUE(calendarTasks->tasks().isEmpty());
    EXPECT_TRUE(taskList->tasks().isEmpty());
    spin(20ms);
    EXPECT_TRUE(cache->tabWrites.isEmpty());
    EXPECT_TRUE(cache->calendarWrites.isEmpty());
}

TEST_F(TaskControllers, AnOlderAnswerOfTheSameMonthsArrivingLastChangesNothing)
{
    const TaskEntity task = timedTask(QStringLiteral("t1"), kMarch, QStringLiteral("Book the flights"));
    // Appears only in the older answer, so seeing it again would mean that an outdated answer had
    // brought back a deleted task.
    const TaskEntity deletedSince = timedTask(QStringLiteral("t2"), kMarch.addDays(2));
    startTask(calendarTasks->load(true, kMarch), "first load");
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 1; }));
    // A reload (the refresh button, a pushed change of the calendars) asks again.
    startTask(calendarTasks->reloadCalendarTasks(true), "reload");
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 2; }));
    // The reload asks for the same months although the first request is still out. Both answers
    // therefore cover the same range, and only the order of sending can decide between them.
    EXPECT_EQ(remote->fetches[1].start, remote->fetches[0].start);

    remote->answer(1, {renamed(task, QStringLiteral("Book the train"))});
    ASSERT_TRUE(settle([&] { return calendarTasks->tasks().size() == 1; }));
    // The count is remembered rather than fixed, because only its growth after the older answer
    // would be wrong.
    const qsizetype cachedLists = cache->calendarWrites.size();
    remote->answer(0, {task, deletedSince});
    spin(50ms);
    ASSERT_EQ(calendarTasks->tasks().size(), 1);
    EXPECT_EQ(calendarTasks->tasks().first().title, QStringLiteral("Book the train"));
    EXPECT_EQ(cache->calendarWrites.size(), cachedLists);
    // The newest request drives the flags.
    EXPECT_EQ(calendarTasksLoadedNotifier().value(), true);
    EXPECT_EQ(calendarTasksLoadingNotifier().value(), false);
}

TEST_F(TaskControllers, ACachedListReadSlowerThanTheBackendIsNotShown)
{
    cache->cached = {timedTask(QStringLiteral("t-stale"), kMarch)};
    cache->holdReads = true;
    startTask(calendarTasks->preloadFromCache(), "calendar cache");
    startTask(taskList->preloadFromCache(), "task tab cache");
    // Both cache reads have begun and are held back, which lets the backend answer first.
    ASSERT_TRUE(settle([&] { return cache->reads == 2; }));

    const TaskEntity fresh = timedTask(QStringLiteral("t-fresh"), QDateTime::currentDateTime());
    remote->nextAnswer = QList<TaskEntity>{fresh};
    runAsync(calendarTasks->load(false, QDateTime::currentDateTime()));
    // The task tab's backend has nothing at all: the cache must not fill the gap.
    remote->nextAnswer = QList<TaskEntity>();
    // An empty answer is still an answer. If the list treated being empty as not yet loaded, the
    // stale cached task would slip in once the reads are released.
    runAsync(taskList->refresh());
    cache->releaseReads();
    spin(50ms);
    EXPECT_EQ(calendarTasks->tasks(), TaskList{fresh});
    EXPECT_TRUE(taskList->tasks().isEmpty());
}

TEST_F(TaskControllers, ARowPushedWhileALoadIsOutKeepsItsPushedState)
{
    const TaskEntity kept = timedTask(QStringLiteral("t1"), kMarch, QStringLiteral("Book the flights"));
    const TaskEntity pushedAway = timedTask(QStringLiteral("t2"), kMarch.addDays(1));
    const TaskEntity pushed = renamed(kept, QStringLiteral("Book the train"));
    // Both controllers share this base, so one loop gives them the same starting list.
    for (auto *list : std::initializer_list<RecurringTaskHost *>{calendarTasks.get(), taskList.get()})
        list->applyFetchedTasks(true, {kept, pushedAway}, list->now());
    startTask(calendarTasks->load(false, kMarch), "calendar load");
    startTask(taskList->refresh(), "task tab refresh");
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 2; }));
    // The pushes arrive after both requests were sent and before either answer. They are newer
    // than the answers, although the answers arrive later.
    calendarTasks->applyPushedTask(pushed);
    calendarTasks->applyPushedDeletion(QStringLiteral("t2"));
    taskList->applyPushedTask(pushed);
    taskList->applyPushedDeletion(QStringLiteral("t2"));

    // Both answers were read before the pushes.
    remote->answer(0, {kept, pushedAway});
    remote->answer(1, {kept, pushedAway});
    ASSERT_TRUE(settle([] { return taskListLoadingNotifier().value() == false; }));
    spin(20ms);
    // One comparison covers both rules: the pushed title stays, and the task deleted by a push
    // does not return with the old answer.
    EXPECT_EQ(calendarTasks->tasks(), TaskList{pushed});
    EXPECT_EQ(taskList->tasks(), TaskList{pushed});
}

TEST_F(TaskControllers, AnAnswerThatCrossesASaveIsShownWithoutUndoingTheSave)
{
    const TaskEntity saved = timedTask(QStringLiteral("t1"), kMarch, QStringLiteral("Book the flights"));
    const TaskEntity other = timedTask(QStringLiteral("t2"), kMarch.addDays(3), QStringLiteral("Pay the rent"));
    const TaskEntity later = timedTask(QStringLiteral("t3"), kMarch.addMonths(4), QStringLiteral("Renew the lease"));
    startTask(calendarTasks->load(false, kMarch), "calendar load");
    ASSERT_TRUE(settle([&] { return remote->fetches.size() == 1; }));
    // With the write held, the answer arrives in the middle of the save, when the list shows a
    // change that the backend has not yet confirmed.
    remote->holdWrites = true;
    auto saving = calendarTasks->upsertTask(std::nullopt, renamed(saved, QStringLiteral("Book the train")));
    remote->answer(0, {saved, other});
    // One task comes from the unfinished save and the other from the answer, so a size of two
    // shows that the answer was merged and not thrown away.
    ASSERT_TRUE(settle([&] { return calendarTasks->tasks().size() == 2; }));
    // While the save is out, the answer never shows the older copy over it.
    EXPECT_EQ(calendarTasks->tasks().first().title, QStringLiteral("Book the train"));
    remote->releaseWrites();
    ASSERT_TRUE(runAsync(std::move(saving)).isValue());
    spin(20ms);
    // The other task of the answer shows: its months are marked as loaded and would
    // not be asked for again.
    EXPECT_EQ(idsOf(calendarTasks->tasks()), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    EXPECT_EQ(calendarTasks->tasks().first().title, QStringLiteral("Book the train"));

    // A later load of other months keeps the saved copy.
    remote->nextAnswer = QList<TaskEntity>{later};
    // A load for August covers June to October, so its answer has the July task and says nothing
    // about March. Tasks outside the months asked for must stay rather than be taken for deleted.
    runAsync(calendarTasks->load(false, kMarch.addMonths(5)));
    EXPECT_EQ(idsOf(calendarTasks->tasks()), (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}));
    EXPECT_EQ(calendarTasks->tasks().first().title, QStringLiteral("Book the train"));
}

TEST_F(TaskControllers, AFailedSaveTakesBackOnlyItsOwnChange)
{
    const TaskEntity first = timedTask(QStringLiteral("t1"), kMarch, QStringLiteral("Book the flights"));
    const TaskEntity second = timedTask(QStringLiteral("t2"), kMarch.addDays(1), QStringLiteral("Pay the rent"));
    // Another client's change to the neighbouring task. It arrives during the save and must
    // survive the failure.
    const TaskEntity pushed = renamed(second, QStringLiteral("Pay the rent and the gas"));
    for (auto *list : std::initializer_list<RecurringTaskHost *>{calendarTasks.get(), taskList.get()}) {
        list->applyFetchedTasks(true, {first, second}, list->now());
        // Holds this list's write (the earlier ones are through) and fails it.
        remote->holdWrites = true;
        remote->releaseWrites(int(remote->writes.size()));
        // The write to fail is counted from those already made: the first pass has none and fails
        // write 1, the second follows one write and fails write 2.
        remote->failWrite = int(remote->writes.size()) + 1;
        auto saving = list->upsertTask(first, renamed(first, QStringLiteral("Book the train")), false, std::nullopt);
        // The new title shows while the write is still held, so the failure really has something
        // to take back.
        ASSERT_EQ(list->tasks().first().title, QStringLiteral("Book the train"));
        if (list == calendarTasks.get())
            calendarTasks->applyPushedTask(pushed);
        else
            taskList->applyPushedTask(pushed);
        remote->releaseWrites();
        EXPECT_TRUE(runAsync(std::move(saving)).isFailure());
        // The first task gets its old title back and the second keeps the pushed one. Restoring a
        // whole snapshot from before the save would lose the push.
        EXPECT_EQ(list->tasks(), (TaskList{first, pushed}));
    }
}
