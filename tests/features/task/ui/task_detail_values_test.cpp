/*
 * Checks the plain functions behind the detail screen, without a window. openTaskDetail turns a
 * listed task, the user's settings and the present time into working values, the setters change
 * those values, and taskFromDetail turns them back into a task to store. The cases follow that
 * round trip and its conversions: an all-day end is the last day while editing but the following
 * midnight when stored, and gaps in the task are filled from the settings. The current time is
 * passed in, so the expected dates are constants.
 */
#include "app/features/task/ui/task_detail_values.h"

#include "app/core/flags/app_flags.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::task;

namespace {

// Midnight is the default time, which is how the all-day dates below are written.
QDateTime at(int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime);
}

// A task as the list pane hands it over: its own dates and the same as occurrence dates.
TaskEntity listedTask(std::optional<QDateTime> start, std::optional<QDateTime> end, bool allDay)
{
    TaskEntity task;
    task.id = QStringLiteral("t-1");
    task.title = QStringLiteral("Renew the passport");
    task.startAt = start;
    task.endAt = end;
    task.isAllDay = allDay;
    task.occurrenceStart = start;
    task.occurrenceEnd = end;
    task.backgroundColor = QColor(0x3F, 0x51, 0xB5);
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
    return task;
}

// The next quarter hour after this is 10:15, the time that recurs in the expected values below.
const QDateTime kNow = at(3, 16, 10, 7);

// The result is later than the given time even on an exact quarter: 10:15:00 gives 10:30, not
// 10:15. Near midnight the date moves too, as 23:50 on the 16th gives 0:00 on the 17th.
TEST(TaskDetailValues, NextQuarterHourRoundsUpAndDropsSeconds)
{
    const struct {
        QTime time;
        QDateTime expected;
    } cases[] = {
        {QTime(10, 15, 30), at(3, 16, 10, 30)}, {QTime(10, 15, 0), at(3, 16, 10, 30)},
        {QTime(10, 0, 0), at(3, 16, 10, 15)},   {QTime(10, 50, 0), at(3, 16, 11, 0)},
        {QTime(23, 50, 0), at(3, 17, 0, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextQuarterHour(QDateTime(QDate(2026, 3, 16), c.time, Qt::LocalTime)), c.expected)
            << c.time.toString().toStdString();
}

TEST(TaskDetailValues, AnAllDayTaskOpensOnItsLastDayAndIsStoredUpToTheDayAfter)
{
    TaskUserSettings settings;
    // The stored range from 20 to 21 March covers one day, so both working dates are the 20th.
    // Storing adds the day again. The 60 minutes passed along have no effect on an all-day task.
    const TaskDetailValues oneDay = openTaskDetail(listedTask(at(3, 20), at(3, 21), true), settings, kNow);
    EXPECT_EQ(oneDay.start, at(3, 20));
    EXPECT_EQ(oneDay.end, at(3, 20));
    EXPECT_EQ(taskDetailStoredEnd(oneDay, 60), at(3, 21));

    const TaskDetailValues threeDays = openTaskDetail(listedTask(at(3, 20), at(3, 23), true), settings, kNow);
    EXPECT_EQ(threeDays.end, at(3, 22));
    EXPECT_EQ(taskDetailStoredEnd(threeDays, 60), at(3, 23));
    // Switching all-day off restores times from the next quarter hour after opening.
    TaskDetailValues timed = threeDays;
    setTaskDetailAllDay(timed, false);
    // The dates stay and only the times are put in: 10:15 on the first day, and one hour later in
    // the day, 11:15, on the last.
    EXPECT_EQ(timed.start, at(3, 20, 10, 15));
    EXPECT_EQ(timed.end, at(3, 22, 11, 15));
}

TEST(TaskDetailValues, OpeningTakesTheOccurrenceAndFallsBackToNowForUndatedTasks)
{
    TaskUserSettings settings;
    settings.taskDefaultDurationInMinutes = 45;
    // The task's own dates are those of 1 March, but the row that was opened stands for 18 March.
    // The screen must show the latter.
    TaskEntity occurrence = listedTask(at(3, 1, 9), at(3, 1, 10), false);
    occurrence.rrule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));
    occurrence.occurrenceStart = at(3, 18, 9);
    occurrence.occurrenceEnd = at(3, 18, 10);
    const TaskDetailValues shown = openTaskDetail(occurrence, settings, kNow);
    EXPECT_EQ(shown.start, at(3, 18, 9));
    EXPECT_EQ(shown.end, at(3, 18, 10));
    EXPECT_FALSE(shown.unscheduled);
    // The comparison has to use the occurrence dates. Against the task's own start of 1 March, an
    // untouched occurrence would count as edited.
    EXPECT_TRUE(isTaskDetailUnchanged(shown, occurrence));

    const TaskDetailValues undated = openTaskDetail(listedTask(std::nullopt, std::nullopt, false), settings, kNow);
    EXPECT_TRUE(undated.unscheduled);
    // An undated task still gets dates, ready for when it is scheduled: 10:15 and, with the 45
    // minutes set above, 11:00. The unscheduled flag says they do not apply yet, so filling them
    // in is no change either.
    EXPECT_EQ(undated.start, at(3, 16, 10, 15));
    EXPECT_EQ(undated.end, at(3, 16, 11, 0));
    EXPECT_TRUE(isTaskDetailUnchanged(undated, listedTask(std::nullopt, std::nullopt, false)));
}

TEST(TaskDetailValues, RemindersAndColourFallBackToTheUsersDefaults)
{
    TaskUserSettings settings;
    settings.defaultTaskReminderType = TaskReminderOptionType::tenMinutesBefore;
    settings.defaultAllDayTaskReminderType = TaskReminderOptionType::fifteenHoursBefore;
    settings.taskColorHex = QStringLiteral("#009688");

    TaskEntity timed = listedTask(at(3, 20, 9), at(3, 20, 10), false);
    // Without a colour of its own the task takes the user's. The all-day task further down keeps
    // its colour and so ignores that setting.
    timed.backgroundColor.reset();
    const TaskDetailValues timedValues = openTaskDetail(timed, settings, kNow);
    EXPECT_EQ(timedValues.reminders, (QList<TaskReminder>{{QStringLiteral("push"), 10}}));
    EXPECT_EQ(timedValues.color, QColor(0x00, 0x96, 0x88));

    const TaskDetailValues allDay = openTaskDetail(listedTask(at(3, 20), at(3, 21), true), settings, kNow);
    // Reminder times are minutes before the start: 15 hours are 900.
    EXPECT_EQ(allDay.reminders, (QList<TaskReminder>{{QStringLiteral("push"), 900}}));
    EXPECT_EQ(allDay.color, QColor(0x3F, 0x51, 0xB5));

    // A given list, even an empty one, is the task's own.
    timed.reminders = std::make_shared<const QList<TaskReminder>>();
    EXPECT_TRUE(openTaskDetail(timed, settings, kNow).reminders.isEmpty());

    // With neither a task colour nor a user colour left, a built-in colour is used.
    settings.taskColorHex.reset();
    EXPECT_EQ(openTaskDetail(timed, settings, kNow).color, QColor(0xF4, 0x43, 0x36));
}

TEST(TaskDetailValues, RecurrenceEndFollowsTheRule)
{
    TaskDetailValues values = openTaskDetail(listedTask(at(3, 1, 9), at(3, 1, 10), false), {}, kNow);
    // COUNT=5 from 1 March gives the start of the fifth day, 5 March 9:00, not its end. UNTIL
    // gives the named date itself, 30 April, although the last weekly occurrence falls on 26
    // April. The year 3000 stands for no end, both for an endless rule and for an undated task.
    const struct {
        const char *name;
        std::optional<QString> rule;
        bool unscheduled;
        QDateTime expected;
    } cases[] = {
        {"no rule: the end", std::nullopt, false, at(3, 1, 10)},
        {"undated", std::nullopt, true, QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::LocalTime)},
        {"count", QStringLiteral("FREQ=DAILY;COUNT=5"), false, at(3, 5, 9)},
        {"until a date", QStringLiteral("FREQ=WEEKLY;UNTIL=20260430"), false, at(4, 30)},
        {"endless", QStringLiteral("FREQ=WEEKLY;BYDAY=MO"), false,
         QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::LocalTime)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one set of values, so both fields are set anew each time and nothing
        // carries over from the case before.
        values.unscheduled = c.unscheduled;
        values.rule = c.rule ? std::optional(RecurrenceRule::fromString(*c.rule)) : std::nullopt;
        EXPECT_EQ(taskDetailRecurrenceEnd(values), c.expected);
    }
}

TEST(TaskDetailValues, DateControlsKeepLengthsAndOrder)
{
    TaskUserSettings settings;
    // A new start of a timed task keeps its length; an all-day task becomes one day.
    TaskDetailValues timed = openTaskDetail(listedTask(at(3, 20, 9), at(3, 20, 11), false), settings, kNow);
    // The two hours from 9:00 to 11:00 are kept, so a start at 14:00 ends at 16:00.
    setTaskDetailStart(timed, at(3, 25, 14));
    EXPECT_EQ(timed.end, at(3, 25, 16));
    TaskDetailValues allDay = openTaskDetail(listedTask(at(3, 20), at(3, 23), true), settings, kNow);
    // The three days from 20 to 22 March are not kept: the 27th becomes both first and last day.
    setTaskDetailStart(allDay, at(3, 27));
    EXPECT_EQ(allDay.start, at(3, 27));
    EXPECT_EQ(allDay.end, at(3, 27));
    EXPECT_EQ(taskDetailStoredEnd(allDay, 60), at(3, 28));

    // An end before the start moves the start the default duration before it.
    setTaskDetailEnd(timed, at(3, 24, 8), 30);
    EXPECT_EQ(timed.start, at(3, 24, 7, 30));
    EXPECT_EQ(timed.end, at(3, 24, 8));

    // "Set date": a timed task at the next quarter hour, an all-day one on today.
    unscheduleTaskDetail(timed);
    // The dates left from the steps above, 24 March, are not brought back; scheduling starts over
    // from the given time.
    scheduleTaskDetail(timed, kNow, 60);
    EXPECT_FALSE(timed.unscheduled);
    EXPECT_EQ(timed.start, at(3, 16, 10, 15));
    EXPECT_EQ(timed.end, at(3, 16, 11, 15));
    unscheduleTaskDetail(allDay);
    scheduleTaskDetail(allDay, kNow, 60);
    EXPECT_EQ(allDay.start, at(3, 16));
    EXPECT_EQ(taskDetailStoredEnd(allDay, 60), at(3, 17));

    // A zero-length timed task is stored with the default duration.
    setTaskDetailEnd(timed, timed.start, 60);
    EXPECT_EQ(taskDetailStoredEnd(timed, 25), timed.start.addSecs(25 * 60));
}

TEST(TaskDetailValues, ReminderOptionsAndDuplicatesByMethodAndMinutes)
{
    EXPECT_EQ(addableReminderOptions(true),
              (QList<TaskReminderOptionType>{TaskReminderOptionType::nineHoursAfter,
                                             TaskReminderOptionType::fifteenHoursBefore}));
    EXPECT_EQ(addableReminderOptions(false).size(), 7);
    TaskDetailValues values;
    // The result tells whether the reminder was added; a duplicate leaves the list as it was.
    EXPECT_TRUE(addTaskDetailReminder(values, *reminderOfOption(TaskReminderOptionType::hourBefore)));
    EXPECT_FALSE(addTaskDetailReminder(values, *reminderOfOption(TaskReminderOptionType::hourBefore)));
    // The same minutes with another method is another reminder.
    EXPECT_TRUE(addTaskDetailReminder(values, TaskReminder{QStringLiteral("popup"), 60}));
    EXPECT_EQ(values.reminders.size(), 2);
    // The option for no reminder yields an empty optional, so a result may be dereferenced only
    // for an option known to have a reminder.
    EXPECT_FALSE(reminderOfOption(TaskReminderOptionType::none));
}

TEST(TaskDetailValues, TheSavedTaskCarriesTheWorkingValuesAndTheOpenedTasksRecord)
{
    TaskEntity opened = listedTask(at(3, 20, 9), at(3, 20, 10), false);
    opened.createdAt = at(3, 1, 8);
    opened.status = TaskStatus::done;
    opened.recurringTaskId = QStringLiteral("master");
    opened.updatedAt = at(3, 2);
    LinkedMailEntity mail;
    mail.fromName = QStringLiteral("Ada");
    opened.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{mail});
    TaskUserSettings settings;
    settings.userId = QStringLiteral("user-ann");
    TaskDetailValues values = openTaskDetail(opened, settings, kNow);
    setTaskDetailTitle(values, QString());
    const TaskEntity saved = taskFromDetail(values, opened, settings);
    EXPECT_EQ(saved.id, QStringLiteral("t-1"));
    EXPECT_EQ(saved.ownerId, QStringLiteral("user-ann"));
    EXPECT_EQ(saved.title, QStringLiteral("(No title)"));
    EXPECT_EQ(saved.startAt, at(3, 20, 9));
    EXPECT_EQ(saved.endAt, at(3, 20, 10));
    EXPECT_EQ(saved.recurrenceEndAt, at(3, 20, 10));
    EXPECT_EQ(saved.createdAt, opened.createdAt);
    EXPECT_EQ(saved.status, TaskStatus::done);
    EXPECT_EQ(saved.mails(), opened.mails());
    // What belongs to the opened row or to the backend is left out of the task to store: its link
    // to the series, its update time and its occurrence dates. The creation time, status and
    // linked mails are carried over.
    EXPECT_FALSE(saved.recurringTaskId);
    EXPECT_FALSE(saved.updatedAt);
    EXPECT_FALSE(saved.occurrenceStart);

    // The same values go through a second time without dates, which shows that the flag alone
    // empties start and end, whatever dates the values still hold.
    unscheduleTaskDetail(values);
    const TaskEntity undated = taskFromDetail(values, opened, settings);
    EXPECT_FALSE(undated.startAt);
    EXPECT_FALSE(undated.endAt);
    EXPECT_EQ(undated.recurrenceEndAt, QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::LocalTime));
}

TEST(TaskDetailValues, SignedOutAnEditedDemonstrationTaskStaysOnTheDayItShows)
{
    // The flag is global and decides whether taskStartAt applies the offset, so it is set before
    // any date is read.
    signedInNotifier().setValue(false);
    // Read from the demonstration file: shown moved by the offset to today's week, and
    // handed over with the shown dates as its occurrence.
    TaskEntity opened = listedTask(at(3, 20, 9), at(3, 20, 10), false);
    const QDateTime shownStart = taskStartAt(opened).value();
    opened.occurrenceStart = shownStart;
    opened.occurrenceEnd = taskEndAt(opened);
    TaskUserSettings settings;
    TaskDetailValues values = openTaskDetail(opened, settings, kNow);
    setTaskDetailTitle(values, QStringLiteral("Renamed"));
    const TaskEntity saved = taskFromDetail(values, opened, settings);
    // The comparison goes through taskStartAt, because the stored date has to be the one before
    // the offset. If the offset were 7 days, a task shown on 27 March would have to be stored on
    // 20 March to be shown on the 27th again.
    EXPECT_EQ(taskStartAt(saved), shownStart) << "not moved by the offset a second time";
    // Nobody is signed in at start: a later test starting the program must find it so.
    signedInNotifier().setValue(false);
}

} // namespace
