#pragma once

#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/interaction/interaction_records.h"
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>

#include <optional>

class QPainter;

namespace quorin::calendar_engine {

class TextLayoutCache;

// What a preview layer paints with: its size, where it lies and the page's geometry.
struct PreviewLayerInputs {
    // The layer: W × Ht; R is the layer's offset from the page's left edge that the
    // reported rectangles add (the time-label width for the create preview, else 0).
    double width = 0;
    double height = 0;
    double timeLabelOffset = 0;
    bool rightToLeft = false;
    double textScale = 1;
    CalendarView view = CalendarView::week;
    // Day columns of the page (its visible dates; 7 in the month).
    int dayCount = 7;
    // The all-day area of the visible range, not capped, and the view header.
    double allDayHeight = 0;
    double headerHeight = 0;
    // Item rows of a month cell.
    int monthItemsPerCell = 1;
    // The time-axis offset of the record's page.
    double scrollOffset = 0;
};

// 10 outside the month when a day column is wider than 100, else 0.
double previewColumnGap(CalendarView view, double columnWidth);

// The box of an item being created; stores where it was painted in the record's outRect.
void paintDragCreatePreview(QPainter &painter, CreatePreviewState &record, const PreviewLayerInputs &inputs,
                            TextLayoutCache &texts);
// The outline of an item dragged in from another pane.
void paintExternalDragOutline(QPainter &painter, ExternalDragState &record, const PreviewLayerInputs &inputs);
// Where a dragged item would land: one outlined box per covered day or week row.
void paintDraggedItem(QPainter &painter, const ItemDragState &record, const PreviewLayerInputs &inputs,
                      TextLayoutCache &texts);
// The rectangles paintDraggedItem outlines (for tests and the tile delegate).
QList<QRectF> draggedItemBoxes(const ItemDragState &record, const PreviewLayerInputs &inputs);

// The new extent of an item whose edge is dragged, with the time at that edge.
struct ResizePreviewInputs {
    double width = 0;
    double height = 0;
    bool rightToLeft = false;
    double textScale = 1;
    // A and H.
    double allDayHeight = 0;
    double headerHeight = 0;
    CalendarView view = CalendarView::week;
    QString cursorKind;
    CalendarThemeData theme;
    DragDropSettings dragDropSettings;
    double timeLabelWidth = 0;
    double slotSize = 40;
    double scrollOffset = 0;
    double maxScrollExtent = 0;
    int dayCount = 7;
};
QList<QRectF> resizePreviewOutlines(const ResizeDetails &details, const ResizePreviewInputs &inputs);
void paintResizePreview(QPainter &painter, const ResizeDetails &details, const ResizePreviewInputs &inputs,
                        TextLayoutCache &texts);
// The label at the dragged edge, and where it stands; none in month and timelineMonth.
struct ResizeTimeLabel {
    QString text;
    QPointF topLeft;
    double layoutWidth = 0;
};
std::optional<ResizeTimeLabel> resizeTimeLabel(const ResizeDetails &details, const ResizePreviewInputs &inputs,
                                               TextLayoutCache &texts);

// The selection box of a page: the selected slot (day views, a quarter-hour aligned box
// as long as the default duration, at least 30 minutes), cell or timeline slot, and the
// selected item's tile.
struct SelectionPainterInputs {
    CalendarView view = CalendarView::week;
    QList<QDateTime> visibleDates;
    QDateTime minDate;
    QDateTime maxDate;
    int slotMinutes = 60;
    // Fills the box when given, else the decoration (a 2-pixel border) is drawn.
    std::optional<QColor> selectionColor;
    QColor decorationBorder;
    double slotExtent = 40;
    int selectionMinutes = 60;
    int rowIndex = -1;
    double rowHeight = 0;
    bool rightToLeft = false;
    double width = 0;
    double height = 0;
    // The body's offset on the page and its time-axis scroll.
    QPointF bodyOrigin;
    double scrollOffset = 0;
};
// The cell rectangle (body content coordinates) of `selectedDate`; the selected date is
// rounded to the quarter hour in the day views and timelines. None when nothing is drawn.
std::optional<QRectF> selectionCellRect(const SelectionPainterInputs &inputs, std::optional<QDateTime> &selectedDate);
void paintSelection(QPainter &painter, const SelectionPainterInputs &inputs, std::optional<QDateTime> &selectedDate,
                    const std::optional<QRectF> &selectedItemRect);

} // namespace quorin::calendar_engine
