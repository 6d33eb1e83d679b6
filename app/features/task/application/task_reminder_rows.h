#pragma once

// The task reminder rows of this device: the rows of the backend table
// "calendar_reminder" that remind of the calendar task list's open tasks, and their save.

#include "app/features/task/application/task_session.h"
#include "app/features/task/data/task_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quorin {

namespace backend {
class BackendClient;
}

// Recurring tasks get rows for their instances up to this many days ahead.
inline constexpr int kTaskReminderDays = 28;
// The calendar of the rows of tasks not linked to an event.
inline constexpr char kTaskReminderCalendarId[] = "taskCalendarId";

struct TaskReminderRowContext {
    QString userId;
    QString deviceId;
    QString passphrase;
    QDateTime now;
    // The current locale's name; "en_US" when empty.
    QString locale;
};

// The rows of one task: one per reminder with a minute count (per reminder and instance
// for a recurring task), none for a done or cancelled task. `closedTasks` are the list's
// done and cancelled tasks, whose occurrence rows take their day out of a series.
QList<QJsonObject> taskReminderRows(const TaskEntity &task, const TaskReminderRowContext &context,
                                    const QList<TaskEntity> &closedTasks);

// The rows of a whole list that are still ahead of `context.now`, in list order.
QList<QJsonObject> taskListReminderRows(const QList<TaskEntity> &tasks, const TaskReminderRowContext &context);

// Replaces this user's task rows on the backend with `rows`, for this device's row of
// "notifications": nothing without that row or while it links no Google calendar; else
// the user's rows of the task calendar are deleted and `rows` inserted. Throws what the
// backend throws.
QCoro::Task<> replaceTaskReminderRows(QPointer<backend::BackendClient> client, QString userId, QString deviceId,
                                      QList<QJsonObject> rows);

// The program's saver over `client`: the rows of the list, saved by replaceTaskReminderRows.
TaskReminderSaver backendTaskReminderSaver(QPointer<backend::BackendClient> client);

} // namespace quorin
