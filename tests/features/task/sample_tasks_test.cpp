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
    const TaskEntity *linked = nullptr;
    for (const TaskEntity &task : tasks) {
        ASSERT_TRUE(task.id && !task.id->isEmpty());
        ids.insert(*task.id);
        (task.status == TaskStatus::done ? done : open) += 1;
        if (!task.startAt)
            ++undated;
        else if (task.isAllDay == true)
            ++allDay;
        else
            ++timed;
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
            EXPECT_GE(shown->date(), QDate(2025, 9, 8)) << task.title->toStdString();
            EXPECT_LE(shown->date(), QDate(2025, 9, 22)) << task.title->toStdString();
            if (task.isAllDay == true)
                EXPECT_EQ(shown->time(), QTime(0, 0)) << task.title->toStdString();
        }
    }
    EXPECT_EQ(ids.size(), tasks.size());
    frequencies.sort();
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
        return;
    }
    ADD_FAILURE() << "the linked-mail task is missing";
}
