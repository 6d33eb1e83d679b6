#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quorin::calendar_engine {

enum class AppointmentType { normal, changedOccurrence, pattern };

// The engine's public appointment value, handed to callbacks and tile builders.
struct AppointmentRecord {
    QDateTime startTime;
    QDateTime endTime;
    bool isAllDay = false;
    QString subject;
    QColor color;
    std::optional<QString> recurrenceRule;
    std::optional<QList<QDateTime>> recurrenceExceptionDates;
    std::optional<QString> recurrenceId;
    std::optional<QString> id;
    AppointmentType appointmentType = AppointmentType::normal;

    bool operator==(const AppointmentRecord &) const = default;
};

// Over every field, the exception dates element by element.
size_t qHash(const AppointmentRecord &record, size_t seed = 0);

// changedOccurrence with a recurrence id (whose rule is then dropped), pattern with a
// non-empty rule, else normal.
AppointmentRecord appointmentRecordFromItem(const CalendarItem &item);

} // namespace quorin::calendar_engine

Q_DECLARE_METATYPE(quorin::calendar_engine::AppointmentRecord)
