// The pane's task tiles: the check box's toggle and the drop and resize of a task, through
// the task hooks the program fills (tasks travel as opaque values here).

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/item_moves.h"
#include "app/features/calendar/view/pane_drag_preview.h"
#include "app/features/calendar/view/task_tiles.h"
#include "tests/features/calendar/application/event_list_fixture.h"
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
    QSet<QString> linked; // tasks that carry linked mails or messages
    QList<std::tuple<QString, QDateTime, QDateTime, bool>> moves;
    // A copy: the task, its new times, and the slot the drag began at.
    QList<std::tuple<QString, QDateTime, QDateTime, bool, QDateTime, QDateTime>> copies;
    // A task written for an event copy: the links' task, the copy's id and start.
    QList<std::tuple<QString, QString, QDateTime>> linkedCopies;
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
                                 CalendarTaskEditSourceType, const QDateTime &, const QDateTime &,
                                 std::function<void()>) {
            moves.append({task.toString(), start, end, allDay});
        };
        hooks->toggleTaskDone = [this](const QVariant &task, const QDateTime &occurrence, TabType) {
            toggles.append({task.toString(), occurrence});
            const QString id = task.toString();
            if (done.contains(id))
                done.remove(id);
            else
                done.insert(id);
        };
        hooks->copyTask = [this](const QVariant &task, const QDateTime &start, const QDateTime &end, bool allDay, TabType,
                                 CalendarTaskEditSourceType, const QDateTime &slotStart, const QDateTime &slotEnd) {
            copies.append({task.toString(), start, end, allDay, slotStart, slotEnd});
        };
        hooks->linkTaskToEventCopy = [this](const QVariant &task, const EventEntity &copy, TabType, const QDateTime &,
                                            const QDateTime &) {
            linkedCopies.append({task.toString(), eventId(copy).value_or(QString()), eventStartAt(copy)});
        };
        hooks->hasLinks = [this](const QVariant &task) { return linked.contains(task.toString()); };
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

    // A task record that carries an event (the pane's form of an event).
    void addEvent(const QString &id, const QDateTime &start, int minutes, const QJsonObject &extra = {})
    {
        TaskSourceFacts f;
        EventEntity event =
            test::googleEventAt(id, test::googleCalendarOf(QStringLiteral("work")), start, minutes, extra);
        event.isLocallyChanged = true;
        f.start = eventStartAt(event);
        f.displayEnd = eventEndAt(event);
        f.linkedEvent = event;
        facts.insert(id, f);
    }
    QString keyOf(const QString &id) const { return eventKey(*facts.value(id).linkedEvent); }

    // Drags the item that starts at `from` in a home pane and drops it at `to` with `held`.
    void dragAndDrop(const QString &id, const QDateTime &from, const QDateTime &to, Qt::KeyboardModifiers held)
    {
        TaskDataSource source(hooks->facts);
        source.setTasks(hooks->tasks());
        ItemMoveHost host;
        host.tab = TabType::home;
        host.tasks = &source;
        host.taskHooks = hooks;
        host.heldModifiers = [held] { return held; };
        ItemMoves moves(host);
        moves.onPaneItemDragStart({QVariant::fromValue(record(id, from)), from});
        moves.onCalendarDrop({QVariant::fromValue(record(id, to)), to, false});
    }

    AppointmentRecord record(const QString &id, const QDateTime &start) const
    {
        AppointmentRecord r;
        r.id = facts.value(id).linkedEvent ? keyOf(id) : id;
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

// Alt alone at the drop copies a pane task instead of moving it (also at the very same
// place); Alt with another key, or no key, moves it. Either way the copy or the move goes
// through the task hooks with the snapped times, the copy with the occurrence it came from.
TEST(TaskTiles, APaneTaskDroppedWithAltAloneIsCopied)
{
    struct Case {
        const char *name;
        Qt::KeyboardModifiers held;
        QDateTime dropAt;
        bool copies;
        QDateTime start, end;
    };
    const std::vector<Case> cases = {
        {"no key moves", Qt::NoModifier, at(3, 31, 14, 8), false, at(3, 31, 14, 15), at(3, 31, 15, 45)},
        {"Alt copies", Qt::AltModifier, at(3, 31, 14, 8), true, at(3, 31, 14, 15), at(3, 31, 15, 45)},
        {"Alt and Shift move", Qt::AltModifier | Qt::ShiftModifier, at(3, 31, 14, 8), false, at(3, 31, 14, 15),
         at(3, 31, 15, 45)},
        {"Alt at the same place copies", Qt::AltModifier, at(3, 28, 10), true, at(3, 28, 10), at(3, 28, 11, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tasks tasks;
        tasks.add("t", at(3, 28, 10), at(3, 28, 11, 30));
        tasks.dragAndDrop("t", at(3, 28, 10), c.dropAt, c.held);
        if (c.copies) {
            EXPECT_TRUE(tasks.moves.isEmpty());
            ASSERT_EQ(tasks.copies.size(), 1);
            EXPECT_EQ(tasks.copies.at(0), std::make_tuple(QStringLiteral("t"), c.start, c.end, false, at(3, 28, 10),
                                                          at(3, 28, 11, 30)));
        } else {
            EXPECT_TRUE(tasks.copies.isEmpty());
            ASSERT_EQ(tasks.moves.size(), 1);
            EXPECT_EQ(tasks.moves.at(0), std::make_tuple(QStringLiteral("t"), c.start, c.end, false));
        }
        EXPECT_EQ(tasks.recorded, QStringList({"task action", "last created task"}));
    }
}

// An event dropped in the pane records the time saved by a calendar action, whether it is
// moved or copied; copied with Alt, the mails and messages its task carried go on a task
// of the copy (at the copy's new place), and an event without links gets no task.
TEST(TaskTiles, APaneEventDropRecordsACalendarActionAndAnAltCopyKeepsItsLinks)
{
    struct Case {
        const char *name;
        Qt::KeyboardModifiers held;
        bool withLinks;
        bool linksCopied;
    };
    const std::vector<Case> cases = {
        {"moved", Qt::NoModifier, true, false},
        {"copied with links", Qt::AltModifier, true, true},
        {"copied without links", Qt::AltModifier, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tasks tasks;
        tasks.addEvent("ev", at(3, 28, 9), 60);
        if (c.withLinks)
            tasks.linked.insert("ev");
        tasks.dragAndDrop("ev", at(3, 28, 9), at(3, 30, 13, 53), c.held);
        EXPECT_EQ(tasks.recorded, QStringList{"calendar action"});
        EXPECT_TRUE(tasks.moves.isEmpty() && tasks.copies.isEmpty()) << "an event is no task of its own";
        if (!c.linksCopied) {
            EXPECT_TRUE(tasks.linkedCopies.isEmpty());
            continue;
        }
        ASSERT_EQ(tasks.linkedCopies.size(), 1);
        const auto &[links, copyId, copyStart] = tasks.linkedCopies.at(0);
        EXPECT_EQ(links, QStringLiteral("ev"));
        EXPECT_NE(copyId, QStringLiteral("ev")) << "the copy has an id of its own";
        EXPECT_EQ(copyStart, at(3, 30, 14));
    }
}

// Which form a pane tile takes: rows with their time text under a month grid; one line
// for all-day and multi-day items; in the time slots a time line above the title once
// the content is higher than a body line, a small line and 2 px (28 px at a text scale
// of 1). Only tasks carry a check box; an item without a colour draws nothing.
namespace {

// A home pane's tiles over these tasks, in the week or the month view.
TaskTileHost paneHost(const Tasks &tasks, bool month)
{
    TaskTileHost host;
    host.hooks = tasks.hooks;
    host.values = [month] {
        TileHostValues values{TileHost::pane};
        values.monthView = month;
        return values;
    };
    return host;
}

} // namespace

TEST(TaskTiles, APaneTileTakesItsFormFromItsItemAndItsHeight)
{
    Tasks tasks;
    tasks.add("t", at(3, 28, 10), at(3, 28, 11, 30));
    tasks.add("d", at(3, 29, 0), at(3, 31, 0), true);
    tasks.add("long", at(3, 24, 10), at(3, 26, 11));
    tasks.addEvent("ev", at(3, 28, 9, 30), 60);
    tasks.add("grey", at(3, 28, 10), at(3, 28, 11));
    tasks.facts["grey"].backgroundColor.reset();
    using Form = PaneTileLook::Form;
    struct Case {
        const char *name;
        QString id;
        QDateTime start;
        bool month;
        double height;
        std::optional<Form> form;
        std::optional<QString> timeText;
        QString text;
        bool checkBox;
    };
    const std::vector<Case> cases = {
        {"timed task, 31 px: time line", "t", at(3, 28, 10), false, 31, Form::timed, formatShortTime(at(3, 28, 10)), "t",
         true},
        {"timed task, 30 px: no time line", "t", at(3, 28, 10), false, 30, Form::timed, std::nullopt, "t", true},
        {"all-day task: one line", "d", at(3, 29, 0), false, 60, Form::singleLine, std::nullopt, "d", true},
        {"multi-day task: one line with its start", "long", at(3, 24, 10), false, 60, Form::singleLine, std::nullopt,
         QStringLiteral("long \u00b7 ") + formatShortTime(at(3, 24, 10)) + QLatin1Char(' '), true},
        {"event, 60 px: its start above", "ev", at(3, 28, 9, 30), false, 60, Form::timed,
         formatShortTime(at(3, 28, 9, 30)), "", false},
        {"task in month: its range", "t", at(3, 28, 10), true, 50, Form::compact,
         formatShortTime(at(3, 28, 10)) + QStringLiteral(" - ") + formatShortTime(at(3, 28, 11, 30)), "t", true},
        {"event in month: its start alone", "ev", at(3, 28, 9, 30), true, 50, Form::compact,
         formatShortTime(at(3, 28, 9, 30)), "", false},
        {"no colour: nothing", "grey", at(3, 28, 10), false, 60, std::nullopt, std::nullopt, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TaskTileHost host = paneHost(tasks, c.month);
        TaskTiles tiles(host);
        const QRectF bounds(0, 0, 120, c.height);
        const std::optional<PaneTileLook> look =
            tiles.lookOf(QVariant::fromValue(tasks.record(c.id, c.start)), bounds, QDateTime(c.start.date(), QTime(0, 0)));
        ASSERT_EQ(look.has_value(), c.form.has_value());
        if (!look)
            continue;
        EXPECT_EQ(look->form, *c.form);
        EXPECT_EQ(look->timeText, c.timeText);
        // An event's text is its title (and its place).
        if (c.id != "ev")
            EXPECT_EQ(look->text, c.text);
        else
            EXPECT_TRUE(look->text.startsWith(eventTitle(*tasks.facts.value("ev").linkedEvent).value_or(QString())));
        EXPECT_EQ(look->checkBox.has_value(), c.checkBox);
        if (look->checkBox) {
            // The box a tap looks for is the one drawn, left of the text.
            EXPECT_EQ(*look->checkBox, taskCheckBoxRect(bounds, c.month, *c.form == Form::singleLine, c.id == "d"));
            EXPECT_LE(look->checkBox->right(), look->content.left());
        }
    }
}

// A pane event with an online meeting shows the button where its tile has room; a press
// on it opens the meeting, and only a web address is ever opened.
TEST(TaskTiles, APaneEventsConferenceButtonOpensOnlyAWebMeeting)
{
    Tasks tasks;
    const QString meeting = QStringLiteral("https://meet.example.com/abc-defg-hij");
    tasks.addEvent("meet", at(3, 28, 9), 60, {{"hangoutLink", meeting}});
    tasks.addEvent("script", at(3, 28, 9), 60, {{"hangoutLink", "javascript:alert(1)"}});
    tasks.add("t", at(3, 28, 9), at(3, 28, 10));
    struct Case {
        const char *name;
        QString id;
        bool month;
        QSizeF size;
        std::optional<QRectF> button;
    };
    const std::vector<Case> cases = {
        {"regular tile: top-right corner", "meet", false, {120, 60}, QRectF(86, 0, 32, 32)},
        {"100 px wide: no room", "meet", false, {100, 60}, std::nullopt},
        {"32 px high: no room", "meet", false, {120, 32}, std::nullopt},
        {"month row: at its right end", "meet", true, {200, 50}, QRectF(148, 12, 42, 26)},
        {"not a web address: none", "script", false, {120, 60}, std::nullopt},
        {"a task: none", "t", false, {120, 60}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QUrl> opened;
        TaskTileHost host = paneHost(tasks, c.month);
        host.openLink = [&opened](const QUrl &link) { opened.append(link); };
        TaskTiles tiles(host);
        const QRectF bounds(QPointF(0, 0), c.size);
        const QVariant item = QVariant::fromValue(tasks.record(c.id, at(3, 28, 9)));
        const std::optional<PaneTileLook> look = tiles.lookOf(item, bounds, QDateTime(QDate(2025, 3, 28), QTime(0, 0)));
        ASSERT_TRUE(look);
        EXPECT_EQ(look->conference, c.button);
        // The press where the button is (or would be) in a regular tile.
        const QPointF press = c.button ? c.button->center() : QPointF(c.size.width() - 18, 16);
        const bool taken = tiles.pressAt(item, bounds, press);
        if (c.button) {
            EXPECT_TRUE(taken);
            EXPECT_EQ(opened, QList<QUrl>{QUrl(meeting)});
            EXPECT_LE(look->content.right(), c.button->left()) << "the text stays left of the button";
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
    }
}

// What the pane's next item is made of, from the user's and the device's records: its
// kind by the drag and double-click actions (the last created kind for lastCreated), the
// task's colour and length, the home tab's default calendar, else the last used one,
// else the first.
TEST(TaskTiles, ThePanesNextItemFollowsTheStoredSettings)
{
    CalendarEntity first = test::googleCalendarOf(QStringLiteral("first"));
    first.backgroundColor = QStringLiteral("#112233");
    CalendarEntity home = test::googleCalendarOf(QStringLiteral("home"));
    home.backgroundColor = QStringLiteral("#445566");
    CalendarEntity used = test::googleCalendarOf(QStringLiteral("used"));
    used.backgroundColor = QStringLiteral("#778899");
    const QList<CalendarEntity> calendars{first, home, used};
    struct Case {
        const char *name;
        CalendarUserSettings user;
        std::optional<CalendarLocalSettings> local;
        bool dragMakesTask, doubleClickMakesTask;
        std::optional<QColor> calendarColour, taskColour;
        std::optional<int> taskMinutes;
    };
    CalendarUserSettings unset;
    CalendarUserSettings chosen;
    chosen.inboxCalendarDragActionType = QStringLiteral("lastCreated");
    chosen.inboxCalendarDoubleClickActionType = QStringLiteral("task");
    chosen.homeCalendarDefaultCalendarId = calendarKey(home);
    chosen.taskColorHex = QStringLiteral("00FF00");
    chosen.taskDefaultDurationInMinutes = 25;
    CalendarUserSettings unreadable = chosen;
    unreadable.taskColorHex = QStringLiteral("green");
    unreadable.homeCalendarDefaultCalendarId = QString();
    unreadable.inboxCalendarDragActionType = QStringLiteral("sideways");
    CalendarLocalSettings taskLast;
    taskLast.inboxLastCreateEventType = QStringLiteral("task");
    taskLast.lastUsedCalendarIds = QStringList{calendarKey(used)};
    const std::vector<Case> cases = {
        {"nothing stored", unset, std::nullopt, false, false, QColor("#112233"), std::nullopt, std::nullopt},
        {"chosen, a task created last", chosen, taskLast, true, true, QColor("#445566"), QColor(0, 255, 0), 25},
        {"chosen, nothing created yet", chosen, CalendarLocalSettings{}, false, true, QColor("#445566"),
         QColor(0, 255, 0), 25},
        {"unreadable values count as unset", unreadable, taskLast, false, true, QColor("#778899"), std::nullopt, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PaneCreateSettings settings = paneCreateSettingsOf(c.user, c.local, calendars);
        EXPECT_EQ(paneCreatesTask(settings.dragAction, settings.lastCreatedWasTask), c.dragMakesTask);
        EXPECT_EQ(paneCreatesTask(settings.doubleClickAction, settings.lastCreatedWasTask), c.doubleClickMakesTask);
        EXPECT_EQ(settings.defaultCalendarColor, c.calendarColour);
        EXPECT_EQ(settings.taskColor, c.taskColour);
        EXPECT_EQ(settings.taskMinutes, c.taskMinutes);
    }
    EXPECT_FALSE(paneCreateSettingsOf(chosen, taskLast, {}).defaultCalendarColor) << "no calendars, no colour";

    // Positions scale by the stored pixel ratio over the window's.
    EXPECT_DOUBLE_EQ(pixelRatioFactorOf(2.0, 1.5), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(pixelRatioFactorOf(std::nullopt, 1.5), 1.0);
    EXPECT_DOUBLE_EQ(pixelRatioFactorOf(1.0, 2.0), 0.5);
}
