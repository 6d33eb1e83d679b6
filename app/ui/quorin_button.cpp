#include "app/ui/quorin_button.h"

#include "app/ui/button_painter.h"
#include "app/ui/hit_area_scope.h"
#include "app/ui/key_router.h"
#include "app/ui/pointer_gestures.h"
#include "app/ui/tooltip_overlay.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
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
bool hasScale(QuorinButtonAnimationType t)
{
    return buttonHasScale(t);
}

bool hasFade(QuorinButtonAnimationType t)
{
    return buttonHasFade(t);
}

// The content's own layer: at half opacity while disabled, and clipped with anti-aliasing
// to the rounded shape inside the outline wherever the content reaches outside it.
class ContentEffect : public QGraphicsEffect {
public:
    explicit ContentEffect(QObject *parent) : QGraphicsEffect(parent) {}
    void set(double opacity, const QPainterPath &clip)
    {
        m_opacity = opacity;
        m_clip = clip;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_clip.isEmpty() && m_opacity >= 1.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        if (m_clip.isEmpty()) {
            painter->drawPixmap(offset, pixmap);
        } else {
            painter->setRenderHint(QPainter::Antialiasing);
            QBrush brush(pixmap);
            brush.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
            painter->setPen(Qt::NoPen);
            painter->setBrush(brush);
            painter->drawPath(m_clip);
        }
        painter->restore();
    }

private:
    double m_opacity = 1.0;
    QPainterPath m_clip;
};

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
    // A click on a button leaves the keyboard focus where it is (a search field, say);
    // Tab and code can still focus it.
    setFocusPolicy(Qt::TabFocus);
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

QuorinButton::~QuorinButton()
{
    leaveGestureCallbacks();
}

void QuorinButton::updateHitRegistration()
{
    // Registered with the nearest hit-area scope once laid out (after the first frame).
    if (!m_mounted || !m_style.hitExtension)
        return;
    QPointer<QuorinButton> self(this);
    UiClock::instance().singleShot(0, this, [self] {
        if (!self || !self->m_style.hitExtension)
            return;
        if (HitAreaScope *scope = HitAreaScope::of(self))
            scope->registerTarget(HitTarget{self, *self->m_style.hitExtension, self->m_style.hitExtensionNested});
    });
}

QRectF QuorinButton::hitRect() const
{
    const QRectF own(mapToGlobal(QPointF(0, 0)), QSizeF(size()));
    if (!m_style.hitExtension)
        return own;
    const QMarginsF &m = *m_style.hitExtension;
    return own.marginsAdded(QMarginsF(px(m.left()), px(m.top()), px(m.right()), px(m.bottom())));
}

void QuorinButton::setGestureCallbacks(const std::shared_ptr<PointerGestureCallbacks> &callbacks)
{
    leaveGestureCallbacks();
    m_gestures = callbacks;
    if (!callbacks)
        return;
    QPointer<QuorinButton> self(this);
    m_gestureHandles << callbacks->addMove([self](QPointF position, std::optional<QPointF> delta) {
        if (self)
            self->onGestureMove(position, delta);
    });
    m_gestureHandles << callbacks->addReset([self] {
        if (self)
            self->resetDragTracking();
    });
    m_gestureHandles << callbacks->addPress([self](const QStringList &ids) {
        if (self && self->pressGroupId && ids.contains(*self->pressGroupId))
            self->runForward();
    });
    m_gestureHandles << callbacks->addRelease([self](const QStringList &ids) {
        if (self && self->pressGroupId && ids.contains(*self->pressGroupId))
            self->runBack();
    });
}

void QuorinButton::leaveGestureCallbacks()
{
    if (auto callbacks = m_gestures.lock()) {
        for (int handle : std::as_const(m_gestureHandles))
            callbacks->remove(handle);
    }
    m_gestureHandles.clear();
    m_gestures.reset();
}

void QuorinButton::resetDragTracking()
{
    m_crossing.reset();
}

void QuorinButton::onGestureMove(QPointF position, std::optional<QPointF> delta)
{
    if (!isVisible())
        return;
    const bool inside = QRectF(mapToGlobal(QPointF(0, 0)), QSizeF(size())).contains(position);
    const bool up = delta && delta->y() < 0;
    switch (m_crossing.move(inside, up)) {
    case DragCrossing::Step::enter:
        if (onDragEnter)
            onDragEnter();
        break;
    case DragCrossing::Step::leave:
        if (onDragLeave)
            onDragLeave();
        break;
    case DragCrossing::Step::none:
        break;
    }
}

void QuorinButton::runPressAnimation(bool pressed)
{
    if (pressed)
        runForward();
    else
        runBack();
}

ButtonPaintState QuorinButton::paintState() const
{
    return ButtonPaintState{m_enabled, m_selected, m_highlighted, isInert(), m_progress};
}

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
    updateHitRegistration();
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
    const ComponentSettings::Tooltip &look = currentComponents().tooltip;
    m_tooltip->padding = QMarginsF(look.paddingH, look.paddingV, look.paddingH, look.paddingV);
    m_tooltip->radius = look.radius;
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
    const ButtonShape shape = buttonShape(shapeRect(), m_style, m_progress);
    QPainterPath clip;
    const QPainterPath inside = shape.contentClip();
    if (!inside.contains(QRectF(m_child->geometry())))
        clip = inside.translated(-QPointF(m_child->pos()));
    const double opacity = m_enabled ? 1.0 : 0.5;
    auto *effect = dynamic_cast<ContentEffect *>(m_child->graphicsEffect());
    if (clip.isEmpty() && opacity >= 1.0) {
        if (effect)
            m_child->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new ContentEffect(m_child);
        m_child->setGraphicsEffect(effect);
    }
    effect->set(opacity, clip);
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
    return buttonPressScale(m_type, m_progress);
}

double QuorinButton::currentOpacity() const
{
    return buttonPressOpacity(m_type, m_progress);
}

double QuorinButton::currentRadius() const
{
    return buttonRadius(m_style, m_progress);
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
    // The animated radius moves the content clip.
    if (!m_style.borderRadius)
        updateContentOpacity();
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
    pressAsTap();
    return true;
}

void QuorinButton::pressAsTap()
{
    QPointer<QuorinButton> self(this);
    if (onTap)
        onTap();
    if (self && self->onTapUp && self->isVisible())
        self->onTapUp(self->centreDetails());
}

void QuorinButton::setHovered(bool hovered, QEnterEvent *event)
{
    if (hovered) {
        if (onEnter)
            onEnter(event);
        if (onHoverChanged)
            onHoverChanged(true);
        // The box's padding and corners follow the theme's tooltip settings.
        updateTooltip();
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
    // A press goes on to what the button opens (a menu, a picker, a dialog): its hint
    // would stand over that until the pointer left, so it goes now and comes back only
    // with the next hover.
    m_tooltipController->hide();
    const bool tapHandlers = onTap || onTapUp || onPressStart;
    if (!tapHandlers && !onLongPress)
        return;
    m_pressed = true;
    m_longPressed = false;
    m_pressPos = event->position();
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

bool pressBecomesDrag(const QPointF &pressPosition, const QPointF &position)
{
    return (position - pressPosition).manhattanLength() >= QApplication::startDragDistance();
}

void QuorinButton::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_pressed || !onDragStart || !(event->buttons() & Qt::LeftButton))
        return;
    if (!pressBecomesDrag(m_pressPos, event->position()))
        return;
    // The press became a drag: no tap and no long press follow.
    m_pressed = false;
    ++m_pressSerial;
    setHighlighted(false);
    runBack();
    QPointer<QuorinButton> self(this);
    if (onTapCancel)
        onTapCancel();
    if (self && self->onDragStart)
        self->onDragStart(TapDetails{mapToGlobal(m_pressPos), m_pressPos, PointerKind::mouse});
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
    updateHitRegistration();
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

bool QuorinButton::event(QEvent *event)
{
    // The content asks for another size (a label's new text): place it again, or it
    // stays at the size of its first text and clips a longer one; and tell the layout
    // around, which keeps this button's size until told it changed.
    if (event->type() == QEvent::LayoutRequest) {
        layoutChild();
        if (!m_style.width || !m_style.height)
            updateGeometry();
    }
    return QWidget::event(event);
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
    updateContentOpacity();
}

void QuorinButton::paintEvent(QPaintEvent *)
{
    // The press scale and fade come from the press effect; the content is a child.
    QPainter painter(this);
    paintButtonLayers(painter, buttonShape(shapeRect(), m_style, m_progress), m_style, m_type, paintState());
}

} // namespace quorin::ui
