#pragma once

// The task rows of the user's channel as the two task lists take them: published at
// once, not fetched and not cached.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// A row of another device: replaces the task of its id in every live task list. A row
// that cannot be read is dropped (false).
bool applyTaskRow(state::ProviderContainer &providers, const QJsonObject &row);
void removeTaskRow(state::ProviderContainer &providers, const QString &id);

// The task tab's list after a resubscription (the calendars' tasks follow with the other
// tabs' refresh). A failure ends it silently.
QCoro::Task<> refreshTaskTabAfterSubscribe(state::ProviderContainer &providers);

} // namespace quorin::shell
