#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace quorin::state {

class SettleSignal;

// What `co_await signal->next()` waits on: the next notify(), or the timeout. The
// wake-up arrives queued, as from a queued connection. Unlike a wait on the signal
// through qCoro(), a second notify() queued behind the first one (or one queued before
// the timeout) finds the wait over and does nothing, rather than reaching the ended
// wait's freed frame.
class SettleWait {
public:
    SettleWait(SettleSignal *signal, std::chrono::milliseconds timeout);
    SettleWait(const SettleWait &) = delete;
    SettleWait &operator=(const SettleWait &) = delete;
    // Nothing the wake-ups hold points at the wait itself, so it may move at any time.
    SettleWait(SettleWait &&) noexcept = default;
    SettleWait &operator=(SettleWait &&) noexcept = default;
    ~SettleWait();

    bool await_ready() const noexcept { return m_signal.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

private:
    struct Wake {
        std::coroutine_handle<> waiting;
        bool done = false;
        void resume()
        {
            if (done)
                return;
            done = true;
            waiting.resume();
        }
    };

    QPointer<SettleSignal> m_signal;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Wake> m_wake;
    QMetaObject::Connection m_connection;
    std::unique_ptr<QTimer> m_timer;
};

// Wakes the coroutines that wait for a running piece of work (a controller's load, a key
// look-up) to settle. Widgets-free, so any low module may use it.
class SettleSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { Q_EMIT settled(); }

    // A negative timeout waits for as long as it takes.
    SettleWait next(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) { return SettleWait(this, timeout); }

Q_SIGNALS:
    void settled();
};

inline SettleWait::SettleWait(SettleSignal *signal, std::chrono::milliseconds timeout) : m_signal(signal), m_timeout(timeout) {}

inline SettleWait::~SettleWait()
{
    if (m_wake)
        m_wake->done = true;
    QObject::disconnect(m_connection);
}

inline void SettleWait::await_suspend(std::coroutine_handle<> waiting)
{
    m_wake = std::make_shared<Wake>();
    m_wake->waiting = waiting;
    // Each wake-up holds the shared state, not this wait: one that is delivered after
    // the wait has ended sees it done.
    m_connection = QObject::connect(
        m_signal.data(), &SettleSignal::settled, m_signal.data(), [wake = m_wake] { wake->resume(); }, Qt::QueuedConnection);
    if (m_timeout.count() >= 0) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [wake = m_wake] { wake->resume(); });
        m_timer->start(m_timeout);
    }
}

} // namespace quorin::state
