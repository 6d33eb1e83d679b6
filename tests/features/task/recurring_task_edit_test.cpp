/*
 * Runs edits and deletions of a daily series through the calendar and task tab controllers and
 * compares the writes that reach a recording backend with tables of expected text lines. SetUp
 * gives the backend and both lists the same three tasks and snapshots the lists; edit() picks the
 * item and controller for a case, and describe() turns each write into one line. The table tests
 * run SetUp and TearDown around each edit, because write numbers and stored tasks must start
 * afresh. The last two tests call the functions that shift a rule and a date directly.
 */
#include "tests/features/task/task_controller_fixture.h"
#include "tests/support/local_zone.h"

#include <QTimeZone>


using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

// A Monday. The tables count from here: occurrence 3 is 03-05 09:00, and the ten occurrences end
// on 03-11.
const QDateTime kSeriesStart(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime);

// One write as the table spells it: what happened to which task, with the fields that
// tell the scopes apart. Ids the edit made up read "new".
QString describe(const RecordedWrite &write)
{
    const TaskEntity &task = write.task;
    const QString id = task.id.value_or(QString());
    // Ids made up during an edit can't be known in advance, so whatever is not one of the three
    // seeded ids gets the same label.
    const QString label = id == QLatin1String("m1") || id == QLatin1String("r1") || id == QLatin1String("plain")
                              ? id
                              : QStringLiteral("new");
    if (write.kind == RecordedWrite::Kind::remove)
        return QStringLiteral("delete ") + label;
    QStringList parts{QStringLiteral("save ") + label};
    parts << (task.rrule ? task.rrule->toRuleValue() : QStringLiteral("no rule"));
    if (task.status != TaskStatus::none)
        parts << (task.status == TaskStatus::cancelled ? QStringLiteral("cancelled") : QStringLiteral("done"));
    if (task.recurringTaskId)
        parts << QStringLiteral("of ") + *task.recurringTaskId;
    // Only the first excluded date is printed, which is enough here because the seeded master has
    // none and an edit excludes at most one.
    if (task.excludedRecurrenceDate && !task.excludedRecurrenceDate->isEmpty())
        parts << QStringLiteral("excludes ") + task.excludedRecurrenceDate->first().toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
    if (task.startAt)
        parts << QStringLiteral("at ") + task.startAt->toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
    return parts.join(QStringLiteral(", "));
}

QStringList describeAll(const QList<RecordedWrite> &writes)
{
    QStringList lines;
    for (const RecordedWrite &write : writes)
        lines << describe(write);
    return lines;
}

enum class Change { moveToNextDayAt10, rename, remove };

// What the user acted on: the master as the calendar passes it, the stored occurrence row,
// or an occurrence as the task tab's list shows it (a copy of the master with an id of
// its own), edited through the task tab's list.
enum class Item { calendarMaster, storedRow, taskTabOccurrence };

struct ScopeCase {
    const char *name;
    RecurringTaskEditType scope;
    Item item;
    int occurrence; // 0-based instance of the series acted on
    Change change;
    QStringList writes;
};

class RecurringEdits : public TaskControllerFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since the lines below use its remote, calendarTasks and taskList.
        TaskControllerFixture::SetUp();
        master = recurringTask(QStringLiteral("m1"), kSeriesStart, QStringLiteral("FREQ=DAILY;COUNT=10"));
        TaskChanges listed;
        // The link between series and row runs both ways: the master lists r1 here, and r1 names
        // m1 as its recurringTaskId below.
        listed.editedRecurrenceTaskIds = std::make_shared<const QStringList>(QStringList{QStringLiteral("r1")});
        master = copyTask(master, listed);
        row = timedTask(QStringLiteral("r1"), kSeriesStart.addDays(1), QStringLiteral("Water the plants"));
        row.recurringTaskId = QStringLiteral("m1");
        plain = timedTask(QStringLiteral("plain"), kSeriesStart.addDays(2));
        // The backend and both lists hold the same tasks, so one edit can be checked for its
        // effect on all three.
        remote->seed({master, row, plain});
        calendarTasks->applyFetchedTasks(true, {master, row, plain}, calendarTasks->now());
        taskList->applyFetchedTasks(true, {master, row, plain}, taskList->now());
        before = calendarTasks->tasks();
        tabBefore = taskList->tasks();
    }

    std::optional<TaskEntity> changed(const TaskEntity &item, const QDateTime &slot, Change change) const
    {
        // No changed task is how a deletion is passed to the controllers.
        if (change == Change::remove)
            return std::nullopt;
        TaskChanges changes;
        if (change == Change::rename) {
            changes.title = std::optional<QString>(QStringLiteral("Water the plants and the herbs"));
            // A rename sets the times too: the item may be the master, whose own start is 03-02,
            // and the copy has to carry the time of the occurrence acted on.
            changes.startAt = slot;
            changes.endAt = slot.addSecs(3600);
        } else {
            // Built from the date and a clock time: occurrence 3 at 03-05 09:00 goes to 03-06
            // 10:00, a shift of one calendar day and one hour.
            changes.startAt = QDateTime(slot.date().addDays(1), QTime(10, 0), Qt::LocalTime);
            changes.endAt = changes.startAt->addSecs(3600);
        }
        return copyTask(item, changes);
    }

    // The task tab's occurrence of the master at `slot`, as its expansion makes it.
    TaskEntity tabOccurrence(const QDateTime &slot) const
    {
        QList<std::optional<QDateTime>> days{std::nullopt, overdueSectionDate()};
        // Twelve days from the series start, 2 to 13 March, cover all ten occurrences.
        for (int day = 0; day < 12; ++day)
            days.append(kSeriesStart.date().addDays(day).startOfDay(Qt::LocalTime));
        for (const TaskEntity &task : rebuildVisibleTasks({master}, days, {}).tasks) {
            if (task.occurrenceStart == slot)
                return task;
        }
        // The failure is recorded without stopping, and the master is returned only so that the
        // caller has a task to go on with.
        ADD_FAILURE() << "no occurrence at " << slot.toString(Qt::ISODate).toStdString();
        return master;
    }

    QCoro::Task<Result<TaskList>> edit(const ScopeCase &c)
    {
        const QDateTime slot = kSeriesStart.addDays(c.occurrence);
        // A stored row is passed as itself, so its case must name the occurrence it stands for: r1
        // starts one day after the series, which is occurrence 1.
        const TaskEntity item = c.item == Item::storedRow ? row : c.item == Item::taskTabOccurrence ? tabOccurrence(slot) : master;
        if (c.item == Item::taskTabOccurrence)
            return taskList->editRecurringTask(changed(item, slot, c.change), item, c.scope, slot.addSecs(3600), slot);
        // The end of the slot comes before its start in this call, as it does in the task tab's.
        return calendarTasks->editRecurringTask(changed(item, slot, c.change), item, c.scope, slot.addSecs(3600), slot);
    }

    TaskEntity master;
    TaskEntity row;
    TaskEntity plain;
    TaskList before;
    TaskList tabBefore;
};

} // namespace

TEST_F(RecurringEdits, EachScopeWritesExactlyItsRowsAndAFailedFirstWriteChangesNothing)
{
    // Editing one occurrence takes its slot out of the series first; 03-05 09:00 is the series
    // start plus three days. The rule and its count stay whole.
    const QString excludesFourth = QStringLiteral("save m1, FREQ=DAILY;COUNT=10, excludes 03-05 09:00, at 03-02 09:00");
    // Splitting at the fourth occurrence leaves 2, 3 and 4 March, hence COUNT=3, while the new
    // series starts on 03-05 with the full COUNT=10. Splitting at the first leaves nothing before
    // it, so the master keeps its rule and is saved as cancelled. Deleting a single occurrence
    // still writes a row of m1, marked cancelled. Moving all tasks from 03-05 09:00 to 03-06 10:00
    // shifts the master from 03-02 09:00 to 03-03 10:00.
    const QList<ScopeCase> cases{
        {"all tasks moved a day later", RecurringTaskEditType::allTasks, Item::calendarMaster, 3, Change::moveToNextDayAt10,
         {QStringLiteral("save m1, FREQ=DAILY;COUNT=10, at 03-03 10:00")}},
        {"all tasks moved from the task tab", RecurringTaskEditType::allTasks, Item::taskTabOccurrence, 3,
         Change::moveToNextDayAt10, {QStringLiteral("save m1, FREQ=DAILY;COUNT=10, at 03-03 10:00")}},
        {"all tasks deleted", RecurringTaskEditType::allTasks, Item::calendarMaster, 3, Change::remove,
         {QStringLiteral("delete m1")}},
        {"this and following from the fourth", RecurringTaskEditType::thisAndFollowingTasks, Item::calendarMaster, 3,
         Change::rename,
         {QStringLiteral("save m1, FREQ=DAILY;COUNT=3, at 03-02 09:00"),
          QStringLiteral("save new, FREQ=DAILY;COUNT=10, at 03-05 09:00")}},
        {"this and following from the task tab", RecurringTaskEditType::thisAndFollowingTasks, Item::taskTabOccurrence, 3,
         Change::rename,
         {QStringLiteral("save m1, FREQ=DAILY;COUNT=3, at 03-02 09:00"),
          QStringLiteral("save new, FREQ=DAILY;COUNT=10, at 03-05 09:00")}},
        {"this and following from the first", RecurringTaskEditType::thisAndFollowingTasks, Item::calendarMaster, 0,
         Change::rename,
         {QStringLiteral("save m1, FREQ=DAILY;COUNT=10, cancelled, at 03-02 09:00"),
          QStringLiteral("save new, FREQ=DAILY;COUNT=10, at 03-02 09:00")}},
        {"this and following from the first in the task tab", RecurringTaskEditType::thisAndFollowingTasks,
         Item::taskTabOccurrence, 0, Change::rename,
         {QStringLiteral("save m1, FREQ=DAILY;COUNT=10, cancelled, at 03-02 09:00"),
          QStringLiteral("save new, FREQ=DAILY;COUNT=10, at 03-02 09:00")}},
        {"this and following deleted", RecurringTaskEditType::thisAndFollowingTasks, Item::calendarMaster, 3,
         Change::remove, {QStringLiteral("save m1, FREQ=DAILY;COUNT=3, at 03-02 09:00")}},
        {"this task only renamed", RecurringTaskEditType::thisTaskOnly, Item::calendarMaster, 3, Change::rename,
         {excludesFourth, QStringLiteral("save new, no rule, of m1, at 03-05 09:00")}},
        {"this task only renamed in the task tab", RecurringTaskEditType::thisTaskOnly, Item::taskTabOccurrence, 3,
         Change::rename, {excludesFourth, QStringLiteral("save new, no rule, of m1, at 03-05 09:00")}},
        {"this task only deleted", RecurringTaskEditType::thisTaskOnly, Item::calendarMaster, 3, Change::remove,
         {excludesFourth, QStringLiteral("save new, no rule, cancelled, of m1, at 03-05 09:00")}},
        {"a listed occurrence row renamed", RecurringTaskEditType::thisTaskOnly, Item::storedRow, 1, Change::rename,
         {QStringLiteral("save r1, no rule, of m1, at 03-03 09:00")}},
    };
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const auto edited = runAsync(edit(c));
        EXPECT_TRUE(edited.isValue());
        // Joining the lines checks the text, the number and the order of the writes in one
        // comparison.
        EXPECT_EQ(describeAll(remote->writes).join(QLatin1Char('\n')).toStdString(), c.writes.join(QLatin1Char('\n')).toStdString());
        TearDown();

        // The same edit whose first write fails: nothing reaches the backend and both
        // lists show what they showed before.
        SetUp();
        const QMap<QString, TaskEntity> stored = remote->stored;
        remote->failWrite = 1;
        EXPECT_TRUE(runAsync(edit(c)).isFailure());
        // The source records a write before it fails it, so one entry means that the failed write
        // was tried and no second one followed.
        EXPECT_EQ(remote->writes.size(), 1);
        EXPECT_EQ(remote->stored, stored);
        EXPECT_EQ(calendarTasks->tasks(), before);
        EXPECT_EQ(taskList->tasks(), tabBefore);
        TearDown();
    }
}

TEST_F(RecurringEdits, ASecondWriteThatFailsPutsTheFirstOneBack)
{
    // The third line of each case is the undo: m1 is saved again with its full count and without
    // the excluded date.
    const QList<ScopeCase> cases{
        {"this and following", RecurringTaskEditType::thisAndFollowingTasks, Item::calendarMaster, 3, Change::rename,
         {QStringLiteral("save m1, FREQ=DAILY;COUNT=3, at 03-02 09:00"),
          QStringLiteral("save new, FREQ=DAILY;COUNT=10, at 03-05 09:00"),
          QStringLiteral("save m1, FREQ=DAILY;COUNT=10, at 03-02 09:00")}},
        {"this task only", RecurringTaskEditType::thisTaskOnly, Item::taskTabOccurrence, 3, Change::rename,
         {QStringLiteral("save m1, FREQ=DAILY;COUNT=10, excludes 03-05 09:00, at 03-02 09:00"),
          QStringLiteral("save new, no rule, of m1, at 03-05 09:00"),
          QStringLiteral("save m1, FREQ=DAILY;COUNT=10, at 03-02 09:00")}},
    };
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QMap<QString, TaskEntity> stored = remote->stored;
        // Only write number 2 fails, so the undo, which is number 3, goes through.
        remote->failWrite = 2;
        EXPECT_TRUE(runAsync(edit(c)).isFailure());
        EXPECT_EQ(describeAll(remote->writes).join(QLatin1Char('\n')).toStdString(), c.writes.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(remote->stored, stored);
        EXPECT_EQ(calendarTasks->tasks(), before);
        EXPECT_EQ(taskList->tasks(), tabBefore);
        TearDown();
    }
}

TEST_F(RecurringEdits, TasksOutsideAnySeriesAreSavedOrDeletedAsThemselves)
{
    // The plain task already starts at the slot passed here, so only its title changes and the
    // write still reads 03-04 09:00.
    const TaskEntity renamed = *changed(plain, *plain.startAt, Change::rename);
    ASSERT_TRUE(runAsync(calendarTasks->saveTask(renamed, plain, plain.endAt, plain.startAt)).isValue());
    ASSERT_TRUE(runAsync(calendarTasks->saveTask(std::nullopt, plain, plain.endAt, plain.startAt)).isValue());
    EXPECT_EQ(describeAll(remote->writes).join(QLatin1Char('\n')).toStdString(),
              "save plain, no rule, at 03-04 09:00\ndelete plain");
    // Without a rule or a series there is no scope to choose, so the question must not come up.
    EXPECT_EQ(scopeQuestions, 0);
}

TEST_F(RecurringEdits, TheCalendarAsksTheScopeAfterItsPauseAndARowIsNeverAsked)
{
    scopeAnswer = RecurringTaskEditType::thisTaskOnly;
    const QDateTime slot = kSeriesStart.addDays(3);
    // The save reports success before the scope is asked, so at this point there is neither a
    // question nor a write.
    ASSERT_TRUE(runAsync(calendarTasks->saveTask(changed(master, slot, Change::rename), master, slot.addSecs(3600), slot))
                    .isValue());
    EXPECT_EQ(scopeQuestions, 0);
    EXPECT_TRUE(remote->writes.isEmpty());
    // Still inside the pause: 200 ms later the question has not been asked.
    spin(200ms);
    EXPECT_EQ(scopeQuestions, 0);
    // Two writes are what thisTaskOnly makes on a master: the exclusion and the new row.
    ASSERT_TRUE(settle([&] { return remote->writes.size() == 2; }));
    EXPECT_EQ(scopeQuestions, 1);

    // Cleared so that the count below covers the row's edit alone.
    remote->writes.clear();
    const QDateTime rowSlot = *row.startAt;
    ASSERT_TRUE(runAsync(calendarTasks->saveTask(changed(row, rowSlot, Change::rename), row, rowSlot.addSecs(3600), rowSlot))
                    .isValue());
    // Checked without waiting: a row's write is already made when the save returns, and the
    // question count stays at one.
    EXPECT_EQ(remote->writes.size(), 1);
    EXPECT_EQ(scopeQuestions, 1);
}

TEST_F(RecurringEdits, KeptRulesFollowTheMovedOccurrence)
{
    struct Case {
        const char *rule;
        QDateTime from;
        QDateTime to;
        const char *expected;
    };
    // This date fits each rule in the table: it is the first Monday of March, day 61 of the year
    // (31 + 28 + 2) and the Monday of ISO week 10.
    const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime);
    // Only the part that matched the old date moves. With BYDAY=MO,WE a move from Monday to
    // Tuesday turns MO into TU and leaves WE; with BYMONTHDAY=2,20 three days turn 2 into 5 and
    // leave 20. A week's move keeps MO and raises the week from 10 to 11.
    const QList<Case> cases{
        {"FREQ=WEEKLY;BYDAY=MO,WE", monday, monday.addDays(1), "FREQ=WEEKLY;BYDAY=TU,WE"},
        {"FREQ=MONTHLY;BYDAY=1MO", monday, monday.addDays(2), "FREQ=MONTHLY;BYDAY=1WE"},
        {"FREQ=MONTHLY;BYMONTHDAY=2,20", monday, monday.addDays(3), "FREQ=MONTHLY;BYMONTHDAY=5,20"},
        {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=2", monday, monday.addMonths(1), "FREQ=YEARLY;BYMONTHDAY=2;BYMONTH=4"},
        {"FREQ=YEARLY;BYYEARDAY=61", monday, monday.addDays(1), "FREQ=YEARLY;BYYEARDAY=62"},
        {"FREQ=YEARLY;BYWEEKNO=10;BYDAY=MO", monday, monday.addDays(7), "FREQ=YEARLY;BYDAY=MO;BYWEEKNO=11"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        const RecurrenceRule moved = ruleFollowingMove(RecurrenceRule::fromString(QString::fromLatin1(c.rule)), c.from, c.to);
        // The expected text is parsed as well, so rules are compared rather than their spelling.
        EXPECT_EQ(moved, RecurrenceRule::fromString(QString::fromLatin1(c.expected))) << moved.toRuleValue().toStdString();
    }
}

TEST(SeriesMoves, CountCalendarDaysAcrossClockChanges)
{
    const test::LocalZone berlin("Europe/Berlin");
    // Noon on the day of the change must already be at UTC+2. Without the Berlin zone in force the
    // cases would cross no clock change and prove nothing.
    ASSERT_EQ(QDateTime(QDate(2026, 3, 29), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), 7200);
    struct Case {
        const char *name;
        QDateTime anchor;
        QDateTime from;
        QDateTime to;
        QDateTime expected;
    };
    const auto at = [](int month, int day, int hour, int minute = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime);
    };
    // The anchor moves by the difference between the two dates and takes the target's clock time.
    // From 26 to 24 October is two days back, so 30 October 09:00 becomes 28 October 08:30,
    // although 25 October has 25 hours. On the same day the date stays and only the hour changes.
    const QList<Case> cases{
        // 29 March has 23 hours: its midnight and the next are not 24 hours apart.
        {"into summer time", at(3, 2, 9), at(3, 29, 9), at(3, 30, 10), at(3, 3, 10)},
        {"back over the short day", at(3, 9, 9), at(3, 30, 9), at(3, 29, 7), at(3, 8, 7)},
        {"into winter time backwards", at(10, 30, 9), at(10, 26, 9), at(10, 24, 8, 30), at(10, 28, 8, 30)},
        {"same day, later hour", at(3, 2, 9), at(3, 29, 9), at(3, 29, 18), at(3, 2, 18)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(movedByCalendarDays(c.anchor, c.from, c.to), c.expected);
    }
}
