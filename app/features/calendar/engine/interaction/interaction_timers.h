#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>
#include <memory>

namespace quorin::calendar_engine {

// A one-shot or periodic timer on the design system's clock (so tests step it by hand),
// cancelled when it is destroyed.
class SlotTimer {
public:
    SlotTimer(int intervalMs, bool periodic, std::function<void()> fire);
    ~SlotTimer();
    SlotTimer(const SlotTimer &) = delete;
    SlotTimer &operator=(const SlotTimer &) = delete;

    // Still waiting for a (next) tick.
    bool isActive() const { return bool(m_context); }
    int ticks() const { return m_ticks; }
    int intervalMs() const { return m_interval; }
    bool isPeriodic() const { return m_periodic; }

private:
    void arm();
    void fired();

    int m_interval;
    bool m_periodic;
    std::function<void()> m_fire;
    std::unique_ptr<QObject> m_context;
    int m_ticks = 0;
};

// The one timer a pager (or a page) holds at a time, with the scroll step that a tick may
// be running. While the slot is occupied no other timer starts; cancelling empties it and
// stops the step, whose continuation then does nothing.
class TimerSlot {
public:
    ~TimerSlot();

    bool isEmpty() const { return !m_timer && !m_step; }
    void start(int intervalMs, bool periodic, std::function<void()> fire);
    void cancel();
    SlotTimer *timer() const { return m_timer.get(); }
    // Scrolls by calling `apply` with values from `from` to `to` over `durationMs` (ease in
    // and out), then runs `done` unless the slot was cancelled or restarted meanwhile.
    void runStep(double from, double to, int durationMs, std::function<void(double)> apply,
                 std::function<void()> done);
    // Every timer this slot started (tests read how many ran at once).
    int startedCount() const { return m_started; }

private:
    std::unique_ptr<SlotTimer> m_timer;
    QPointer<QVariantAnimation> m_step;
    std::unique_ptr<QObject> m_stepOwner;
    quint64 m_generation = 0;
    int m_started = 0;
};

} // namespace quorin::calendar_engine
