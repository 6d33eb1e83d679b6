/*
 * Shows the reload state of the current tab as one small glyph and starts a reload when pressed.
 * Tab changes, load states, connectivity, theme, style and animation ticks all lead to applyState,
 * which works out look and colour afresh and hands them to the glyph. A failed reload starts a
 * flash in three stages: a forward run, a hold and a backward run. A serial number ties the
 * delayed stages to the flash that scheduled them.
 */
#include "app/shell/refresh_button.h"

#include "app/core/analytics/analytics.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/network/connectivity.h"
#include "app/core/start_task.h"
#include "app/shell/tab_reload.h"
#include "app/ui/app_icons.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace quorin::shell {

using namespace quorin::ui;

RefreshLook refreshLook(bool busy, bool online, bool flashing)
{
    // The order is the precedence: loading hides both the offline sign and a flash, and being
    // offline hides a flash.
    if (busy)
        return RefreshLook::busy;
    if (!online)
        return RefreshLook::offline;
    return flashing ? RefreshLook::flashing : RefreshLook::idle;
}

double refreshFlashProgress(double controllerValue, bool reverse)
{
    // Forward, 0.15 gives half the way before easing and everything from 0.3 on is full. In
    // reverse the controller falls from 1 to 0, so 0.85 is half and everything below 0.7 is back
    // at the resting colour. Both directions give 1 at controller value 1, so the turn shows no
    // jump.
    const double begin = reverse ? 0.7 : 0.0;
    const double local = std::clamp((controllerValue - begin) / 0.3, 0.0, 1.0);
    return easeInOut().valueForProgress(local);
}

namespace {

QColor restingIconColor()
{
    // The light theme's shadow colour is a dark grey; the dark theme uses its outline.
    return currentTheme().brightness == Brightness::dark ? themeOutlineVariantColor()
                                                         : currentTheme().colorScheme.shadow;
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    // Linear per channel, alpha included: t 0 gives the first colour, t 1 the second.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

// The button's content: the spinner while busy, else the icon in its current colour.
class RefreshGlyph : public QWidget {
public:
    explicit RefreshGlyph(QWidget *parent) : QWidget(parent)
    {
        // Clicks and hover pass through to the button underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = new LoadingSpinner(18, ThemeColor(&themeOutlineVariantColor), this);
        m_spinner->hide();
        onStyleChanged(this, [this] {
            const int side = int(px(18));
            setFixedSize(side, side);
            m_spinner->setGeometry(rect());
            QWidget::update();
        });
    }
    // Hides QWidget::show for this class, so a call needs a look and a colour. It sets what is
    // painted and leaves the glyph's own visibility alone.
    void show(RefreshLook look, QColor color)
    {
        m_look = look;
        m_color = color;
        m_spinner->setVisible(look == RefreshLook::busy);
        QWidget::update();
    }
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The spinner is a child widget that draws itself, so no icon may be painted beneath it.
        if (m_look == RefreshLook::busy)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, rect(), m_look == RefreshLook::offline ? kOfflineIcon : kRefreshIcon, 18, m_color);
    }

private:
    LoadingSpinner *m_spinner;
    RefreshLook m_look = RefreshLook::idle;
    QColor m_color;
};

RefreshButton::RefreshButton(state::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_notifiers(currentShellNotifiers())
{
    QuorinButtonStyle style;
    style.width = 28;
    style.height = 28;
    style.padding = QMarginsF(5, 5, 5, 5);
    style.borderRadius = 6;
    style.backgroundColor = ThemeColor(&surfaceVariantColor);
    style.cursor = Qt::PointingHandCursor;
    m_button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, this);
    m_glyph = new RefreshGlyph(nullptr);
    m_button->setChild(m_glyph);
    QuorinButtonTooltip tooltip;
    tooltip.items = {QuorinButtonTooltipItem({characterKey(u'r'), LogicalKey::control}, QStringLiteral("Refresh"))};
    m_button->setOptions(tooltip);
    m_button->onTap = [this] { onPressed(); };

    // The controller's value is the position in the run, not the colour share;
    // refreshFlashProgress converts it on each tick.
    m_flashController = new QVariantAnimation(this);
    m_flashController->setStartValue(0.0);
    m_flashController->setEndValue(1.0);
    m_flashController->setDuration(kRefreshFlashMs);
    connect(m_flashController, &QVariantAnimation::valueChanged, this, [this] { applyState(); });
    connect(m_flashController, &QVariantAnimation::finished, this, [this] { flashFinished(); });

    // The subscription types may differ, so they are stored behind shared_ptr<void>, which still
    // destroys each as its real type. They last as long as the button.
    auto keep = [this](auto subscription) {
        m_subscriptions.push_back(std::make_shared<decltype(subscription)>(std::move(subscription)));
    };
    keep(m_notifiers->currentTab.listen([this] { applyState(); }));
    LoadStates &loads = m_notifiers->loads;
    // All loads are watched, whatever tab is open; look() decides through isRefreshBusy whether
    // they matter to the current tab. That way a tab change needs no new subscriptions.
    for (LoadStateMember member :
         {&LoadStates::calendarList, &LoadStates::calendarTabEvents, &LoadStates::inbox, &LoadStates::calendarTasks,
          &LoadStates::otherTabEvents, &LoadStates::mailLabels, &LoadStates::mailList, &LoadStates::mailThread,
          &LoadStates::chatChannels, &LoadStates::chatMessages, &LoadStates::chatReplies, &LoadStates::taskList})
        keep((loads.*member).loading.listen([this] { applyState(); }));

    Connectivity &connectivity = Connectivity::instance();
    // The signal reports later changes only, so the present state is read once here.
    m_online = quorin::isOnline(connectivity.current());
    connect(&connectivity, &Connectivity::changed, this, [this](const QList<ConnectionKind> &kinds) {
        m_online = quorin::isOnline(kinds);
        applyState();
    });
    connect(&UiGlobals::instance(), &UiGlobals::themeChanged, this, [this] { applyState(); });
    onStyleChanged(this, [this] {
        setFixedSize(m_button->sizeHint());
        applyState();
    });
}

RefreshButton::~RefreshButton() = default;

RefreshLook RefreshButton::look() const
{
    // A flash counts as running for as long as m_flashColors is set, which includes the hold
    // between the two runs.
    return refreshLook(isRefreshBusy(m_notifiers->currentTab.value(), m_notifiers->loads), m_online,
                       m_flashColors.has_value());
}

QColor RefreshButton::iconColor() const
{
    switch (look()) {
    case RefreshLook::offline: return schemeAccentColor();
    // This look is returned only while m_flashColors has a value, so dereferencing it is valid
    // here.
    case RefreshLook::flashing:
        return mix(m_flashColors->first, m_flashColors->second,
                   refreshFlashProgress(m_flashController->currentValue().toDouble(), m_reverse));
    case RefreshLook::busy:
    case RefreshLook::idle: break;
    }
    return restingIconColor();
}

void RefreshButton::showRefreshFailure()
{
    // The colours are fixed at the start of the flash, so a theme change in the middle does not
    // alter them.
    m_flashColors = std::pair(restingIconColor(), schemeAccentColor());
    m_reverse = false;
    applyState();
    // Forward from where the controller stands, so a flash during a flash does not jump.
    const QVariant current = m_flashController->currentValue();
    const double from = current.isValid() ? current.toDouble() : 0.0;
    m_flashController->stop();
    // Raising the serial makes the pending timers of an earlier flash return without acting, so an
    // old hold cannot turn the new flash backward.
    const quint64 serial = ++m_flashSerial;
    UiClock::instance().singleShot(0, this, [this, from, serial] {
        if (serial != m_flashSerial)
            return;
        m_flashController->setDirection(QAbstractAnimation::Forward);
        m_flashController->start();
        // Must follow start(), which begins a stopped animation at time 0. From value 0.5 the run
        // resumes at 650 of 1300 ms. During a hold the value is 1, so the run ends at once and a
        // new hold begins.
        m_flashController->setCurrentTime(int(from * kRefreshFlashMs));
    });
}

// Called at the end of both runs, with m_reverse telling which. An undisturbed flash lasts 1300 +
// 700 + 1300 ms, of which the last 910 ms already show the resting colour.
void RefreshButton::flashFinished()
{
    if (!m_reverse) {
        const quint64 serial = m_flashSerial;
        UiClock::instance().singleShot(kRefreshFlashHoldMs, this, [this, serial] {
            if (serial != m_flashSerial || !m_flashColors)
                return;
            if (!isVisible()) {
                // Nobody sees the way back: the resting icon is shown the next time.
                m_flashColors.reset();
                applyState();
                return;
            }
            m_reverse = true;
            m_flashController->setDirection(QAbstractAnimation::Backward);
            m_flashController->start();
        });
        return;
    }
    // Clearing the colours is what ends the flash for look().
    m_reverse = false;
    m_flashColors.reset();
    applyState();
}

void RefreshButton::onPressed()
{
    // The reload may finish after the button is destroyed; the callback then does nothing.
    const QPointer<RefreshButton> self(this);
    const std::function<void(bool)> then = [self](bool failed) {
        if (self && failed)
            self->showRefreshFailure();
    };
    startTask(this, refreshCurrentTab(tabReloadSteps(m_providers)), "reloading the current tab", then);
    // Recorded as a task of its own, so the event does not depend on how the reload ends.
    startTask(trackEvent(QStringLiteral("refresh"),
                         {{QStringLiteral("tab"), toString(m_notifiers->currentTab.value())}}),
              "recording a refresh");
}

void RefreshButton::applyState()
{
    m_glyph->show(look(), iconColor());
}

QSize RefreshButton::sizeHint() const
{
    return m_button->sizeHint();
}

void RefreshButton::resizeEvent(QResizeEvent *)
{
    // The inner button has no layout, so it is fitted to this widget by hand.
    m_button->setGeometry(rect());
}

} // namespace quorin::shell
