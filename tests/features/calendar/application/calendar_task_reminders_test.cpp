/*
 * Checks the text id that taskReminderRowId builds from a user, a task, an optional occurrence and
 * the minutes.
 */
#include "app/features/calendar/application/calendar_task_reminders.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace quorin;

TEST(TaskReminderRowId, PartsAreJoinedSoThatDifferentRowsNeverShareAnId)
{
    // This is 16 March 2026 09:00 UTC; the same number of milliseconds appears in the expected
    // ids.
    const QDateTime occurrence = QDateTime::fromMSecsSinceEpoch(1773651600000, Qt::UTC);
    struct Case {
        QString user;
        QString task;
        std::optional<QDateTime> occurrence;
        qint64 minutes;
        QString id;
    };
    // Without an occurrence its part is left out entirely, with no empty place between separators.
    const QList<Case> cases{
        {"u1", "t12", std::nullopt, 0, "u1_t12_0"},
        {"u1", "t1", std::nullopt, 20, "u1_t1_20"},
        {"u1", "t1", occurrence, 10, "u1_t1_1773651600000_10"},
        {"u1", "t11", occurrence, 0, "u1_t11_1773651600000_0"},
    };
    QSet<QString> seen;
    for (const Case &c : cases) {
        const QString id = taskReminderRowId(c.user, c.task, c.occurrence, c.minutes);
        EXPECT_EQ(id, c.id);
        seen.insert(id);
    }
    // Joined without a separator, the first two would both read "u1t120".
    EXPECT_EQ(seen.size(), cases.size());
}
