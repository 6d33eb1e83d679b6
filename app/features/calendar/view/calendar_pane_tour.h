#pragma once

// The guided tour's task steps in the calendar pane: the pane follows the tour's current
// step key, moves to the demonstration time and opens the sample tasks' popups at the
// tiles the steps point at.

#include <QRect>
#include <QVariant>

#include <memory>
#include <optional>

class QString;
class QWidget;

namespace quorin::calendar_view {

class CalendarPane;
class TaskTiles;

// A tile of the pane on its current page: the page, the tile in the page's coordinates
// and the task record it stands for.
struct PaneTileSpot {
    QWidget *page = nullptr;
    QRect rect;
    QVariant task;
};

// The pane's tile carrying the tour target key `tileKey` ("taskOnCalendarShowcaseKey":
// the sample mail task's tile; "eventOnCalendarShowcaseKey": the tile of the sample
// event). None when the page does not show it or it has no width.
std::optional<PaneTileSpot> paneTourTile(CalendarPane &pane, const TaskTiles &tiles, const QString &tileKey);

// Makes the pane play the tour's task steps for as long as it lives.
void wirePaneTour(CalendarPane &pane, std::shared_ptr<TaskTiles> tiles);

} // namespace quorin::calendar_view
