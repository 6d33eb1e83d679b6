#include "app/ui/ui_clock.h"

#include <QEasingCurve>
#include <QPointF>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace quorin::ui {

namespace {

// Qt's animation timer adds the driver's elapsed time to the moment it (re)started the
// driver and restarts it from zero after every idle spell, so the driver must count from
// its own start, as Qt's default driver does. Counting from the clock's zero made the
// first step of an animation started late as long as the whole manual history, and the
// animation jumped to its end.
class ManualAnimationDriver : public QAnimationDriver {
public:
    explicit ManualAnimationDriver(const qint64 *now) : m_now(now) {}
    qint64 elapsed() const override { return *m_now - m_startedAt; }
    // A stopped driver is not stepped: a step makes Qt's timer start the driver again then
    // and there, with nothing running, and the next animation's first step then spans the
    // whole idle spell since that restart.
    void tick()
    {
        if (isRunning())
            advance();
    }

protected:
    void start() override
    {
        m_startedAt = *m_now;
        QAnimationDriver::start();
    }

private:
    const qint64 *m_now;
    qint64 m_startedAt = 0;
};

// Qt starts an animation in two queued steps (the animation timer, then the driver); each
// round of event processing leaves events posted during it for the next round. Both steps
// run before the clock moves on, so an animation started now counts from now.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

UiClock::UiClock() = default;

UiClock &UiClock::instance()
{
    static UiClock clock;
    return clock;
}

void UiClock::singleShot(int ms, QObject *context, std::function<void()> action)
{
    if (!m_driver) {
        QTimer::singleShot(std::max(0, ms), context, std::move(action));
        return;
    }
    m_pending.push_back(Pending{m_now + std::max(0, ms), ++m_serial, context, std::move(action)});
}

void UiClock::useManualTime()
{
    if (m_driver)
        return;
    auto *driver = new ManualAnimationDriver(&m_now);
    driver->install();
    m_driver = driver;
}

void UiClock::useRealTime()
{
    if (!m_driver)
        return;
    m_driver->uninstall();
    delete m_driver;
    m_driver = nullptr;
    m_pending.clear();
}

bool UiClock::isManual() const
{
    return m_driver != nullptr;
}

qint64 UiClock::now() const
{
    return m_now;
}

void UiClock::runDue()
{
    for (;;) {
        auto due = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
            return a.due != b.due ? a.due < b.due : a.serial < b.serial;
        });
        if (due == m_pending.end() || due->due > m_now)
            return;
        Pending item = std::move(*due);
        m_pending.erase(due);
        if (item.context)
            item.action();
        QCoreApplication::processEvents();
    }
}

void UiClock::advance(int ms)
{
    if (!m_driver)
        return;
    auto *driver = static_cast<ManualAnimationDriver *>(m_driver);
    const qint64 end = m_now + ms;
    settle();
    while (m_now < end) {
        m_now = std::min(end, m_now + 16);
        driver->tick();
        runDue();
        settle();
    }
}

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve ease()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1), QPointF(1, 1));
    return curve;
}

} // namespace quorin::ui
