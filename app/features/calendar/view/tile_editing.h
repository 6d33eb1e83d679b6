#pragma once

// Hands the calendar screen's and the calendar pane's views their tiles, month cells and
// "+N" labels and the editing handlers of taps, double clicks, drag-to-create, drops and
// resizes. The pieces live as long as their host.

namespace quorin::calendar_view {

class CalendarPane;
class CalendarScreen;
class EventTiles;
class ItemMoves;
class PaneDragPreview;
class TaskTiles;
class ViewTaps;

struct ScreenEditing {
    EventTiles *mainTiles = nullptr;
    EventTiles *sideTiles = nullptr;
    ItemMoves *moves = nullptr;
    ViewTaps *taps = nullptr;
};
// Sets the screen's view decorator; the pieces are owned by the screen.
ScreenEditing attachScreenEditing(CalendarScreen &screen);

struct PaneEditing {
    TaskTiles *tiles = nullptr;
    ItemMoves *moves = nullptr;
    ViewTaps *taps = nullptr;
    PaneDragPreview *preview = nullptr;
};
PaneEditing attachPaneEditing(CalendarPane &pane);

} // namespace quorin::calendar_view
