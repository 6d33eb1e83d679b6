#include "app/ui/swipe_action_cell.h"

#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace quorin::ui {

namespace {

constexpr int kCloseMs = 400;
constexpr int kDeleteMs = 400;
constexpr int kCoverMs = 60;
// The row stops taking pointers once moved further than this.
constexpr double kRowPointerLimit = 20;

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

QEasingCurve closeCurve()
{
    return bezier(QPointF(0.165, 0.84), QPointF(0.44, 1.0));
}

QEasingCurve deleteCurve()
{
    return bezier(QPointF(0.67, 0.03), QPointF(0.65, 0.09));
}

// Takes every pointer event while shown, so the cell below gets none.
class PointerBlocker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

SwipeEventBus &SwipeEventBus::instance()
{
    static SwipeEventBus *bus = new SwipeEventBus;
    return *bus;
}

void SwipeEventBus::fire(SwipeIgnorePointerEvent event)
{
    QMetaObject::invokeMethod(
        this, [this, event] { Q_EMIT ignorePointer(event); }, Qt::QueuedConnection);
}

SwipeActionCell::SwipeActionCell(QWidget *child, QList<SwipeAction> trailingActions, QList<SwipeAction> leadingActions,
                                 ThemeColor backgroundColor, QWidget *parent)
    : QWidget(parent), m_child(child), m_background(std::move(backgroundColor))
{
    if (m_child) {
        m_child->setParent(this);
        m_child->installEventFilter(this);
        if (auto *button = qobject_cast<QuorinButton *>(m_child.data())) {
            // The row's own drag hook: its press became a drag, so it is no tap of the
            // row and the cell takes the drag over.
            auto previous = button->onDragStart;
            button->onDragStart = [this, previous](const TapDetails &details) {
                if (previous)
                    previous(details);
                if (m_trailing.isEmpty() && m_leading.isEmpty())
                    return;
                m_dragging = true;
                m_dragStartOffset = m_offset;
                m_pressPos = details.globalPosition;
            };
        }
    }
    m_blocker = new PointerBlocker(this);
    m_blocker->hide();

    m_openClose = new QVariantAnimation(this);
    m_openClose->setDuration(kCloseMs);
    m_openClose->setEasingCurve(closeCurve());
    connect(m_openClose, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_openClose->state() == QAbstractAnimation::Running)
            setOffset(value.toDouble());
    });
    connect(m_openClose, &QVariantAnimation::finished, this, [this] {
        setOffset(m_openClose->endValue().toDouble());
        m_closing = false;
    });
    m_delete = new QVariantAnimation(this);
    m_delete->setDuration(kDeleteMs);
    m_delete->setStartValue(1.0);
    m_delete->setEndValue(0.0);
    m_delete->setEasingCurve(deleteCurve());
    connect(m_delete, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_heightFactor = value.toDouble();
        updateGeometry();
        if (m_naturalHeight >= 0)
            setFixedHeight(int(std::round(m_naturalHeight * m_heightFactor)));
    });
    connect(m_delete, &QVariantAnimation::finished, this, [] {
        SwipeEventBus::instance().fire(SwipeIgnorePointerEvent{false});
    });
    m_cover = new QVariantAnimation(this);
    m_cover->setDuration(kCoverMs);
    m_cover->setEasingCurve(deleteCurve());
    connect(m_cover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_coverOffset = value.toDouble();
        layoutContent();
    });

    connect(&SwipeEventBus::instance(), &SwipeEventBus::ignorePointer, this, [this](SwipeIgnorePointerEvent event) {
        m_ignorePointer = event.ignore;
        m_blocker->setVisible(event.ignore);
        if (event.ignore)
            m_blocker->raise();
    });
    setActions(std::move(trailingActions), std::move(leadingActions));
    onStyleChanged(this, [this] {
        layoutContent();
        update();
    });
}

void SwipeActionCell::setActions(QList<SwipeAction> trailingActions, QList<SwipeAction> leadingActions)
{
    m_trailing = std::move(trailingActions);
    m_leading = std::move(leadingActions);
    m_trailingWidth = kActionWidth * m_trailing.size();
    m_leadingWidth = kActionWidth * m_leading.size();
    rebuildButtons();
}

QSize SwipeActionCell::sizeHint() const
{
    QSize hint = m_child ? m_child->sizeHint() : QSize(0, 0);
    if (m_heightFactor < 1)
        hint.setHeight(int(std::round(hint.height() * m_heightFactor)));
    return hint;
}

void SwipeActionCell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchScrollArea();
}

// Closes when the nearest enclosing scrollable starts to scroll.
void SwipeActionCell::watchScrollArea()
{
    QAbstractScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(w);
    if (area == m_scrollArea)
        return;
    disconnect(m_scrollConnection);
    m_scrollArea = area;
    if (area)
        m_scrollConnection = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (m_offset != 0 && !m_deleting)
                close();
        });
}

void SwipeActionCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_deleting)
        m_naturalHeight = height();
    layoutContent();
}

void SwipeActionCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background.resolve());
}

void SwipeActionCell::setOffset(double offset)
{
    const bool sideChanged = (offset < 0) != (m_offset < 0) || (offset > 0) != (m_offset > 0);
    m_offset = offset;
    if (sideChanged)
        rebuildButtons();
    layoutContent();
}

void SwipeActionCell::animateOffset(double to)
{
    m_openClose->stop();
    m_openClose->setStartValue(m_offset);
    m_openClose->setEndValue(to);
    m_openClose->start();
}

void SwipeActionCell::close()
{
    if (m_deleting)
        return;
    m_closing = true;
    animateOffset(0);
}

void SwipeActionCell::rebuildButtons()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_coveringIndex.reset();
    const bool trailing = m_offset < 0;
    const QList<SwipeAction> &actions = trailing ? m_trailing : m_leading;
    if (m_offset == 0 || actions.isEmpty()) {
        layoutContent();
        return;
    }
    const bool alone = actions.size() == 1;
    for (int i = 0; i < actions.size(); ++i) {
        const SwipeAction &action = actions.at(i);
        QuorinButtonStyle style;
        style.backgroundColor = action.color;
        style.borderRadius = 0;
        style.alignment = trailing ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter;
        auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, this);
        button->installEventFilter(this);
        auto *face = new QWidget;
        auto *column = new QVBoxLayout(face);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch();
        auto *title = new TextLabel(action.title, action.style, ThemeColor(Qt::white), face);
        title->setAlignment(Qt::AlignCenter);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (!alone) {
            title->setMaxLines(3);
            title->setSpan(TextSpan::plain(action.title));
        }
        column->addWidget(title);
        if (alone && action.subtitle) {
            auto *subtitle = new TextLabel(*action.subtitle, action.style, ThemeColor(Qt::white), face);
            subtitle->setAlignment(Qt::AlignCenter);
            subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            column->addWidget(subtitle);
        }
        column->addStretch();
        face->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setChild(face);
        button->onTap = [this, i, trailing, alone] {
            if (!alone && m_closing)
                return;
            const QList<SwipeAction> &side = trailing ? m_trailing : m_leading;
            if (i >= side.size() || !side.at(i).onTap)
                return;
            QPointer<SwipeActionCell> self(this);
            side.at(i).onTap([self, i, trailing](bool deleteRow) {
                if (self)
                    self->complete(i, trailing, deleteRow);
            });
        };
        m_buttons << button;
    }
    // Action 0 lies on top.
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i) {
        m_buttons.at(i)->show();
        m_buttons.at(i)->raise();
    }
    if (m_ignorePointer)
        m_blocker->raise();
    layoutContent();
}

void SwipeActionCell::layoutContent()
{
    const double cellWidth = width();
    const double scale = px(1);
    if (m_child) {
        m_child->setGeometry(QRect(int(std::round(m_offset * scale)), 0, width(), m_naturalHeight >= 0 ? m_naturalHeight : height()));
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents, std::abs(m_offset) > kRowPointerLimit);
    }
    m_blocker->setGeometry(rect());
    const bool trailing = m_offset < 0;
    const int n = int(m_buttons.size());
    for (int i = 0; i < n; ++i) {
        QuorinButton *button = m_buttons.at(i);
        const bool alone = n == 1;
        double buttonOffset = alone ? m_offset : kActionWidth * (i + 1) * m_offset / (trailing ? m_trailingWidth : m_leadingWidth);
        if (m_coveringIndex && *m_coveringIndex == i)
            buttonOffset = m_coverOffset / scale;
        const double x = trailing ? cellWidth + buttonOffset * scale : -cellWidth + buttonOffset * scale;
        button->setGeometry(QRect(int(std::round(x)), 0, width(), height()));
        if (QWidget *face = button->child()) {
            const double inner = alone ? std::abs(buttonOffset) : kActionWidth;
            const double padding = alone ? 16 : 12;
            face->setFixedWidth(std::max(0, int(std::round((inner - 2 * padding) * scale))));
            QuorinButtonStyle style = button->style();
            style.padding = QMarginsF(padding, 0, padding, 0);
            if (style.padding != button->style().padding)
                button->setStyle(style);
            face->setVisible(!(m_coveringIndex && *m_coveringIndex == i));
        }
    }
}

void SwipeActionCell::complete(int index, bool trailing, bool deleteRow)
{
    if (!deleteRow) {
        m_coveringIndex.reset();
        close();
        return;
    }
    SwipeEventBus::instance().fire(SwipeIgnorePointerEvent{true});
    m_deleting = true;
    m_openClose->stop();
    m_offset = trailing ? -m_trailingWidth : m_leadingWidth;
    const int n = int(m_buttons.size());
    const double from = n == 1 ? m_offset : kActionWidth * (index + 1) * m_offset / (trailing ? m_trailingWidth : m_leadingWidth);
    m_coveringIndex = index;
    m_coverOffset = from * px(1);
    m_cover->setStartValue(m_coverOffset);
    m_cover->setEndValue(trailing ? -double(width()) : double(width()));
    m_cover->start();
    m_naturalHeight = height();
    m_delete->start();
    layoutContent();
}

bool SwipeActionCell::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool pointer = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                      || type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    // While a row is being deleted no cell takes pointer input, however it is delivered.
    if (pointer && m_ignorePointer)
        return true;
    if (watched != m_child)
        return QWidget::eventFilter(watched, event);
    const bool rowIsButton = qobject_cast<QuorinButton *>(m_child.data()) != nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressPos = mouse->globalPosition();
            m_dragStartOffset = m_offset;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Global positions: the row itself moves with the drag.
        const QPointF at = mouse->globalPosition();
        if (!m_dragging && m_pressed && !rowIsButton && (!m_trailing.isEmpty() || !m_leading.isEmpty())
            && (at - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            m_dragStartOffset = m_offset;
        }
        if (m_dragging) {
            m_openClose->stop();
            m_closing = false;
            const double moved = (at.x() - m_pressPos.x()) / px(1);
            setOffset(std::clamp(m_dragStartOffset + moved, -m_trailingWidth, m_leadingWidth));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            // Past half of its width a side opens fully; short of it the cell closes.
            const double width = m_offset < 0 ? m_trailingWidth : m_leadingWidth;
            if (width > 0 && std::abs(m_offset) > width / 2) {
                animateOffset(m_offset < 0 ? -width : width);
            } else {
                close();
            }
            return !rowIsButton;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SwipeActionCell::mousePressEvent(QMouseEvent *event)
{
    if (m_ignorePointer) {
        event->accept();
        return;
    }
    // An open cell takes taps on the row and closes.
    if (m_offset != 0 && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SwipeActionCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_ignorePointer) {
        event->accept();
        return;
    }
    if (m_offset != 0 && event->button() == Qt::LeftButton) {
        event->accept();
        if (m_openClose->state() != QAbstractAnimation::Running)
            close();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace quorin::ui
