/*
 * Restores keyboard handling by clearing the router's held keys, changing the signal's value and,
 * unless told to skip it, setting the focus. The steps form one action, which an immediate call
 * runs before it returns and other calls hand to a throttle under a shared tag.
 * PeriodicKeyboardCheck drives the same function from a timer.
 */
#include "app/shell/keyboard_reattach.h"

#include "app/core/named_timers.h"
#include "app/ui/key_router.h"
#include "app/ui/keyboard_reset.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

namespace quorin::shell {

namespace {

// A QPointer turns null when the widget is destroyed, so the fallback never points at a dead
// widget.
QPointer<QWidget> &rootFocus()
{
    static QPointer<QWidget> widget;
    return widget;
}

} // namespace

ValueNotifier<int> &keyboardReattachSignal()
{
    return ui::keyboardResetNotifier();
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
    ui::KeyRouter &keys = ui::KeyRouter::instance();
    if (!options.immediate) {
        const QSet<ui::LogicalKey> &held = keys.pressedKeys();
        // Ctrl and K held, or Shift alone, stop the re-attach, as clearing them would break the
        // shortcut. A single letter, or three keys and more, do not.
        if (held.size() == 1 || held.size() == 2) {
            for (ui::LogicalKey key : held) {
                if (ui::isModifierKey(key))
                    return; // a shortcut is being typed
            }
        }
    }

    // The action may run after this call has returned, when the widget may be gone; it then falls
    // back to the widget focused at that moment.
    QPointer<QWidget> target = options.focusWidget;
    const bool skipFocus = options.skipFocus;
    const auto action = [target, skipFocus] {
        ui::KeyRouter::instance().resetPressedKeys();
        // A new value every time, so the listeners always hear of it.
        ValueNotifier<int> &signal = keyboardReattachSignal();
        // Draws from 0 to 99,999 until the number differs: with 42 in the signal, a drawn 42 is
        // thrown away and drawn again.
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
    named::throttle(tag, named::Duration(kKeyboardReattachSlotMs), &keys, action);
}

PeriodicKeyboardCheck::PeriodicKeyboardCheck(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kKeyboardCheckIntervalMs);
    // No focus widget, focus skipped, not immediate: the check therefore respects a shortcut in
    // progress and the throttle.
    connect(m_timer, &QTimer::timeout, this, [] { reattachKeyboardFocus({nullptr, true, false}); });
}

// Starting a running QTimer begins its interval anew, so calls less than 500 ms apart keep putting
// the check off.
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

} // namespace quorin::shell
