#include "app/ui/keyed_item_list_view.h"

#include "app/ui/button_painter.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QKeyEvent>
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
constexpr double kScrollAlignment = 0.95;
constexpr double kHeaderHeight = 47;

} // namespace

KeyedListArea::KeyedListArea(KeyedItemListView *view) : QAbstractScrollArea(view), m_view(view)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_pressAnimation = new QVariantAnimation(this);
    m_pressAnimation->setDuration(kPressMs);
    m_pressAnimation->setStartValue(0.0);
    m_pressAnimation->setEndValue(1.0);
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

double KeyedListArea::rowHeight(int index) const
{
    return m_tops[size_t(index) + 1] - m_tops[size_t(index)];
}

int KeyedListArea::rowAt(double contentY) const
{
    if (m_tops.size() < 2 || contentY < m_tops.front() || contentY >= m_tops.back())
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), contentY);
    return int(it - m_tops.begin()) - 1;
}

std::pair<int, int> KeyedListArea::visibleRange() const
{
    const int rows = int(m_tops.size()) - 1;
    if (rows <= 0)
        return {-1, -1};
    const double top = verticalScrollBar()->value() / px(1);
    const double bottom = top + viewport()->height() / px(1);
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), top);
    int firstRow = std::max(0, int(first - m_tops.begin()) - 1);
    if (firstRow >= rows)
        return {-1, -1};
    const auto last = std::lower_bound(m_tops.begin(), m_tops.end(), bottom);
    int lastRow = std::min(rows - 1, int(last - m_tops.begin()) - 1);
    if (lastRow < firstRow)
        return {-1, -1};
    return {firstRow, lastRow};
}

void KeyedListArea::relayout()
{
    const QList<ListSection> &items = m_view->m_items;
    m_tops.resize(size_t(items.size()) + 1);
    double y = m_view->m_topGap;
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_tops[size_t(i)] = y;
        y += items[i].extent > 0 ? items[i].extent : m_view->m_rowExtent;
    }
    m_tops[size_t(items.size())] = y;
    if (m_hover >= items.size())
        m_hover = -1;
    if (m_pressed >= items.size())
        m_pressed = -1;
    updateScrollRange();
    viewport()->update();
}

void KeyedListArea::updateScrollRange()
{
    const int content = qCeil(px(m_tops.empty() ? 0 : m_tops.back()));
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(std::max(1, ipx(m_view->m_rowExtent)));
}

void KeyedListArea::revealTop(int index)
{
    m_scrollAnimation->stop();
    verticalScrollBar()->setValue(qRound(px(rowTop(index))));
}

void KeyedListArea::revealBottom(int index)
{
    m_scrollAnimation->stop();
    verticalScrollBar()->setValue(qRound(px(rowTop(index) + rowHeight(index)) - viewport()->height()));
}

void KeyedListArea::animateTo(int index, double alignment)
{
    const double target = px(rowTop(index)) - alignment * (viewport()->height() - px(rowHeight(index)));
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
        const QRectF rect(0, px(rowTop(i)) - scroll, width, px(rowHeight(i)));
        ListTileState tile;
        tile.isSelected = wide && selected == i && m_view->m_selected && m_view->m_selected->key == section.key;
        tile.hovered = m_hover == i;
        tile.pressProgress = pressProgressOf(section.key);
        ButtonPaintState look;
        look.selected = tile.isSelected;
        look.highlighted = tile.hovered;
        look.pressProgress = tile.pressProgress;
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

void KeyedListArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void KeyedListArea::scrollContentsBy(int, int)
{
    viewport()->update();
    if (m_view->onLoadMore && !m_view->m_items.isEmpty() && verticalScrollBar()->value() > 0
        && verticalScrollBar()->value() == verticalScrollBar()->maximum())
        m_view->onLoadMore();
}

int KeyedListArea::rowAtViewport(QPointF pos) const
{
    return rowAt((pos.y() + verticalScrollBar()->value()) / px(1));
}

void KeyedListArea::setHover(int row)
{
    if (row == m_hover)
        return;
    m_hover = row;
    viewport()->update();
}

void KeyedListArea::startPress(const QStringList &keys, bool forward)
{
    if (forward) {
        m_pressKeys = keys;
        const int from = m_pressAnimation->state() == QAbstractAnimation::Running ? m_pressAnimation->currentTime()
                                                                                   : 0;
        m_pressAnimation->stop();
        m_pressAnimation->setDirection(QAbstractAnimation::Forward);
        m_pressAnimation->start();
        m_pressAnimation->setCurrentTime(from);
        return;
    }
    if (m_pressKeys.isEmpty())
        return;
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
    m_pressed = rowAtViewport(event->position());
    if (m_pressed < 0 || !m_view->m_items[m_pressed].paintTile)
        return;
    const QString key = m_view->m_items[m_pressed].key;
    QStringList group = m_view->pressGroup ? m_view->pressGroup() : QStringList();
    if (!group.contains(key))
        group = {key};
    if (m_view->m_gestures)
        m_view->m_gestures->notifyPress(group);
    else
        startPress(group, true);
}

void KeyedListArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0)
        return;
    const int pressed = m_pressed;
    m_pressed = -1;
    const QStringList keys = m_pressKeys;
    if (m_view->m_gestures)
        m_view->m_gestures->notifyRelease(keys);
    else
        startPress(keys, false);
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

bool KeyedListArea::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        setHover(-1);
    return QAbstractScrollArea::viewportEvent(event);
}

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
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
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
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        if (!onPaneResized)
            return;
        if (m_masterWidth)
            onPaneResized(m_master->width() / px(1));
        else if (m_detailsWidth)
            onPaneResized(m_details->width() / px(1));
    });

    m_rowStyle.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    m_rowStyle.selectedColor = ThemeColor(&themeScrimColor);
    m_rowStyle.borderRadius = 6;
    m_rowStyle.margin = QMarginsF(6, 1, 6, 1);
    m_rowStyle.padding = QMarginsF(10, 0, 10, 0);

    onStyleChanged(this, [this] {
        m_split->setHandleWidth(m_showDivider ? ipx(2) : 0);
        QPalette pal = m_split->palette();
        pal.setColor(QPalette::Window, themeOutlineColor());
        m_split->setPalette(pal);
        applyColors();
        m_list->relayout();
        applySizes();
    });
    showDetailsPage();
    applyLayout();
}

KeyedItemListView::~KeyedItemListView()
{
    setGestureCallbacks(nullptr);
}

void KeyedItemListView::setItems(QList<ListSection> items)
{
    m_items = std::move(items);
    m_list->relayout();
    if (!m_selected)
        return;
    const int now = indexOf(m_selected->key);
    if (now >= 0) {
        m_selectedIndex = now;
        return;
    }
    // The selected entry left the list: its details give way to the empty pane, and the
    // entry now at its place opens after this frame.
    showDetailsPage();
    if (m_reselectByIndex && m_selectedIndex) {
        QPointer<KeyedItemListView> self(this);
        const int index = *m_selectedIndex;
        UiClock::instance().singleShot(0, this, [self, index] {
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
    showDetailsPage();
}

void KeyedItemListView::setHeader(QWidget *header)
{
    delete m_header;
    m_header = nullptr;
    if (!header)
        return;
    // A bar as high as the header row, in the master pane's colour.
    m_header = new QWidget(m_master);
    m_header->setAutoFillBackground(true);
    auto *bar = new QHBoxLayout(m_header);
    bar->setContentsMargins(0, 0, 0, 0);
    header->setParent(m_header);
    bar->addWidget(header, 1);
    m_masterLayout->insertWidget(0, m_header);
    applyColors();
}

void KeyedItemListView::applyColors()
{
    const QColor master = m_masterColor.isSet() ? m_masterColor.resolve() : themeSurfaceColor();
    if (m_header) {
        m_header->setFixedHeight(ipx(kHeaderHeight));
        QPalette pal = m_header->palette();
        pal.setColor(QPalette::Window, master);
        m_header->setPalette(pal);
    }
    QPalette details = m_details->palette();
    details.setColor(QPalette::Window, m_detailsColor.isSet() ? m_detailsColor.resolve() : themeSurfaceColor());
    m_details->setPalette(details);
    m_list->viewport()->update();
}

void KeyedItemListView::setMasterFooter(QWidget *footer)
{
    delete m_footer;
    m_footer = footer;
    if (!footer)
        return;
    footer->setParent(m_master);
    m_masterLayout->addWidget(footer);
}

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

void KeyedItemListView::onGestureMove(QPointF position, std::optional<QPointF> delta)
{
    if (!m_list->isVisible())
        return;
    const bool up = delta && delta->y() < 0;
    const QPointF local = m_list->viewport()->mapFromGlobal(position);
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

int KeyedItemListView::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].key == key)
            return int(i);
    }
    return -1;
}

const ListSection *KeyedItemListView::selectedSection() const
{
    return m_selected ? &*m_selected : nullptr;
}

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
    m_focus = ListFocus::master;
    showDetailsPage();
    applyLayout();
    m_list->viewport()->update();
    Q_EMIT selectionChanged();
    if (onClosed)
        onClosed();
}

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
    if (index + 1 == m_items.size() - 1 && onLoadMore)
        onLoadMore();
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

std::optional<QString> KeyedItemListView::keyAfter(const QString &key)
{
    const int index = indexOf(key);
    if (index < 0 || index + 1 >= m_items.size())
        return std::nullopt;
    reveal(index + 1, true);
    if (index + 1 == m_items.size() - 1 && onLoadMore)
        onLoadMore();
    return m_items[index + 1].key;
}

std::optional<QString> KeyedItemListView::keyBefore(const QString &key)
{
    const int index = indexOf(key);
    if (index <= 0)
        return std::nullopt;
    reveal(index - 1, false);
    return m_items[index - 1].key;
}

void KeyedItemListView::tapRow(int index)
{
    const ListSection &section = m_items[index];
    if (section.onTap) {
        const auto tap = section.onTap;
        tap();
        return;
    }
    if (m_disableTapToOpen || (m_selected && m_selected->key == section.key))
        return;
    openDetails(section.key);
}

void KeyedItemListView::showDetailsPage()
{
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    QWidget *page = nullptr;
    if (m_selected) {
        const int index = indexOf(m_selected->key);
        if (index >= 0 && m_items[index].detailsBuilder)
            page = m_items[index].detailsBuilder(!m_wide);
    }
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
    page->show();
}

void KeyedItemListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void KeyedItemListView::applyLayout()
{
    const bool wide = width() >= m_breakpoint;
    const bool changed = wide != m_wide;
    m_wide = wide;
    if (wide) {
        m_master->show();
        m_details->show();
    } else {
        const bool details = m_focus == ListFocus::details && m_selected;
        m_master->setVisible(!details);
        m_details->setVisible(details);
    }
    if (changed) {
        // The page knows whether it replaces the list, so it is built again.
        showDetailsPage();
        applySizes();
    }
}

void KeyedItemListView::applySizes()
{
    if (!m_wide)
        return;
    for (QWidget *pane : {m_master, m_details}) {
        pane->setMinimumWidth(0);
        pane->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    const std::optional<double> fixed = m_masterWidth ? m_masterWidth : m_detailsWidth;
    if (!fixed) {
        m_split->setStretchFactor(0, 1);
        m_split->setStretchFactor(1, 1);
        m_split->setSizes({1000, 1000});
        return;
    }
    // The pane with a pixel width keeps it within its bounds; the other one flexes.
    QWidget *pane = m_masterWidth ? m_master : m_details;
    const double minimum = m_minPane.value_or(0);
    const double maximum = std::max(minimum, m_maxPane.value_or(1e6));
    const int width = ipx(std::clamp(*fixed, minimum, maximum));
    pane->setMinimumWidth(ipx(minimum));
    pane->setMaximumWidth(maximum >= 1e6 ? QWIDGETSIZE_MAX : ipx(maximum));
    m_split->setStretchFactor(0, m_masterWidth ? 0 : 1);
    m_split->setStretchFactor(1, m_masterWidth ? 1 : 0);
    const int rest = std::max(1, this->width() - width - m_split->handleWidth());
    m_split->setSizes(m_masterWidth ? QList<int>{width, rest} : QList<int>{rest, width});
}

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
