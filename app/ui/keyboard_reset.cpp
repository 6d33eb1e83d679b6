#include "app/ui/keyboard_reset.h"

#include <QRandomGenerator>

namespace quorin::ui {

ValueNotifier<int> &keyboardResetNotifier()
{
    // Never destroyed: listeners may unsubscribe after static destruction began.
    static auto *notifier = new ValueNotifier<int>(0);
    return *notifier;
}

void bumpKeyboardReset()
{
    ValueNotifier<int> &notifier = keyboardResetNotifier();
    int value = notifier.value();
    while (value == notifier.value())
        value = int(QRandomGenerator::global()->bounded(100'000));
    notifier.setValue(value);
}

} // namespace quorin::ui
