/*
 * Exercises the user-level task actions (create, delete, toggle) end to end over the recording
 * backend, and the Undo offered in their notices. The tests put tasks into the backend and the two
 * lists, run an action to its end, then compare what is stored, what the calendar's and the task
 * tab's lists hold, and which notices were shown. Undo runs on after its button returns, so its
 * results are polled with settle. Table tests rebuild the whole fixture for each row by calling
 * SetUp and TearDown themselves.
 */
#include "tests/features/task/task_controller_fixture.h"

#include "app/features/task/application/task_actions.h"

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

const QDateTime kToday(QDate(2026, 3, 16), QTime(9, 0), Qt::LocalTime);

class TaskActionsTest : public TaskControllerFixture {
protected:
    // The base must run first, as it creates the sources, the container and both controllers. One
    // task is acted on; the other is a bystander a day later that no action may disturb.
    void SetUp() override
    {
        TaskControllerFixture::SetUp();
        kept = timedTask(QStringLiteral("t-kept"), kToday.addDays(1), QStringLiteral("Send the invoice"));
        acted = timedTask(QStringLiteral("t-acted"), kToday, QStringLiteral("Call the dentist"));
    }

    // Both lists and the backend hold `tasks`.
    void showEverywhere(const TaskList &tasks)
    {
        // The lists are filled directly rather than through a load, so backend and lists agree
        // before the action without any request having been made.
        remote->seed(tasks);
        calendarTasks->applyFetchedTasks(true, tasks, calendarTasks->now());
        taskList->applyFetchedTasks(true, tasks, taskList->now());
    }

    // Presses Undo only when the newest notice offers exactly that one action, and returns false
    // otherwise. The press merely starts the work, so callers have to wait for the result.
    bool undoLastNotice()
    {
        if (notices.isEmpty() || notices.last().actions.size() != 1 || notices.last().actions.first().label != "Undo")
            return false;
        notices.last().actions.first().run();
        return true;
    }

    TaskEntity kept;
    TaskEntity acted;
};

} // namespace

TEST_F(TaskActionsTest, UndoOfEachActionBringsBackTheExactStateBeforeIt)
{
    struct Case {
        const char *name;
        // False for creation, where the task must be absent beforehand so that undoing it can
        // return to a state without it.
        bool actedShownBefore;
        QString notice;
        std::function<QCoro::Task<>(TaskActions &, const TaskEntity &)> act;
    };
    const QList<Case> cases{
        {"create", false, QStringLiteral("Task created"),
         [](TaskActions &actions, const TaskEntity &task) {
             CreateTaskOptions options;
             options.showSnack = true;
             return actions.createTask(CalendarTaskEditSourceType::drag, TabType::calendar, task, options);
         }},
        {"delete", true, QStringLiteral("Task deleted"),
         [](TaskActions &actions, const TaskEntity &task) {
             return actions.deleteTask(CalendarTaskEditSourceType::drag, TabType::calendar, task, true);
         }},
        {"toggle from home", true, QStringLiteral("Task marked as done"),
         [](TaskActions &actions, const TaskEntity &task) {
             ToggleTaskOptions options;
             options.showSnack = true;
             // A toggle from the home tab is saved through the calendar's list, which needs both
             // ends of the slot; without them nothing would be saved and no notice would appear.
             options.slotStart = task.startAt;
             options.slotEnd = task.endAt;
             return actions.toggleTaskStatus(TabType::home, task, options);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once for the test. Running it again gives this row a
        // new backend, empty lists and no notices, so the count of one below belongs to this row
        // alone.
        SetUp();
        showEverywhere(c.actedShownBefore ? TaskList{acted, kept} : TaskList{kept});
        // Both snapshots are values taken before the action; references would follow the change
        // and make the later comparisons meaningless.
        const TaskList calendarBefore = calendarTasks->tasks();
        const QMap<QString, TaskEntity> storedBefore = remote->stored;
        TaskActions actions(*container);
        runAsync(c.act(actions, acted));
        // Proves the action reached the backend. Without this check, an action that did nothing
        // would pass the undo comparison unnoticed.
        EXPECT_NE(remote->stored, storedBefore);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().text, c.notice);
        ASSERT_TRUE(undoLastNotice());
        ASSERT_TRUE(settle([&] { return remote->stored == storedBefore; }));
        ASSERT_TRUE(settle([&] { return calendarTasks->tasks() == calendarBefore; }));
        EXPECT_EQ(notices.size(), 1); // the undo itself shows nothing
        // The framework calls TearDown once more after the body, which does no harm: resetting an
        // empty container and clearing the signed-in flag can both be repeated.
        TearDown();
    }
}

TEST_F(TaskActionsTest, UndoOfATaskTabToggleRestoresTheTaskTabsTask)
{
    // Starts from a finished task so that the toggle runs the other way, from done to none, and
    // Undo has to bring done back.
    TaskEntity done = acted;
    done.status = TaskStatus::done;
    showEverywhere({done, kept});
    const TaskList before = taskList->tasks();
    const QMap<QString, TaskEntity> storedBefore = remote->stored;
    TaskActions actions(*container);
    ToggleTaskOptions options;
    options.showSnack = true;
    runAsync(actions.toggleTaskStatus(TabType::task, done, options));
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-acted")).status, TaskStatus::none);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, QStringLiteral("Task marked as undone"));
    ASSERT_TRUE(undoLastNotice());
    // Store and list are tested in one condition, since they may be restored at different moments
    // and only the state where both match counts.
    ASSERT_TRUE(settle([&] { return remote->stored == storedBefore && taskList->tasks() == before; }));
}

TEST_F(TaskActionsTest, EveryTabSavesItsToggleThroughTheListThatHoldsTheSlot)
{
    struct Case {
        TabType tab;
        // Tells which of the two controllers must do the saving. Of the tabs in the table only the
        // task and global ones use the task tab's list.
        bool throughCalendar;
    };
    const QList<Case> cases{{TabType::home, true},     {TabType::inbox, true},   {TabType::messages, true},
                            {TabType::mail, true},     {TabType::calendar, true}, {TabType::task, false},
                            {TabType::global, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.tab).toStdString());
        SetUp();
        // Only the backend knows the task; both lists start empty. The list that holds it
        // afterwards is therefore the one the save went through.
        remote->seed({acted});
        TaskActions actions(*container);
        ToggleTaskOptions options;
        options.slotStart = acted.startAt;
        options.slotEnd = acted.endAt;
        std::optional<TaskStatus> reported;
        // Captures a local by reference, which holds because runAsync finishes the toggle before
        // that local goes out of scope.
        options.onStatus = [&reported](TaskStatus status) { reported = status; };
        runAsync(actions.toggleTaskStatus(c.tab, acted, options));
        EXPECT_EQ(reported, TaskStatus::done);
        // Exactly one write shows that the toggle was not saved a second time through the other
        // list.
        ASSERT_EQ(remote->writes.size(), 1);
        EXPECT_EQ(remote->stored.value(QStringLiteral("t-acted")).status, TaskStatus::done);
        const TaskList &holder = c.throughCalendar ? calendarTasks->tasks() : taskList->tasks();
        const TaskList &other = c.throughCalendar ? taskList->tasks() : calendarTasks->tasks();
        ASSERT_EQ(holder.size(), 1);
        EXPECT_EQ(holder.first().status, TaskStatus::done);
        EXPECT_TRUE(other.isEmpty());
        TearDown();
    }
}

TEST_F(TaskActionsTest, ACalendarToggleWithoutItsSlotSavesNothing)
{
    TaskActions actions(*container);
    ToggleTaskOptions options;
    options.showSnack = true;
    // Only the start is given. The inbox tab saves through the calendar's list, and a slot without
    // its end is already enough to stop the toggle before any write or notice, although a notice
    // was asked for.
    options.slotStart = acted.startAt;
    runAsync(actions.toggleTaskStatus(TabType::inbox, acted, options));
    EXPECT_TRUE(remote->writes.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TaskActionsTest, ToggledStatusFollowsTheCompletedTaskSetting)
{
    // With the flag set, ticking an open task gives cancelled instead of done, while a finished
    // task still goes back to none. With it clear, a cancelled task is ticked to done.
    EXPECT_EQ(toggledTaskStatus(TaskStatus::done, true), TaskStatus::none);
    EXPECT_EQ(toggledTaskStatus(TaskStatus::none, true), TaskStatus::cancelled);
    EXPECT_EQ(toggledTaskStatus(TaskStatus::cancelled, false), TaskStatus::done);

    // The container's session provider returns this member anew on each call, so the setting takes
    // effect without building another container.
    session.completedTaskOption = CompletedTaskOptionType::delete_;
    remote->seed({acted});
    TaskActions actions(*container);
    // Empty options are enough here because the task tab's toggle, unlike a calendar one, does not
    // depend on a slot.
    runAsync(actions.toggleTaskStatus(TabType::task, acted, {}));
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-acted")).status, TaskStatus::cancelled);
}

TEST_F(TaskActionsTest, DatedTasksAreCreatedThroughTheCalendarAndUndatedOnesThroughTheTaskTab)
{
    TaskEntity undated = timedTask(QStringLiteral("t-undated"), kToday, QStringLiteral("Read the contract"));
    // The helper always fills in a start and an end, so both have to be taken out again to get an
    // undated task.
    undated.startAt.reset();
    undated.endAt.reset();
    TaskActions actions(*container);
    runAsync(actions.createTask(CalendarTaskEditSourceType::fab, TabType::task, undated));
    runAsync(actions.createTask(CalendarTaskEditSourceType::drag, TabType::calendar, acted));
    ASSERT_EQ(taskList->tasks().size(), 1);
    EXPECT_EQ(taskList->tasks().first().id, QStringLiteral("t-undated"));
    ASSERT_EQ(calendarTasks->tasks().size(), 1);
    EXPECT_EQ(calendarTasks->tasks().first().id, QStringLiteral("t-acted"));
    // Neither call asked for a notice, so creation stays silent by default.
    EXPECT_TRUE(notices.isEmpty());
}

namespace {

// A daily series of ten from today at nine, shown in both lists (the task tab's expanded
// into its occurrences) and stored.
class SeriesActionsTest : public TaskActionsTest {
protected:
    void SetUp() override
    {
        TaskActionsTest::SetUp();
        const QDateTime start = QDate::currentDate().startOfDay(Qt::LocalTime).addSecs(9 * 3600);
        // Ten occurrences fall on days 0 to 9, so the fourth is three days after the start. Being
        // neither first nor last, it exposes an action that wrongly hits the beginning of the
        // series.
        master = recurringTask(QStringLiteral("m1"), start, QStringLiteral("FREQ=DAILY;COUNT=10"));
        fourth = start.addDays(3);
        remote->seed({master, kept});
        calendarTasks->applyFetchedTasks(true, {master, kept}, calendarTasks->now());
        // The task tab is filled by a real refresh, not directly like the calendar, because it has
        // to hold the occurrences and not just the series.
        remote->nextAnswer = TaskList{master, kept};
        runAsync(taskList->refresh());
        // Forgets the traffic of the setup, so that a test sees only its own requests and writes.
        remote->fetches.clear();
        remote->writes.clear();
    }

    // The fourth occurrence as the task tab lists it.
    TaskEntity tabOccurrence() const
    {
        for (const TaskEntity &task : taskList->visibleTasks()) {
            // Matched by series and original slot rather than by position, so other tasks in the
            // list cannot shift the result.
            if (task.recurringTaskId == QStringLiteral("m1") && task.occurrenceStart == fourth)
                return task;
        }
        // Marks the test as failed but lets it run on; the series is returned only because the
        // function has to return something.
        ADD_FAILURE() << "the task tab lists no fourth occurrence";
        return master;
    }

    TaskEntity master;
    QDateTime fourth;
};

} // namespace

TEST_F(SeriesActionsTest, UndoOfAnActionOnASeriesPutsTheSeriesBackExactly)
{
    struct Case {
        const char *name;
        // Becomes the answer to the question about how much of a series to change. The ticks leave
        // it empty, which the fixture treats as a dismissed question, so they have to work without
        // an answer.
        std::optional<RecurringTaskEditType> scope;
        std::function<QCoro::Task<>(TaskActions &)> act;
        // What the action must have stored before its Undo is pressed.
        std::function<bool()> acted;
    };
    // Looks for the separate row that a change to a single occurrence stores: it names its series
    // and starts at the fourth slot. It reaches the backend through this, not through a copied
    // pointer, because SetUp replaces the backend for each case after the table is built.
    const auto rowAtFourth = [this](TaskStatus status) {
        return std::any_of(remote->stored.cbegin(), remote->stored.cend(), [&](const TaskEntity &task) {
            return task.recurringTaskId == QStringLiteral("m1") && task.status == status && task.startAt == fourth;
        });
    };
    const QList<Case> cases{
        {"an occurrence ticked on the home tab", std::nullopt,
         [this](TaskActions &actions) {
             ToggleTaskOptions options;
             options.showSnack = true;
             // The home tab passes the series itself, so the slot is the only thing that says
             // which occurrence was ticked.
             options.slotStart = fourth;
             options.slotEnd = fourth.addSecs(3600);
             return actions.toggleTaskStatus(TabType::home, master, options);
         },
         [&] { return rowAtFourth(TaskStatus::done); }},
        {"an occurrence ticked in the task tab", std::nullopt,
         [this](TaskActions &actions) {
             // The task tab passes an expanded occurrence instead, and the slot comes from the
             // occurrence's own times.
             const TaskEntity occurrence = tabOccurrence();
             ToggleTaskOptions options;
             options.showSnack = true;
             options.slotStart = occurrence.occurrenceStart;
             options.slotEnd = occurrence.occurrenceEnd;
             return actions.toggleTaskStatus(TabType::task, occurrence, options);
         },
         [&] { return rowAtFourth(TaskStatus::done); }},
        // The occurrence deleted is the one acted on, not the first of the series.
        {"an occurrence deleted from the task tab, this task only", RecurringTaskEditType::thisTaskOnly,
         [this](TaskActions &actions) {
             return actions.deleteTask(CalendarTaskEditSourceType::drag, TabType::task, tabOccurrence(), true);
         },
         [&] { return rowAtFourth(TaskStatus::cancelled); }},
        {"the whole series deleted", RecurringTaskEditType::allTasks,
         [this](TaskActions &actions) {
             return actions.deleteTask(CalendarTaskEditSourceType::drag, TabType::calendar, master, true);
         },
         [this] { return !remote->stored.contains(QStringLiteral("m1")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        scopeAnswer = c.scope;
        const QMap<QString, TaskEntity> storedBefore = remote->stored;
        const TaskList calendarBefore = calendarTasks->tasks();
        const TaskList tabBefore = taskList->tasks();
        TaskActions actions(*container);
        runAsync(c.act(actions));
        ASSERT_TRUE(settle(c.acted));
        // Gives a surplus notice time to arrive; counting straight away could pass before a second
        // one showed up.
        spin(20ms);
        ASSERT_EQ(notices.size(), 1);
        ASSERT_TRUE(undoLastNotice());
        ASSERT_TRUE(settle([&] { return remote->stored == storedBefore; }));
        ASSERT_TRUE(settle([&] { return calendarTasks->tasks() == calendarBefore && taskList->tasks() == tabBefore; }));
        EXPECT_EQ(notices.size(), 1);
        TearDown();
    }
}

TEST_F(TaskActionsTest, TasksMadeFromMailsOrMessagesAreFiledWithTheInbox)
{
    // What the inbox's module does at warm-up.
    QStringList filed;
    const std::shared_ptr<TaskInboxLinks> links = container->read(taskInboxLinksProvider);
    links->upsertLinkedTask = [&filed](const TaskEntity &task) { filed << QStringLiteral("file ") + *task.id; };
    links->removeLinkedTask = [&filed](const TaskEntity &task) { filed << QStringLiteral("drop ") + *task.id; };

    TaskEntity fromMail = acted;
    LinkedMailEntity mail;
    mail.hostMail = QStringLiteral("ann@example.com");
    mail.messageId = QStringLiteral("msg-1");
    mail.threadId = QStringLiteral("thread-1");
    // The linked mails are a shared constant list, so a new list takes the place of the empty one
    // that the helper made.
    fromMail.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{mail});
    TaskActions actions(*container);
    CreateTaskOptions options;
    options.showSnack = true;
    runAsync(actions.createTask(CalendarTaskEditSourceType::mail, TabType::mail, fromMail, options));
    runAsync(actions.createTask(CalendarTaskEditSourceType::fab, TabType::calendar, kept));
    // The second task has no linked mail and must not be filed, hence a single entry after two
    // creations.
    EXPECT_EQ(filed, QStringList{QStringLiteral("file t-acted")});

    // Undo of the creation deletes the task, which leaves the inbox too.
    ASSERT_TRUE(undoLastNotice());
    // The creation without a link showed no notice, so the last Undo still belongs to the mail's
    // task, and its deletion adds the second entry.
    ASSERT_TRUE(settle([&] { return filed.size() == 2; }));
    EXPECT_EQ(filed.last(), QStringLiteral("drop t-acted"));
    // Deleting a task without links must leave the count at two.
    runAsync(actions.deleteTask(CalendarTaskEditSourceType::drag, TabType::calendar, kept));
    EXPECT_EQ(filed.size(), 2);
}
