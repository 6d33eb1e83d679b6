#pragma once

#include "app/features/task/data/task_entity.h"

namespace quorin {

// The onboarding tasks of a new account: all-day tasks of `userId` on the local day of
// `now` (five) and of `later` (two, for `now` plus 7 days), each with a new id.
QList<TaskEntity> firstWeekGuideTasks(const QDateTime &now, const QString &userId);
QList<TaskEntity> secondWeekGuideTasks(const QDateTime &later, const QString &userId);

// The five guide tasks shown while nobody is signed in: all day on the local day of `now`,
// without an owner.
QList<TaskEntity> sampleGuideTasks(const QDateTime &now);

// Both lists, first the day's then the following week's, in the backend form.
QJsonArray guideTaskRows(const QDateTime &now, const QString &userId);

} // namespace quorin
