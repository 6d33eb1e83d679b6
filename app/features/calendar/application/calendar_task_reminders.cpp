/*
 * Builds the ids of task reminder rows and hands lists of such rows to a delayed save for this
 * device. The provider's function asks for the session when it is called, not when the provider is
 * built, and the delayed save keeps the user and device ids of that moment.
 */
#include "app/features/calendar/application/calendar_task_reminders.h"

#include "app/features/calendar/application/calendar_list_session.h"
#include "app/features/calendar/application/calendar_reminder_rows.h"

#include <QObject>

namespace quorin {

QString taskReminderRowId(const QString &userId, const QString &taskId, const std::optional<QDateTime> &occurrence,
                          qint64 minutes)
{
    QStringList parts{userId, taskId};
    // User u1, task t1 and 10 minutes give u1_t1_10; an occurrence at 5000 ms gives u1_t1_5000_10,
    // so each occurrence has its own row.
    if (occurrence)
        parts.append(QString::number(occurrence->toMSecsSinceEpoch()));
    parts.append(QString::number(minutes));
    return parts.join(QLatin1Char('_'));
}

const state::Provider<CalendarTaskReminderSave> calendarTaskReminderSaveProvider{
    QStringLiteral("calendarTaskReminderSaveProvider"), [](state::Ref &ref) -> CalendarTaskReminderSave {
        const CalendarListSessionReader sessions = ref.watch(calendarListSessionProvider);
        const std::shared_ptr<SupabaseCalendarDatasource> store = ref.watch(supabaseCalendarDatasourceProvider);
        auto context = std::make_shared<std::unique_ptr<QObject>>(std::make_unique<QObject>());
        // Disposal destroys the QObject but not its shared holder, so functions handed out earlier
        // find the holder empty and return.
        ref.onDispose([context] { context->reset(); });
        return [sessions, store, context](QList<QJsonObject> rows) {
            const CalendarListSession session = sessions ? sessions() : CalendarListSession();
            if (!session.realUser || !session.preferencesLoaded || session.deviceId.isEmpty() || !*context || !store)
                return;
            const std::weak_ptr<SupabaseCalendarDatasource> weakStore = store;
            saveReminderRowsLater(ReminderRowKind::task, context->get(), [weakStore, rows, session] {
                return saveForDevice(weakStore, ReminderRowKind::task, rows, session.userId, session.deviceId);
            });
        };
    }};

} // namespace quorin
