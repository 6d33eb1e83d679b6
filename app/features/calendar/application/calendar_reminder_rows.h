#pragma once

// The backend's reminder rows ("calendar_reminder"): one row per reminder that is to fire
// on this device, for calendar events and for calendar tasks. Each kind of row has its
// own debounce and throttle (reminder_row_saves.h), and a save replaces only the rows of
// its own kind on this device, so a save of one kind never drops or deletes the other's.

#include "app/core/reminder_row_saves.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_datasource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

namespace backend {
class BackendClient;
}

// The calendar of the rows of tasks not linked to an event.
inline constexpr char kTaskReminderRowsCalendarId[] = "taskCalendarId";

// The device's row of "notifications", as far as the reminder rows read it.
struct ReminderDeviceRecord {
    QStringList linkedGoogleCalendars;
    QStringList linkedOutlookMails;

    bool operator==(const ReminderDeviceRecord &) const = default;
};

// The calendar ids whose rows of this device a save of `kind` replaces: the device's
// linked calendars followed by its linked Outlook mails for events, "taskCalendarId" for
// tasks.
QStringList replacedReminderCalendars(ReminderRowKind kind, const ReminderDeviceRecord &record);

// The backend calendar data source: it holds no calendars or events, and keeps this
// device's reminder rows.
class SupabaseCalendarDatasource : public CalendarDatasource {
public:
    explicit SupabaseCalendarDatasource(QPointer<backend::BackendClient> client);
    ~SupabaseCalendarDatasource() override;

    QCoro::Task<CalendarsByAccount> getCalendars() override;
    QCoro::Task<CalendarEventFetchResult> fetchEvents(QList<CalendarEntity> calendars, QDateTime rangeEnd,
                                                      QDateTime rangeStart) override;
    QCoro::Task<QList<EventEntity>> fetchEventsByIds(CalendarEntity calendar, QStringList ids) override;
    QCoro::Task<std::optional<EventEntity>> insertEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> updateEvent(EventEntity event, std::optional<EventEntity> previous) override;
    QCoro::Task<std::optional<EventEntity>> deleteEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> fetchInstance(CalendarEntity calendar, QString seriesId,
                                                          QDateTime occurrenceStart) override;
    QCoro::Task<std::optional<EventEntity>> respondToEvent(EventEntity event, EventAttendeeEntity attendee,
                                                           CalendarEntity calendar) override;

    // The row of "notifications" whose id is the user id, "-" and the device id; none when
    // there is no such row. Throws what the backend throws.
    QCoro::Task<std::optional<ReminderDeviceRecord>> fetchNotificationRow(QString deviceId, QString userId);

    // Saves the rows of `kind` for this device: nothing at all while the record links no
    // Google calendar, else replaceReminderRows. Throws what the backend throws.
    QCoro::Task<> saveReminders(ReminderRowKind kind, ReminderDeviceRecord record, QList<QJsonObject> rows,
                                QString userId, QString deviceId);

    // One save: deletes this user's rows of this device on the kind's calendars, then
    // upserts `rows` (the last of rows sharing an id wins). Throws what the backend throws.
    QCoro::Task<> replaceReminderRows(ReminderRowKind kind, ReminderDeviceRecord record, QList<QJsonObject> rows,
                                      QString userId, QString deviceId);

private:
    QPointer<backend::BackendClient> m_client;
};

// The save of replaceReminderRows over `client`.
QCoro::Task<> replaceReminderRowsOf(QPointer<backend::BackendClient> client, ReminderRowKind kind,
                                    ReminderDeviceRecord record, QList<QJsonObject> rows, QString userId,
                                    QString deviceId);

// Reads this device's record through `store` and saves the rows of `kind` for it; nothing
// without the record (or once the store is gone).
QCoro::Task<> saveForDevice(std::weak_ptr<SupabaseCalendarDatasource> store, ReminderRowKind kind,
                            QList<QJsonObject> rows, QString userId, QString deviceId);

// "supabaseCalendarDatasourceProvider": over the container's started backend client.
extern const state::Provider<std::shared_ptr<SupabaseCalendarDatasource>> supabaseCalendarDatasourceProvider;

// What a reminder sync reads of the program at the moment it runs.
struct EventReminderContext {
    QString userId;
    QString deviceId;
    QString passphrase;
    QDateTime now;
    // The current locale's name; "en_US" when empty.
    QString locale;
};

// The rows of a published event list that are still ahead of `context.now`, in list order.
QList<QJsonObject> eventListReminderRows(const QList<EventEntity> &events, const EventReminderContext &context);

// Rebuilds this device's event reminder rows from a tab's published list: only while
// `currentDate` lies in the current month and a real user with loaded preferences and a
// known device id is signed in. The save follows the calendar kind's debounce (the latest
// list of any tab wins) and throttle, then the device record is read and the rows saved.
using EventReminderSync = std::function<void(QList<EventEntity> events, QDateTime currentDate)>;
// "eventReminderSyncProvider": what the event list controllers call after each
// publication of a real user's list (and when the list became empty).
extern const state::Provider<EventReminderSync> eventReminderSyncProvider;

} // namespace quorin
