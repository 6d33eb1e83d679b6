#include "app/core/reminder_row_saves.h"
#include "tests/support/async_test.h"

#include <QObject>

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
