#pragma once

#include <QObject>

namespace quorin::state {

// Wakes the coroutines that wait for an asynchronous controller to settle.
class SettleSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { Q_EMIT settled(); }

Q_SIGNALS:
    void settled();
};

} // namespace quorin::state
