#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace quorin {

// A deployment setting of the configuration asset, trimmed; empty when the key is unset
// or the asset cannot be read.
QCoro::Task<QString> deploymentSetting(QString key);

// Says once per key, in the log, that a push channel stays off because its deployment
// setting is unset (the program then sends no request that could never work).
void logUnsetDeployment(const QString &key, const QString &what);

} // namespace quorin
