#pragma once

#include <QObject>

namespace quorin::state {

// Wakes the coroutines that wait for a running piece of work (a controller's load, a key
// look-up) to settle. Widgets-free, so any low module may use it.
class SettleSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { Q_EMIT settled(); }

Q_SIGNALS:
    void settled();
};

} // namespace quorin::state
