/*
 * A QObject whose notify() call emits settled() to whatever is connected.
 */
#pragma once

#include <QObject>

namespace quorin::secrets {

class KeyWake : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { Q_EMIT settled(); }

Q_SIGNALS:
    void settled();
};

} // namespace quorin::secrets
