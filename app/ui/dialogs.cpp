#include "app/ui/dialogs.h"

#include "app/core/errors.h"
#include "app/ui/key_router.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/size_reporter.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace quorin::ui {

namespace {

constexpr double kBandHeight = 40;
constexpr double kSmallWindowMargin = 16;

RootHost *requireRoot()
{
    checkRootContext();
    RootHost *root = UiGlobals::rootHost();
    if (!root)
        throw StateError(QStringLiteral("the root host is gone"));
    return root;
}

// Clips its one child to a rounded rectangle and fills behind it. The radius is read on
// every style change, so an open dialog follows the theme's dialog settings.
class DialogFrame : public QWidget {
public:
    DialogFrame(ThemeColor fill, std::function<double()> radius, double padding, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_radiusOf(std::move(radius)), m_padding(padding)
    {
        onStyleChanged(this, [this] { relayout(); });
    }
    void setChild(QWidget *child)
    {
        m_child = child;
        child->setParent(this);
    }
    double radius() const { return m_radius; }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void relayout()
    {
        m_radius = m_radiusOf();
        if (m_child)
            m_child->setGeometry(rect().marginsRemoved(QMargins(ipx(m_padding), ipx(m_padding), ipx(m_padding), ipx(m_padding))));
        if (m_radius > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), px(m_radius), px(m_radius));
            setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else {
            clearMask();
        }
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_fill.isSet())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill.resolve());
        painter.drawRoundedRect(QRectF(rect()), px(m_radius), px(m_radius));
    }

private:
    ThemeColor m_fill;
    std::function<double()> m_radiusOf;
    double m_radius = 0;
    double m_padding;
    QPointer<QWidget> m_child;
};

// Press, drag distance, then one window move; a release without a drag is a tap.
class WindowDragGesture : public QObject {
public:
    WindowDragGesture(QWidget *band, std::function<void()> onTap) : QObject(band), m_onTap(std::move(onTap))
    {
        band->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *band = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_pressAt = mouse->position();
            m_pressed = true;
            m_dragging = false;
            return true;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_pressed || m_dragging)
                return m_pressed;
            if ((mouse->position() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                m_dragging = true;
                UiGlobals::startWindowDrag(band);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || !m_pressed)
                return false;
            m_pressed = false;
            const bool tap = !m_dragging;
            m_dragging = false;
            if (tap && m_onTap)
                m_onTap(); // may close what holds the band
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::function<void()> m_onTap;
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
};

// The strip over the window's top edge: a tap closes the dialog, a drag moves the window.
class DragBand : public QWidget {
public:
    DragBand(Route *route, QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        QPointer<Route> guard(route);
        followWindowDrag(this, [guard] {
            if (guard)
                guard->close();
        });
    }
};

void fadeIn(QWidget *widget, int ms)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(widget);
    fade->setDuration(ms);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    QPointer<QWidget> guard(widget);
    QObject::connect(fade, &QVariantAnimation::finished, widget, [guard] {
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void followWindowDrag(QWidget *band, std::function<void()> onTap)
{
    new WindowDragGesture(band, std::move(onTap));
}

QColor defaultBarrierColor()
{
    return QColor(0, 0, 0, 138);
}

DialogGeometry appDialogGeometry(QSizeF window, const AppDialogOptions &options,
                                 const std::function<double(double)> &contentHeight)
{
    DialogGeometry g;
    const double thresholdH = options.size ? options.size->height() : 560;
    const double thresholdW = options.size ? options.size->width() : 640;
    const double vMargin = window.height() <= px(thresholdH) ? px(kSmallWindowMargin) : 0;
    const double hMargin = window.width() <= px(thresholdW) ? px(kSmallWindowMargin) : 0;
    g.margins = QMarginsF(hMargin, vMargin, hMargin, vMargin);
    g.radius = options.frameless ? 0 : currentComponents().dialog.radius;
    const QSizeF available(std::max(0.0, window.width() - 2 * hMargin), std::max(0.0, window.height() - 2 * vMargin));
    double w = available.width();
    double h = available.height();
    if (options.fitContent) {
        w = std::min(w, px(options.size ? options.size->width() : 440));
        const double pad = px(options.padding) * 2;
        const double natural = contentHeight ? contentHeight(std::max(0.0, w - pad)) + pad : h;
        // Qt Widgets cannot scale a live widget tree, so a fitted dialog taller than the
        // window is clamped to it instead of shrunk.
        h = std::min(natural, h);
    } else if (!options.frameless) {
        w = std::min(w, px(options.size ? options.size->width() : 440));
        h = std::min(h, px(options.size ? options.size->height() : 560));
    }
    g.box = QRectF((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    return g;
}

void DialogNavigator::push(QWidget *page)
{
    addWidget(page);
    setCurrentWidget(page);
}

bool DialogNavigator::pop()
{
    if (count() <= 1)
        return false;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
    return true;
}

ModalDialogRoute::ModalDialogRoute(QWidget *content, AppDialogOptions options)
    : m_options(std::move(options)), m_content(content)
{
    setName(QStringLiteral("dialog"));
    const ThemeColor fill = m_options.backgroundColor ? *m_options.backgroundColor
                            : m_options.frameless     ? ThemeColor(QColor(0, 0, 0, 0))
                                                      : ThemeColor(&themeOutlineColor);
    const bool frameless = m_options.frameless;
    auto *frame = new DialogFrame(
        fill, [frameless] { return frameless ? 0.0 : currentComponents().dialog.radius; }, m_options.padding, this);
    m_frame = frame;
    m_navigator = new DialogNavigator;
    frame->setChild(m_navigator);
    if (content)
        m_navigator->push(content);
    m_band = new DragBand(this, this);
    if (!m_options.withoutKeyScope)
        m_scope = new TabKeyEventScope(m_frame);
    onStyleChanged(this, [this] { relayout(); });
    if (m_options.barrierFadeMs > 0) {
        m_barrierProgress = 0;
        m_fadeStart = UiClock::instance().isManual() ? UiClock::instance().now() : -1;
        m_fadeTimer.start();
        stepBarrierFade();
    }
}

void ModalDialogRoute::stepBarrierFade()
{
    // Stepped frame by frame on the controls' clock, so the fade keeps its duration from
    // the moment the dialog opens.
    const qint64 elapsed = m_fadeStart >= 0 ? UiClock::instance().now() - m_fadeStart : m_fadeTimer.elapsed();
    m_barrierProgress = std::clamp(double(elapsed) / m_options.barrierFadeMs, 0.0, 1.0);
    update();
    if (m_barrierProgress < 1.0)
        UiClock::instance().singleShot(16, this, [this] { stepBarrierFade(); });
}

DialogGeometry ModalDialogRoute::geometryNow() const
{
    QPointer<QWidget> content = m_content;
    return appDialogGeometry(QSizeF(size()), m_options, [content](double width) -> double {
        if (!content)
            return 0;
        return content->hasHeightForWidth() ? content->heightForWidth(int(width)) : content->sizeHint().height();
    });
}

void ModalDialogRoute::relayout()
{
    const DialogGeometry g = geometryNow();
    m_frame->setGeometry(g.box.toRect());
    m_band->setGeometry(0, 0, width(), ipx(kBandHeight));
    m_band->raise();
}

void ModalDialogRoute::resizeEvent(QResizeEvent *event)
{
    Route::resizeEvent(event);
    relayout();
}

void ModalDialogRoute::showEvent(QShowEvent *event)
{
    Route::showEvent(event);
    relayout();
    if (m_focusScheduled)
        return;
    m_focusScheduled = true;
    // Two frames later, so the content has laid out, focus goes into the dialog.
    QPointer<ModalDialogRoute> self(this);
    UiClock::instance().singleShot(32, this, [self] {
        if (!self)
            return;
        QWidget *target = self->m_frame->focusWidget();
        if (!target) {
            // The first widget of the dialog that takes focus.
            for (QWidget *w : self->m_frame->findChildren<QWidget *>()) {
                if (w->focusPolicy() & Qt::TabFocus && w->isVisible()) {
                    target = w;
                    break;
                }
            }
        }
        if (target)
            target->setFocus();
    });
}

void ModalDialogRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor barrier = m_options.barrierColor.value_or(defaultBarrierColor());
    barrier.setAlphaF(barrier.alphaF() * m_barrierProgress);
    painter.fillRect(rect(), barrier);
}

void ModalDialogRoute::mousePressEvent(QMouseEvent *event)
{
    m_barrierPressed = event->button() == Qt::LeftButton && !m_frame->geometry().contains(event->position().toPoint());
}

void ModalDialogRoute::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_barrierPressed && m_options.barrierDismissible && !m_frame->geometry().contains(event->position().toPoint()))
        close();
    m_barrierPressed = false;
}

ModalDialogRoute *showAppDialog(const std::function<QWidget *()> &builder, AppDialogOptions options)
{
    RootHost *root = requireRoot();
    auto *route = new ModalDialogRoute(builder ? builder() : nullptr, std::move(options));
    root->push(route);
    return route;
}

ConfirmDialog::ConfirmDialog(QString title, QString message, std::function<QCoro::Task<void>()> onConfirm,
                             QWidget *parent)
    : QWidget(parent), m_onConfirm(std::move(onConfirm))
{
    auto *layout = new QVBoxLayout(this);
    styleMargins(this, layout, QMarginsF(16, 24, 16, 24));
    layout->setSpacing(0);
    // The texts scroll when the dialog is taller than the window; the buttons stay.
    m_body = new QScrollArea;
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(true);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_body->viewport()->setAutoFillBackground(false);
    auto *bodyContent = new QWidget;
    bodyContent->setAutoFillBackground(false);
    auto *bodyLayout = new QVBoxLayout(bodyContent);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto *titleLabel = new TextLabel(TextSpan::plain(title), [] { return boldTextStyle(currentComponents().dialog.titleStyle); },
                                     ThemeColor(&themeOutlineVariantColor), Qt::AlignHCenter);
    bodyLayout->addWidget(titleLabel);
    addStyledSpacing(this, bodyLayout, 12);
    auto *messageLabel = new TextLabel(TextSpan::plain(message), [] { return titleSmallTextStyle(); },
                                       ThemeColor(&themeOnInverseSurfaceColor), Qt::AlignHCenter);
    bodyLayout->addWidget(messageLabel);
    m_failure = new TextLabel(TextSpan(), [] { return currentComponents().dialog.contentStyle; },
                              ThemeColor(&schemeAccentColor),
                              Qt::AlignHCenter);
    m_failure->hide();
    bodyLayout->addWidget(m_failure);
    bodyLayout->addStretch(1);
    m_body->setWidget(bodyContent);
    styleQtWidget(m_body->verticalScrollBar());
    layout->addWidget(m_body, 1);
    addStyledSpacing(this, layout, 16);

    auto makeButton = [](ThemeColor fill) {
        QuorinButtonStyle style;
        style.width = 288;
        style.height = 36;
        style.padding = QMarginsF(8, 5, 8, 5);
        style.backgroundColor = fill;
        style.borderRadius = 8;
        return new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity);
    };
    m_ok = makeButton(ThemeColor(&currentPrimaryColor));
    auto *okContent = new QWidget;
    auto *okLayout = new QHBoxLayout(okContent);
    okLayout->setContentsMargins(0, 0, 0, 0);
    m_okLabel = new TextLabel(QStringLiteral("OK"), [] { return labelLargeTextStyle(); }, ThemeColor(&themeOnPrimaryColor));
    m_okLabel->setAlignment(Qt::AlignCenter);
    m_spinner = new LoadingSpinner(18, ThemeColor(&themeOutlineVariantColor));
    m_spinner->hide();
    okLayout->addWidget(m_okLabel, 1, Qt::AlignCenter);
    okLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_ok->setChild(okContent);
    QuorinButtonTooltip okTip;
    okTip.items = {QuorinButtonTooltipItem({LogicalKey::enter}, QStringLiteral("OK"))};
    m_ok->setOptions(okTip);
    m_ok->onTap = [this] { confirm(); };
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    addStyledSpacing(this, layout, 8);

    m_cancel = makeButton(ThemeColor(&themeInversePrimaryColor));
    auto *cancelLabel = new TextLabel(QStringLiteral("Cancel"), [] { return labelLargeTextStyle(); },
                                      ThemeColor(&themeOutlineVariantColor));
    cancelLabel->setAlignment(Qt::AlignCenter);
    m_cancel->setChild(cancelLabel);
    QuorinButtonTooltip cancelTip;
    cancelTip.items = {QuorinButtonTooltipItem({LogicalKey::escape}, QStringLiteral("Cancel"))};
    m_cancel->setOptions(cancelTip);
    m_cancel->onTap = [this] { cancel(); };
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize ConfirmDialog::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), heightForWidth(layout()->sizeHint().width()));
}

int ConfirmDialog::heightForWidth(int width) const
{
    // The natural height: the scrolled texts at their full height plus everything else.
    const QMargins m = layout()->contentsMargins();
    QWidget *texts = m_body->widget();
    const int inner = std::max(0, width - m.left() - m.right());
    const int textHeight = texts->hasHeightForWidth() ? texts->heightForWidth(inner) : texts->sizeHint().height();
    return textHeight + fixedPartHeight();
}

int ConfirmDialog::fixedPartHeight() const
{
    const QMargins m = layout()->contentsMargins();
    return m.top() + m.bottom() + ipx(16) + ipx(8) + m_ok->sizeHint().height() + m_cancel->sizeHint().height();
}

QString ConfirmDialog::failureText() const
{
    return m_failure->isVisibleTo(this) ? m_failure->text() : QString();
}

void ConfirmDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_okLabel->setVisible(!busy);
    m_spinner->setVisible(busy);
}

namespace {

QCoro::Task<> runConfirm(QPointer<ConfirmDialog> dialog, std::function<QCoro::Task<void>()> action)
{
    std::exception_ptr error;
    try {
        QCoro::Task<void> task = action();
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (dialog)
        dialog->finish(error);
}

} // namespace

void ConfirmDialog::confirm()
{
    if (m_busy)
        return;
    setBusy(true);
    m_failure->hide();
    ++m_runs;
    if (!m_onConfirm) {
        finish(nullptr);
        return;
    }
    runConfirm(QPointer<ConfirmDialog>(this), m_onConfirm);
}

void ConfirmDialog::finish(std::exception_ptr error)
{
    if (error) {
        // The dialog stays open, idle again, with the failure shown, so OK can retry.
        setBusy(false);
        m_failure->setSpan(TextSpan::plain(describeException(error)));
        m_failure->show();
        updateGeometry();
        return;
    }
    setBusy(false);
    if (RootHost *root = UiGlobals::rootHost()) {
        if (Route *route = root->routeOf(this))
            route->close(true);
    }
}

void ConfirmDialog::cancel()
{
    if (RootHost *root = UiGlobals::rootHost()) {
        if (Route *route = root->routeOf(this))
            route->close(false);
    }
}

ModalDialogRoute *showConfirmDialog(const QString &title, const QString &message,
                                    std::function<QCoro::Task<void>()> onConfirm)
{
    AppDialogOptions options;
    options.size = QSizeF(320, 0);
    options.fitContent = true;
    return showAppDialog([&] { return new ConfirmDialog(title, message, std::move(onConfirm)); }, options);
}

DismissBarrierRoute::DismissBarrierRoute(QWidget *content, DismissBarrier barrier)
    : m_barrier(std::move(barrier)), m_content(content)
{
    setName(QStringLiteral("popup"));
    setAccessibleName(m_barrier.barrierLabel);
    setExitTransition(m_barrier.transitionMs);
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
    fadeIn(this, m_barrier.transitionMs);
}

void DismissBarrierRoute::resizeEvent(QResizeEvent *event)
{
    Route::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void DismissBarrierRoute::paintEvent(QPaintEvent *)
{
    if (m_barrier.barrierColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_barrier.barrierColor);
}

void DismissBarrierRoute::mousePressEvent(QMouseEvent *event)
{
    m_pressedOutside = true;
    event->accept();
}

void DismissBarrierRoute::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_pressedOutside && m_barrier.dismissible)
        close();
    m_pressedOutside = false;
}

DismissBarrierRoute *pushDismissBarrierRoute(DismissBarrier barrier, const std::function<QWidget *()> &builder)
{
    RootHost *root = requireRoot();
    auto *route = new DismissBarrierRoute(builder ? builder() : nullptr, std::move(barrier));
    root->push(route);
    return route;
}

AppDialog initDialogDefaults()
{
    return AppDialog();
}

AppDialog &AppDialog::addDialogText(const TextOptions &options)
{
    TextStyle style;
    style.size = options.fontSize;
    style.weight = options.fontWeight;
    style.family = options.fontFamily;
    const TextStyle fixed = style;
    auto *label = new TextLabel(TextSpan::plain(options.text), [fixed] { return fixed; }, ThemeColor(options.color),
                                options.textAlignment);
    label->setMaxLines(options.maxLines);
    auto *block = new QWidget;
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    block->setSizePolicy(policy);
    auto *layout = new QVBoxLayout(block);
    styleMargins(block, layout, options.padding);
    // The text wraps across the block's width; only its vertical place follows the
    // block alignment.
    layout->addWidget(label, 0, options.alignment & Qt::AlignVertical_Mask);
    content.append(block);
    return *this;
}

AppDialog &AppDialog::addDialogActions(QColor cancelColor, double cancelFontSize, double deleteFontSize,
                                       std::function<void()> onCancel, std::function<void()> onDelete)
{
    auto *row = new QWidget;
    styleFixedHeight(row, 45);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto makeButton = [this](const QString &text, QColor color, double size, std::function<void()> callback) {
        QuorinButtonStyle style;
        style.padding = QMarginsF(12, 2, 12, 2);
        style.borderRadius = 8;
        style.height = 28;
        style.cursor = Qt::PointingHandCursor;
        auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity);
        TextStyle textStyle;
        textStyle.size = size;
        button->setChild(new TextLabel(text, [textStyle] { return textStyle; }, ThemeColor(color)));
        std::shared_ptr<State> shared = state;
        button->onTap = [shared, callback] {
            if (shared->showing) {
                if (RootHost *root = UiGlobals::rootHost())
                    root->pop();
            }
            if (callback)
                callback();
        };
        return button;
    };
    layout->addWidget(makeButton(QStringLiteral("Cancel"), cancelColor, cancelFontSize, std::move(onCancel)));
    layout->addWidget(makeButton(QStringLiteral("Delete"), destructiveActionColor(), deleteFontSize, std::move(onDelete)));
    addStyledSpacing(row, layout, 6);
    content.append(row);
    return *this;
}

Route *showDialogFromBuilder(AppDialog &dialog)
{
    requireRoot();
    AppDialogOptions options;
    options.frameless = true;
    options.fitContent = true;
    const QMarginsF margin = dialog.margin;
    options.size = QSizeF(dialog.width.value_or(440) + margin.left() + margin.right(), 0);
    options.withoutKeyScope = true;
    options.barrierFadeMs = dialog.durationMs;
    options.barrierDismissible = dialog.barrierDismissible;
    // A fully transparent barrier still takes taps.
    options.barrierColor = dialog.barrierColor.alpha() == 0 ? QColor(0xFF, 0xFF, 0xFF, 0) : dialog.barrierColor;
    options.backgroundColor = ThemeColor(QColor(0, 0, 0, 0));
    std::shared_ptr<AppDialog::State> state = dialog.state;
    QList<QWidget *> children = dialog.content;
    dialog.content.clear();
    const double radius = dialog.cornerRadius;
    const QColor fill = dialog.backgroundColor;
    const double width = dialog.width.value_or(0);
    auto *route = showAppDialog(
        [&]() -> QWidget * {
            auto *box = new DialogFrame(ThemeColor(fill), [radius] { return radius; }, 0);
            auto *holder = new QWidget;
            auto *layout = new QVBoxLayout(holder);
            styleMargins(holder, layout, QMarginsF(8, 8, 8, 4));
            layout->addWidget(new DialogBodyColumn(children, [state](bool built) { state->showing = built; }));
            box->setChild(holder);
            onStyleChanged(box, [box, holder, width] {
                if (width > 0) {
                    box->setFixedWidth(ipx(width));
                    box->setFixedHeight(holder->layout()->totalHeightForWidth(ipx(width)));
                } else {
                    box->setMinimumHeight(holder->sizeHint().height());
                }
            });
            auto *outer = new QWidget;
            auto *outerLayout = new QVBoxLayout(outer);
            styleMargins(outer, outerLayout, margin);
            outerLayout->addWidget(box);
            return outer;
        },
        options);
    state->route = route;
    return route;
}

} // namespace quorin::ui
