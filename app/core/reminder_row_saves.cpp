/*
 * Delays saves of reminder rows in two stages, a debounce whose job hands the save to a throttle,
 * both named by kind.
 */
#include "app/core/reminder_row_saves.h"

#include <QPointer>

namespace quorin {

QString reminderRowSaveKey(ReminderRowKind kind)
{
    return kind == ReminderRowKind::task ? QStringLiteral("save_reminders:task") : QStringLiteral("save_reminders:calendar");
}

QString reminderRowThrottleTag(ReminderRowKind kind)
{
    return kind == ReminderRowKind::task ? QStringLiteral("save_reminders.task") : QStringLiteral("save_reminders.calendar");
}

void saveReminderRowsLater(ReminderRowKind kind, QObject *context, named::Job save)
{
    QPointer<QObject> guard(context);
    named::debounce(reminderRowSaveKey(kind), kReminderRowSaveDelay, context, [kind, guard, save = std::move(save)] {
        // The context may be destroyed during the delay; QPointer then turns null and the save is
        // dropped.
        if (guard)
            named::throttleLatest(reminderRowThrottleTag(kind), kReminderRowSaveDelay, guard.data(), save);
    });
}

} // namespace quorin
