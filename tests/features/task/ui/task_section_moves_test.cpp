#include "app/features/task/ui/task_section_moves.h"
#include "tests/features/task/task_controller_fixture.h"

using namespace quorin;
using namespace quorin::task;
using namespace quorin::test;

namespace {

QDateTime at(int dayOffset, int hour, int minute = 0)
{
    return QDateTime(QDate::currentDate().addDays(dayOffset), QTime(hour, minute), Qt::LocalTime);
}

QDateTime midnight(int dayOffset)
{
    return QDate::currentDate().addDays(dayOffset).startOfDay(Qt::LocalTime);
}

TaskEntity timedSpan(const QString &id, const QDateTime &start, const QDateTime &end)
{
    TaskEntity task = timedTask(id, start, id);
    task.endAt = end;
    task.occurrenceStart = start;
    task.occurrenceEnd = end;
    return task;
}

TaskListRow dayRow(std::optional<QDateTime> section, std::optional<TaskEntity> task = std::nullopt)
{
    TaskListRow row;
    row.kind = task ? TaskListRow::Kind::task : TaskListRow::Kind::emptySection;
    row.task = task;
    row.sectionKey = section;
    row.unscheduledSection = !section;
    row.overdueSection = section && *section == overdueSectionDate();
    return row;
}

class TaskSectionMovesTest : public TaskControllerFixture {};

} // namespace

TEST_F(TaskSectionMovesTest, DropMovesDatesByCalendarDays)
{
    const TaskEntity tuesday = timedSpan(QStringLiteral("tue"), at(1, 9), at(1, 10));
    const TaskEntity twoDays = timedSpan(QStringLiteral("two"), at(1, 22), at(3, 9));
    TaskEntity allDaySpan = timedSpan(QStringLiteral("span"), midnight(1), midnight(4));
    allDaySpan.isAllDay = true;
    TaskEntity undated = timedTask(QStringLiteral("undated"), at(0, 9));
    undated.startAt.reset();
    undated.endAt.reset();
    undated.occurrenceStart.reset();
    const TaskEntity overdue = timedSpan(QStringLiteral("late"), at(-3, 14), at(-3, 15));

    struct Case {
        const char *name;
        TaskEntity task;
        TaskListRow from;
        std::optional<QDateTime> target;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        bool allDay;
    };
    const QList<Case> cases{
        {"three days later, same times", tuesday, dayRow(midnight(1), tuesday), midnight(4), at(4, 9), at(4, 10), false},
        {"by its second day's row", twoDays, dayRow(midnight(2), twoDays), midnight(3), at(2, 22), at(4, 9), false},
        {"a spanning all-day task becomes one day", allDaySpan, dayRow(midnight(1), allDaySpan), midnight(2),
         midnight(2), midnight(3), true},
        {"unscheduled onto a day", undated, dayRow(std::nullopt, undated), midnight(2), midnight(2), midnight(3), true},
        {"onto the unscheduled section", tuesday, dayRow(midnight(1), tuesday), std::nullopt, std::nullopt,
         std::nullopt, false},
        {"from overdue onto today", overdue, dayRow(overdueSectionDate(), overdue), midnight(0), at(0, 14), at(0, 15),
         false},
        {"onto its own section", tuesday, dayRow(midnight(1), tuesday), midnight(1), at(1, 9), at(1, 10), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TaskMove> move =
            taskMoveForDrop(c.task, taskDragOriginDate(c.from), dayRow(c.target), QStringLiteral("user-ann"));
        ASSERT_TRUE(move);
        EXPECT_EQ(move->moved.startAt, c.start);
        EXPECT_EQ(move->moved.endAt, c.end);
        EXPECT_EQ(move->moved.isAllDay, c.allDay);
        EXPECT_EQ(move->moved.id, c.task.id);
        EXPECT_FALSE(move->moved.occurrenceStart);
        EXPECT_FALSE(move->moved.updatedAt);
        EXPECT_EQ(move->options.previousTask, c.task);
        EXPECT_FALSE(move->options.showSnack);
    }
    EXPECT_FALSE(taskMoveForDrop(tuesday, midnight(1), dayRow(overdueSectionDate()), QStringLiteral("user-ann")))
        << "a drop on the overdue section changes nothing";

    // Signed out, the moved task shows on the day it was dropped on, not moved again by
    // the demonstration tasks' date offset.
    signedInNotifier().setValue(false);
    const std::optional<TaskMove> signedOut =
        taskMoveForDrop(tuesday, taskDragOriginDate(dayRow(midnight(1), tuesday)), dayRow(midnight(4)), QString());
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(taskStartAt(signedOut->moved), at(4, 9));
    signedInNotifier().setValue(true);
}

TEST_F(TaskSectionMovesTest, LinkedEventTaskKeepsTheEventTitleAndLosesTheLink)
{
    TaskEntity linked = timedSpan(QStringLiteral("linked"), at(1, 9), at(1, 10));
    linked.title.reset();
    linked.linkedEvent = std::make_shared<const LinkedEvent>(
        LinkedEvent{QJsonObject{{QStringLiteral("googleEvent"),
                                 QJsonObject{{QStringLiteral("summary"), QStringLiteral("Board meeting")}}}}});
    linked.recurringTaskId = QStringLiteral("master");
    const std::optional<TaskMove> move =
        taskMoveForDrop(linked, midnight(1), dayRow(midnight(2)), QStringLiteral("user-ann"));
    ASSERT_TRUE(move);
    EXPECT_FALSE(move->moved.linkedEvent);
    EXPECT_FALSE(move->moved.recurringTaskId);
    EXPECT_EQ(move->moved.title, QStringLiteral("Board meeting"));
    EXPECT_EQ(move->moved.ownerId, QStringLiteral("user-ann"));
}

TEST_F(TaskSectionMovesTest, OnlyTheSectionUnderThePointerIsMarked)
{
    const TaskEntity task = timedSpan(QStringLiteral("t"), at(1, 9), at(1, 10));
    struct Case {
        const char *name;
        std::optional<QDateTime> hover;
        std::optional<QDateTime> origin;
        TaskListRow row;
        std::optional<bool> highlight;
    };
    const QList<Case> cases{
        {"no drag", std::nullopt, midnight(1), dayRow(midnight(2)), std::nullopt},
        {"the hovered day", midnight(2), midnight(1), dayRow(midnight(2), task), true},
        {"another day", midnight(2), midnight(1), dayRow(midnight(3)), false},
        {"the origin's own day", midnight(1), midnight(1), dayRow(midnight(1), task), false},
        {"overdue rows never", overdueSectionDate(), midnight(1), dayRow(overdueSectionDate(), task), false},
        {"the unscheduled section", unscheduledMarkerDate(), midnight(1), dayRow(std::nullopt, task), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskDropHighlight(c.hover, c.origin, c.row), c.highlight);
    }
}
