#include "app/features/time_saved/ui/time_saved_button.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/core/formatting.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/logic/time_saved_texts.h"
#include "app/features/time_saved/logic/user_action_recorder.h"
#include "app/features/time_saved/ui/savings_picture.h"
#include "app/features/time_saved/ui/time_saved_dialog.h"
#include "app/features/time_saved/ui/time_saved_share_card.h"
#include "app/features/time_saved/ui/time_saved_glyphs.h"
#include "app/ui/app_icons.h"
#include "app/ui/global_key.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorin {

namespace {


QEasingCurve bezierCurve(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

const QEasingCurve &easeOutCubic()
{
    static const QEasingCurve curve = bezierCurve({0.215, 0.61}, {0.355, 1.0});
    return curve;
}
const QEasingCurve &easeInOut()
{
    static const QEasingCurve curve = bezierCurve({0.42, 0.0}, {0.58, 1.0});
    return curve;
}
const QEasingCurve &easeInCubic()
{
    static const QEasingCurve curve = bezierCurve({0.55, 0.055}, {0.675, 0.19});
    return curve;
}

// One of the four animated values: three equal thirds of the animation.
struct ThirdsSequence {
    double from[3];
    double to[3];
    const QEasingCurve *curves[3];
    double at(double progress) const
    {
        const double scaled = std::clamp(progress, 0.0, 1.0) * 3.0;
        const int third = std::min(2, int(scaled));
        const double local = scaled - third;
        const double eased = curves[third] ? curves[third]->valueForProgress(local) : local;
        return from[third] + (to[third] - from[third]) * eased;
    }
};

ThirdsSequence labelOffset()
{
    return {{0, 1, -1}, {1, -1, 0}, {&easeOutCubic(), &easeInOut(), &easeInCubic()}};
}
ThirdsSequence labelOpacity()
{
    return {{1, 0, 0}, {0, 0, 1}, {&easeOutCubic(), nullptr, &easeInCubic()}};
}
ThirdsSequence transitionOffset()
{
    return {{-1, 0, 0}, {0, 0, 1}, {&easeOutCubic(), nullptr, &easeInCubic()}};
}
ThirdsSequence transitionOpacity()
{
    return {{0, 1, 1}, {1, 1, 0}, {&easeOutCubic(), nullptr, &easeInCubic()}};
}

QPointF belowButton(QWidget *button)
{
    QWidget *window = button->window();
    return button->mapTo(window, QPointF(0, button->height() + 2));
}

// A burst of particles over the window, drawn until their life ends.
class ConfettiBurst : public QWidget {
public:
    explicit ConfettiBurst(QWidget *window) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        static const QColor colours[] = {QColor(0x26CCFF), QColor(0xA25AFD), QColor(0xFF5E7E),
                                         QColor(0xFCFF42), QColor(0xFFA62D), QColor(0xFF36FF)};
        QRandomGenerator *random = QRandomGenerator::global();
        const QPointF origin(width() * 0.15, height() * 0.30);
        for (int index = 0; index < 300; ++index) {
            Particle particle;
            particle.position = origin;
            // Launched at 90° with a spread of 360°: any direction.
            const double angle = (90.0 + (random->generateDouble() - 0.5) * 360.0) * M_PI / 180.0;
            const double speed = 30.0 * (0.5 + random->generateDouble() * 0.5);
            particle.velocity = QPointF(std::cos(angle) * speed, -std::sin(angle) * speed);
            particle.colour = colours[index % 6];
            particle.tilt = random->generateDouble() * M_PI;
            m_particles.append(particle);
        }
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start();
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double fade = 1.0 - double(m_tick) / 300.0;
        for (const Particle &particle : std::as_const(m_particles)) {
            QColor colour = particle.colour;
            colour.setAlphaF(std::clamp(fade, 0.0, 1.0));
            painter.save();
            painter.translate(particle.position);
            painter.rotate(particle.tilt * 57.3);
            painter.fillRect(QRectF(-4, -2, 8, 4 + 3 * std::abs(std::sin(particle.tilt))), colour);
            painter.restore();
        }
    }

private:
    struct Particle {
        QPointF position;
        QPointF velocity;
        QColor colour;
        double tilt = 0;
    };
    void step()
    {
        if (++m_tick >= 300) {
            m_timer.stop();
            deleteLater();
            return;
        }
        for (Particle &particle : m_particles) {
            particle.velocity *= 0.9; // decay
            particle.velocity.ry() += 0.8 * 3; // gravity, no drift
            particle.position += particle.velocity;
            particle.tilt += 0.1;
        }
        update();
    }
    QList<Particle> m_particles;
    QTimer m_timer;
    int m_tick = 0;
};

} // namespace

// The two layers of the button: "Saved $" and the amount, and the transition row.
class AmountFace : public QWidget {
public:
    explicit AmountFace(QWidget *parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        ui::onStyleChanged(this, [this] {
            setMinimumSize(int(ui::px(98)), int(ui::px(28)));
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override { return QSize(int(ui::px(98)), int(ui::px(28))); }
    QString label;
    double progress = 0;
    std::optional<QString> fromIcon;
    std::optional<QString> toIcon;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(rect());
        const double shift = ui::px(20);
        painter.save();
        painter.setOpacity(labelOpacity().at(progress));
        painter.translate(0, labelOffset().at(progress) * shift);
        painter.setFont(ui::bodyLargeTextStyle().font());
        painter.setPen(ui::tertiaryColor());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, label);
        painter.restore();
        const double opacity = transitionOpacity().at(progress);
        if (opacity <= 0)
            return;
        painter.setOpacity(opacity);
        painter.translate(0, transitionOffset().at(progress) * shift);
        const double icon = ui::px(20);
        const double gap = ui::px(8);
        QFont arrowFont = ui::bodyLargeTextStyle().font();
        arrowFont.setBold(true);
        const double arrowWidth = QFontMetricsF(arrowFont).horizontalAdvance(QStringLiteral("→"));
        const double total = (fromIcon ? icon + gap : 0) + arrowWidth + (toIcon ? gap + icon : 0);
        double x = (width() - total) / 2;
        const double top = (height() - icon) / 2;
        if (fromIcon) {
            painter.drawImage(QRectF(x, top, icon, icon), timeSavedAsset(*fromIcon));
            x += icon + gap;
        }
        painter.setFont(arrowFont);
        painter.setPen(ui::tertiaryColor());
        painter.drawText(QRectF(x, 0, arrowWidth, height()), Qt::AlignCenter, QStringLiteral("→"));
        x += arrowWidth + gap;
        if (toIcon)
            painter.drawImage(QRectF(x, top, icon, icon), timeSavedAsset(*toIcon));
    }
};

struct TimeSavedButtonWatch {
    std::shared_ptr<ShellNotifiers> shell;
    ValueNotifier<TimeSavedViewType>::Subscription period;
    state::ProviderSubscription counts;
    ValueNotifier<quint64>::Subscription session;
    ValueNotifier<AppSwitchTransitionState>::Subscription transition;
    std::shared_ptr<AppSwitchTransitionController> transitions;
};

ui::GlobalKey &timeSavedButtonKey()
{
    static ui::GlobalKey key;
    return key;
}

TimeSavedButton::TimeSavedButton(state::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_watch(std::make_shared<TimeSavedButtonWatch>())
{
    setObjectName(QStringLiteral("TimeSavedButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    ui::QuorinButtonStyle style;
    style.width = 98;
    style.height = 28;
    style.borderRadius = 14;
    style.clip = true;
    style.cursor = Qt::PointingHandCursor;
    style.backgroundColor = ui::ThemeColor(&ui::surfaceVariantColor);
    m_button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    m_face = new AmountFace;
    m_button->setChild(m_face);
    state::ProviderContainer *container = &providers;
    m_button->onTap = [container] {
        if (!container->isDisposed())
            openTimeSavedDialog(*container);
    };
    row->addWidget(m_button);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(AppSwitchTransitionController::kShownMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_face->progress = value.toDouble();
        m_face->update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_face->progress = 0;
        m_face->update();
    });
    ui::onStyleChanged(this, [this] { m_face->update(); });

    m_watch->shell = currentShellNotifiers();
    m_watch->period = m_watch->shell->timeSavedViewType.listen([this] { followPeriod(); });
    m_watch->session = providers.read(timeSavedSessionProvider)->changed.listen([this] { refreshSavedAmount(); });
    m_watch->transitions = providers.read(appSwitchTransitionControllerProvider);
    m_watch->transition = m_watch->transitions->state.listen([this] { onTransition(); });
    followPeriod();
    if (QWidget *held = timeSavedButtonKey().currentWidget(); held && held != this)
        timeSavedButtonKey().detach(held);
    timeSavedButtonKey().attach(this);
}

TimeSavedButton::~TimeSavedButton()
{
    timeSavedButtonKey().detach(this);
}

QSize TimeSavedButton::sizeHint() const
{
    return m_button->sizeHint();
}

QString TimeSavedButton::tooltipText() const
{
    return savedTooltipText(m_watch->shell->timeSavedViewType.value());
}

double TimeSavedButton::animationProgress() const
{
    return m_face->progress;
}

bool TimeSavedButton::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void TimeSavedButton::followPeriod()
{
    if (m_providers.isDisposed())
        return;
    const TimeSavedViewType period = m_watch->shell->timeSavedViewType.value();
    // Watching the period's counts keeps them loaded.
    m_watch->counts = m_providers.listen(userActionSwitchListControllerProvider(period),
                                         [this](const SwitchCounts *, const SwitchCounts &) { refreshSavedAmount(); });
    ui::QuorinButtonTooltip tooltip;
    tooltip.items.append(ui::QuorinButtonTooltipItem({}, savedTooltipText(period)));
    tooltip.location = ui::QuorinButtonTooltipLocation::bottom;
    m_button->setOptions(tooltip);
    refreshSavedAmount();
}

void TimeSavedButton::refreshSavedAmount()
{
    if (m_providers.isDisposed())
        return;
    // The period on screen speaks for the amount, whichever list published last.
    const TimeSavedViewType period = m_watch->shell->timeSavedViewType.value();
    const double hours = timeSavedHours(m_providers.read(userActionSwitchListControllerProvider(period)));
    const double wage = storedHourlyWage(m_providers.read(timeSavedSessionProvider)->current());
    const QString amount = formatCompactNumber(hours * wage);
    if (amount == m_amount && m_face->label == labelText())
        return;
    m_amount = amount;
    m_face->label = labelText();
    m_face->update();
}

void TimeSavedButton::onTransition()
{
    const AppSwitchTransitionState state = m_watch->transitions->state.value();
    m_face->fromIcon = state.fromIcon;
    m_face->toIcon = state.toIcon;
    if (!state.visible)
        return;
    if (m_animation->state() == QAbstractAnimation::Running && m_animation->direction() == QAbstractAnimation::Forward)
        return;
    const QPointer<TimeSavedButton> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->m_animation->stop();
            self->m_animation->start();
        }
    });
}

// ---------------------------------------------------------------------------------

TimeSavedCongratsPopup::TimeSavedCongratsPopup(state::ProviderContainer &providers, QWidget *parent) : QWidget(parent)
{
    const TimeSavedSession session = providers.read(timeSavedSessionProvider)->current();
    // The all-time counts that passed the threshold, not a period list still loading.
    const double money = timeSavedHours(providers.read(totalUserActionSwitchListControllerProvider)) * storedHourlyWage(session);
    m_titleText = QStringLiteral("Congrats 🎉🎉 $") + formatCompactNumber(money) + QStringLiteral(" saved so far.");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    ui::HeaderAction close;
    close.icon = time_saved_glyphs::kClose;
    close.onTap = [] {
        if (ui::RootHost *root = ui::UiGlobals::rootHost())
            root->pop();
    };
    ui::QuorinButtonTooltip tip;
    tip.items.append(ui::QuorinButtonTooltipItem({ui::LogicalKey::escape}, QStringLiteral("Close")));
    tip.location = ui::QuorinButtonTooltipLocation::left;
    close.options = tip;
    column->addWidget(new ui::PanelHeader(m_titleText, {}, {close}));
    auto *padded = new QHBoxLayout;
    padded->setContentsMargins(8, 0, 8, 0);
    m_card = new TimeSavedShareCard(providers, true);
    padded->addWidget(m_card);
    column->addLayout(padded);
}

void showTimeSavedCongrats(state::ProviderContainer &providers)
{
    QWidget *button = timeSavedButtonKey().currentWidget();
    if (!button || !button->isVisible())
        return;
    ui::AnchoredPopupRequest request;
    request.color = ui::ThemeColor(&ui::themeOutlineColor);
    request.radius = 12;
    request.width = 380;
    request.anchor = belowButton(button);
    request.anchorSize = button->size();
    state::ProviderContainer *container = &providers;
    request.content = [container]() -> QWidget * { return new TimeSavedCongratsPopup(*container); };
    const QPointer<QWidget> window = button->window();
    request.onOpened = [window] {
        if (window)
            new ConfettiBurst(window);
    };
    ui::showAnchoredPopup(request);
}

void showTimeSavedTip(state::ProviderContainer &providers, std::shared_ptr<ui::TutorialTipHost> host)
{
    QWidget *button = timeSavedButtonKey().currentWidget();
    if (!button || !button->isVisible())
        return;
    ui::AnchoredPopupRequest request;
    request.color = ui::ThemeColor(&ui::popupFillColor);
    request.width = 232;
    request.anchor = belowButton(button);
    request.anchorSize = button->size();
    state::ProviderContainer *container = &providers;
    request.content = [container, host]() -> QWidget * {
        return new ui::TutorialTip(ui::FeatureTutorialType::timeSaved, host, [container] {
            if (!container->isDisposed() && timeSavedButtonKey().currentWidget())
                openTimeSavedDialog(*container);
        });
    };
    ui::showAnchoredPopup(request);
}

} // namespace quorin
