#pragma once

// The task kind of this device's reminder rows: the ids of task rows and their save
// through the reminder rows' task throttle.

#include "app/core/state/provider.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// The user id, the task id, the occurrence's milliseconds since the epoch (for an
// occurrence of a repeating task) and the reminder's minutes, joined with "_": parts
// joined without a separator collide ("u1" + "t12" + "0" and "u1" + "t1" + "20").
QString taskReminderRowId(const QString &userId, const QString &taskId, const std::optional<QDateTime> &occurrence,
                          qint64 minutes);

// Saves the task rows of this device: after the task kind's debounce (the latest rows
// win), the device record is read and the rows go to the task throttle, which replaces
// only this device's task rows. Nothing while no real user with loaded preferences and a
// known device id is signed in.
using CalendarTaskReminderSave = std::function<void(QList<QJsonObject> rows)>;
// "calendarTaskReminderSaveProvider"
extern const state::Provider<CalendarTaskReminderSave> calendarTaskReminderSaveProvider;

} // namespace quorin
