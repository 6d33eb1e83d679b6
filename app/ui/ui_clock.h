#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAnimationDriver;
class QEasingCurve;

namespace quorin::ui {

// The one source of time for the controls' timers and animations. Normally it runs on
// Qt's timers and animation driver; tests switch it to manual time and step it, so no
// test waits for a real delay.
class UiClock {
public:
    static UiClock &instance();

    // Runs `action` once after `ms` milliseconds, unless `context` is gone by then.
    void singleShot(int ms, QObject *context, std::function<void()> action);

    // Manual time: animations and timers advance only through advance().
    void useManualTime();
    // Back to Qt's timers and animation driver; timers still pending on manual time are
    // dropped (a test that ends leaves nothing to the next).
    void useRealTime();
    bool isManual() const;
    // Steps manual time by `ms`, in frames of 16 ms, running due timers and animation
    // ticks in order. Does nothing on real time.
    void advance(int ms);
    qint64 now() const;

private:
    UiClock();
    struct Pending {
        qint64 due;
        quint64 serial;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    void runDue();

    QAnimationDriver *m_driver = nullptr;
    qint64 m_now = 0;
    quint64 m_serial = 0;
    std::vector<Pending> m_pending;
};

// The ease-in-out curve (0.42, 0, 0.58, 1) that the controls' animations share.
QEasingCurve easeInOut();
// The ease curve (0.25, 0.1, 0.25, 1) of fades and page slides.
QEasingCurve ease();

} // namespace quorin::ui
