#pragma once

// The tasks linked to inbox items carry a copy of the calendar event they became; after
// each inbox build those copies are replaced by the events as the calendars hold them
// now, and a task whose event is gone or cancelled leaves the list. The task record and
// the inbox belong to other features: the caller hands in how to read and rebuild a task
// and where the result goes.

#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/event_entity.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// An inbox item's keys: "<part>:<part>" for a mail, "<part>:<part>:<part>" for a chat message.
struct InboxItemKeys {
    std::optional<QString> mailKey;
    std::optional<QString> messageKey;
};

// The calendar repository of the container, which refreshes the linked events.
std::shared_ptr<CalendarRepository> inboxLinkedEventsRepository(state::ProviderContainer &container);

template<typename Task>
struct InboxLinkedTaskAccess {
    using TasksByInbox = QMap<QString, QList<Task>>;

    // The inbox serves a real user.
    bool isRealUser = false;
    QString userId;
    // The device's preferences (and so the calendar accounts) are loaded.
    bool preferencesLoaded = false;
    std::shared_ptr<CalendarRepository> repository;
    // The backend's tasks of the inbox items: mail keys, message keys, user id.
    std::function<QCoro::Task<Result<TasksByInbox>>(QStringList, QStringList, QString)> fetchTasksForInboxes;
    // The task's linked event, none without one.
    std::function<std::optional<EventEntity>(const Task &)> linkedEvent;
    // A copy of the task carrying `event` as its linked event.
    std::function<Task(const Task &, const EventEntity &)> withLinkedEvent;
    // Replaces the inbox's linked tasks whole.
    std::function<void(TasksByInbox)> publish;
};

// Does nothing for a signed-out inbox, for no items, or for items without mail or message
// keys. A failed task query counts as no tasks, a failed event fetch as no events; any
// other error ends the run and the previous linked tasks stay.
template<typename Task>
QCoro::Task<> loadInboxLinkedTasks(InboxLinkedTaskAccess<Task> access, QList<InboxItemKeys> items)
{
    using TasksByInbox = typename InboxLinkedTaskAccess<Task>::TasksByInbox;
    if (!access.isRealUser || items.isEmpty())
        co_return;
    QStringList mailKeys;
    QStringList messageKeys;
    for (const InboxItemKeys &item : items) {
        if (item.mailKey && !mailKeys.contains(*item.mailKey))
            mailKeys.append(*item.mailKey);
        if (item.messageKey && !messageKeys.contains(*item.messageKey))
            messageKeys.append(*item.messageKey);
    }
    if (mailKeys.isEmpty() && messageKeys.isEmpty())
        co_return;
    try {
        TasksByInbox tasks;
        if (access.fetchTasksForInboxes) {
            auto fetching = access.fetchTasksForInboxes(mailKeys, messageKeys, access.userId);
            const Result<TasksByInbox> fetched = co_await fetching;
            if (!fetched.isFailure())
                tasks = fetched.value();
        }
        QHash<QString, QSet<QString>> idsByCalendar;
        QHash<QString, CalendarEntity> calendarOf;
        QStringList calendarOrder;
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
            for (const Task &task : it.value()) {
                const std::optional<EventEntity> linked = access.linkedEvent(task);
                if (!linked)
                    continue;
                const QString key = eventCalendarKey(*linked);
                if (!idsByCalendar.contains(key))
                    calendarOrder.append(key);
                idsByCalendar[key].insert(eventId(*linked).value_or(QString()));
                calendarOf.insert(key, linked->calendar);
            }
        }
        QHash<QString, QHash<QString, EventEntity>> fresh;
        if (access.preferencesLoaded && access.repository) {
            // One calendar after another.
            for (const QString &key : calendarOrder) {
                const QSet<QString> idSet = idsByCalendar.value(key);
                QStringList ids(idSet.cbegin(), idSet.cend());
                ids.sort();
                auto fetching = access.repository->repositoryFetchEventsByIds(calendarOf.value(key), ids);
                const Result<QList<EventEntity>> fetched = co_await fetching;
                if (fetched.isFailure())
                    continue;
                for (const EventEntity &event : fetched.value())
                    fresh[key].insert(eventId(event).value_or(QString()), event);
            }
        }
        TasksByInbox result;
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
            QList<Task> kept;
            for (const Task &task : it.value()) {
                const std::optional<EventEntity> linked = access.linkedEvent(task);
                if (!linked) {
                    kept.append(task);
                    continue;
                }
                const auto calendar = fresh.constFind(eventCalendarKey(*linked));
                if (calendar == fresh.cend())
                    continue;
                const auto found = calendar->constFind(eventId(*linked).value_or(QString()));
                if (found == calendar->cend() || eventIsCancelled(*found))
                    continue;
                kept.append(access.withLinkedEvent(task, *found));
            }
            result.insert(it.key(), kept);
        }
        if (access.publish)
            access.publish(std::move(result));
    } catch (...) {
        co_return;
    }
}

} // namespace quorin
