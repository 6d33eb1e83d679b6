#include "app/core/reminder_row_saves.h"
#include "tests/support/async_test.h"

#include <QObject>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

TEST(ReminderRowSaves, EachKindSavesItsLatestRowsOnceAfterItSettles)
{
    QObject context;
    QStringList saved;
    const auto saving = [&saved](QString what) {
        return [&saved, what]() -> QCoro::Task<> {
            saved << what;
            co_return;
        };
    };
    saveReminderRowsLater(ReminderRowKind::task, &context, saving(QStringLiteral("task 1")));
    saveReminderRowsLater(ReminderRowKind::calendar, &context, saving(QStringLiteral("calendar 1")));
    saveReminderRowsLater(ReminderRowKind::task, &context, saving(QStringLiteral("task 2")));
    spin(500ms);
    EXPECT_TRUE(saved.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return saved.size() == 2; }, 2s));
    spin(100ms);
    saved.sort();
    EXPECT_EQ(saved, (QStringList{QStringLiteral("calendar 1"), QStringLiteral("task 2")}));
    EXPECT_EQ(reminderRowSaveKey(ReminderRowKind::task), QStringLiteral("save_reminders:task"));
    EXPECT_EQ(reminderRowSaveKey(ReminderRowKind::calendar), QStringLiteral("save_reminders:calendar"));
}

TEST(ReminderRowSaves, ASaveNeverOverlapsTheNextOfItsKindWhichSavesTheLatestRowsAndTheOtherKindDoesNotWait)
{
    QObject context;
    QStringList steps;
    bool released = false;
    const auto saving = [&steps](QString what, bool *holdUntil) {
        return [&steps, what, holdUntil]() -> QCoro::Task<> {
            steps << QStringLiteral("start ") + what;
            while (holdUntil && !*holdUntil) {
                auto waiting = QCoro::sleepFor(20ms);
                co_await waiting;
            }
            steps << QStringLiteral("end ") + what;
        };
    };
    saveReminderRowsLater(ReminderRowKind::task, &context, saving(QStringLiteral("task 1"), &released));
    ASSERT_TRUE(spinUntil([&] { return steps.contains(QStringLiteral("start task 1")); }, 5s));
    saveReminderRowsLater(ReminderRowKind::task, &context, saving(QStringLiteral("task 2"), nullptr));
    saveReminderRowsLater(ReminderRowKind::task, &context, saving(QStringLiteral("task 3"), nullptr));
    saveReminderRowsLater(ReminderRowKind::calendar, &context, saving(QStringLiteral("calendar 1"), nullptr));
    // The calendar rows go out while the task save still runs.
    ASSERT_TRUE(spinUntil([&] { return steps.contains(QStringLiteral("end calendar 1")); }, 5s));
    // The next task save waits for the running one, however long that takes.
    spin(1500ms);
    EXPECT_FALSE(steps.contains(QStringLiteral("start task 3")));
    released = true;
    ASSERT_TRUE(spinUntil([&] { return steps.contains(QStringLiteral("end task 3")); }, 5s));
    spin(100ms);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("start task 1"), QStringLiteral("start calendar 1"),
                                  QStringLiteral("end calendar 1"), QStringLiteral("end task 1"),
                                  QStringLiteral("start task 3"), QStringLiteral("end task 3")}));
    EXPECT_EQ(reminderRowThrottleTag(ReminderRowKind::task), QStringLiteral("save_reminders.task"));
}
