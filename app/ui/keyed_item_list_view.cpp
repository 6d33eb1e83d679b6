/*
 * Shows a keyed list beside the page of its selected entry or, below a breakpoint width, one of
 * the two at a time. KeyedListArea paints the rows itself from a table of running tops, held in
 * unscaled units and measured from the first entry; a reversed list mirrors them on the way to the
 * screen, and px() scales them to pixels. KeyedItemListView holds the entries and the selection:
 * its setters store a value, then rerun the layout, size or colour step that depends on it. Taps
 * and arrow keys lead to openDetails, which finds the entry by key, rebuilds the page and then
 * notifies. Scrolling to the far end, or stepping onto the last entry, starts loading more, and
 * the result arrives later through a guarded callback.
 */
#include "app/ui/keyed_item_list_view.h"

#include "app/core/start_task.h"
#include "app/ui/button_painter.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/refresh_indicators.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quorin::ui {

namespace {

constexpr int kPressMs = 250;
constexpr int kScrollMs = 200;
// Passed to animateTo by openDetails: the row comes to rest 95% of the way along the free space,
// close to the far edge with a little of what follows still showing.
constexpr double kScrollAlignment = 0.95;
constexpr double kHeaderHeight = 47;

enum class LoadOutcome { loaded, noMore, failed };

// Turns a load into one of three outcomes, so the caller has no exception to handle. An empty
// optional and false both count as noMore. The function is taken by value and so lives in the
// coroutine frame: replacing m_loadMore during a load does not destroy the captures the load is
// using.
QCoro::Task<LoadOutcome> loadOutcome(std::function<QCoro::Task<std::optional<bool>>()> load)
{
    try {
        // Called inside the try, so a load function that throws before it returns a task also ends
        // as failed.
        auto loading = load();
        const std::optional<bool> more = co_await loading;
        co_return more && *more ? LoadOutcome::loaded : LoadOutcome::noMore;
    } catch (...) {
        co_return LoadOutcome::failed;
    }
}

} // namespace

KeyedListArea::KeyedListArea(KeyedItemListView *view) : QAbstractScrollArea(view), m_view(view)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would come only with a button held, and the hover look depends
    // on them.
    viewport()->setMouseTracking(true);
    // Promises Qt that each paint covers the whole viewport; paintRows keeps the promise by
    // filling the background before it looks for rows.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_pressAnimation = new QVariantAnimation(this);
    m_pressAnimation->setDuration(kPressMs);
    m_pressAnimation->setStartValue(0.0);
    m_pressAnimation->setEndValue(1.0);
    // The animation itself runs linearly and the easing is applied here, so its current time stays
    // a plain position from 0 to kPressMs that startPress can read and resume from.
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        static const QEasingCurve curve = easeInOut();
        m_pressProgress = curve.valueForProgress(v.toDouble());
        viewport()->update();
    });
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(easeInOut());
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(qRound(v.toDouble())); });
}

double KeyedListArea::rowTop(int index) const
{
    return m_tops[size_t(index)];
}

// m_tops has one more element than there are rows, so index + 1 exists for the last row too. With
// tops 8, 58, 108, row 1 is 108 - 58 = 50 high.
double KeyedListArea::rowHeight(int index) const
{
    return m_tops[size_t(index) + 1] - m_tops[size_t(index)];
}

double KeyedListArea::footerExtent() const
{
    return m_footer ? LoadMoreFooter::kHeight : 0;
}

// Dividing by px(1) brings pixels back to the unscaled units of m_tops, so the two can be
// compared.
double KeyedListArea::viewportExtent() const
{
    return viewport()->height() / px(1);
}

// A reversed list is at least as high as the viewport, which pushes a short one down to the bottom
// edge. Rows ending at 200 in a viewport of 600 give an extent of 600, and the first row then ends
// at 600 on screen.
double KeyedListArea::contentExtent() const
{
    const double rows = m_tops.empty() ? 0 : m_tops.back();
    const double content = rows + footerExtent();
    return m_view->m_reverse ? std::max(content, viewportExtent()) : content;
}

// Mirrors a position between screen order and list order. The mirroring is its own inverse, so the
// same call serves in both directions.
double KeyedListArea::forwardY(double displayY) const
{
    return m_view->m_reverse ? contentExtent() - displayY : displayY;
}

// When mirrored, a row's far end becomes its upper edge, hence index + 1. In an extent of 600, a
// row from 0 to 50 is shown from 550 to 600.
double KeyedListArea::displayTop(int index) const
{
    return m_view->m_reverse ? contentExtent() - m_tops[size_t(index) + 1] : m_tops[size_t(index)];
}

// Takes a position in list order and answers -1 in the gap before the first row and from the end
// of the last row on, which includes the footer. A row owns its top edge but not its end: with
// tops 0, 50, 100, position 50 makes upper_bound stop at 100, the third element, giving row 1.
int KeyedListArea::rowAt(double contentY) const
{
    if (m_tops.size() < 2 || contentY < m_tops.front() || contentY >= m_tops.back())
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), contentY);
    return int(it - m_tops.begin()) - 1;
}

// Gives the first and last row that show at least in part, both inclusive, or -1 twice when there
// are none. With tops 0, 50, 100, 150 and the span 50 to 100 in view, the result is row 1 alone:
// upper_bound drops the row ending at 50, and lower_bound drops the row starting at 100.
std::pair<int, int> KeyedListArea::visibleRange() const
{
    const int rows = int(m_tops.size()) - 1;
    if (rows <= 0)
        return {-1, -1};
    const double shown = verticalScrollBar()->value() / px(1);
    // Mirroring swaps the two edges: the lower edge of the screen is the one nearer the first
    // entry, so it gives the smaller position.
    const double top = m_view->m_reverse ? forwardY(shown + viewportExtent()) : shown;
    const double bottom = m_view->m_reverse ? forwardY(shown) : shown + viewportExtent();
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), top);
    // Inside the top gap upper_bound finds the very first top, which would give -1; the view then
    // starts with row 0.
    int firstRow = std::max(0, int(first - m_tops.begin()) - 1);
    if (firstRow >= rows)
        return {-1, -1};
    const auto last = std::lower_bound(m_tops.begin(), m_tops.end(), bottom);
    int lastRow = std::min(rows - 1, int(last - m_tops.begin()) - 1);
    // Happens when the view ends before the first row starts, for instance with a top gap higher
    // than the viewport.
    if (lastRow < firstRow)
        return {-1, -1};
    return {firstRow, lastRow};
}

// Rebuilds the running tops and what depends on them. It has to run after a change to the entries,
// their heights, the top gap, the direction or the load function, because painting and hit testing
// index m_items by rows found in m_tops.
void KeyedListArea::relayout()
{
    const QList<ListSection> &items = m_view->m_items;
    m_tops.resize(size_t(items.size()) + 1);
    double y = m_view->m_topGap;
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_tops[size_t(i)] = y;
        // An entry without a positive extent of its own takes the common row height.
        y += items[i].extent > 0 ? items[i].extent : m_view->m_rowExtent;
    }
    m_tops[size_t(items.size())] = y;
    // A hover or press index kept past a shrink would point at an entry that no longer exists.
    if (m_hover >= items.size())
        m_hover = -1;
    if (m_pressed >= items.size())
        m_pressed = -1;
    const bool wantsFooter = bool(m_view->m_loadMore);
    // The footer exists exactly as long as a load function is set. It is settled before the scroll
    // range below, since its height is part of the content extent.
    if (wantsFooter != bool(m_footer)) {
        delete m_footer;
        m_footer = wantsFooter ? new LoadMoreFooter(std::nullopt, std::nullopt, viewport()) : nullptr;
        if (m_footer)
            m_footer->show();
    }
    updateScrollRange();
    viewport()->update();
}

void KeyedListArea::updateScrollRange()
{
    // The distance from the end is read before setRange, which may clamp the value. With a maximum
    // of 1000 and a value of 900 the distance is 100; if 200 pixels of rows are added, the maximum
    // becomes 1200 and the value 1100, so the same rows stay in view.
    QScrollBar *bar = verticalScrollBar();
    // A reversed list keeps its distance from the bottom while rows come and go.
    const int fromEnd = bar->maximum() - bar->value();
    const int content = qCeil(px(contentExtent()));
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(std::max(1, ipx(m_view->m_rowExtent)));
    if (m_view->m_reverse)
        bar->setValue(bar->maximum() - fromEnd);
    // Needed even though scrolling places the footer as well: a new range or width can leave the
    // scroll value as it was, and then scrollContentsBy does not run.
    placeFooter();
}

// The footer is a child widget at a pixel position, so it has to be moved by hand with the rows.
// In a reversed list it sits above the last row: with an extent of 600, rows ending at 200 and a
// footer of 40, its top is 600 - 200 - 40 = 360.
void KeyedListArea::placeFooter()
{
    if (!m_footer)
        return;
    const double end = m_tops.empty() ? 0 : m_tops.back();
    const double top = m_view->m_reverse ? contentExtent() - end - footerExtent() : end;
    m_footer->setGeometry(0, qRound(px(top)) - verticalScrollBar()->value(), viewport()->width(),
                          ipx(footerExtent()));
}

// The far end is where the last entry lies, so it is the top of a reversed list. A list that fits
// its viewport answers false; for it a load can still start from selectNext or keyAfter.
bool KeyedListArea::atFarEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= 0)
        return false;
    return m_view->m_reverse ? bar->value() == 0 : bar->value() == bar->maximum();
}

// May be called as often as the far end is reached: one load runs at a time, and after a noMore
// outcome nothing starts until setOnLoadMore is called or setItems brings a different number of
// entries.
void KeyedListArea::startLoadMore()
{
    if (!m_view->m_loadMore || m_loading || m_noMore || m_view->m_items.isEmpty())
        return;
    m_loading = true;
    if (m_footer)
        m_footer->setState(LoadMoreFooter::State::loading);
    QPointer<KeyedListArea> self(this);
    startTask(this, loadOutcome(m_view->m_loadMore), "load more entries", std::function<void(LoadOutcome)>(
        [self](LoadOutcome outcome) {
            // The load can outlast the list, so nothing of it is touched before this check.
            if (!self)
                return;
            self->m_loading = false;
            // A failure leaves both flags false, so the next arrival at the far end tries again,
            // even while the footer still shows the failure.
            self->m_noMore = outcome == LoadOutcome::noMore;
            // The load function may have been cleared while it ran, and relayout deletes the
            // footer then.
            if (!self->m_footer)
                return;
            switch (outcome) {
            case LoadOutcome::loaded:
                self->m_footer->setState(LoadMoreFooter::State::idle);
                break;
            case LoadOutcome::noMore:
                self->m_footer->setState(LoadMoreFooter::State::noMore);
                break;
            case LoadOutcome::failed:
                // The failure shows for the completion time, then the footer waits again.
                self->m_footer->setState(LoadMoreFooter::State::failed);
                UiClock::instance().singleShot(LoadMoreFooter::kCompletionMs, self, [self] {
                    // A new load may have begun during the delay, or the footer may be gone or in
                    // another state; only a footer still showing the failure goes back to idle.
                    if (self && self->m_footer && !self->m_loading
                        && self->m_footer->state() == LoadMoreFooter::State::failed)
                        self->m_footer->setState(LoadMoreFooter::State::idle);
                });
                break;
            }
        }));
}

// Top and bottom are along the list: a reversed list's first entry is at the bottom.
void KeyedListArea::revealTop(int index)
{
    // A running scroll animation would otherwise overwrite the position at its next step.
    m_scrollAnimation->stop();
    const double top = displayTop(index);
    // The start of a reversed entry is its lower edge, which is lined up with the bottom of the
    // viewport. With a content of 2000 pixels and a viewport of 600, the first row ends at 2000
    // and the bar goes to 1400, its maximum.
    if (m_view->m_reverse)
        verticalScrollBar()->setValue(qRound(px(top + rowHeight(index)) - viewport()->height()));
    else
        verticalScrollBar()->setValue(qRound(px(top)));
}

void KeyedListArea::revealBottom(int index)
{
    m_scrollAnimation->stop();
    const double top = displayTop(index);
    if (m_view->m_reverse)
        verticalScrollBar()->setValue(qRound(px(top)));
    else
        verticalScrollBar()->setValue(qRound(px(top + rowHeight(index)) - viewport()->height()));
}

// Alignment 0 brings the row to the edge where the list starts and 1 to the opposite edge;
// reversing swaps the edges, hence 1 - alignment. For a forward list, a row at 1000 pixels, 40
// high, in a viewport of 600 with alignment 0.95 gives 1000 - 0.95 * 560 = 468, so the row stops
// 532 pixels below the top.
void KeyedListArea::animateTo(int index, double alignment)
{
    const double along = m_view->m_reverse ? 1 - alignment : alignment;
    const double target = px(displayTop(index)) - along * (viewport()->height() - px(rowHeight(index)));
    // Rows near either end cannot reach their aligned place. Clamping the target lets the
    // animation end where the bar can really go, not run on against its limit.
    const double clamped = std::clamp(target, 0.0, double(verticalScrollBar()->maximum()));
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(double(verticalScrollBar()->value()));
    m_scrollAnimation->setEndValue(clamped);
    m_scrollAnimation->start();
}

bool KeyedListArea::isScrollAnimating() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running;
}

// One progress value is shared by the whole pressed group, so its rows move together; other keys
// stay at 0.
double KeyedListArea::pressProgressOf(const QString &key) const
{
    return m_pressKeys.contains(key) ? m_pressProgress : 0.0;
}

void KeyedListArea::paintRows(QPainter &painter, const QRect &viewportRect)
{
    painter.fillRect(viewportRect, m_view->m_masterColor.isSet() ? m_view->m_masterColor.resolve()
                                                                 : themeSurfaceColor());
    const auto [first, last] = visibleRange();
    if (first < 0)
        return;
    const double scroll = verticalScrollBar()->value();
    const double width = viewportRect.width();
    const QList<ListSection> &items = m_view->m_items;
    const std::optional<int> selected = m_view->m_selectedIndex;
    const bool wide = m_view->m_wide;
    for (int i = first; i <= last; ++i) {
        const ListSection &section = items[i];
        // Row positions are scaled to pixels first, since the scroll value taken off them is
        // already in pixels.
        const QRectF rect(0, px(displayTop(i)) - scroll, width, px(rowHeight(i)));
        ListTileState tile;
        // Index and key must both match. After the selected entry leaves the list, m_selectedIndex
        // still holds its old place, and the key test keeps the entry now there from looking
        // selected. A narrow view marks no row, as the page takes the list's place there.
        tile.isSelected = wide && selected == i && m_view->m_selected && m_view->m_selected->key == section.key;
        tile.hovered = m_hover == i;
        tile.pressProgress = pressProgressOf(section.key);
        ButtonPaintState look;
        look.selected = tile.isSelected;
        look.highlighted = tile.hovered;
        look.pressProgress = tile.pressProgress;
        // An entry without a painter gets the row's layers in a fixed state, so hovering and
        // pressing do not change its look.
        if (!section.paintTile) {
            paintButtonLayers(painter, buttonShape(rect, m_view->m_rowStyle, 0), m_view->m_rowStyle,
                              QuorinButtonAnimationType::none, ButtonPaintState{true, false, false, true, 0});
            continue;
        }
        paintButton(painter, rect, m_view->m_rowStyle, QuorinButtonAnimationType::scaleAndOpacity, look,
                    [&](QPainter &p, const QRectF &content) { section.paintTile(p, content, tile); });
    }
}

void KeyedListArea::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    paintRows(painter, viewport()->rect());
}

// Row heights do not depend on the width, so the tops stay valid. The scroll range does depend on
// the viewport's height, and so does the extent of a short reversed list.
void KeyedListArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// Repaints the whole viewport in place of shifting its pixels, then checks whether this scroll
// reached the end where more entries are loaded.
void KeyedListArea::scrollContentsBy(int, int)
{
    viewport()->update();
    placeFooter();
    if (atFarEnd())
        startLoadMore();
}

// Goes from viewport pixels to content pixels, to unscaled units, to list order. At a scale of 2
// and a scroll value of 100, a point at 60 is (60 + 100) / 2 = 80, which lies in the second of two
// rows of 50.
int KeyedListArea::rowAtViewport(QPointF pos) const
{
    return rowAt(forwardY((pos.y() + verticalScrollBar()->value()) / px(1)));
}

void KeyedListArea::setHover(int row)
{
    if (row == m_hover)
        return;
    m_hover = row;
    viewport()->update();
}

// Runs the press look forward, or backward on release, from the point it has reached, so quick
// presses do not make it jump. A press 100 ms into a release that began at 250 goes on from 150.
void KeyedListArea::startPress(const QStringList &keys, bool forward)
{
    if (forward) {
        m_pressKeys = keys;
        const int from = m_pressAnimation->state() == QAbstractAnimation::Running ? m_pressAnimation->currentTime()
                                                                                   : 0;
        m_pressAnimation->stop();
        m_pressAnimation->setDirection(QAbstractAnimation::Forward);
        m_pressAnimation->start();
        // start() on a stopped animation goes back to the beginning of its direction, so the saved
        // time has to be set after it.
        m_pressAnimation->setCurrentTime(from);
        return;
    }
    if (m_pressKeys.isEmpty())
        return;
    // Once the forward run has finished, the time comes from the progress reached: 1.0 * 250 gives
    // a full release. At 0 and 1 the eased progress and the linear time agree.
    const int from = m_pressAnimation->state() == QAbstractAnimation::Running
                         ? m_pressAnimation->currentTime()
                         : int(m_pressProgress * kPressMs);
    m_pressAnimation->stop();
    m_pressAnimation->setDirection(QAbstractAnimation::Backward);
    m_pressAnimation->start();
    m_pressAnimation->setCurrentTime(from);
}

void KeyedListArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Stored before the painter check, so an entry without a painter still takes a tap on release
    // although it shows no press.
    m_pressed = rowAtViewport(event->position());
    if (m_pressed < 0 || !m_view->m_items[m_pressed].paintTile)
        return;
    const QString key = m_view->m_items[m_pressed].key;
    QStringList group = m_view->pressGroup ? m_view->pressGroup() : QStringList();
    // A group counts only if it holds the row under the pointer; otherwise that row is pressed
    // alone.
    if (!group.contains(key))
        group = {key};
    // With shared callbacks the press goes out through them, and the handler given to addPress
    // starts the animation here; without them it starts directly.
    if (m_view->m_gestures)
        m_view->m_gestures->notifyPress(group);
    else
        startPress(group, true);
}

void KeyedListArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0)
        return;
    // Copied and cleared before the callbacks below, so the press is over by the time they run.
    const int pressed = m_pressed;
    m_pressed = -1;
    const QStringList keys = m_pressKeys;
    if (m_view->m_gestures)
        m_view->m_gestures->notifyRelease(keys);
    else
        startPress(keys, false);
    // Letting go over another row, or over none, ends the press look without a tap.
    if (rowAtViewport(event->position()) == pressed)
        m_view->tapRow(pressed);
}

void KeyedListArea::mouseMoveEvent(QMouseEvent *event)
{
    setHover(rowAtViewport(event->position()));
}

void KeyedListArea::leaveEvent(QEvent *event)
{
    setHover(-1);
    QAbstractScrollArea::leaveEvent(event);
}

// The scroll area pans under two fingers. A pan that ran into the lock stays held to its
// end, so lifting a finger does not hand it the distance it was refused.
bool KeyedListArea::holdsGesture(QEvent *event)
{
    if (event->type() != QEvent::Gesture)
        return false;
    if (!m_view->m_scrollState.isScrollLocked() && !m_gestureHeld)
        return false;
    // Set before the loop, so the event that ends the gesture is still swallowed while it clears
    // the flag for the next one.
    m_gestureHeld = true;
    const auto *gestures = static_cast<QGestureEvent *>(event);
    for (const QGesture *gesture : gestures->gestures()) {
        if (gesture->state() == Qt::GestureFinished || gesture->state() == Qt::GestureCanceled)
            m_gestureHeld = false;
    }
    // Accepting the event and reporting it handled keeps it from the base class, which would pan
    // the list.
    event->accept();
    return true;
}

bool KeyedListArea::event(QEvent *event)
{
    if (holdsGesture(event))
        return true;
    return QAbstractScrollArea::event(event);
}

void KeyedListArea::wheelEvent(QWheelEvent *event)
{
    if (m_view->m_scrollState.isScrollLocked()) {
        // An event left unaccepted would travel on to the parent widgets and could scroll one of
        // those.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// The viewport's events pass through here before the base class acts on them, which makes it the
// place to hold pans and count mouse buttons.
bool KeyedListArea::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Gesture:
        if (holdsGesture(event))
            return true;
        break;
    case QEvent::Leave:
        setHover(-1);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        // A mouse is one more pointer on the pane; touches are counted at the window.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Mouse events made from touches carry a touch device. Skipping them keeps a finger from
        // being counted both here and in m_touches.
        if (mouse->device() && mouse->device()->type() != QInputDevice::DeviceType::Mouse)
            break;
        int &mice = m_view->m_mice;
        // The floor of 0 covers a release whose press was not counted.
        mice = event->type() == QEvent::MouseButtonPress ? mice + 1 : std::max(0, mice - 1);
        m_view->m_scrollState.pointerCount = mice + int(m_view->m_touches.size());
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Both arrow keys are used up even when the selection cannot move, so the base class does not
// scroll on them at the ends of the list.
void KeyedListArea::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        (void)m_view->selectNext();
        return;
    case Qt::Key_Up:
        (void)m_view->selectPrevious();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

KeyedItemListView::KeyedItemListView(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_split = new DividerSplitter(this);
    outer->addWidget(m_split);

    m_master = new QWidget(m_split);
    m_masterLayout = new QVBoxLayout(m_master);
    m_masterLayout->setContentsMargins(0, 0, 0, 0);
    m_masterLayout->setSpacing(0);
    m_list = new KeyedListArea(this);
    styleQtWidget(m_list->verticalScrollBar());
    m_masterLayout->addWidget(m_list, 1);

    m_details = new QWidget(m_split);
    m_details->setAutoFillBackground(true);
    m_detailsLayout = new QVBoxLayout(m_details);
    m_detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_detailsLayout->setSpacing(0);

    m_split->addWidget(m_master);
    m_split->addWidget(m_details);
    // Reports the new width, in unscaled units, of the pane that has a set width, so the owner can
    // store it and hand it back. A master pane that stands alone is left out, because it then
    // fills the view and its width says nothing about the divider.
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        if (!onPaneResized)
            return;
        QPointer<KeyedItemListView> self(this);
        if (m_masterWidth && m_details->isVisible())
            onPaneResized(m_master->width() / px(1));
        // The first callback may have deleted the view, so self is tested before a member is read.
        if (self && m_detailsWidth)
            onPaneResized(m_details->width() / px(1));
    });

    m_rowStyle.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    m_rowStyle.selectedColor = ThemeColor(&themeScrimColor);
    m_rowStyle.borderRadius = 6;
    m_rowStyle.margin = QMarginsF(6, 1, 6, 1);
    m_rowStyle.padding = QMarginsF(10, 0, 10, 0);

    // A style change can alter the scale as well as the colours, so the pixel sizes worked out
    // earlier are computed again: divider, header, rows and panes.
    onStyleChanged(this, [this] {
        m_split->setHandleWidth(m_showDivider ? ipx(2) : 0);
        if (m_headerDivider)
            m_headerDivider->setFixedHeight(ipx(1));
        applyColors();
        m_list->relayout();
        applySizes();
    });
    showDetailsPage();
    applyLayout();
    // Touches are counted as they reach the window, whichever widget then takes them.
    qApp->installEventFilter(this);
    // The master pane is a plain QWidget, so its drag and drop events are handled in this view's
    // eventFilter.
    m_master->installEventFilter(this);
}

// The gesture callbacks are shared and may outlive the view, so its handlers are taken out of them
// here.
KeyedItemListView::~KeyedItemListView()
{
    qApp->removeEventFilter(this);
    setGestureCallbacks(nullptr);
}

// A new function may have more to give, so an earlier noMore is forgotten; relayout then adds or
// removes the footer.
void KeyedItemListView::setOnLoadMore(std::function<QCoro::Task<std::optional<bool>>()> load)
{
    m_loadMore = std::move(load);
    m_list->m_noMore = false;
    m_list->relayout();
}

void KeyedItemListView::setReverse(bool reverse)
{
    if (reverse == m_reverse)
        return;
    m_reverse = reverse;
    m_list->relayout();
    // A reversed list opens at its first entry, at the bottom.
    QScrollBar *bar = m_list->verticalScrollBar();
    bar->setValue(reverse ? bar->maximum() : 0);
}

void KeyedItemListView::rebuild()
{
    m_list->relayout();
    applyColors();
}

// The layout changes too: a drop target fills the view by itself until an entry is selected.
void KeyedItemListView::setMasterIsDropTarget(bool target)
{
    m_dropTarget = target;
    m_master->setAcceptDrops(target);
    applyLayout();
}

void KeyedItemListView::setSelectableMaster(bool selectable)
{
    m_selectableMaster = selectable;
    applySelectable(m_master, selectable, false);
}

void KeyedItemListView::setSelectableDetails(bool selectable)
{
    m_selectableDetails = selectable;
    // Builds a new page in place of switching the labels of the current one, so turning the
    // setting off also brings back their own cursors and menus.
    showDetailsPage();
}

// Reaches the labels that exist at the time of the call, which is why setHeader, setMasterFooter
// and showDetailsPage apply it again to what they add.
void KeyedItemListView::applySelectable(QWidget *area, bool selectable, bool contextMenu)
{
    QList<QLabel *> labels = area->findChildren<QLabel *>();
    // findChildren leaves out the widget it is called on, and a page may itself be a label.
    if (auto *self = qobject_cast<QLabel *>(area))
        labels.prepend(self);
    for (QLabel *label : std::as_const(labels)) {
        label->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
        if (selectable) {
            label->setCursor(Qt::ArrowCursor);
            label->setContextMenuPolicy(contextMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
        }
    }
}

// Serves two filters: the one on the master pane handles drags and drops, and the application-wide
// one counts touches and passes them on.
bool KeyedItemListView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_master) {
        switch (type) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves the
            // two.
            auto *drag = static_cast<QDropEvent *>(event);
            if (m_dropTarget && m_dropEnabled && drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Stops the event here whether it was accepted or refused; the pane itself has nothing
            // to add.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!m_dropTarget || !m_dropEnabled || !drop->mimeData()->hasUrls())
                return false;
            QList<QUrl> files;
            for (const QUrl &url : drop->mimeData()->urls()) {
                if (url.isLocalFile())
                    files << url;
            }
            drop->acceptProposedAction();
            // Links that are not local files are left out. A drop with no local file is still
            // taken, but onDrop is not called for it.
            if (!files.isEmpty() && onDrop)
                onDrop(files);
            return true;
        }
        default:
            return false;
        }
    }
    if (type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd
        || type == QEvent::TouchCancel) {
        // The same touch passes this filter again for the widgets it is delivered to. Counting
        // just the one sent to the window keeps a finger from counting twice.
        if (isVisible() && watched == window()->windowHandle())
            countTouches(*static_cast<QTouchEvent *>(event));
    }
    return false;
}

// Keeps the last global position of the fingers that went down on the master pane, keyed by touch
// id. Such a finger stays counted until it lifts or the touch is cancelled, even after it slides
// off the pane.
void KeyedItemListView::countTouches(const QTouchEvent &touch)
{
    const QRectF pane(m_master->mapToGlobal(QPointF(0, 0)), QSizeF(m_master->size()));
    double panBy = 0;
    bool moved = false;
    for (const QEventPoint &point : touch.points()) {
        const int id = point.id();
        if (touch.type() == QEvent::TouchCancel) {
            m_touches.remove(id);
            continue;
        }
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            if (m_master->isVisible() && pane.contains(point.globalPosition()))
                m_touches.insert(id, point.globalPosition());
            break;
        case QEventPoint::State::Updated: {
            // Measured from where this pane last saw the point.
            const auto it = m_touches.find(id);
            // This finger went down outside the pane, so it neither counts nor pans.
            if (it == m_touches.end())
                break;
            panBy += point.globalPosition().y() - it->y();
            *it = point.globalPosition();
            moved = true;
            break;
        }
        case QEventPoint::State::Released:
            m_touches.remove(id);
            break;
        default:
            break;
        }
    }
    m_scrollState.pointerCount = m_mice + int(m_touches.size());
    // One finger drags the list; two are the scroll area's own pan, held by the lock.
    if (moved && m_touches.size() == 1 && m_mice == 0) {
        QScrollBar *bar = m_list->verticalScrollBar();
        // The content follows the finger: moving down by 30 pixels lowers the scroll value by 30.
        bar->setValue(bar->value() - qRound(panBy));
    }
}

void KeyedItemListView::setItems(QList<ListSection> items)
{
    // Other entries may have more after them again.
    if (items.size() != m_items.size())
        m_list->m_noMore = false;
    m_items = std::move(items);
    m_list->relayout();
    if (!m_selected)
        return;
    // The selection is followed by key, since entries may have moved; the stored copy and index
    // are then brought up to date.
    const int now = indexOf(m_selected->key);
    if (now >= 0) {
        // The open page stays; a later build of it uses the entry as it is now.
        m_selected = m_items[now];
        m_selectedIndex = now;
        return;
    }
    // The selected entry left the list: its details give way to the empty pane, and the
    // entry now at its place opens after this frame.
    showDetailsPage();
    // m_selected keeps the lost entry and m_selectedIndex its old place until the delayed step
    // runs. With entry 2 of five removed, the one that moved up to index 2 opens; with the last,
    // index 4, removed, four entries remain and nothing opens.
    if (m_reselectByIndex && m_selectedIndex) {
        QPointer<KeyedItemListView> self(this);
        const int index = *m_selectedIndex;
        UiClock::instance().singleShot(0, this, [self, index] {
            // Checked again when it runs: in the meantime the selection may have been closed,
            // another entry opened, or the lost entry put back, and then nothing is to be opened.
            if (self && index < self->m_items.size() && self->m_selected
                && self->indexOf(self->m_selected->key) < 0)
                self->openDetails(self->m_items[index].key);
        });
    }
}

void KeyedItemListView::setBreakpoint(int breakpoint)
{
    m_breakpoint = breakpoint;
    applyLayout();
}

void KeyedItemListView::setMasterWidth(std::optional<double> width)
{
    m_masterWidth = width;
    applySizes();
}

void KeyedItemListView::setDetailsWidth(std::optional<double> width)
{
    m_detailsWidth = width;
    applySizes();
}

void KeyedItemListView::setPaneBounds(std::optional<double> minWidth, std::optional<double> maxWidth)
{
    m_minPane = minWidth;
    m_maxPane = maxWidth;
    applySizes();
}

void KeyedItemListView::setTopGap(double gap)
{
    m_topGap = gap;
    m_list->relayout();
}

void KeyedItemListView::setRowExtent(double extent)
{
    m_rowExtent = extent;
    m_list->relayout();
}

void KeyedItemListView::setRowStyle(const QuorinButtonStyle &style)
{
    m_rowStyle = style;
    // The style has no part in the row heights, so a repaint is enough.
    m_list->viewport()->update();
}

void KeyedItemListView::setMasterColor(ThemeColor color)
{
    m_masterColor = color;
    applyColors();
}

void KeyedItemListView::setDetailsColor(ThemeColor color)
{
    m_detailsColor = color;
    applyColors();
}

void KeyedItemListView::setShowPaneDivider(bool show)
{
    m_showDivider = show;
    m_split->setHandleWidth(m_showDivider ? ipx(2) : 0);
}

void KeyedItemListView::setEmptyDetails(std::function<QWidget *()> builder)
{
    m_emptyDetails = std::move(builder);
    // The builder's result is on show only when no entry's page is, so an open entry is left
    // alone.
    if (!m_entryPage)
        showDetailsPage();
}

void KeyedItemListView::reloadDetails()
{
    showDetailsPage();
}

// The bar takes over the widgets it is given and deletes them with itself, so a later call needs
// new widgets, not ones from the bar in place.
void KeyedItemListView::setHeader(QWidget *header, QList<QWidget *> leading, QList<QWidget *> trailing)
{
    delete m_header;
    m_header = nullptr;
    if (!header && leading.isEmpty() && trailing.isEmpty()) {
        // With no bar left, this call takes away the divider but keeps the setting for the next
        // header.
        setShowHeaderDivider(m_showHeaderDivider);
        return;
    }
    // A bar as high as the header row, in the master pane's colour.
    m_header = new QWidget(m_master);
    m_header->setAutoFillBackground(true);
    auto *bar = new QHBoxLayout(m_header);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    for (QWidget *element : std::as_const(leading)) {
        element->setParent(m_header);
        bar->addWidget(element);
    }
    if (header) {
        header->setParent(m_header);
        bar->addWidget(header, 1);
    } else {
        bar->addStretch(1);
    }
    for (QWidget *element : std::as_const(trailing)) {
        element->setParent(m_header);
        bar->addWidget(element);
    }
    // Index 0 puts the bar above a divider left from the previous header.
    m_masterLayout->insertWidget(0, m_header);
    setShowHeaderDivider(m_showHeaderDivider);
    applyColors();
    if (m_selectableMaster)
        applySelectable(m_master, true, false);
}

// The wish is remembered even without a header, and the divider appears once there is one to draw
// it under.
void KeyedItemListView::setShowHeaderDivider(bool show)
{
    m_showHeaderDivider = show;
    const bool wanted = show && m_header;
    if (wanted == bool(m_headerDivider))
        return;
    if (!wanted) {
        delete m_headerDivider;
        m_headerDivider = nullptr;
        return;
    }
    m_headerDivider = new QWidget(m_master);
    m_headerDivider->setAutoFillBackground(true);
    m_headerDivider->setFixedHeight(ipx(1));
    m_masterLayout->insertWidget(m_masterLayout->indexOf(m_header) + 1, m_headerDivider);
    applyColors();
}

void KeyedItemListView::setHeaderDividerColor(ThemeColor color)
{
    m_headerDividerColor = std::move(color);
    applyColors();
}

void KeyedItemListView::setPaneDividerColor(ThemeColor color)
{
    m_paneDividerColor = std::move(color);
    applyColors();
}

// The wrapper gets the list widget and returns a widget that holds it; null or the list itself
// means no wrapper. The result goes back to the same layout position, so it stays between header
// and footer.
void KeyedItemListView::setMasterWrapper(const std::function<QWidget *(QWidget *list)> &wrapper)
{
    QWidget *shown = m_listWrapper ? m_listWrapper.data() : m_list;
    const int at = m_masterLayout->indexOf(shown);
    m_masterLayout->removeWidget(shown);
    if (m_listWrapper) {
        // The list is a child of the old wrapper and would be deleted with it, so it is moved out
        // first.
        m_list->setParent(m_master);
        delete m_listWrapper;
        m_listWrapper = nullptr;
    }
    QWidget *wrapped = wrapper ? wrapper(m_list) : nullptr;
    if (wrapped == m_list)
        wrapped = nullptr;
    m_listWrapper = wrapped;
    QWidget *now = wrapped ? wrapped : m_list;
    now->setParent(m_master);
    m_masterLayout->insertWidget(at, now, 1);
    // Changing a widget's parent hides it, so it has to be shown again.
    now->show();
}

// Theme colours are resolved to fixed palette entries, so this has to run again after a theme
// change. The header's scaled height is set here as well, which covers a new header and a new
// scale alike.
void KeyedItemListView::applyColors()
{
    const QColor master = m_masterColor.isSet() ? m_masterColor.resolve() : themeSurfaceColor();
    if (m_header) {
        m_header->setFixedHeight(ipx(kHeaderHeight));
        QPalette pal = m_header->palette();
        pal.setColor(QPalette::Window, master);
        m_header->setPalette(pal);
    }
    if (m_headerDivider) {
        QPalette pal = m_headerDivider->palette();
        pal.setColor(QPalette::Window, m_headerDividerColor.resolve());
        m_headerDivider->setPalette(pal);
    }
    m_split->setDividerColor(m_paneDividerColor.resolve());
    QPalette details = m_details->palette();
    details.setColor(QPalette::Window, m_detailsColor.isSet() ? m_detailsColor.resolve() : themeSurfaceColor());
    m_details->setPalette(details);
    m_list->viewport()->update();
}

// The view owns the footer and deletes the previous one, so a call needs a new widget or null.
void KeyedItemListView::setMasterFooter(QWidget *footer)
{
    delete m_footer;
    m_footer = footer;
    if (!footer)
        return;
    footer->setParent(m_master);
    m_masterLayout->addWidget(footer);
    if (m_selectableMaster)
        applySelectable(m_master, true, false);
}

// Takes this view's handlers out of the old callbacks before adding them to the new ones. The
// handlers hold guarded pointers, because the shared object can live longer than the view.
void KeyedItemListView::setGestureCallbacks(std::shared_ptr<PointerGestureCallbacks> callbacks)
{
    if (m_gestures) {
        for (int handle : std::as_const(m_gestureHandles))
            m_gestures->remove(handle);
    }
    m_gestureHandles.clear();
    m_gestures = std::move(callbacks);
    if (!m_gestures)
        return;
    QPointer<KeyedListArea> list(m_list);
    m_gestureHandles << m_gestures->addPress([list](const QStringList &ids) {
        if (list)
            list->startPress(ids, true);
    });
    m_gestureHandles << m_gestures->addRelease([list](const QStringList &ids) {
        // The callbacks may serve several lists, so a release counts here only if it names exactly
        // the keys this list has pressed.
        if (list && !ids.isEmpty() && ids == list->m_pressKeys)
            list->startPress(ids, false);
    });
    QPointer<KeyedItemListView> self(this);
    m_gestureHandles << m_gestures->addReset([self] {
        if (self)
            self->m_crossings.clear();
    });
    m_gestureHandles << m_gestures->addMove([self](QPointF position, std::optional<QPointF> delta) {
        if (self)
            self->onGestureMove(position, delta);
    });
}

// Follows a drag over the rows and reports those it enters and leaves. Rows met earlier are told
// the pointer is elsewhere, then the row under it is told it is there, and the crossing tracker of
// that row decides whether this makes a step.
void KeyedItemListView::onGestureMove(QPointF position, std::optional<QPointF> delta)
{
    if (!m_list->isVisible())
        return;
    const bool up = delta && delta->y() < 0;
    const QPointF local = m_list->viewport()->mapFromGlobal(position);
    // rowAtViewport looks at the height alone, so a point beside the list would match a row
    // without the rectangle test.
    const int over = QRectF(m_list->viewport()->rect()).contains(local) ? m_list->rowAtViewport(local) : -1;
    QStringList entered, left;
    const auto step = [&](const QString &key, bool inside) {
        switch (m_crossings[key].move(inside, up)) {
        case DragCrossing::Step::enter:
            entered << key;
            break;
        case DragCrossing::Step::leave:
            left << key;
            break;
        case DragCrossing::Step::none:
            break;
        }
    };
    // Rows the drag has crossed before, then the row under it now.
    const QString overKey = over >= 0 ? m_items[over].key : QString();
    for (const QString &key : m_crossings.keys()) {
        if (key != overKey)
            step(key, false);
    }
    if (over >= 0)
        step(overKey, true);
    // The steps are gathered first and reported afterwards, leaves before enters, because a
    // callback may change the entries or delete the view.
    QPointer<KeyedItemListView> self(this);
    for (const QString &key : std::as_const(left)) {
        if (onRowDragLeave)
            onRowDragLeave(key);
        if (!self)
            return;
    }
    for (const QString &key : std::as_const(entered)) {
        if (onRowDragEnter)
            onRowDragEnter(key);
        if (!self)
            return;
    }
}

// Searches from the front, so with duplicate keys the first one wins; -1 means not found.
int KeyedItemListView::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].key == key)
            return int(i);
    }
    return -1;
}

// The pointer leads to the view's own copy of the entry. It is no longer valid once the selection
// is cleared, so callers should not keep it.
const ListSection *KeyedItemListView::selectedSection() const
{
    return m_selected ? &*m_selected : nullptr;
}

// Selects an entry and shows its page; false means that the key is not in the list and the
// selection is unchanged, or that the view was deleted. The position is looked up after
// onBeforeOpen, which may change the entries.
bool KeyedItemListView::openDetails(const QString &key, bool scrollToItem)
{
    QPointer<KeyedItemListView> self(this);
    if (onBeforeOpen)
        onBeforeOpen(key);
    if (!self)
        return false;
    const int index = indexOf(key);
    if (index < 0)
        return false;
    // Selection and focus are set before the page and the layout, because both are worked out from
    // them; listeners hear of it last.
    m_selected = m_items[index];
    m_selectedIndex = index;
    m_focus = ListFocus::details;
    showDetailsPage();
    applyLayout();
    m_list->viewport()->update();
    if (scrollToItem)
        m_list->animateTo(index, kScrollAlignment);
    Q_EMIT selectionChanged();
    if (onOpened)
        onOpened(key);
    return true;
}

void KeyedItemListView::closeDetails()
{
    m_selected.reset();
    m_selectedIndex.reset();
    // In a narrow view this is what brings the list back in place of the page.
    m_focus = ListFocus::master;
    showDetailsPage();
    applyLayout();
    m_list->viewport()->update();
    Q_EMIT selectionChanged();
    if (onClosed)
        onClosed();
}

// Scrolls as little as possible: a row already showing, even in part, is left where it is.
// atBottom is used for steps forward and brings the row to the far edge.
void KeyedItemListView::reveal(int index, bool atBottom)
{
    const auto [first, last] = m_list->visibleRange();
    if (first >= 0 && index >= first && index <= last)
        return;
    if (atBottom)
        m_list->revealBottom(index);
    else
        m_list->revealTop(index);
}

std::optional<QString> KeyedItemListView::selectNext()
{
    const int index = m_selectedIndex.value_or(0);
    if (index + 1 >= m_items.size())
        return std::nullopt;
    const QString key = m_items[index + 1].key;
    if (!openDetails(key))
        return std::nullopt;
    reveal(index + 1, true);
    // Reaching the last entry asks for more without waiting for a scroll; startLoadMore ignores
    // the call if a load is running or nothing is left.
    if (index + 1 == m_items.size() - 1)
        m_list->startLoadMore();
    return key;
}

std::optional<QString> KeyedItemListView::selectPrevious()
{
    if (!m_selectedIndex || *m_selectedIndex == 0)
        return std::nullopt;
    const int index = *m_selectedIndex - 1;
    const QString key = m_items[index].key;
    if (!openDetails(key))
        return std::nullopt;
    reveal(index, false);
    return key;
}

// Finds the next entry without selecting it, but scrolls it into view and may start a load like
// selectNext.
std::optional<QString> KeyedItemListView::keyAfter(const QString &key)
{
    const int index = indexOf(key);
    if (index < 0 || index + 1 >= m_items.size())
        return std::nullopt;
    reveal(index + 1, true);
    if (index + 1 == m_items.size() - 1)
        m_list->startLoadMore();
    return m_items[index + 1].key;
}

std::optional<QString> KeyedItemListView::keyBefore(const QString &key)
{
    const int index = indexOf(key);
    // Covers both a key that is not in the list, -1, and the first entry, 0.
    if (index <= 0)
        return std::nullopt;
    reveal(index - 1, false);
    return m_items[index - 1].key;
}

void KeyedItemListView::tapRow(int index)
{
    const ListSection &section = m_items[index];
    if (section.onTap) {
        // Runs from a copy, because the tap may replace the entries and so destroy the function
        // while it is running.
        const auto tap = section.onTap;
        tap();
        return;
    }
    if (m_disableTapToOpen || (m_selected && m_selected->key == section.key))
        return;
    openDetails(section.key);
}

// Replaces the page in the details pane: the selected entry's own if it is still listed and has a
// builder, else the empty page, else a blank one.
void KeyedItemListView::showDetailsPage()
{
    if (m_page) {
        m_page->hide();
        // The call may come from a widget inside the old page, so that page is hidden now and
        // deleted later from the event loop.
        m_page->deleteLater();
    }
    QWidget *page = nullptr;
    if (m_selected) {
        const int index = indexOf(m_selected->key);
        // The argument tells the builder whether the page takes the place of the list, as it does
        // in a narrow view.
        if (index >= 0 && m_items[index].detailsBuilder)
            page = m_items[index].detailsBuilder(!m_wide);
    }
    m_entryPage = page != nullptr;
    if (!page && m_emptyDetails)
        page = m_emptyDetails();
    if (!page) {
        // A blank pane whose top is a strip as high as the header.
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *strip = new QWidget(page);
        strip->setAutoFillBackground(true);
        styleFixedHeight(strip, kHeaderHeight);
        layout->addWidget(strip);
        layout->addStretch(1);
    }
    m_page = page;
    m_detailsLayout->addWidget(page);
    if (m_selectableDetails && m_selected)
        applySelectable(page, true, true);
    page->show();
}

void KeyedItemListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void KeyedItemListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later showings must not reopen the initial entry over what has been selected since.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (!m_initialIndex)
        return;
    QPointer<KeyedItemListView> self(this);
    const int index = *m_initialIndex;
    // Waits a turn of the event loop and checks the index against the entries present by then.
    UiClock::instance().singleShot(0, this, [self, index] {
        if (self && index >= 0 && index < self->m_items.size())
            self->openDetails(self->m_items[index].key);
    });
}

// Decides which panes show, from the width, the selection and the focus. With a breakpoint of 800
// and an entry open, going from 900 to 700 hides the list and builds the page again with true as
// the argument.
void KeyedItemListView::applyLayout()
{
    const bool wide = width() >= m_breakpoint;
    const bool single = m_dropTarget && !m_selected;
    const bool changed = wide != m_wide || single != m_singlePane;
    // Stored before the page is rebuilt below, since showDetailsPage and applySizes both read it.
    m_wide = wide;
    m_singlePane = single;
    if (wide) {
        m_master->show();
        // A drop target stands alone until an entry is selected.
        m_details->setVisible(!m_dropTarget || m_selected);
    } else {
        const bool details = m_focus == ListFocus::details && m_selected;
        m_master->setVisible(!details);
        m_details->setVisible(details);
    }
    if (wide != m_wideBuilt) {
        // The page knows whether it replaces the list, so it is built again.
        m_wideBuilt = wide;
        showDetailsPage();
    }
    // A plain resize skips this, so the widths the user dragged the panes to are not reset at each
    // step.
    if (changed)
        applySizes();
}

void KeyedItemListView::applySizes()
{
    if (!m_wide)
        return;
    // Limits from an earlier setting are lifted from both panes first, or the pane now meant to
    // flex could keep them.
    for (QWidget *pane : {m_master, m_details}) {
        pane->setMinimumWidth(0);
        pane->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    const std::optional<double> fixed = m_masterWidth ? m_masterWidth : m_detailsWidth;
    if (!fixed || m_singlePane) {
        m_split->setStretchFactor(0, 1);
        m_split->setStretchFactor(1, 1);
        // The splitter shares out its width by proportion, so two equal numbers give halves.
        m_split->setSizes({1000, 1000});
        return;
    }
    // The pane with a pixel width keeps it within its bounds; the other one flexes.
    QWidget *pane = m_masterWidth ? m_master : m_details;
    const double minimum = m_minPane.value_or(0);
    // The maximum is raised to the minimum if it is below it, since std::clamp needs ordered
    // bounds; 1e6 stands for no limit. A width of 300 with a minimum of 320 and no maximum becomes
    // 320.
    const double maximum = std::max(minimum, m_maxPane.value_or(1e6));
    const int width = ipx(std::clamp(*fixed, minimum, maximum));
    pane->setMinimumWidth(ipx(minimum));
    pane->setMaximumWidth(maximum >= 1e6 ? QWIDGETSIZE_MAX : ipx(maximum));
    // Stretch 0 lets the pane with the set width keep it when the view is resized, while the other
    // takes up the change.
    m_split->setStretchFactor(0, m_masterWidth ? 0 : 1);
    m_split->setStretchFactor(1, m_masterWidth ? 1 : 0);
    // At least 1, because the splitter collapses a pane given the size 0. In a view 1000 wide with
    // a pane of 300 and a handle of 2, the rest is 698.
    const int rest = std::max(1, this->width() - width - m_split->handleWidth());
    m_split->setSizes(m_masterWidth ? QList<int>{width, rest} : QList<int>{rest, width});
}

QSplitter *KeyedItemListView::splitter() const
{
    return m_split;
}

// Walks up from the widget, itself included, to the nearest list view; the scope has no view if
// none is found.
KeyedItemListScope KeyedItemListScope::of(const QWidget *widget)
{
    KeyedItemListScope scope;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<const KeyedItemListView *>(w)) {
            scope.m_view = const_cast<KeyedItemListView *>(view);
            break;
        }
    }
    return scope;
}

} // namespace quorin::ui
