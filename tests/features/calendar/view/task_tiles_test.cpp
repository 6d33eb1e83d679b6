// The pane's task tiles: the check box's toggle and the drop and resize of a task, through
// the task hooks the program fills (tasks travel as opaque values here).

#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/item_moves.h"
#include "app/features/calendar/view/task_tiles.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {

QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute));
}

struct Tasks {
    QHash<QString, TaskSourceFacts> facts;
    QSet<QString> done;
    QList<std::tuple<QString, QDateTime, QDateTime, bool>> moves;
    QList<std::pair<QString, QDateTime>> toggles;
    QStringList recorded;
    std::shared_ptr<CalendarTaskHooks> hooks = std::make_shared<CalendarTaskHooks>();

    Tasks()
    {
        hooks->tasks = [this] {
            QList<QVariant> list;
            for (const QString &id : facts.keys())
                list.append(id);
            return list;
        };
        hooks->facts = [this](const QVariant &task) { return facts.value(task.toString()); };
        hooks->moveTask = [this](const QVariant &task, const QDateTime &start, const QDateTime &end, bool allDay, TabType,
                                 CalendarTaskEditSourceType) { moves.append({task.toString(), start, end, allDay}); };
        hooks->toggleTaskDone = [this](const QVariant &task, const QDateTime &occurrence, TabType) {
            toggles.append({task.toString(), occurrence});
            const QString id = task.toString();
            if (done.contains(id))
                done.remove(id);
            else
                done.insert(id);
        };
        hooks->recordTaskUserAction = [this] { recorded.append("task action"); };
        hooks->recordCalendarUserAction = [this] { recorded.append("calendar action"); };
        hooks->rememberTaskCreated = [this] { recorded.append("last created task"); };
        hooks->isDone = [this](const QVariant &task) { return done.contains(task.toString()); };
    }

    void add(const QString &id, const QDateTime &start, const QDateTime &end, bool allDay = false)
    {
        TaskSourceFacts f;
        f.id = id;
        f.title = id;
        f.start = start;
        f.displayEnd = end;
        f.isAllDay = allDay;
        f.backgroundColor = QColor("#4caf50");
        facts.insert(id, f);
    }

    AppointmentRecord record(const QString &id, const QDateTime &start) const
    {
        AppointmentRecord r;
        r.id = id;
        r.startTime = start;
        return r;
    }
};

} // namespace

// Two presses on a task's check box within 50 ms toggle it once; 60 ms apart, twice. Only
// checking a task that is not done yet is logged.
TEST(TaskTiles, TheCheckBoxTogglesOncePerFiftyMillisecondsAndLogsOnlyChecks)
{
    Tasks tasks;
    tasks.add("t", at(3, 14, 10), at(3, 14, 11));
    QStringList logged;
    TaskTileHost host;
    host.hooks = tasks.hooks;
    host.values = [] { return TileHostValues{TileHost::pane}; };
    host.isDone = tasks.hooks->isDone;
    host.track = [&](const QString &name) { logged.append(name); };
    TaskTiles tiles(host);
    const QRectF bounds(0, 0, 120, 60);
    const QPointF box = taskCheckBoxRect(bounds, false, false).center();
    const QVariant item = QVariant::fromValue(tasks.record("t", at(3, 14, 10)));

    EXPECT_TRUE(tiles.pressAt(item, bounds, box));
    EXPECT_TRUE(tiles.pressAt(item, bounds, box));
    EXPECT_EQ(tasks.toggles.size(), 1);
    EXPECT_EQ(logged, QStringList{"home_task_check_done"});
    test::spin(60ms);
    EXPECT_TRUE(tiles.pressAt(item, bounds, box));
    EXPECT_EQ(tasks.toggles.size(), 2);
    EXPECT_EQ(logged.size(), 1) << "unchecking a done task is not logged";
    EXPECT_EQ(tasks.toggles.last().second, at(3, 14, 10));
    // Off the box the tap is the tile's: nothing toggles.
    test::spin(60ms);
    EXPECT_FALSE(tiles.pressAt(item, bounds, QPointF(100, 40)));
    EXPECT_EQ(tasks.toggles.size(), 2);
}

// A pane task dropped or resized goes to the task hooks with the snapped times and its
// length; an all-day task dropped into the time slots gets the task's default length.
TEST(TaskTiles, PaneTaskDropsAndResizesGoThroughTheTaskHooks)
{
    Tasks tasks;
    tasks.add("t", at(3, 28, 10), at(3, 28, 11, 30));
    tasks.add("d", at(3, 29, 0), at(3, 31, 0), true);
    TaskDataSource source(tasks.hooks->facts);
    source.setTasks(tasks.hooks->tasks());
    ItemMoveHost host;
    host.tab = TabType::home;
    host.tasks = &source;
    host.taskHooks = tasks.hooks;
    host.defaultDuration = [](bool isTask) { return isTask ? 25min : 60min; };
    host.heldModifiers = [] { return Qt::NoModifier; };
    ItemMoves moves(host);

    moves.onPaneItemDragStart({QVariant::fromValue(tasks.record("t", at(3, 28, 10))), at(3, 28, 10)});
    EXPECT_TRUE(moves.fields().draggingItem);
    moves.onCalendarDrop({QVariant::fromValue(tasks.record("t", at(3, 31, 14, 8))), at(3, 31, 14, 8), false});
    EXPECT_FALSE(moves.fields().draggingItem);
    ASSERT_EQ(tasks.moves.size(), 1);
    EXPECT_EQ(tasks.moves.at(0), std::make_tuple(QStringLiteral("t"), at(3, 31, 14, 15), at(3, 31, 15, 45), false));
    // The drop records the time saved by a task action, then "task" as the last created type.
    EXPECT_EQ(tasks.recorded, QStringList({"task action", "last created task"}));

    moves.onPaneItemDragStart({QVariant::fromValue(tasks.record("d", at(3, 29, 0))), at(3, 29, 0)});
    moves.onCalendarDrop({QVariant::fromValue(tasks.record("d", at(3, 30, 9))), at(3, 30, 9), false});
    ASSERT_EQ(tasks.moves.size(), 2);
    EXPECT_EQ(tasks.moves.at(1), std::make_tuple(QStringLiteral("d"), at(3, 30, 9), at(3, 30, 9, 25), false));

    moves.onPaneResizeStart({QVariant::fromValue(tasks.record("t", at(3, 28, 10)))});
    moves.onPaneResizeEnd({QVariant::fromValue(tasks.record("t", at(3, 28, 10))), at(3, 28, 10), at(3, 28, 10, 4)});
    ASSERT_EQ(tasks.moves.size(), 3);
    EXPECT_EQ(tasks.moves.at(2), std::make_tuple(QStringLiteral("t"), at(3, 28, 10), at(3, 28, 10, 15), false));

    // Dropped where it was: nothing is written.
    moves.onPaneItemDragStart({QVariant::fromValue(tasks.record("t", at(3, 28, 10))), at(3, 28, 10)});
    tasks.recorded.clear();
    moves.onCalendarDrop({QVariant::fromValue(tasks.record("t", at(3, 28, 10))), at(3, 28, 10), false});
    EXPECT_EQ(tasks.moves.size(), 3);
    EXPECT_TRUE(tasks.recorded.isEmpty());
}
