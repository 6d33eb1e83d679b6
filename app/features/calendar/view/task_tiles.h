#pragma once

// The calendar pane's tiles: tasks and events together (an event is carried by a task
// whose linked event is set). A task's tile carries a check box that marks it done, or
// not done again, without opening it.

#include "app/core/tab_type.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/views/page_delegates.h"
#include "app/features/calendar/view/event_tiles.h"

#include <QDateTime>
#include <QObject>
#include <QRectF>
#include <QUrl>
#include <QVariant>

#include <functional>

class QPainter;
#include <memory>
#include <optional>

namespace quorin::calendar_engine {
class TextLayoutCache;
}

namespace quorin::calendar_view {

struct CalendarTaskHooks;

struct TaskTileHost {
    std::shared_ptr<CalendarTaskHooks> hooks;
    TabType tab = TabType::home;
    std::function<TileHostValues()> values;
    // Whether a task is done (its status); the task records belong to the task feature.
    std::function<bool(const QVariant &task)> isDone;
    // The analytics event of a check (trackEvent when unset).
    std::function<void(const QString &name)> track;
    // Opens an event's online meeting (the desktop's URL handler when unset).
    std::function<void(const QUrl &link)> openLink;
};

// Where the check box of a task's tile sits: 16 px square in compact tiles, centred on
// the title line; 12 in regular tiles, centred in the single line of all-day and
// multi-day tasks, else at the bottom of the paragraph's first line (below the time line
// when the tile is high enough for it). Timed tiles keep 2 px free at the top.
QRectF taskCheckBoxRect(const QRectF &tileBounds, bool compact, bool singleLine, bool allDay = false,
                        double textScale = 1);

// What one pane tile draws, decided from its item, its place and the host.
struct PaneTileLook {
    // compact: a row under the month grid (time text above the title line); singleLine:
    // an all-day or multi-day item in one centred line; timed: the time line (when it
    // fits) above the paragraph.
    enum class Form { compact, singleLine, timed };
    Form form = Form::timed;
    EventTileLook item;
    bool isTask = false;
    bool done = false;
    QRectF tile;
    QRectF content;
    std::optional<QRectF> checkBox;
    // The conference button of an event with an online meeting, where the tile has room.
    std::optional<QRectF> conference;
    // Compact: the time text; timed: the time line, none when the tile is too low for it.
    std::optional<QString> timeText;
    // The single line, the paragraph, or the compact title line.
    QString text;
    int maxLines = 1;
    // False when the tile is too low for one line: the frame alone is drawn.
    bool showsText = true;
};

class TaskTiles {
public:
    explicit TaskTiles(TaskTileHost host);
    ~TaskTiles();

    calendar_engine::ItemTilePainter painter();
    void paint(QPainter &painter, const calendar_engine::AppointmentBuilderInfo &info);

    // The task record an engine item stands for (the hooks' list, by item id).
    QVariant taskOf(const QVariant &item) const;
    // The tile of an engine item drawn at `bounds` on `cellDate`; none when it draws
    // nothing (no colour, no start or end).
    std::optional<PaneTileLook> lookOf(const QVariant &item, const QRectF &bounds, const QDateTime &cellDate,
                                       double unobstructed = 1'000'000) const;
    // A tap on a tile at `bounds`: on the check box of a task it toggles the task, on the
    // conference button of an event it opens the meeting; either answers true.
    bool pressAt(const QVariant &item, const QRectF &bounds, const QPointF &local);
    // The check box's action: at most once per task in 50 ms; "home_task_check_done" when
    // the task is not done yet; the toggle through the task hooks.
    // The occurrence toggled is the one the tile stands for (the task's own start when none).
    void toggleTaskFromTile(const QVariant &task, const std::optional<QDateTime> &occurrenceStart = std::nullopt);
    int toggles() const { return m_toggles; }

private:
    void paintTile(QPainter &painter, const PaneTileLook &look);

    TaskTileHost m_host;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<calendar_engine::TextLayoutCache> m_texts;
    int m_toggles = 0;
};

} // namespace quorin::calendar_view
