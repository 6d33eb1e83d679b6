/*
 * Keeps this device's reminder rows in the backend in step with the events on show. The sync
 * function checks the month and the session, turns the events into due rows and hands a save to
 * saveReminderRowsLater. That save runs through saveForDevice, which fetches the device's
 * notification row to learn its linked calendars, and then saveReminders, which deletes the old
 * rows of those calendars before writing the new ones. The datasource's calendar and event methods
 * answer empty without contacting the backend.
 */
#include "app/features/calendar/application/calendar_reminder_rows.h"

#include "app/core/backend/backend_client.h"
#include "app/core/encrypted_text.h"
#include "app/features/calendar/application/calendar_list_session.h"
#include "app/features/calendar/data/event_reminder_rows.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QDebug>
#include <QObject>

namespace quorin {

namespace {

const QString kNotificationsTable = QStringLiteral("notifications");
const QString kReminderTable = QStringLiteral("calendar_reminder");

QStringList textList(const QJsonValue &value)
{
    // A value that is not an array gives an empty list and items that are not text are dropped:
    // ["a", 3, "b"] becomes "a", "b".
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            texts.append(item.toString());
    }
    return texts;
}

// One row per id, at the place of its first occurrence with the value of its last: an
// upsert may not touch the same row twice.
QJsonArray distinctRows(const QList<QJsonObject> &rows)
{
    // Maps an id to its index in `kept`. Rows a1, b1, a2, where a1 and a2 share an id, come out as
    // a2, b1. Rows without a text id all count as the same empty id and collapse into one.
    QHash<QString, qsizetype> placeOf;
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const auto found = placeOf.constFind(id);
        if (found != placeOf.cend()) {
            kept[*found] = row;
            continue;
        }
        placeOf.insert(id, kept.size());
        kept.append(row);
    }
    QJsonArray array;
    for (const QJsonObject &row : kept)
        array.append(row);
    return array;
}

QString currentLocaleName()
{
    // Qt names its neutral locale "C", which is no language; it is passed on as an empty name.
    const QString name = QLocale().name();
    return name == u"C" ? QString() : name;
}

} // namespace

QCoro::Task<> saveForDevice(std::weak_ptr<SupabaseCalendarDatasource> store, ReminderRowKind kind,
                            QList<QJsonObject> rows, QString userId, QString deviceId)
{
    // The strong pointer stays in the coroutine's frame, so the store lives through both awaits.
    // If it is already gone, the save is dropped silently.
    const std::shared_ptr<SupabaseCalendarDatasource> saver = store.lock();
    if (!saver)
        co_return;
    auto fetching = saver->fetchNotificationRow(deviceId, userId);
    const std::optional<ReminderDeviceRecord> record = co_await fetching;
    // Without this device's row nothing is written.
    if (!record)
        co_return;
    auto saving = saver->saveReminders(kind, *record, rows, userId, deviceId);
    co_await saving;
}

// The calendar ids whose stored rows a save replaces. Task rows share one fixed id, so saving
// tasks leaves event rows alone. For events, Google ids g1 and Outlook ids o1, o2 give g1, o1, o2,
// and rows of calendars outside that list survive.
QStringList replacedReminderCalendars(ReminderRowKind kind, const ReminderDeviceRecord &record)
{
    if (kind == ReminderRowKind::task)
        return {QString::fromLatin1(kTaskReminderRowsCalendarId)};
    return record.linkedGoogleCalendars + record.linkedOutlookMails;
}

SupabaseCalendarDatasource::SupabaseCalendarDatasource(QPointer<backend::BackendClient> client)
    : m_client(std::move(client))
{
}

SupabaseCalendarDatasource::~SupabaseCalendarDatasource() = default;

QCoro::Task<CalendarsByAccount> SupabaseCalendarDatasource::getCalendars()
{
    // An empty map rather than a failure, so a caller sees a source that has no calendars.
    co_return CalendarsByAccount();
}

QCoro::Task<CalendarEventFetchResult> SupabaseCalendarDatasource::fetchEvents(QList<CalendarEntity>, QDateTime, QDateTime)
{
    co_return CalendarEventFetchResult();
}

QCoro::Task<QList<EventEntity>> SupabaseCalendarDatasource::fetchEventsByIds(CalendarEntity, QStringList)
{
    co_return QList<EventEntity>();
}

QCoro::Task<std::optional<EventEntity>> SupabaseCalendarDatasource::insertEvent(EventEntity)
{
    // No event is stored; the empty optional tells the caller there is no resulting event. The
    // other event writes below answer the same way.
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> SupabaseCalendarDatasource::updateEvent(EventEntity, std::optional<EventEntity>)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> SupabaseCalendarDatasource::deleteEvent(EventEntity)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> SupabaseCalendarDatasource::fetchInstance(CalendarEntity, QString, QDateTime)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> SupabaseCalendarDatasource::respondToEvent(EventEntity, EventAttendeeEntity,
                                                                                   CalendarEntity)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<ReminderDeviceRecord>> SupabaseCalendarDatasource::fetchNotificationRow(QString deviceId,
                                                                                                  QString userId)
{
    const QPointer<backend::BackendClient> client = m_client;
    if (!client)
        co_return std::nullopt;
    // The row's id joins user and device with a hyphen, so user u1 on device d7 reads "u1-d7". The
    // order has to match the one the row was stored under, or nothing is found.
    auto fetching = client->from(kNotificationsTable)
                        .eq(QStringLiteral("id"), userId + QLatin1Char('-') + deviceId)
                        .limit(1)
                        .select(QStringLiteral("linked_google_calendars,linked_outlook_mails"));
    const QJsonArray rows = co_await fetching;
    // No row is kept apart from a row with empty lists: the first ends the save in saveForDevice,
    // the second yields a record that saveReminders judges by its Google list.
    if (rows.isEmpty())
        co_return std::nullopt;
    const QJsonObject row = rows.first().toObject();
    ReminderDeviceRecord record;
    record.linkedGoogleCalendars = textList(row.value(QStringLiteral("linked_google_calendars")));
    record.linkedOutlookMails = textList(row.value(QStringLiteral("linked_outlook_mails")));
    co_return record;
}

QCoro::Task<> SupabaseCalendarDatasource::saveReminders(ReminderRowKind kind, ReminderDeviceRecord record,
                                                        QList<QJsonObject> rows, QString userId, QString deviceId)
{
    // A device that links no Google calendar gets no reminders: its rows stay as they are.
    if (record.linkedGoogleCalendars.isEmpty())
        co_return;
    auto replacing = replaceReminderRowsOf(m_client, kind, std::move(record), std::move(rows), std::move(userId),
                                           std::move(deviceId));
    co_await replacing;
}

QCoro::Task<> SupabaseCalendarDatasource::replaceReminderRows(ReminderRowKind kind, ReminderDeviceRecord record,
                                                              QList<QJsonObject> rows, QString userId,
                                                              QString deviceId)
{
    // Not a coroutine itself: it returns the free function's task, which holds its own copies of
    // the client pointer and the arguments and so does not need this object while it runs. Unlike
    // saveReminders, it also replaces rows when no Google calendar is linked.
    return replaceReminderRowsOf(m_client, kind, std::move(record), std::move(rows), std::move(userId),
                                 std::move(deviceId));
}

QCoro::Task<> replaceReminderRowsOf(QPointer<backend::BackendClient> client, ReminderRowKind kind,
                                    ReminderDeviceRecord record, QList<QJsonObject> rows, QString userId,
                                    QString deviceId)
{
    if (!client)
        co_return;
    // Deleting comes first: the new rows carry the same user, device and calendar ids, so a delete
    // after the insert would remove them too. It also clears reminders of events that no longer
    // yield a row. The user and device filters leave the user's other devices untouched.
    auto removing = client->from(kReminderTable)
                        .eq(QStringLiteral("user_id"), userId)
                        .eq(QStringLiteral("device_id"), deviceId)
                        .in(QStringLiteral("calendar_id"), replacedReminderCalendars(kind, record))
                        .remove();
    co_await removing;
    // With no new rows the delete alone is the whole update. The client is tested again because it
    // may have been destroyed during the await, which turns the guarded pointer null.
    if (rows.isEmpty() || !client)
        co_return;
    // Upserting on the id overwrites a row that still exists under another calendar id instead of
    // failing on the duplicate.
    auto inserting = client->from(kReminderTable).upsert(distinctRows(rows), QStringLiteral("id"));
    co_await inserting;
}

const state::Provider<std::shared_ptr<SupabaseCalendarDatasource>> supabaseCalendarDatasourceProvider{
    QStringLiteral("supabaseCalendarDatasourceProvider"), [](state::Ref &ref) {
        return std::make_shared<SupabaseCalendarDatasource>(ref.watch(calendarBackendClientProvider));
    }};

QList<QJsonObject> eventListReminderRows(const QList<EventEntity> &events, const EventReminderContext &context)
{
    QList<QJsonObject> rows;
    for (const EventEntity &event : events) {
        // An event whose rows cannot be made (a series rule that does not read) costs its
        // own reminders only; this runs from a timer, where an exception would end the
        // program.
        QList<CalendarReminderEntity> made;
        // The try block sits inside the loop, so the events after a failing one still get their
        // rows.
        try {
            made = eventReminderRows(event, context.userId, context.deviceId, context.passphrase, context.now, context.locale);
        } catch (const std::exception &error) {
            qWarning().noquote() << "No reminders for calendar event" << eventId(event).value_or(QString()) << ":" << error.what();
            continue;
        }
        for (const CalendarReminderEntity &row : made) {
            // The same `now` serves making the rows and judging them, so the result does not shift
            // while a long list is worked through.
            if (isReminderRowDue(row, context.now))
                rows.append(calendarReminderToJson(row));
        }
    }
    return rows;
}

const state::Provider<EventReminderSync> eventReminderSyncProvider{
    QStringLiteral("eventReminderSyncProvider"), [](state::Ref &ref) -> EventReminderSync {
        const CalendarListSessionReader sessions = ref.watch(calendarListSessionProvider);
        const std::shared_ptr<SupabaseCalendarDatasource> store = ref.watch(supabaseCalendarDatasourceProvider);
        // A shared holder around an owned object. Disposal destroys the object but leaves the
        // holder, so a sync function kept beyond the provider finds it empty and returns instead
        // of using a dead pointer.
        auto context = std::make_shared<std::unique_ptr<QObject>>(std::make_unique<QObject>());
        ref.onDispose([context] { context->reset(); });
        return [sessions, store, context](QList<EventEntity> events, QDateTime currentDate) {
            const QDate today = QDate::currentDate();
            // Months are compared in local time: at UTC+9, 31 May 16:00 UTC is already 1 June
            // 01:00 and counts as June. The year is compared too, so the same month of another
            // year does not pass.
            const QDate shown = currentDate.toLocalTime().date();
            // A calendar that shows another month leaves the rows alone.
            if (shown.year() != today.year() || shown.month() != today.month())
                return;
            // Read at each call, so a sign-out or a change of user since the last sync is seen
            // here.
            const CalendarListSession session = sessions ? sessions() : CalendarListSession();
            if (!session.realUser || !session.preferencesLoaded || session.deviceId.isEmpty() || !*context || !store)
                return;
            EventReminderContext rowContext;
            rowContext.userId = session.userId;
            rowContext.deviceId = session.deviceId;
            rowContext.passphrase = encryptionPassphrase();
            rowContext.now = QDateTime::currentDateTime();
            rowContext.locale = currentLocaleName();
            // The rows are made now, from the events and session of this call; the later save
            // writes them as they are and does not recompute them.
            const QList<QJsonObject> rows = eventListReminderRows(events, rowContext);
            // A weak pointer, so a waiting save does not keep the store alive; saveForDevice gives
            // up when it is gone. The user and device ids travel with the rows, so a change of
            // user in between does not file them under the wrong one.
            const std::weak_ptr<SupabaseCalendarDatasource> weakStore = store;
            saveReminderRowsLater(ReminderRowKind::calendar, context->get(), [weakStore, rows, session] {
                return saveForDevice(weakStore, ReminderRowKind::calendar, rows, session.userId, session.deviceId);
            });
        };
    }};

} // namespace quorin
