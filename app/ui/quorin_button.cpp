#include "app/ui/quorin_button.h"

#include "app/ui/key_router.h"
#include "app/ui/rounded_fill.h"
#include "app/ui/tooltip_overlay.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quorin::ui {

namespace {

constexpr int kPressMs = 250;
constexpr int kSpringBackMs = 500;
constexpr int kLongPressMs = 500;
constexpr double kPressedScale = 0.95;
constexpr double kPressedOpacity = 0.5;
constexpr double kPressedRadius = 6;

bool hasScale(QuorinButtonAnimationType t)
{
    return t == QuorinButtonAnimationType::scale || t == QuorinButtonAnimationType::scaleAndOpacity;
}

bool hasFade(QuorinButtonAnimationType t)
{
    return t == QuorinButtonAnimationType::opacity || t == QuorinButtonAnimationType::scaleAndOpacity;
}

} // namespace

// Draws the button and its content scaled about the centre and faded while pressed.
class PressEffect : public QGraphicsEffect {
public:
    explicit PressEffect(QuorinButton *button) : QGraphicsEffect(button), m_button(button) {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * m_button->currentOpacity());
        const double scale = m_button->currentScale();
        const QPointF centre = QRectF(m_button->rect()).center();
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QuorinButton *m_button;
};

QString toString(QuorinButtonAnimationType type)
{
    static const char *names[] = {"none", "opacity", "scale", "scaleAndOpacity"};
    return QStringLiteral("QuorinButtonAnimationType.") + QLatin1String(names[static_cast<int>(type)]);
}

QuorinButton::QuorinButton(QuorinButtonStyle style, QuorinButtonAnimationType animationType, QWidget *parent)
    : QWidget(parent), m_style(std::move(style)), m_type(animationType)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // A click on a button leaves the keyboard focus where it is (a search field, say).
    setFocusPolicy(Qt::NoFocus);
    m_press = new QVariantAnimation(this);
    m_press->setDuration(kPressMs);
    m_press->setStartValue(0.0);
    m_press->setEndValue(1.0);
    m_press->setEasingCurve(QEasingCurve::Linear);
    connect(m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // One linear controller drives the three values through the same curve.
        static const QEasingCurve curve = easeInOut();
        applyProgress(curve.valueForProgress(v.toDouble()));
    });
    connect(m_press, &QVariantAnimation::finished, this, [this] {
        applyProgress(m_press->direction() == QAbstractAnimation::Forward ? 1.0 : 0.0);
    });
    m_tooltipController = new TooltipOverlayController(this);
    updateCursor();
    connect(&UiMetrics::instance(), &UiMetrics::changed, this, [this] {
        updateGeometry();
        layoutChild();
        update();
    });
    if (m_style.width || m_style.height)
        updateGeometry();
}

QuorinButton::~QuorinButton() = default;

void QuorinButton::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child)
        m_child->deleteLater();
    m_child = child;
    if (child) {
        child->setParent(this);
        child->show();
    }
    updateContentOpacity();
    layoutChild();
    updateGeometry();
}

void QuorinButton::setBuilder(std::function<QWidget *(bool)> builder)
{
    m_builder = std::move(builder);
    rebuildFromBuilder();
}

void QuorinButton::rebuildFromBuilder()
{
    if (!m_builder)
        return;
    if (QWidget *content = m_builder(m_highlighted))
        setChild(content);
}

void QuorinButton::setStyle(const QuorinButtonStyle &style)
{
    m_style = style;
    updateCursor();
    updateGeometry();
    layoutChild();
    update();
}

void QuorinButton::setButtonEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled && m_pressed) {
        m_pressed = false;
        runBack();
    }
    updateCursor();
    updateContentOpacity();
    updateTooltip();
    update();
}

void QuorinButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void QuorinButton::setOptions(std::optional<QuorinButtonTooltip> options)
{
    m_options = std::move(options);
    // Only a button with shortcuts joins the key routing.
    if (!m_scope && m_options && !m_options->items.isEmpty()) {
        m_scope = new TabKeyEventScope(this);
        m_scope->onKeyDown = [this](const KeyEventInfo &info) { return handleShortcutKey(info); };
        m_scope->onKeyRepeat = [](const KeyEventInfo &) { return false; };
    }
    if (!m_scope) {
        updateTooltip();
        return;
    }
    m_scope->tab = m_options ? m_options->tab : std::nullopt;
    m_scope->whileEditing = m_options && m_options->whileEditing;
    m_scope->whileComposeOpen = m_options && m_options->whileComposeOpen;
    m_scope->windowLevel = m_options && m_options->windowLevel;
    updateTooltip();
}

bool QuorinButton::showsTooltip() const
{
    if (m_type == QuorinButtonAnimationType::none || !m_options || !m_enabled)
        return false;
    if (m_options->effectiveLocation() == QuorinButtonTooltipLocation::none)
        return false;
    return m_options->title || m_options->titleSpan || !m_options->items.isEmpty();
}

void QuorinButton::updateTooltip()
{
    if (!showsTooltip()) {
        if (m_tooltip) {
            m_tooltipController->hide();
            delete m_tooltip;
            m_tooltip = nullptr;
        }
        return;
    }
    if (!m_tooltip)
        m_tooltip = new TooltipOverlay(this, m_tooltipController);
    const QuorinButtonTooltipLocation location = m_options->effectiveLocation();
    TooltipDirection direction = TooltipDirection::bottom;
    switch (location) {
    case QuorinButtonTooltipLocation::top: direction = TooltipDirection::top; break;
    case QuorinButtonTooltipLocation::left: direction = TooltipDirection::left; break;
    case QuorinButtonTooltipLocation::right: direction = TooltipDirection::right; break;
    case QuorinButtonTooltipLocation::pointer: direction = TooltipDirection::pointer; break;
    default: break;
    }
    m_tooltip->direction = direction;
    m_tooltip->axis = (direction == TooltipDirection::top || direction == TooltipDirection::bottom) ? Qt::Vertical
                                                                                                      : Qt::Horizontal;
    m_tooltip->edgeMargin = m_tooltip->axis == Qt::Vertical ? QMarginsF(6, 16, 6, 16) : QMarginsF(16, 0, 16, 0);
    m_tooltip->padding = QMarginsF(8, 6, 8, 6);
    m_tooltip->radius = 4;
    m_tooltip->fill = [] { return popupFillColor(); };
    QPointer<QuorinButton> self(this);
    m_tooltip->message = [self]() -> TextSpan {
        return self && self->m_options ? tooltipMessage(*self->m_options) : TextSpan();
    };
}

void QuorinButton::updateContentOpacity()
{
    if (!m_child)
        return;
    if (m_enabled) {
        if (qobject_cast<QGraphicsOpacityEffect *>(m_child->graphicsEffect()))
            m_child->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(m_child);
    effect->setOpacity(0.5);
    m_child->setGraphicsEffect(effect);
}

void QuorinButton::updateCursor()
{
    Qt::CursorShape shape = m_style.cursor.value_or(hasScale(m_type) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (isInert() || !m_enabled)
        shape = Qt::ArrowCursor;
    setCursor(shape);
}

double QuorinButton::currentScale() const
{
    return hasScale(m_type) ? 1.0 - (1.0 - kPressedScale) * m_progress : 1.0;
}

double QuorinButton::currentOpacity() const
{
    return hasFade(m_type) ? 1.0 - (1.0 - kPressedOpacity) * m_progress : 1.0;
}

double QuorinButton::currentRadius() const
{
    return m_style.borderRadius.value_or(kPressedRadius * m_progress);
}

bool QuorinButton::isPressAnimating() const
{
    return m_press->state() == QAbstractAnimation::Running;
}

void QuorinButton::applyProgress(double progress)
{
    m_progress = progress;
    // The effect renders through an offscreen pixmap, so it exists only while pressed.
    const bool wanted = m_progress > 0 && (hasScale(m_type) || hasFade(m_type));
    if (wanted && !m_effect) {
        m_effect = new PressEffect(this);
        setGraphicsEffect(m_effect);
    } else if (!wanted && m_effect) {
        setGraphicsEffect(nullptr);
        m_effect = nullptr;
    }
    update();
}

void QuorinButton::runForward()
{
    if (m_press->state() == QAbstractAnimation::Running && m_press->direction() == QAbstractAnimation::Forward)
        return;
    const int from = m_press->state() == QAbstractAnimation::Running ? m_press->currentTime() : int(m_progress * kPressMs);
    m_press->stop();
    m_press->setDirection(QAbstractAnimation::Forward);
    m_press->start();
    m_press->setCurrentTime(from);
}

void QuorinButton::runBack()
{
    if (m_progress <= 0 && m_press->state() != QAbstractAnimation::Running)
        return;
    if (m_press->state() == QAbstractAnimation::Running && m_press->direction() == QAbstractAnimation::Backward)
        return;
    const int from = m_press->state() == QAbstractAnimation::Running ? m_press->currentTime() : int(m_progress * kPressMs);
    m_press->stop();
    m_press->setDirection(QAbstractAnimation::Backward);
    m_press->start();
    m_press->setCurrentTime(from);
}

void QuorinButton::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    rebuildFromBuilder();
    update();
}

TapDetails QuorinButton::centreDetails() const
{
    TapDetails details;
    const QPointF centre = QRectF(rect()).center();
    details.globalPosition = mapToGlobal(centre);
    details.localPosition = details.globalPosition;
    details.kind = PointerKind::touch;
    return details;
}

bool QuorinButton::handleShortcutKey(const KeyEventInfo &info)
{
    if (!m_options || m_options->items.isEmpty() || !m_enabled)
        return false;
    const std::optional<int> index = matchShortcut(*m_options, KeyRouter::instance().pressedKeys());
    if (!index)
        return false;
    const QuorinButtonTooltipItem item = m_options->items[*index];
    if (item.ignoreWhen && item.ignoreWhen(info))
        return false;
    if (item.action)
        return item.action();
    QPointer<QuorinButton> self(this);
    if (onTap)
        onTap();
    if (self && self->onTapUp && self->isVisible())
        self->onTapUp(self->centreDetails());
    return true;
}

void QuorinButton::setHovered(bool hovered, QEnterEvent *event)
{
    if (hovered) {
        if (onEnter)
            onEnter(event);
        if (onHoverChanged)
            onHoverChanged(true);
        m_tooltipController->show();
        setHighlighted(true);
    } else {
        if (onHoverChanged)
            onHoverChanged(false);
        m_tooltipController->hide();
        setHighlighted(false);
    }
}

void QuorinButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Callbacks are assigned after construction, so the cursor is decided when the
    // pointer arrives, not when the button is made.
    updateCursor();
    setHovered(true, event);
}

void QuorinButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void QuorinButton::mousePressEvent(QMouseEvent *event)
{
    const TapDetails details{event->globalPosition(), event->position(), PointerKind::mouse};
    if (event->button() == Qt::RightButton) {
        if (onSecondaryTap)
            event->accept();
        else
            event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // An inert button lets the press through to what lies behind it.
    if (isInert()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_enabled)
        return;
    const bool tapHandlers = onTap || onTapUp || onPressStart;
    if (!tapHandlers && !onLongPress)
        return;
    m_pressed = true;
    m_longPressed = false;
    const quint64 serial = ++m_pressSerial;
    QPointer<QuorinButton> self(this);
    if (tapHandlers) {
        setHighlighted(true);
        runForward();
        if (onPressStart)
            onPressStart(PressStart{details.globalPosition, details.localPosition});
        if (!self)
            return;
        if (onTapDown)
            onTapDown(details);
        if (!self)
            return;
        // A held press springs back after half a second.
        UiClock::instance().singleShot(kSpringBackMs, this, [this] {
            if (m_press->state() != QAbstractAnimation::Running && m_progress >= 1.0)
                runBack();
        });
    }
    if (onLongPress) {
        UiClock::instance().singleShot(kLongPressMs, this, [this, serial] {
            if (!m_pressed || serial != m_pressSerial || !onLongPress)
                return;
            m_longPressed = true;
            m_pressed = false;
            setHighlighted(false);
            runBack();
            onLongPress();
        });
    }
}

void QuorinButton::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
}

void QuorinButton::mouseReleaseEvent(QMouseEvent *event)
{
    const TapDetails details{event->globalPosition(), event->position(), PointerKind::mouse};
    if (event->button() == Qt::RightButton) {
        if (!onSecondaryTap) {
            event->ignore();
            return;
        }
        event->accept();
        if (rect().contains(event->position().toPoint()))
            onSecondaryTap(details);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (isInert()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_pressed)
        return;
    m_pressed = false;
    if (isInert() || !m_enabled || m_longPressed)
        return;
    if (!onTap && !onTapUp) {
        setHighlighted(false);
        runBack();
        return;
    }
    if (!rect().contains(event->position().toPoint())) {
        setHighlighted(false);
        runBack();
        if (onTapCancel)
            onTapCancel();
        return;
    }
    setHighlighted(false);
    runBack();
    QPointer<QuorinButton> self(this);
    if (onTap)
        onTap();
    if (self && self->onTapUp)
        self->onTapUp(details);
}

void QuorinButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (onFocusChange)
        onFocusChange(true);
}

void QuorinButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (onFocusChange)
        onFocusChange(false);
}

void QuorinButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateCursor();
    if (m_mounted)
        return;
    m_mounted = true;
    QPointer<QuorinButton> self(this);
    UiClock::instance().singleShot(0, this, [self] {
        if (self && self->m_options && self->m_options->tapOnMount && self->isVisible() && self->onTapUp)
            self->onTapUp(self->centreDetails());
    });
}

void QuorinButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}

QRectF QuorinButton::shapeRect() const
{
    const QMarginsF m(px(m_style.margin.left()), px(m_style.margin.top()), px(m_style.margin.right()),
                      px(m_style.margin.bottom()));
    return QRectF(rect()).marginsRemoved(m);
}

QSize QuorinButton::sizeHint() const
{
    const QMarginsF &m = m_style.margin;
    const QMarginsF &p = m_style.padding;
    QSizeF content = m_child ? QSizeF(m_child->sizeHint()) : QSizeF(0, 0);
    if (!content.isValid())
        content = QSizeF(0, 0);
    double w = m_style.width ? px(*m_style.width) : content.width() + px(p.left() + p.right());
    double h = m_style.height ? px(*m_style.height) : content.height() + px(p.top() + p.bottom());
    if (m_style.minimumSize) {
        w = std::max(w, px(m_style.minimumSize->width()));
        h = std::max(h, px(m_style.minimumSize->height()));
    }
    if (m_style.maximumSize) {
        w = std::min(w, px(m_style.maximumSize->width()));
        h = std::min(h, px(m_style.maximumSize->height()));
    }
    return QSize(qCeil(w + px(m.left() + m.right())), qCeil(h + px(m.top() + m.bottom())));
}

QSize QuorinButton::minimumSizeHint() const
{
    if (m_style.width || m_style.height)
        return sizeHint();
    return QSize(0, 0);
}

void QuorinButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChild();
}

void QuorinButton::layoutChild()
{
    if (!m_child)
        return;
    const QMarginsF p(px(m_style.padding.left()), px(m_style.padding.top()), px(m_style.padding.right()),
                      px(m_style.padding.bottom()));
    const QRect inner = shapeRect().marginsRemoved(p).toRect();
    QSize want = m_child->sizeHint().isValid() ? m_child->sizeHint() : QSize(0, 0);
    const QSizePolicy policy = m_child->sizePolicy();
    if (policy.horizontalPolicy() & QSizePolicy::ExpandFlag || want.width() > inner.width())
        want.setWidth(inner.width());
    if (policy.verticalPolicy() & QSizePolicy::ExpandFlag || want.height() > inner.height())
        want.setHeight(inner.height());
    if (m_child->hasHeightForWidth() && !(policy.verticalPolicy() & QSizePolicy::ExpandFlag))
        want.setHeight(std::min(inner.height(), m_child->heightForWidth(want.width())));
    const Qt::Alignment a = m_style.alignment;
    int x = inner.left() + (inner.width() - want.width()) / 2;
    int y = inner.top() + (inner.height() - want.height()) / 2;
    if (a & Qt::AlignLeft)
        x = inner.left();
    else if (a & Qt::AlignRight)
        x = inner.right() + 1 - want.width();
    if (a & Qt::AlignTop)
        y = inner.top();
    else if (a & Qt::AlignBottom)
        y = inner.bottom() + 1 - want.height();
    m_child->setGeometry(QRect(QPoint(x, y), want));
}

void QuorinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    const double radius = px(currentRadius());
    // Outer box: fill, shadows, outline.
    for (const BoxShadow &shadow : m_style.shadows)
        paintBoxShadow(painter, shape, radius, shadow);
    std::optional<QColor> fill;
    if (m_selected && m_style.selectedColor)
        fill = m_style.selectedColor->resolve();
    else if (m_style.backgroundColor)
        fill = m_style.backgroundColor->resolve();
    if (fill)
        fillRounded(painter, shape, radius, *fill);
    double outlineWidth = 0;
    if (m_style.borderTop && m_style.borderTop->width > 0) {
        outlineWidth = px(m_style.borderTop->width);
        QPen pen(m_style.borderTop->color.resolve(), outlineWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double half = outlineWidth / 2;
        painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                                std::max(0.0, radius - half));
        painter.setPen(Qt::NoPen);
    }
    // The overlays lie inside the shape minus its outline; a rounded fill of the larger
    // radius is that intersection, without a clip path.
    const QRectF inner = shape.adjusted(outlineWidth, outlineWidth, -outlineWidth, -outlineWidth);
    const double innerRadius = std::max(0.0, radius - outlineWidth);
    // Middle box: the selected overlay.
    if (m_enabled && m_selected) {
        const QColor overlay = m_style.selectedColor ? m_style.selectedColor->resolve()
                                                     : withAlpha(themeOutlineVariantColor(), 0.12);
        const double r = std::max(px(m_style.selectedBorderRadius.value_or(0)), innerRadius);
        fillRounded(painter, inner, r, overlay);
    }
    // Inner box: the hover tint.
    if (m_enabled && !isInert() && m_highlighted && hasScale(m_type)) {
        const QColor tint = m_style.hoverColor ? m_style.hoverColor->resolve()
                                               : withAlpha(themeOutlineVariantColor(), 0.05);
        fillRounded(painter, inner, innerRadius, tint);
    }
}

} // namespace quorin::ui
