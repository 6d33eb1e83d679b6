/*
 * Checks that taskWithOccurrence returns a copy of the task that carries the given occurrence's
 * start and end, while its own start, id and linked event stay as they were, and that it returns
 * nothing when there is no task.
 */
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/data/task_entity.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(TaskWithOccurrence, TheCopyCarriesTheOccurrenceAndKeepsEverythingElse)
{
    TaskEntity task;
    task.id = QStringLiteral("daily");
    task.title = QStringLiteral("Water the plants");
    task.startAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    task.endAt = task.startAt->addSecs(1800);
    task.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{QJsonObject{{"calendarType", "google"}}});
    // Fifteen days after the task's own start, so an occurrence written over startAt would show.
    const QDateTime start(QDate(2026, 3, 16), QTime(8, 0), Qt::UTC);
    const QDateTime end = start.addSecs(1800);

    const std::optional<TaskEntity> copy = taskWithOccurrence(task, {start, end});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->occurrenceStart, std::optional(start));
    EXPECT_EQ(copy->occurrenceEnd, std::optional(end));
    EXPECT_EQ(copy->startAt, task.startAt);
    EXPECT_EQ(copy->id, task.id);
    EXPECT_EQ(copy->linkedEvent->json, task.linkedEvent->json);
    EXPECT_FALSE(taskWithOccurrence(std::nullopt, {start, end}).has_value());
}
