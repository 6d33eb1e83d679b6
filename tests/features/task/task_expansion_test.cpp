/*
 * Checks how rebuildVisibleTasks turns stored tasks and a list of section dates into visible tasks
 * and labels. The dated sections bound the window in which each recurring master is expanded, and
 * the third argument is the earlier visible list, from which occurrence ids are taken over.
 * Generated occurrences point back to their master through recurringTaskId and keep their slot in
 * occurrenceStart and occurrenceEnd. The sign-in flag, the sample date and the time zone are
 * shared by the whole process, so tests that change them reset them afterwards.
 */
#include "app/core/flags/app_flags.h"
#include "app/core/time/recurrence.h"
#include "app/core/time/sample_dates.h"
#include "app/features/task/data/task_expansion.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace quorin;

namespace {

QDateTime at(int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Unscheduled, overdue, then `days` local midnights from 1 September.
QList<std::optional<QDateTime>> sections(int days)
{
    // These two entries are not days of the window, so sections(0) leaves nothing to expand into.
    QList<std::optional<QDateTime>> dates{std::nullopt, overdueSectionDate()};
    // addDays steps by calendar days, which keeps the entries at local midnight even where a
    // change of offset makes a day shorter or longer.
    for (int i = 0; i < days; ++i)
        dates.append(at(9, 1).addDays(i));
    return dates;
}

// Leaving out the end gives a series whose occurrences last one calendar day.
TaskEntity master(const QString &id, const QString &rule, const QDateTime &start, std::optional<QDateTime> end = {})
{
    TaskEntity task;
    task.id = id;
    task.rrule = RecurrenceRule::fromString(rule);
    task.startAt = start;
    task.endAt = end;
    return task;
}

// Collects starts in list order; the master itself is not among the visible tasks. Every matching
// task must have an occurrenceStart, as it is read without a check.
QList<QDateTime> startsOf(const VisibleTaskList &visible, const QString &masterId)
{
    QList<QDateTime> starts;
    for (const TaskEntity &task : visible.tasks) {
        // An empty recurringTaskId compares unequal to any id, so plain tasks drop out here.
        if (task.recurringTaskId == masterId)
            starts.append(*task.occurrenceStart);
    }
    return starts;
}

// Signing in keeps the start dates from being moved to the current day as sample dates.
class TaskExpansion : public ::testing::Test {
protected:
    void SetUp() override { signedInNotifier().setValue(true); }
    void TearDown() override { signedInNotifier().setValue(false); }
};

} // namespace

TEST_F(TaskExpansion, OccurrencesFollowTheWindow)
{
    // The last section midnight closes the window and is not part of it. Thirty days run from 1 to
    // 30 September, so a daily midnight series has 29 starts; 61 days end at 31 October and give
    // 60. In the 14 day window, which starts on a Monday, MO,TH falls on 1, 4, 8 and 11 September.
    const struct {
        const char *name;
        TaskEntity task;
        int days;
        int count;
        std::optional<QDateTime> first;
    } cases[] = {
        {"starts after the last day", master("a", "FREQ=DAILY", at(10, 15, 9)), 30, 0, std::nullopt},
        {"started before the window", master("b", "FREQ=DAILY", at(8, 1, 0)), 30, 29, at(9, 1, 0)},
        {"daily at midnight over 61 days", master("c", "FREQ=DAILY", at(9, 1, 0)), 61, 60, at(9, 1, 0)},
        {"weekly on two weekdays", master("d", "FREQ=WEEKLY;BYDAY=MO,TH", at(9, 1, 8, 30)), 14, 4, at(9, 1, 8, 30)},
        {"no window", master("e", "FREQ=DAILY", at(9, 1, 0)), 0, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        const VisibleTaskList visible = rebuildVisibleTasks({c.task}, sections(c.days), {});
        const QList<QDateTime> starts = startsOf(visible, *c.task.id);
        EXPECT_EQ(starts.size(), c.count) << c.name;
        // A wrong count is reported above; this guard only avoids reading the first element of an
        // empty list.
        if (c.first && !starts.isEmpty())
            EXPECT_EQ(starts.first(), *c.first) << c.name;
    }
}

TEST_F(TaskExpansion, OccurrenceCopiesTheMasterWithItsSlot)
{
    TaskEntity daily = master("m", "FREQ=DAILY", at(9, 2, 9), at(9, 2, 10));
    daily.title = QStringLiteral("Stand-up");
    TaskEntity noEnd = master("n", "FREQ=DAILY;COUNT=1", at(9, 2, 9));
    const VisibleTaskList visible = rebuildVisibleTasks({daily, noEnd}, sections(3), {});
    // Three sections end the window at midnight of 3 September, so each series has just its start
    // on the 2nd inside it.
    ASSERT_EQ(visible.tasks.size(), 2);
    const TaskEntity &first = visible.tasks.at(0);
    EXPECT_EQ(first.recurringTaskId, QStringLiteral("m"));
    EXPECT_EQ(first.title, QStringLiteral("Stand-up"));
    EXPECT_EQ(first.occurrenceEnd, at(9, 2, 10));
    EXPECT_TRUE(first.rrule);
    // The occurrence has an empty list of its own, although the master has none set.
    EXPECT_TRUE(first.excludedRecurrenceDate && first.excludedRecurrenceDate->isEmpty());
    EXPECT_NE(first.id, QStringLiteral("m"));
    // Without an end an occurrence lasts one day.
    EXPECT_EQ(visible.tasks.at(1).occurrenceEnd, at(9, 3, 9));
}

TEST_F(TaskExpansion, StoredRowsAndExclusionsTakeTheirSlots)
{
    // Four sections give slots at 09:00 on 1, 2 and 3 September; the last of them is taken out by
    // the exclusion below.
    TaskEntity daily = master("m", "FREQ=DAILY", at(9, 1, 9), at(9, 1, 10));
    daily.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>(QList<QDateTime>{at(9, 3, 9)});
    TaskEntity doneRow;
    doneRow.id = QStringLiteral("row-2");
    doneRow.recurringTaskId = QStringLiteral("m");
    doneRow.status = TaskStatus::done;
    // The row starts at 11:00, not at the 09:00 of the series, and must still fill the slot of 2
    // September.
    doneRow.startAt = at(9, 2, 11);
    doneRow.endAt = at(9, 2, 12);
    TaskEntity excludedRow = doneRow;
    excludedRow.id = QStringLiteral("row-3");
    excludedRow.startAt = at(9, 3, 9);
    excludedRow.endAt = at(9, 3, 10);
    // A task with both a rule and a recurringTaskId is neither expanded nor shown as a row, so it
    // adds nothing to the expected ids.
    TaskEntity neither = master("x", "FREQ=DAILY", at(9, 1, 9));
    neither.recurringTaskId = QStringLiteral("m");

    const VisibleTaskList visible = rebuildVisibleTasks({daily, doneRow, excludedRow, neither}, sections(4), {});
    QStringList ids;
    // Generated ids are not known in advance, so they are replaced by a fixed word.
    for (const TaskEntity &task : visible.tasks)
        ids << (task.id->startsWith(QLatin1String("row")) ? *task.id : QStringLiteral("gen"));
    // The excluded row stays plain at its own date; the done row fills its day's slot.
    ASSERT_EQ(ids, (QStringList{QStringLiteral("row-3"), QStringLiteral("gen"), QStringLiteral("row-2")}));
    const TaskEntity &placed = visible.tasks.at(2);
    EXPECT_EQ(placed.status, TaskStatus::done);
    EXPECT_EQ(placed.startAt, at(9, 2, 11));
    // The row keeps its own time in startAt, while occurrenceStart holds the slot it fills.
    EXPECT_EQ(placed.occurrenceStart, at(9, 2, 9));
    EXPECT_EQ(visible.tasks.at(0).occurrenceStart, at(9, 3, 9));
}

TEST_F(TaskExpansion, OccurrenceIdsSurviveARebuildOfTheSameSlots)
{
    const TaskEntity daily = master("m", "FREQ=DAILY", at(9, 1, 9), at(9, 1, 10));
    const VisibleTaskList first = rebuildVisibleTasks({daily}, sections(5), {});
    // Passing the earlier result lets the same slots of the same master take over their ids.
    const VisibleTaskList second = rebuildVisibleTasks({daily}, sections(5), first.tasks);
    ASSERT_EQ(first.tasks.size(), 4);
    ASSERT_EQ(second.tasks.size(), 4);
    for (qsizetype i = 0; i < first.tasks.size(); ++i)
        EXPECT_EQ(first.tasks.at(i).id, second.tasks.at(i).id);
    TaskEntity longer = daily;
    longer.endAt = at(9, 1, 11);
    // The start is unchanged but the end moves from 10:00 to 11:00, which is enough to make it a
    // different slot with a new id.
    const VisibleTaskList moved = rebuildVisibleTasks({longer}, sections(5), first.tasks);
    ASSERT_FALSE(moved.tasks.isEmpty());
    EXPECT_NE(moved.tasks.at(0).id, first.tasks.at(0).id);
}

TEST_F(TaskExpansion, LabelsListColoursOfOpenTasksInPaletteOrder)
{
    // Without tasks there are still three fixed labels: all, today and completed.
    EXPECT_EQ(rebuildVisibleTasks({}, sections(3), {}).labels.size(), 3);
    TaskEntity blue;
    blue.id = QStringLiteral("b");
    blue.backgroundColor = QColor(0x3F, 0x51, 0xB5);
    TaskEntity red = blue;
    red.id = QStringLiteral("r");
    red.backgroundColor = QColor(0xF4, 0x43, 0x36);
    TaskEntity doneGreen = blue;
    doneGreen.id = QStringLiteral("g");
    doneGreen.status = TaskStatus::done;
    doneGreen.backgroundColor = QColor(0x4C, 0xAF, 0x50);
    const VisibleTaskList visible = rebuildVisibleTasks({blue, red, doneGreen}, sections(3), {});
    QStringList keys;
    for (const TaskLabel &label : visible.labels)
        keys << taskLabelKey(label);
    // Blue was passed first, yet red comes first, so the order does not follow the input. Green is
    // left out because its only task is done, though that task stays visible.
    EXPECT_EQ(keys, (QStringList{"all", "today", "completed", "color#F44336", "color#3F51B5"}));
    ASSERT_EQ(visible.tasks.size(), 3);
    // Undated plain tasks keep no occurrence times.
    EXPECT_FALSE(visible.tasks.at(0).occurrenceStart);
}

// Runs without the fixture because dates are moved only while signed out.
TEST(SampleDates, SampleTasksMoveToTodayUntilChangedOrSignedIn)
{
    signedInNotifier().setValue(false);
    setSampleDateTodayForTesting(QDate(2026, 1, 10));
    TaskEntity sample;
    sample.id = QStringLiteral("s");
    // At 09:00 this is three hours after the 06:00 reference point, hence 03:00 on the new day.
    sample.startAt = QDateTime(QDate(2025, 9, 13), QTime(9, 0), Qt::LocalTime);
    // 13 September 06:00 lands on local midnight of 10 January.
    EXPECT_EQ(taskStartAt(sample), QDateTime(QDate(2026, 1, 10), QTime(3, 0), Qt::LocalTime));
    TaskChanges done;
    done.status = TaskStatus::done;
    // A copy made with a change keeps its real date, even while signed out.
    EXPECT_EQ(taskStartAt(copyTask(sample, done)), sample.startAt);
    signedInNotifier().setValue(true);
    EXPECT_EQ(taskStartAt(sample), sample.startAt);
    signedInNotifier().setValue(false);
    // Remove the fixed date again, or later tests in this process would still see it as today.
    setSampleDateTodayForTesting(std::nullopt);
}

TEST_F(TaskExpansion, SeriesThatBeganLongAgoGiveTheSameInstancesInTheWindow)
{
    // Intervals and counts must be reckoned from the true start, not from the window. With
    // COUNT=2000 the daily series from March 2019 ends in August 2024 and gives nothing here,
    // while the one from January 2021 still runs. The UNTIL rule ends inside the window.
    const char *rules[] = {"FREQ=DAILY", "FREQ=DAILY;INTERVAL=3", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
                           "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SA", "FREQ=WEEKLY;INTERVAL=3;WKST=SU;BYDAY=SU,MO",
                           "FREQ=MONTHLY", "FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU", "FREQ=MONTHLY;BYMONTHDAY=-1",
                           "FREQ=YEARLY", "FREQ=YEARLY;INTERVAL=2;BYMONTH=9;BYDAY=-1FR", "FREQ=DAILY;COUNT=2000",
                           "FREQ=WEEKLY;UNTIL=20251005T000000Z"};
    // Starts years before the window, one on a day past the 28th.
    const QDateTime starts[] = {QDateTime(QDate(2019, 3, 6), QTime(7, 45), Qt::LocalTime),
                                QDateTime(QDate(2021, 1, 31), QTime(18, 0), Qt::LocalTime)};
    const QList<std::optional<QDateTime>> window = sections(45);
    RecurrenceWindow bounds;
    bounds.after = at(9, 1);
    bounds.includeAfter = true;
    // These bounds match sections(45): its last midnight, 15 October, closes the window.
    bounds.before = at(9, 1).addDays(44);
    for (const char *rule : rules) {
        for (const QDateTime &start : starts) {
            const TaskEntity series = master("s", QString::fromLatin1(rule), start, start.addSecs(900));
            // expandRecurrence provides the reference, so this checks that the visible list agrees
            // with it rather than with dates written by hand.
            const QList<QDateTime> expected = expandRecurrence(*series.rrule, start, bounds);
            EXPECT_EQ(startsOf(rebuildVisibleTasks({series}, window, {}), QStringLiteral("s")), expected)
                << rule << " from " << start.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST_F(TaskExpansion, AnOccurrenceWithoutAnEndLastsACalendarDayAcrossAChangeOfOffset)
{
    // saved is initialised before the constructor body changes TZ, and tzset makes the C library
    // read the variable again. Restoring in the destructor also covers the early return of a
    // failed ASSERT.
    struct ZoneGuard {
        QByteArray saved = qgetenv("TZ");
        ZoneGuard() { qputenv("TZ", "Europe/Berlin"); tzset(); }
        ~ZoneGuard() { qputenv("TZ", saved); tzset(); }
    } guard;
    QList<std::optional<QDateTime>> days{std::nullopt, overdueSectionDate()};
    for (int i = 0; i < 4; ++i)
        days.append(QDate(2025, 3, 29).addDays(i).startOfDay(Qt::LocalTime));
    const QDateTime start(QDate(2025, 3, 29), QTime(9, 0), Qt::LocalTime);
    const VisibleTaskList visible = rebuildVisibleTasks({master("n", "FREQ=DAILY", start)}, days, {});
    // Midnight of 1 April closes the window, which leaves 29, 30 and 31 March.
    ASSERT_EQ(visible.tasks.size(), 3);
    for (const TaskEntity &occurrence : visible.tasks) {
        // The end is the same clock time on the next date. Adding 24 hours to 29 March 09:00 would
        // give 10:00 on the 30th.
        EXPECT_EQ(occurrence.occurrenceEnd->date(), occurrence.occurrenceStart->date().addDays(1));
        EXPECT_EQ(occurrence.occurrenceEnd->time(), QTime(9, 0));
    }
    // 30 March is the change to summer time: that day is 23 hours long.
    EXPECT_EQ(visible.tasks.at(0).occurrenceStart->secsTo(*visible.tasks.at(0).occurrenceEnd), 23 * 3600);
}
