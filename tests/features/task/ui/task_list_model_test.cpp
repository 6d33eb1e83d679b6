/*
 * Checks the rows behind the task list: the order of tasks, the section and key each one gets, and
 * the texts and blocks of a row. Small helpers build tasks on days counted from today and hand
 * them over in a TaskListInput; buildTaskListRows turns that into rows, and the tests compare
 * their keys in order. Time texts are checked against a fixed moment in 2025 instead, because
 * words such as "Today" depend on the current time. The daylight-saving test starts its own
 * program again under Berlin time, since its expected days hold only where those clock changes
 * happen.
 */
#include "app/features/task/ui/task_list_model.h"
#include "app/features/task/ui/task_row.h"
#include "app/features/task/ui/task_section_moves.h"
#include "tests/features/task/task_controller_fixture.h"

#include <QProcess>

#include <algorithm>

using namespace quorin;
using namespace quorin::task;
using namespace quorin::test;

namespace {

// The day offset is added to the date before the time is put on, so at(1, 22) is 22:00 tomorrow
// even when the clock changes in between.
QDateTime at(int dayOffset, int hour, int minute = 0)
{
    return QDateTime(QDate::currentDate().addDays(dayOffset), QTime(hour, minute), Qt::LocalTime);
}

// Uses the first moment of the day, which can be later than 00:00 in zones where the clock jumps
// at midnight. Section dates and expected key texts both come from here, so they agree in such
// zones too.
QDateTime midnight(int dayOffset)
{
    return QDate::currentDate().addDays(dayOffset).startOfDay(Qt::LocalTime);
}

// Copies the task's own dates into its occurrence dates, which is how a task that does not repeat
// appears. A date that is missing leaves its occurrence date as it was.
TaskEntity shown(TaskEntity task)
{
    if (task.startAt)
        task.occurrenceStart = task.startAt;
    if (task.endAt)
        task.occurrenceEnd = task.endAt;
    return task;
}

TaskEntity timed(const QString &id, const QDateTime &start, const QDateTime &end)
{
    // The id also serves as the title. The end must be replaced before shown() runs, because
    // shown() copies the dates it finds at that moment.
    TaskEntity task = timedTask(id, start, id);
    task.endAt = end;
    return shown(task);
}

// The end is exclusive: allDay(id, midnight(1), 3) ends at midnight(4) and covers days 1, 2 and 3.
TaskEntity allDay(const QString &id, const QDateTime &firstDay, int days)
{
    TaskEntity task = timedTask(id, firstDay, id);
    task.startAt = firstDay;
    task.endAt = firstDay.addDays(days);
    task.isAllDay = true;
    return shown(task);
}

TaskEntity unscheduled(const QString &id)
{
    // The start passed here is only a filler that the next two lines remove. The task does not go
    // through shown(), as there is no date left to copy.
    TaskEntity task = timedTask(id, at(0, 9), id);
    task.startAt.reset();
    task.endAt.reset();
    return task;
}

QList<std::optional<QDateTime>> sections(int days)
{
    // The empty date heads the unscheduled section, followed by the overdue one and then one
    // midnight for each day from today. So sections(5) has seven entries, the last being
    // midnight(4).
    QList<std::optional<QDateTime>> dates{std::nullopt, overdueSectionDate()};
    for (int i = 0; i < days; ++i)
        dates.append(midnight(i));
    return dates;
}

QStringList keysOf(const QList<TaskListRow> &rows)
{
    // Comparing only the keys, in order, catches a missing row, an extra row and a misplaced row
    // in one check.
    QStringList keys;
    for (const TaskListRow &row : rows)
        keys.append(row.key);
    return keys;
}

// The child run of the daylight-saving test finds itself by this class name in its filter text, so
// a new name has to be put there as well.
class TaskListModelTest : public TaskControllerFixture {};

} // namespace

// The order must be a strict weak order whatever the tasks lack: the same set sorts to
// the same list from every starting order, and compare is antisymmetric and transitive.
TEST_F(TaskListModelTest, OrderIsTotalWhateverTheTasksLack)
{
    // Starts at 8:00, before two of the other open tasks, yet is expected behind even the undated
    // one: the missing created_at weighs more than the start.
    TaskEntity noCreated = timed(QStringLiteral("b-no-created"), at(0, 8), at(0, 9));
    noCreated.createdAt.reset();
    noCreated.updatedAt.reset();
    TaskEntity early = timed(QStringLiteral("c-early"), at(0, 7), at(0, 8));
    TaskEntity late = timed(QStringLiteral("a-late"), at(0, 10), at(0, 11));
    TaskEntity sameStart = timed(QStringLiteral("d-same"), at(0, 10), at(0, 12));
    // With equal stamps and an equal start, a-late and d-same reach the point where the id settles
    // the order.
    sameStart.createdAt = late.createdAt;
    sameStart.updatedAt = late.updatedAt;
    TaskEntity undated = unscheduled(QStringLiteral("e-undated"));
    TaskEntity done = timed(QStringLiteral("f-done"), at(0, 6), at(0, 7));
    // This task starts earliest of all, at 6:00, so its last place can only come from its status.
    done.status = TaskStatus::done;
    QList<TaskEntity> tasks{noCreated, early, late, sameStart, undated, done};

    // Runs through all 6 x 6 x 6 combinations. std::sort has undefined behaviour when its
    // comparison breaks one of these rules, so they are checked before any sorting.
    for (const TaskEntity &a : tasks) {
        EXPECT_EQ(compareTaskListOrder(a, a), 0) << qPrintable(*a.id);
        for (const TaskEntity &b : tasks) {
            EXPECT_EQ(compareTaskListOrder(a, b) < 0, compareTaskListOrder(b, a) > 0) << qPrintable(*a.id + *b.id);
            for (const TaskEntity &c : tasks) {
                if (compareTaskListOrder(a, b) < 0 && compareTaskListOrder(b, c) < 0) {
                    EXPECT_LT(compareTaskListOrder(a, c), 0) << qPrintable(*a.id + *b.id + *c.id);
                }
            }
        }
    }

    // std::next_permutation reaches every order only when it starts from the smallest, and by the
    // same comparison it steps with. Six distinct ids give 720 orders.
    std::sort(tasks.begin(), tasks.end(), [](const TaskEntity &a, const TaskEntity &b) { return *a.id < *b.id; });
    QStringList first;
    bool firstRun = true;
    do {
        // Sorts a copy, since sorting the list itself would disturb the sequence of permutations.
        QList<TaskEntity> sorted = tasks;
        sortTaskList(sorted, false);
        QStringList ids;
        for (const TaskEntity &task : sorted)
            ids.append(*task.id);
        if (firstRun)
            first = ids;
        firstRun = false;
        // Stops at the first order that differs; an EXPECT here could repeat the same failure
        // hundreds of times.
        ASSERT_EQ(ids, first);
    } while (std::next_permutation(tasks.begin(), tasks.end(),
                                   [](const TaskEntity &a, const TaskEntity &b) { return *a.id < *b.id; }));
    // Open before done; by start; the same start and change by id; a task without
    // created_at after those with one.
    EXPECT_EQ(first, (QStringList{"c-early", "a-late", "d-same", "e-undated", "b-no-created", "f-done"}));

    QList<TaskEntity> descending = tasks;
    sortTaskList(descending, true);
    EXPECT_EQ(*descending.first().id, QStringLiteral("f-done"));
    EXPECT_EQ(*descending.last().id, QStringLiteral("c-early"));
}

TEST_F(TaskListModelTest, AllLabelPutsEachTaskInItsSectionsUnderItsKeys)
{
    // Open and from yesterday, so it goes to the overdue section. Its done neighbour from the same
    // day gets no row at all, and neither does the cancelled task of today.
    const TaskEntity overdueOpen = timed(QStringLiteral("overdue"), at(-1, 9), at(-1, 10));
    TaskEntity overdueDone = timed(QStringLiteral("overdue-done"), at(-1, 11), at(-1, 12));
    overdueDone.status = TaskStatus::done;
    TaskEntity doneToday = timed(QStringLiteral("done-today"), at(0, 7), at(0, 8));
    doneToday.status = TaskStatus::done;
    const TaskEntity today = timed(QStringLiteral("today"), at(0, 9), at(0, 10));
    // Touches days 1, 2 and 3 and gets a row on each. The day is added to the key because one id
    // would otherwise name three rows.
    const TaskEntity threeDays = timed(QStringLiteral("three-days"), at(1, 22), at(3, 9));
    const TaskEntity overMidnight = timed(QStringLiteral("over-midnight"), at(1, 23), at(2, 1));
    const TaskEntity allDaySpan = allDay(QStringLiteral("all-day"), midnight(1), 3);
    const TaskEntity undated = unscheduled(QStringLiteral("undated"));
    TaskEntity cancelled = timed(QStringLiteral("cancelled"), at(0, 12), at(0, 13));
    cancelled.status = TaskStatus::cancelled;

    TaskListInput input;
    input.visibleTasks = {overdueOpen, overdueDone, doneToday, today, threeDays, overMidnight, allDaySpan, undated, cancelled};
    // Five days reach midnight(4), one day past the last task, which leaves an empty section to
    // check.
    input.sectionDates = sections(5);
    input.today = QDate::currentDate();
    const QList<TaskListRow> rows = buildTaskListRows(input);
    // The expected keys use the same date text function as the rows, so this test does not fix the
    // format of that text.
    const QString day1 = taskKeyDateText(midnight(1));
    const QString day2 = taskKeyDateText(midnight(2));
    const QString day3 = taskKeyDateText(midnight(3));
    EXPECT_EQ(keysOf(rows), (QStringList{
                                "topAddTask", "undated", "overdue",
                                "today", "done-today",                          // done after open
                                "all-day", "three-days@" + day1,                // all-day only on its first day
                                "over-midnight",                                // 2 hours: not multi-day
                                "three-days@" + day2, "three-days@" + day3,
                                taskKeyDateText(midnight(4)),                   // an empty day
                            }));
    // The fixed indexes rest on the key list above: 1 is undated, 2 overdue, 3 today and 4
    // done-today.
    const TaskListRow &overdueRow = rows[2];
    EXPECT_TRUE(overdueRow.overdueSection);
    EXPECT_EQ(overdueRow.sectionKey, overdueSectionDate());
    EXPECT_TRUE(rows[1].unscheduledSection);
    // A row carries all tasks of its section, here the open and the done one, so row 3 is not the
    // last and row 4 is.
    EXPECT_EQ(rows[3].sectionTasks.size(), 2);
    EXPECT_TRUE(rows[3].notLast);
    EXPECT_FALSE(rows[4].notLast);
    EXPECT_EQ(rows.last().kind, TaskListRow::Kind::emptySection);

    // Only open tasks with the completed option hide; nothing overdue nor unscheduled
    // leaves those sections out.
    input.completedOption = CompletedTaskOptionType::hide;
    // Without the done task and the longer ones, days 1 to 3 have nothing to show and fall back to
    // a row keyed by the bare date.
    input.visibleTasks = {doneToday, today};
    EXPECT_EQ(keysOf(buildTaskListRows(input)),
              (QStringList{"topAddTask", "today", day1, day2, day3, taskKeyDateText(midnight(4))}));
}

TEST_F(TaskListModelTest, FlatListsAndColourLabelsFilterAndOrder)
{
    TaskEntity red = timed(QStringLiteral("red"), at(0, 9), at(0, 10));
    red.backgroundColor = QColor(QStringLiteral("#F44336"));
    TaskEntity green = timed(QStringLiteral("green"), at(0, 11), at(0, 12));
    green.backgroundColor = QColor(QStringLiteral("#4CAF50"));
    TaskEntity doneOld = timed(QStringLiteral("done-old"), at(-3, 9), at(-3, 10));
    doneOld.status = TaskStatus::done;
    TaskEntity doneNew = timed(QStringLiteral("done-new"), at(-1, 9), at(-1, 10));
    doneNew.status = TaskStatus::done;
    const TaskEntity tomorrow = timed(QStringLiteral("tomorrow"), at(1, 9), at(1, 10));
    TaskEntity master = timed(QStringLiteral("master"), at(0, 6), at(0, 7));
    // The repeat rule makes this a series. It starts today, yet the "today" case does not list it:
    // the series itself gets no row.
    master.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));

    struct Case {
        const char *name;
        TaskLabel label;
        QStringList keys;
    };
    // The label's colour is in lower case and the task's in upper case, and they still match. The
    // colour list keeps day sections, hence the date key for tomorrow, while the other two lists
    // are flat. The completed list also has no row for adding a task.
    const QList<Case> cases{
        {"today", {TaskLabelType::today, std::nullopt}, {"topAddTask", "red", "green"}},
        {"completed, newest first", {TaskLabelType::completed, std::nullopt}, {"done-new", "done-old"}},
        {"red", {TaskLabelType::color, QStringLiteral("#f44336")}, {"topAddTask", "red", taskKeyDateText(midnight(1))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TaskListInput input;
        // Here green stands before red and done-old before done-new, the reverse of what is
        // expected, so simply keeping the input order fails.
        input.visibleTasks = {doneOld, green, tomorrow, red, doneNew, master};
        input.sectionDates = sections(2);
        input.label = c.label;
        input.today = QDate::currentDate();
        EXPECT_EQ(keysOf(buildTaskListRows(input)), c.keys);
    }

    // With no tasks and no section dates, one row with a text is all that remains, so the usual
    // row for adding is not there either.
    TaskListInput empty;
    empty.today = QDate::currentDate();
    empty.label = {TaskLabelType::today, std::nullopt};
    QList<TaskListRow> rows = buildTaskListRows(empty);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].placeholderText, QStringLiteral("No tasks today"));
    empty.label = {TaskLabelType::completed, std::nullopt};
    rows = buildTaskListRows(empty);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].placeholderText, QStringLiteral("No completed tasks"));
}

TEST_F(TaskListModelTest, RowTimeTextFollowsLengthDaysAndDefaultDuration)
{
    // A fixed moment keeps "Today" and "Yesterday" stable and decides when a year is written: 2025
    // is left out, 2024 is shown.
    const QDateTime now(QDate(2025, 9, 13), QTime(8, 0), Qt::LocalTime);
    auto on = [](int month, int day, int hour, int minute, int year = 2025) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
    };
    struct Case {
        const char *name;
        TaskEntity task;
        qint64 defaultMinutes;
        // Empty means the row has no time text at all, which is not the same as an empty string.
        std::optional<QString> text;
    };
    // The length appears only when it differs from the default: 9:30 to 10:15 shows "(45m)"
    // against 60 minutes and nothing against 45. From exactly 24 hours on, the text names both
    // ends instead of a length.
    const QList<Case> cases{
        {"default length", timed("a", on(9, 13, 9, 0), on(9, 13, 10, 0)), 60, QStringLiteral("Today, 9 AM")},
        {"other length", timed("b", on(9, 13, 9, 30), on(9, 13, 10, 15)), 60, QStringLiteral("Today, 9:30 AM (45m)")},
        {"user's default", timed("c", on(9, 13, 9, 30), on(9, 13, 10, 15)), 45, QStringLiteral("Today, 9:30 AM")},
        {"all day", allDay("d", on(9, 14, 0, 0), 1), 60, QStringLiteral("Sep 14")},
        {"long", timed("e", on(9, 12, 9, 0), on(9, 14, 10, 0)), 60, QStringLiteral("Yesterday, 9 AM to Sep 14, 10 AM")},
        {"exactly a day", timed("f", on(9, 13, 9, 0), on(9, 14, 9, 0)), 60, QStringLiteral("Today, 9 AM to Sep 14, 9 AM")},
        {"other year", timed("g", on(3, 3, 8, 0, 2024), on(3, 3, 10, 0, 2024)), 60, QStringLiteral("Mar 3, 2024, 8 AM (2h)")},
        {"1h 30m", timed("h", on(9, 15, 8, 0), on(9, 15, 9, 30)), 60, QStringLiteral("Sep 15, 8 AM (1h 30m)")},
        {"no own dates", unscheduled("i"), 60, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskRowTimeText(c.task, now, c.defaultMinutes), c.text);
    }
}

TEST_F(TaskListModelTest, RowBlocksFollowTheRowsPlaceInItsSection)
{
    const TaskEntity first = timed(QStringLiteral("first"), at(0, 9), at(0, 10));
    const TaskEntity second = timed(QStringLiteral("second"), at(0, 11), at(0, 12));
    TaskListInput input;
    input.visibleTasks = {first, second};
    input.sectionDates = sections(2);
    input.today = QDate::currentDate();
    // Puts the form for a new task on tomorrow, whose section is otherwise empty.
    input.newTaskDate = midnight(1);
    const QList<TaskListRow> rows = buildTaskListRows(input);
    // Has to stop the test on failure, because the lines below use fixed row indexes.
    ASSERT_EQ(keysOf(rows), (QStringList{"topAddTask", "first", "second", taskKeyDateText(midnight(1))}));
    const QDateTime now = QDateTime::currentDateTime();

    const std::optional<TaskRowHeading> heading = taskRowHeading(rows[1], now);
    ASSERT_TRUE(heading);
    // The rest of the heading depends on the current date, so only its closing space and the
    // suffix are checked.
    EXPECT_EQ(heading->suffix, QStringLiteral(" Today"));
    EXPECT_TRUE(heading->text.endsWith(QLatin1Char(' ')));
    EXPECT_FALSE(taskRowHeading(rows[2], now)) << "only the first row of a section has the heading";
    // The line for adding belongs to the last row of a section, here "second".
    EXPECT_FALSE(taskRowHasAddLine(rows[1]));
    EXPECT_TRUE(taskRowHasAddLine(rows[2]));
    EXPECT_EQ(taskRowHeading(rows[3], now)->suffix, QStringLiteral(" Tomorrow"));
    EXPECT_TRUE(rows[3].formHere) << "the form stands in the empty section of its day";
    EXPECT_FALSE(rows[2].formHere);

    TaskRowMetrics metrics;
    metrics.width = 600;
    metrics.formHeight = 120;
    metrics.now = now;
    // The form takes the place of the add line in this row and gets exactly the height given in
    // the metrics.
    const TaskRowLayout withForm = layoutTaskRow(rows[3], metrics);
    ASSERT_TRUE(withForm.form);
    EXPECT_FALSE(withForm.addLine);
    EXPECT_DOUBLE_EQ(withForm.form->height(), 120);
    const TaskRowLayout lastRow = layoutTaskRow(rows[2], metrics);
    // The parts are optional, and the checks below read through them, so a missing one must end
    // the test here.
    ASSERT_TRUE(lastRow.addLine && lastRow.doneBox && lastRow.line);
    EXPECT_EQ(lastRow.partAt(lastRow.doneBox->center()), TaskRowPart::doneBox);
    EXPECT_EQ(lastRow.partAt(lastRow.addLine->center()), TaskRowPart::addLine);
    EXPECT_EQ(lastRow.partAt(lastRow.line->center() + QPointF(100, 0)), TaskRowPart::line);
    EXPECT_LE(lastRow.line->width(), kTaskRowLineMaxWidth);

    TaskListRow completed = rows[1];
    // A copy of the row that was headed " Today" a moment ago; these flags replace the day heading
    // with the list's own name.
    completed.completedList = true;
    completed.flatList = true;
    EXPECT_EQ(taskRowHeading(completed, now)->text, QStringLiteral("Completed"));
    EXPECT_FALSE(taskRowHasAddLine(completed));
}

// Days are counted by the calendar: across the spring change a 24-hour step from
// midnight lands at 01:00 of the next day and a day too many or too few is listed.
TEST_F(TaskListModelTest, SpannedDaysCountCalendarDaysAcrossDaylightSaving)
{
    // The variable marks the child. Without it the child would start a child of its own, and so on
    // without end.
    if (qgetenv("QUORIN_TASK_BERLIN_CHILD") != "1") {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        env.insert(QStringLiteral("QUORIN_TASK_BERLIN_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Joins standard error to the output, so a failure in the child shows its full text in the
        // parent's message.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TaskListModelTest.SpannedDaysCountCalendarDaysAcrossDaylightSaving")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // An exit code of 0 is not enough: a filter that matches no test also ends with 0.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
        return;
    }
    // Berlin is two hours ahead of UTC in July, 7200 seconds. If the zone did not take effect, the
    // dates below would prove nothing.
    ASSERT_EQ(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200) << "runs on Berlin time";
    // Autumn: 25 October 2026 has 25 hours. A task from 24 October 00:00 to 26 October
    // 00:30 touches three days.
    TaskEntity autumn = timed(QStringLiteral("autumn"), QDateTime(QDate(2026, 10, 24), QTime(0, 0)),
                              QDateTime(QDate(2026, 10, 26), QTime(0, 30)));
    // Steps of 24 hours would go from 25 October 00:00 to 25 October 23:00 and then past the end,
    // listing the 25th twice and never the 26th.
    EXPECT_EQ(taskSpannedDays(autumn),
              (QList<QDate>{QDate(2026, 10, 24), QDate(2026, 10, 25), QDate(2026, 10, 26)}));
    // Spring: 29 March 2026 has 23 hours; 24-hour steps from 28 March 00:00 land on
    // 30 March 01:00, past an end of 30 March 00:30, and lose the last day.
    TaskEntity spring = timed(QStringLiteral("spring"), QDateTime(QDate(2026, 3, 28), QTime(0, 0)),
                              QDateTime(QDate(2026, 3, 30), QTime(0, 30)));
    EXPECT_EQ(taskSpannedDays(spring), (QList<QDate>{QDate(2026, 3, 28), QDate(2026, 3, 29), QDate(2026, 3, 30)}));
    EXPECT_TRUE(isMultiDayTask(spring));

    // "Yesterday" and " Tomorrow" are calendar days too: shortly after midnight on the
    // day after the change, 24 hours back is still two days ago.
    const QDateTime afterChange(QDate(2026, 3, 30), QTime(0, 30));
    TaskEntity onSunday = timed(QStringLiteral("sunday"), QDateTime(QDate(2026, 3, 29), QTime(10, 0)),
                                QDateTime(QDate(2026, 3, 29), QTime(11, 0)));
    // 24 hours before 30 March 00:30 is 28 March 23:30, so counting hours would take Saturday for
    // yesterday. The task lasts the default 60 minutes, so no length follows.
    EXPECT_EQ(taskRowTimeText(onSunday, afterChange, 60), QStringLiteral("Yesterday, 10 AM"));
    TaskListRow sundayRow;
    sundayRow.kind = TaskListRow::Kind::emptySection;
    sundayRow.sectionKey = QDate(2026, 3, 29).startOfDay();
    // Seen from 28 March 23:30, 24 hours ahead is already 30 March 00:30, which would skip Sunday.
    EXPECT_EQ(taskRowHeading(sundayRow, QDateTime(QDate(2026, 3, 28), QTime(23, 30)))->suffix,
              QStringLiteral(" Tomorrow"));

    // An undated task dropped on the short day lasts that one day, to the next midnight.
    TaskEntity undated = unscheduled(QStringLiteral("undated"));
    const std::optional<TaskMove> move =
        taskMoveForDrop(undated, std::nullopt, sundayRow, QStringLiteral("user-ann"));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->moved.startAt, QDate(2026, 3, 29).startOfDay());
    // 24 hours after the start would be 30 March 01:00, an hour into the next day.
    EXPECT_EQ(move->moved.endAt, QDate(2026, 3, 30).startOfDay());
}
