/*
 * Draws what lies over the calendar pages: drag, create and external previews above the pager, and
 * selection, hover and resize feedback above a page. A stack widget keeps itself as large as its
 * parent and on top of it, scales its painter by the zoom, and runs its layers in the order they
 * were added. Position notifiers in the interaction records ask for repaints; the paint methods
 * then gather pager and page state into plain input structs and leave geometry and drawing to the
 * preview painting functions. The listeners are removed from those records in the destructors, so
 * the interaction objects have to outlive these widgets. Painting the create and external previews
 * also writes their boxes back into the records.
 */
#include "app/features/calendar/engine/interaction/preview_layers.h"

#include "app/core/guarded_call.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/interaction/page_interaction.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/interaction/preview_painting.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_painters.h"
#include "app/core/time/calendar_dates.h"
#include "app/ui/app_theme.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>
#include <limits>

namespace quorin::calendar_engine {

namespace {

double zoom() { return ui::UiMetrics::instance().zoom(); }

double textScale() { return ui::UiMetrics::instance().textScale(); }

} // namespace

// Each axis is settled on its own. An offer of infinite width and height 300, with an own size of
// 50 by 40, gives 50 by 300.
QSizeF sizedStackSize(const QSizeF &offered, double width, double height)
{
    const double w = std::isinf(offered.width()) ? width : offered.width();
    const double h = std::isinf(offered.height()) ? height : offered.height();
    return QSizeF(w, h);
}

// The parent is used at once for the event filter, so it must not be null. The filter is what lets
// the stack follow the parent's later size changes, and the first fit() covers the size the parent
// already has.
SizedLayerStack::SizedLayerStack(QWidget *parent, double width, double height)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
{
    // Without this the stack, which covers its whole parent, would take the presses and moves
    // meant for the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    fit();
    show();
}

// Takes the parent's size, or the stack's own width and height when it has no parent, since the
// offer is then infinite on both axes. The closing raise() puts the stack above its siblings
// again.
void SizedLayerStack::fit()
{
    const QSizeF offered = parentWidget() ? QSizeF(parentWidget()->size())
                                          : QSizeF(std::numeric_limits<double>::infinity(),
                                                   std::numeric_limits<double>::infinity());
    const QSizeF size = sizedStackSize(offered, m_width, m_height);
    setGeometry(QRect(QPoint(0, 0), size.toSize()));
    raise();
}

// A resize of the parent changes the area to cover, and a child added later would otherwise lie
// above the layers. Both are answered by fit(). The result is false so that the parent still
// handles its own event.
bool SizedLayerStack::eventFilter(QObject *watched, QEvent *event)
{
    return runGuarded("SizedLayerStack::eventFilter", false, [&]() -> bool {
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            fit();
        return false;
    });
}

// Layers work in logical pixels: at zoom 1.5 a widget 900 pixels wide is handed to them as 600,
// and the painter scales their drawing back up. Each layer runs between save() and restore(), so
// one that leaves a clip, pen or brush set, as the cell hover does with its clip, cannot affect
// the next.
void SizedLayerStack::paintEvent(QPaintEvent *)
{
    runGuarded("SizedLayerStack::paintEvent", [&] {
        ++m_paints;
        QPainter painter(this);
        const double z = zoom();
        painter.scale(z, z);
        const QSizeF logical(width() / z, height() / z);
        for (const Layer &layer : m_layers) {
            painter.save();
            layer(painter, logical);
            painter.restore();
        }
    });
}

// The order of the addLayer calls is the stacking order: the dragged item lies lowest and the
// external outline on top. The own size of 0 by 0 matters only without a parent. The three handles
// are kept because the listeners capture this widget and have to be taken off again in the
// destructor.
PreviewLayersWidget::PreviewLayersWidget(PagerInteraction &interaction, QWidget *overlay)
    : SizedLayerStack(overlay, 0, 0)
    , m_interaction(interaction)
    , m_texts(std::make_unique<TextLayoutCache>(64))
{
    addLayer([this](QPainter &painter, const QSizeF &) { paintItemDrag(painter); });
    addLayer([this](QPainter &painter, const QSizeF &) { paintCreate(painter); });
    addLayer([this](QPainter &painter, const QSizeF &) { paintExternal(painter); });
    m_itemListener = interaction.itemDrag().position.listeners.add([this] { onItemDragChanged(); });
    m_createListener = interaction.createPreview().previewPosition.listeners.add([this] { update(); });
    m_externalListener = interaction.externalDrag().previewPosition.listeners.add([this] { update(); });
}

// The records belong to the interaction and can live on after this widget, so listeners left there
// would call into a destroyed object. The interaction itself must still exist at this point.
PreviewLayersWidget::~PreviewLayersWidget()
{
    m_interaction.itemDrag().position.listeners.remove(m_itemListener);
    m_interaction.createPreview().previewPosition.listeners.remove(m_createListener);
    m_interaction.externalDrag().previewPosition.listeners.remove(m_externalListener);
}

// Asks for a repaint on each change, but counts a rebuild only when the tile's key changes. Fifty
// moves of one tile count once. A notification without a dragged item empties the key without
// counting, so picking the same tile up afterwards counts again.
void PreviewLayersWidget::onItemDragChanged()
{
    const ItemDragState &drag = m_interaction.itemDrag();
    std::optional<QString> key;
    if (drag.draggedItem && drag.draggedItem->item)
        key = tileHoverKey(*drag.draggedItem->item);
    if (key != m_itemTileKey) {
        m_itemTileKey = key;
        if (key)
            ++m_itemRebuilds;
    }
    update();
}

namespace {

// Gathers the pager's current measures in logical pixels. The create layer gets the full width and
// the label column as an offset, the others get the width without that column. With a pager 800
// wide and labels of 50, that is 800 with offset 50 against 750 with offset 0, so both divide the
// same 750 into day columns.
PreviewLayerInputs layerInputs(const CalendarPager &pager, bool create)
{
    PreviewLayerInputs in;
    const CalendarPageWidget *page = pager.currentPage();
    const double z = zoom();
    const double T = pager.timeLabelWidth();
    in.width = create ? pager.width() / z : pager.width() / z - T;
    in.height = pager.height() / z;
    in.timeLabelOffset = create ? T : 0;
    in.rightToLeft = pager.config().rightToLeft;
    in.textScale = textScale();
    in.view = pager.config().view;
    in.dayCount = int(pager.currentVisibleDates().size());
    // The visible all-day height is the collapsed height plus what the page currently adds to it;
    // the timed boxes start below this sum.
    in.allDayHeight = page->collapsedAllDayHeight() + page->allDayOverflow();
    in.headerHeight = pager.viewHeaderHeight();
    // Kept at one or more because the month preview divides a cell's height by this number.
    in.monthItemsPerCell = std::max(1, pager.config().monthSettings.appointmentDisplayCount);
    return in;
}

// The record holds a guarded pointer, so a page that was never set or has been destroyed reads as
// null here and counts as not scrolled.
double scrollOf(const QPointer<CalendarPageWidget> &page) { return page ? page->timeAxisOffset() : 0; }

} // namespace

void PreviewLayersWidget::refreshOutRects()
{
    // The painters store where they put each box; drawing into an image gives the same.
    if (!m_interaction.pager())
        return;
    // One pixel is enough, because the boxes are computed from the layer inputs and not from the
    // size or scale of the paint device. If a record has no box to show, its earlier rectangle
    // stays as it was.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    paintCreate(painter);
    paintExternal(painter);
}

void PreviewLayersWidget::paintCreate(QPainter &painter)
{
    CalendarPager *pager = m_interaction.pager();
    if (!pager)
        return;
    // Taken by non-const reference because painting stores the box in the record's outRect.
    CreatePreviewState &record = m_interaction.createPreview();
    PreviewLayerInputs in = layerInputs(*pager, true);
    // The scroll offset is that of the page the record points to, which need not be the pager's
    // current page that supplied the other measures.
    in.scrollOffset = scrollOf(record.scrollPage);
    paintDragCreatePreview(painter, record, in, *m_texts);
}

void PreviewLayersWidget::paintExternal(QPainter &painter)
{
    CalendarPager *pager = m_interaction.pager();
    if (!pager)
        return;
    ExternalDragState &record = m_interaction.externalDrag();
    PreviewLayerInputs in = layerInputs(*pager, false);
    in.scrollOffset = scrollOf(record.scrollPage);
    paintExternalDragOutline(painter, record, in);
}

// Paints in two steps: first the tile drawn by the configured painter, if there is one, then the
// outline and text of the dragged item over it. Nothing is drawn until the record has an item, its
// tile and a position.
void PreviewLayersWidget::paintItemDrag(QPainter &painter)
{
    CalendarPager *pager = m_interaction.pager();
    const ItemDragState &record = m_interaction.itemDrag();
    if (!pager || !record.draggedItem || !record.draggedItem->item || !record.draggedItem->tile
        || !record.position.value())
        return;
    PreviewLayerInputs in = layerInputs(*pager, false);
    in.scrollOffset = scrollOf(record.scrollPage);
    const ItemTilePainter &tile = m_interaction.config().itemTilePainter;
    if (tile) {
        // The screens' tile of the dragged item, at the drag position.
        const QPointF at = *record.position.value();
        const QRectF rect = record.draggedItem->tile->rect;
        AppointmentBuilderInfo info;
        const CalendarItem &item = *record.draggedItem->item;
        // The tile painter is given the item's original start day at midnight, not the day the
        // pointer is over.
        info.date = QDateTime(item.exactStartTime.date(), QTime(0, 0));
        info.items = {m_interaction.dropRecordFor(item)};
        // Right to left, the drag position is the tile's right edge: at x 300 a tile 120 wide
        // covers 180 to 300. Otherwise it is the left edge.
        info.bounds = in.rightToLeft ? QRectF(QPointF(at.x() - rect.width(), at.y()), rect.size())
                                     : QRectF(at, rect.size());
        info.availableHeight = 1'000'000;
        // The tile painter comes from the configuration and may change the painter's state, so
        // that state is put back before the outline is drawn.
        painter.save();
        tile(painter, info);
        painter.restore();
    }
    paintDraggedItem(painter, record, in, *m_texts);
}

// The selection lies below the hovered cell, and the resize preview above both. Only the resize
// position is listened to here, so code that changes the selection or the hover has to ask this
// widget for an update itself.
PageLayerWidget::PageLayerWidget(PageInteraction &interaction, QWidget *page)
    : SizedLayerStack(page, 0, 0)
    , m_interaction(interaction)
    , m_texts(std::make_unique<TextLayoutCache>(16))
{
    addLayer([this](QPainter &painter, const QSizeF &) { paintSelection(painter); });
    addLayer([this](QPainter &painter, const QSizeF &) { paintCellHover(painter); });
    addLayer([this](QPainter &painter, const QSizeF &) { paintResize(painter); });
    m_resizeListener = interaction.resizeDetails().position.listeners.add([this] { update(); });
}

// The listener captures this widget, so it must leave the resize record before the widget is gone.
PageLayerWidget::~PageLayerWidget() { m_interaction.resizeDetails().position.listeners.remove(m_resizeListener); }

// Marks the selection in two separate areas: first the body, through the shared selection painter,
// then the all-day panel, drawn directly here. The schedule view and a page without a layout show
// neither.
void PageLayerWidget::paintSelection(QPainter &painter)
{
    CalendarPageWidget *page = m_interaction.page();
    PagerInteraction *pagerInteraction = &m_interaction.pagerInteraction();
    if (!page || !pagerInteraction->pager())
        return;
    const PageProbe probe = m_interaction.probe();
    if (probe.view() == CalendarView::schedule || !probe.layout)
        return;
    const CalendarPagerConfig &config = pagerInteraction->pager()->config();
    const QColor border = pagerInteraction->config().selectionBorderColor.value_or(ui::currentPrimaryColor());
    SelectionPainterInputs in;
    in.view = probe.view();
    in.visibleDates = probe.dates();
    in.minDate = config.minDate;
    in.maxDate = config.maxDate;
    in.slotMinutes = probe.minutesPerSlot();
    in.decorationBorder = border;
    in.slotExtent = probe.slotSize();
    in.selectionMinutes = pagerInteraction->config().defaultDragDuration;
    in.rightToLeft = probe.rightToLeft();
    // Timelines use the width of the scrollable content and not of the visible part, because the
    // cell is placed in content coordinates and the scroll offset is taken off only when it is
    // drawn.
    in.width = isTimelineView(probe.view()) ? probe.layout->bodyContentSize.width() : probe.width();
    in.height = probe.view() == CalendarView::month ? probe.layout->bodyRect.height()
                                                    : probe.layout->bodyContentSize.height();
    in.bodyOrigin = probe.layout->bodyRect.topLeft();
    in.scrollOffset = probe.scrollOffset;
    // The month shows its selection through the screens' cells.
    if (probe.view() == CalendarView::month)
        in.selectionColor = QColor(0, 0, 0, 0);
    // Stays empty when the selected item has no tile in the present layout; then only the selected
    // date, if there is one, can be marked.
    std::optional<QRectF> itemRect;
    if (const std::optional<CalendarItem> &selected = page->selectedItem()) {
        for (const PlacedItem &placed : probe.layout->items) {
            if (placed.item && placed.tile && *placed.item == *selected) {
                itemRect = placed.tile->rect;
                break;
            }
        }
    }
    painter.setClipRect(probe.layout->bodyRect);
    // A local copy, because the selection painter may round the date it is given to a quarter
    // hour; the page's own selection stays as it was.
    std::optional<QDateTime> date = page->selectedDate();
    calendar_engine::paintSelection(painter, in, date, itemRect);
    // The all-day panel is drawn with its own clip, so the body's clip has to go first.
    painter.setClipping(false);
    // The all-day area's own selection: an item's bar or a day.
    if (!isDayLikeView(probe.view()))
        return;
    // A selected all-day item takes precedence over a selected day. Tile rectangles are relative
    // to the panel and are moved by its corner to page coordinates.
    const QRectF panel = probe.layout->allDayRect;
    std::optional<QRectF> allDay;
    if (const std::optional<PlacedItem> &item = m_interaction.allDaySelectedItem(); item && item->tile)
        allDay = item->tile->rect.translated(panel.topLeft());
    else if (const std::optional<QDate> &day = m_interaction.allDaySelectedDate()) {
        const int index = quorin::indexOfDateInView(probe.dates(), QDateTime(*day, QTime(0, 0)));
        if (index >= 0) {
            const double w = probe.width() / probe.dates().size();
            // Right to left the columns are mirrored: index 1 of seven days is drawn in column 5.
            const int column = probe.rightToLeft() ? int(probe.dates().size()) - 1 - index : index;
            allDay = QRectF(column * w, panel.top(), w, panel.height());
        }
    }
    if (allDay && panel.height() > 0) {
        painter.setClipRect(panel);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the path, so pulling the rectangle in by 1 keeps the
        // whole stroke inside the bar or the day.
        painter.drawRoundedRect(allDay->adjusted(1, 1, -1, -1), 2, 2);
    }
}

// Snaps the hover position to its cell and tints that cell. The position is measured in the
// scrolled content, so the offset is subtracted after snapping. With slots of 40, a hover at y
// 130, a scroll of 50 and a body top of 100, the cell starts at 3 * 40 + 100 - 50 = 170.
void PageLayerWidget::paintCellHover(QPainter &painter)
{
    const std::optional<QPointF> &hover = m_interaction.cellHoverPosition();
    if (!hover)
        return;
    const PageProbe probe = m_interaction.probe();
    if (!probe.layout || probe.dates().isEmpty())
        return;
    const QRectF body = probe.layout->bodyRect;
    QRectF cell;
    const double S = probe.slotSize();
    if (probe.view() == CalendarView::month) {
        const double w = probe.width() / 7;
        const double h = body.height() / 6;
        // Written as a negated comparison so that a NaN size is refused along with zero and
        // negative ones, before the division below.
        if (!(w > 0) || !(h > 0))
            return;
        cell = QRectF(std::floor(hover->x() / w) * w, body.top() + std::floor(hover->y() / h) * h, w, h);
    } else if (isTimelineView(probe.view())) {
        if (!(S > 0))
            return;
        // This is the distance along the time axis. Right to left it is mirrored: width 700, slot
        // 50 and a distance of 100 put the cell's left edge at 550.
        const double along = std::floor(hover->x() / S) * S - probe.scrollOffset;
        cell = QRectF(probe.rightToLeft() ? probe.width() - along - S : along, body.top(), S, body.height());
    } else {
        const double w = probe.width() / probe.dates().size();
        if (!(S > 0) || !(w > 0))
            return;
        cell = QRectF(std::floor(hover->x() / w) * w, body.top() + std::floor(hover->y() / S) * S - probe.scrollOffset,
                      w, S);
    }
    painter.setClipRect(body);
    const bool dark = ui::currentTheme().brightness == ui::Brightness::dark;
    painter.fillRect(cell, dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 10));
}

// Runs on each change of the resize position and draws only while an item is held in the details.
// It copies the page's measures, and the painting function works out outlines and label from them.
void PageLayerWidget::paintResize(QPainter &painter)
{
    ResizeDetails &details = m_interaction.resizeDetails();
    if (!details.placedItem)
        return;
    PagerInteraction *pagerInteraction = &m_interaction.pagerInteraction();
    if (!pagerInteraction->pager())
        return;
    const PageProbe probe = m_interaction.probe();
    ResizePreviewInputs in;
    in.width = probe.width();
    in.height = probe.height();
    in.rightToLeft = probe.rightToLeft();
    in.textScale = textScale();
    in.allDayHeight = probe.allDayHeight();
    in.headerHeight = probe.headerHeight();
    in.view = probe.view();
    in.cursorKind = m_interaction.cursorKind();
    in.theme = pagerInteraction->pager()->config().theme;
    in.dragDropSettings = pagerInteraction->config().dragDropSettings;
    // In a timeline this field carries the height of the time ruler instead of a width; the label
    // placement adds it to the header height to find the ruler's lower edge.
    in.timeLabelWidth = isTimelineView(probe.view()) ? probe.geometry.timeRulerHeight
                                                     : pagerInteraction->pager()->timeLabelWidth();
    in.slotSize = probe.slotSize();
    in.scrollOffset = probe.scrollOffset;
    in.maxScrollExtent = probe.maxScrollExtent;
    in.dayCount = int(probe.dates().size());
    paintResizePreview(painter, details, in, *m_texts);
}

} // namespace quorin::calendar_engine
