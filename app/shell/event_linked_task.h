#pragma once

// The task an event made from a mail or a chat message gets beside it: both event
// dialogs hand their values here and the task side saves it with its own confirmation.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/core/time/recurrence_rule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

namespace state {
class ProviderContainer;
}

struct EventEntity;

struct EventLinkedTask {
    QString title;
    QString description;
    QDateTime start;
    QDateTime end; // exclusive: the day after for all-day
    bool isAllDay = false;
    std::optional<RecurrenceRule> rule;
    // Unset for a duplicate: no recurrence end and no list of excluded dates.
    std::optional<QDateTime> recurrenceEnd;
    QList<std::pair<std::optional<QString>, std::optional<qint64>>> reminders; // method, minutes
    QVariant linkedMail;    // a LinkedMailEntity or nothing
    QVariant linkedMessage; // a LinkedMessageEntity or nothing
    std::optional<QString> colorHex;
    QDateTime slotStart;
    QDateTime slotEnd;
    TabType tab = TabType::calendar;
    std::optional<CalendarTaskEditSourceType> source;
};

// Builds the task (a new id, the signed-in user as owner, created now, not done) linked to
// `event` and saves it through the task actions of `container`.
QCoro::Task<> createEventLinkedTask(state::ProviderContainer *container, EventLinkedTask values, EventEntity event);

} // namespace quorin
