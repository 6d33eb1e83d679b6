#include "app/core/reminder_row_saves.h"

#include "app/core/start_task.h"

namespace quorin {

QString reminderRowSaveKey(ReminderRowKind kind)
{
    return kind == ReminderRowKind::task ? QStringLiteral("save_reminders:task") : QStringLiteral("save_reminders:calendar");
}

void saveReminderRowsLater(ReminderRowKind kind, QObject *context, named::Job save)
{
    named::debounce(reminderRowSaveKey(kind), kReminderRowSaveDelay, context,
                    [save = std::move(save)] { startTask(save(), "saving reminder rows"); });
}

} // namespace quorin
