#include "app/features/calendar/view/calendar_item_filter.h"

#include "app/features/calendar/view/calendar_task_hooks.h"

#include <QHash>
#include <QSet>

namespace quorin::calendar_view {

bool accountOwnsEvent(const EventEntity &event, const QList<CalendarAccountRef> &accounts)
{
    const QString email = event.calendar.email.value_or(QString());
    for (const CalendarAccountRef &account : accounts) {
        if (account.type && *account.type == event.calendarType && account.email == email)
            return true;
    }
    return false;
}

QList<EventEntity> eventsShownInTab(const QList<EventEntity> &events, const QStringList &excluded,
                                    const QList<CalendarAccountRef> &accounts)
{
    const QSet<QString> hidden(excluded.begin(), excluded.end());
    QList<EventEntity> shown;
    shown.reserve(events.size());
    for (const EventEntity &event : events) {
        if (!hidden.contains(eventCalendarKey(event)) && accountOwnsEvent(event, accounts))
            shown.append(event);
    }
    return shown;
}

QList<QVariant> paneItems(const QList<EventEntity> &events, const QList<QVariant> &tasks,
                          const CalendarLocalSettings &local, const CalendarUserSettings &user,
                          const CalendarTaskHooks &hooks)
{
    const QList<EventEntity> shown =
        eventsShownInTab(events, local.inboxExcludedCalendarIds.value_or(QStringList()), local.calendarAccounts);
    // The first task linked to each provider event, looked up once per list.
    QHash<QString, qsizetype> firstTaskOfEvent;
    QList<calendar_engine::TaskSourceFacts> facts;
    facts.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        facts.append(hooks.facts ? hooks.facts(tasks.at(i)) : calendar_engine::TaskSourceFacts{});
        if (facts.last().linkedEvent) {
            if (const std::optional<QString> id = eventId(*facts.last().linkedEvent); id && !firstTaskOfEvent.contains(*id))
                firstTaskOfEvent.insert(*id, i);
        }
    }

    QList<QVariant> items;
    items.reserve(shown.size() + tasks.size());
    if (hooks.eventAsTask) {
        for (const EventEntity &event : shown) {
            const std::optional<QString> id = eventId(event);
            const qsizetype linked = id ? firstTaskOfEvent.value(*id, -1) : -1;
            items.append(hooks.eventAsTask(event, linked >= 0 ? tasks.at(linked) : QVariant()));
        }
    }
    if (!local.showTasksOnHomeTab.value_or(true))
        return items;
    const QStringList hiddenColors = local.hiddenTaskColorsOnHomeTab.value_or(QStringList());
    const bool hideDone = user.completedTaskOption.value_or(QStringLiteral("show")) != u"show";
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const QVariant &task = tasks.at(i);
        if (hiddenColors.contains(hooks.colorHex ? hooks.colorHex(task) : QString()))
            continue;
        // The event's wrapper stands for a task linked to it.
        if (facts.at(i).id && facts.at(i).linkedEvent)
            continue;
        if (hideDone && hooks.isDone && hooks.isDone(task) && hooks.asCancelled)
            items.append(hooks.asCancelled(task));
        else
            items.append(task);
    }
    return items;
}

} // namespace quorin::calendar_view
