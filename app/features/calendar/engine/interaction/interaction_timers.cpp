/*
 * Runs delayed callbacks and eased scroll steps for one slot. A tick calls its callback, which may
 * start a step, and the step's continuation may start the next. The slot stays occupied after a
 * one-shot tick until cancel() is called, so callers that check isEmpty() start nothing while a
 * chain of steps runs.
 */
#include "app/features/calendar/engine/interaction/interaction_timers.h"

#include "app/core/guarded_call.h"
#include "app/ui/ui_clock.h"

#include <QVariantAnimation>

namespace quorin::calendar_engine {

SlotTimer::SlotTimer(int intervalMs, bool periodic, std::function<void()> fire)
    : m_interval(intervalMs)
    , m_periodic(periodic)
    , m_fire(std::move(fire))
{
    arm();
}

SlotTimer::~SlotTimer() = default;

void SlotTimer::arm()
{
    m_context = std::make_unique<QObject>();
    ui::UiClock::instance().singleShot(m_interval, m_context.get(), guarded("interaction timers timer", [this] { fired(); }));
}

void SlotTimer::fired()
{
    ++m_ticks;
    // Rearming comes before the callback, so a callback that cancels the timer also drops the next
    // tick.
    if (m_periodic)
        arm();
    else
        m_context.reset();
    // The callback may cancel or destroy this timer; nothing of it is read afterwards.
    std::function<void()> fire = m_fire;
    fire();
}

TimerSlot::~TimerSlot() { cancel(); }

void TimerSlot::start(int intervalMs, bool periodic, std::function<void()> fire)
{
    cancel();
    ++m_started;
    m_timer = std::make_unique<SlotTimer>(intervalMs, periodic, std::move(fire));
}

void TimerSlot::cancel()
{
    // The generation moves on before stop(), so a finished signal that still arrives is ignored.
    ++m_generation;
    m_timer.reset();
    if (m_step)
        m_step->stop();
    m_stepOwner.reset();
}

void TimerSlot::runStep(double from, double to, int durationMs, std::function<void(double)> apply,
                        std::function<void()> done)
{
    m_stepOwner = std::make_unique<QObject>();
    auto *animation = new QVariantAnimation(m_stepOwner.get());
    m_step = animation;
    animation->setDuration(durationMs);
    animation->setEasingCurve(ui::easeInOut());
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, m_stepOwner.get(),
                     guarded("interaction timers valueChanged", [apply](const QVariant &value) { apply(value.toDouble()); }));
    const quint64 generation = m_generation;
    QObject::connect(animation, &QVariantAnimation::finished, m_stepOwner.get(), guarded("interaction timers finished", [this, generation, done] {
        if (generation != m_generation)
            return;
        // The step is over; what it owns goes once the event loop is back.
        m_stepOwner.release()->deleteLater();
        // Cleared before done(), so that the continuation can call runStep again and its new step
        // is kept.
        m_step = nullptr;
        done();
    }));
    animation->start();
}

} // namespace quorin::calendar_engine
