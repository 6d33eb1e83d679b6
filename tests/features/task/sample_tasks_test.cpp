/*
 * Checks the bundled demonstration tasks: that the JSON parses into a varied, well-formed set, and
 * that their dates move with the current day as intended. The tests read the same asset and turn
 * its objects into entities with taskFromJson. The fixture signs the process out and pins the
 * sample "today" to 13 September 2025, the reference Saturday, so nothing moves until a test pins
 * another day. That pinned day is shared state, which TearDown clears again.
 */
#include "app/core/flags/app_flags.h"
#include "app/core/time/sample_dates.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/task/data/task_entity.h"
#include "tests/support/build_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// An unreadable file gives an empty array rather than a failure here, so each caller has to notice
// emptiness itself: by a minimum size, by an emptiness check, or by failing when its task is not
// found.
QJsonArray sampleItems()
{
    QFile file(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR", "/assets/mock/tasks.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

class SampleTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        signedInNotifier().setValue(false);
        setSampleDateTodayForTesting(QDate(2025, 9, 13));
    }
    // Clearing the pinned day matters because it outlives the fixture object; a later test in the
    // same process would otherwise see sample dates moved to a day it never chose.
    void TearDown() override { setSampleDateTodayForTesting(std::nullopt); }
};

} // namespace

TEST_F(SampleTasks, TheFortnightReadsInTheLocalFormAndCoversEveryKind)
{
    const QJsonArray items = sampleItems();
    ASSERT_GE(items.size(), 28);
    QList<TaskEntity> tasks;
    for (const QJsonValue &item : items)
        tasks.append(taskFromJson(item.toObject(), true));

    QSet<QString> ids;
    QStringList frequencies;
    int done = 0, open = 0, undated = 0, allDay = 0, timed = 0, reminders = 0, colours = 0, mails = 0, messages = 0;
    // Points into the tasks list, which stays valid because nothing is appended to that list after
    // this point.
    const TaskEntity *linked = nullptr;
    for (const TaskEntity &task : tasks) {
        ASSERT_TRUE(task.id && !task.id->isEmpty());
        ids.insert(*task.id);
        (task.status == TaskStatus::done ? done : open) += 1;
        // The branches are exclusive and the start is checked first, so an all-day flag on a task
        // without a start still counts as undated.
        if (!task.startAt)
            ++undated;
        else if (task.isAllDay == true)
            ++allDay;
        else
            ++timed;
        // Only the series themselves are counted, not the single rows that belong to one. Keeping
        // the part before the first semicolon turns FREQ=WEEKLY;BYDAY=MO into FREQ=WEEKLY.
        if (task.rrule && !task.recurringTaskId)
            frequencies << task.rrule->toRuleValue().section(QLatin1Char(';'), 0, 0);
        reminders += task.reminders && !task.reminders->isEmpty();
        colours += bool(task.backgroundColor);
        mails += task.mails().size();
        messages += task.messages().size();
        if (task.linkedEvent)
            linked = &task;
        // Shown within the fortnight around the reference day.
        if (const auto shown = taskStartAt(task)) {
            // The window runs from five days before the pinned day to nine days after it, both
            // ends included.
            EXPECT_GE(shown->date(), QDate(2025, 9, 8)) << task.title->toStdString();
            EXPECT_LE(shown->date(), QDate(2025, 9, 22)) << task.title->toStdString();
            if (task.isAllDay == true)
                EXPECT_EQ(shown->time(), QTime(0, 0)) << task.title->toStdString();
        }
    }
    // The set drops repeats, so equal sizes prove that no two samples share an id.
    EXPECT_EQ(ids.size(), tasks.size());
    frequencies.sort();
    // An exact match: a second daily series would add another FREQ=DAILY and fail, so the samples
    // hold one series of each of these three frequencies.
    EXPECT_EQ(frequencies, (QStringList{"FREQ=DAILY", "FREQ=MONTHLY", "FREQ=WEEKLY"}));
    EXPECT_GE(done, 8);
    EXPECT_GE(open, 12);
    EXPECT_GE(undated, 3);
    EXPECT_GE(allDay, 5);
    EXPECT_GE(timed, 12);
    EXPECT_GE(reminders, 5);
    EXPECT_GE(colours, 20);
    EXPECT_EQ(mails, 1);
    EXPECT_EQ(messages, 1);
    ASSERT_TRUE(linked);
    const EventEntity event = eventFromJson(linked->linkedEvent->json);
    EXPECT_EQ(eventId(event), QStringLiteral("82ec12262eeb4566b0dab11a"));
    EXPECT_EQ(taskItemId(*linked), QStringLiteral("82ec12262eeb4566b0dab11a"));
}

TEST_F(SampleTasks, TheReferenceDayIsShownAsToday)
{
    for (const QJsonValue &item : sampleItems()) {
        const TaskEntity task = taskFromJson(item.toObject(), true);
        if (task.title != QStringLiteral("Reply to Priya about the contract renewal"))
            continue;
        EXPECT_EQ(taskStartAt(task), QDateTime(QDate(2025, 9, 13), QTime(10, 0), Qt::LocalTime));
        // Leaving at the first match means the failure below is reached only when no title
        // matched, which includes an empty array.
        return;
    }
    ADD_FAILURE() << "the linked-mail task is missing";
}

// Whatever day the program starts on, each sample keeps the weekday and the time of day it
// was written on, so the weekday meetings stay on weekdays beside the weekly series that
// repeat on them.
TEST_F(SampleTasks, ShownDatesKeepTheirWeekdayOnEveryStartDay)
{
    const QJsonArray items = sampleItems();
    ASSERT_FALSE(items.isEmpty());
    struct StartDay {
        QDate today;
        QDate saturday; // where the reference Saturday moves: the latest on or before today
    };
    const StartDay days[] = {
        {QDate(2026, 12, 17), QDate(2026, 12, 12)}, // a Thursday
        {QDate(2026, 12, 19), QDate(2026, 12, 19)}, // a Saturday
        {QDate(2026, 12, 20), QDate(2026, 12, 19)}, // a Sunday
        {QDate(2026, 12, 18), QDate(2026, 12, 12)}, // a Friday
        {QDate(2026, 3, 30), QDate(2026, 3, 28)},   // the week after a daylight-saving change
        {QDate(2025, 9, 13), QDate(2025, 9, 13)},   // the reference day itself
        {QDate(2024, 1, 3), QDate(2023, 12, 30)},   // a day before the reference
    };
    // As written: shown on the reference day itself, nothing moves.
    QList<QDateTime> written;
    // Runs parallel to the written dates: both lists grow together after the undated tasks are
    // skipped, so one index addresses the same task in both.
    QList<TaskEntity> tasks;
    for (const QJsonValue &item : items) {
        const TaskEntity task = taskFromJson(item.toObject(), true);
        if (!task.startAt)
            continue;
        tasks.append(task);
        written.append(*taskStartAt(task));
    }
    ASSERT_GE(tasks.size(), 20);
    for (const StartDay &day : days) {
        // The entities are not parsed again for the new day, so the move has to happen when
        // taskStartAt reads them, not when they are loaded.
        setSampleDateTodayForTesting(day.today);
        // The reference time (06:00) shows as the midnight that begins that Saturday.
        EXPECT_EQ(shiftSampleDate(sampleReferenceTime()), day.saturday.startOfDay(Qt::LocalTime))
            << qPrintable(day.today.toString());
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            const std::optional<QDateTime> shown = taskStartAt(tasks[i]);
            ASSERT_TRUE(shown.has_value());
            EXPECT_EQ(shown->date().dayOfWeek(), written[i].date().dayOfWeek())
                << qPrintable(*tasks[i].title) << " on " << qPrintable(day.today.toString());
            // Moves must be whole weeks. From 13 September 2025 to 12 December 2026 is 455 days,
            // or 65 weeks, and the remainder is also zero for moves into the past.
            EXPECT_EQ(shown->date().daysTo(written[i].date()) % 7, 0) << qPrintable(*tasks[i].title);
            // A move by a fixed number of seconds would slip an hour across a daylight-saving
            // change; comparing the local time catches that.
            EXPECT_EQ(shown->time(), written[i].time()) << qPrintable(*tasks[i].title);
        }
    }
}
