/*
 * Tracks held keys through an application-wide event filter and repairs the keyboard state on
 * request. A re-attach first looks for a shortcut in progress, then forgets the held keys, changes
 * the signal's value and, unless told to skip it, sets the focus. PeriodicKeyboardCheck asks for
 * the same repair on a timer without touching the focus.
 */
#include "app/root/keyboard_reattach.h"

#include "app/core/named_timers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

namespace quorin::root {

namespace {

QPointer<QWidget> &rootFocus()
{
    // QPointer turns null when the widget is destroyed, so the fallback never dangles.
    static QPointer<QWidget> widget;
    return widget;
}

bool isModifier(int key)
{
    switch (key) {
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Shift:
        return true;
    default:
        return false;
    }
}

} // namespace

HardwareKeyboard &HardwareKeyboard::instance()
{
    // Needs the QApplication to exist at first use, as it becomes both parent and filter target.
    static HardwareKeyboard *keyboard = [] {
        auto *k = new HardwareKeyboard(qApp);
        qApp->installEventFilter(k);
        return k;
    }();
    return *keyboard;
}

bool HardwareKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // One press can pass the filter several times as it travels up the parents; a set makes
        // the repeats harmless.
        if (!key->isAutoRepeat() && key->key() != 0 && key->key() != Qt::Key_unknown)
            m_held.insert(key->key());
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Auto-repeat may send releases while the key is still down, so those must not remove it.
        if (!key->isAutoRepeat())
            m_held.remove(key->key());
        break;
    }
    case QEvent::ApplicationDeactivate:
        m_held.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

ValueNotifier<int> &keyboardReattachSignal()
{
    static ValueNotifier<int> signal(0);
    return signal;
}

void setAppRootFocusWidget(QWidget *widget)
{
    rootFocus() = widget;
}

QWidget *appRootFocusWidget()
{
    return rootFocus();
}

void reattachKeyboardFocus(ReattachOptions options)
{
    HardwareKeyboard &keyboard = HardwareKeyboard::instance();
    if (!options.immediate) {
        const QSet<int> held = keyboard.heldKeys();
        // Ctrl alone or Ctrl+K stops here; K alone, or three keys such as Ctrl+Shift+K, goes on.
        if (held.size() == 1 || held.size() == 2) {
            for (int key : held) {
                if (isModifier(key))
                    return; // a shortcut is being typed
            }
        }
    }

    // A target destroyed before the action runs reads as null, and the focus falls back as if none
    // was given.
    QPointer<QWidget> target = options.focusWidget;
    const bool skipFocus = options.skipFocus;
    const auto action = [target, skipFocus] {
        HardwareKeyboard::instance().clearState();
        // A new value every time, so the listeners always hear of it.
        ValueNotifier<int> &signal = keyboardReattachSignal();
        // Starts equal to the current value, so at least one draw happens: at 42, a draw of 42 is
        // repeated and a draw of 7 is taken.
        int value = signal.value();
        while (value == signal.value())
            value = int(QRandomGenerator::global()->bounded(100'000));
        signal.setValue(value);
        if (skipFocus)
            return;
        QWidget *focus = target ? target.data() : QApplication::focusWidget();
        if (!focus)
            focus = appRootFocusWidget();
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    };

    const QString tag = QLatin1String(kKeyboardReattachTag);
    if (options.immediate) {
        named::cancel(tag);
        action();
    }
    named::throttle(tag, named::Duration(kKeyboardReattachSlotMs), &HardwareKeyboard::instance(), action);
}

PeriodicKeyboardCheck::PeriodicKeyboardCheck(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kKeyboardCheckIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [] { reattachKeyboardFocus({nullptr, true, false}); });
}

void PeriodicKeyboardCheck::start()
{
    m_timer->start();
}

void PeriodicKeyboardCheck::stop()
{
    m_timer->stop();
}

bool PeriodicKeyboardCheck::isActive() const
{
    return m_timer->isActive();
}

} // namespace quorin::root
