#pragma once

#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/listener_list.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace quorin::calendar_engine {

enum class CalendarDataSourceAction { add, remove, reset };

// What an item shows of an object that is neither a CalendarItem nor an AppointmentRecord;
// the app's data sources fill it from their events and tasks.
struct SourceObjectFields {
    QString subject;
    bool isAllDay = false;
    QColor color;
    std::optional<QString> recurrenceId;
    std::optional<QString> id;
};

// The objects the component shows, read by position in `appointments`.
class EngineDataSource {
public:
    virtual ~EngineDataSource() = default;

    std::optional<QList<QVariant>> appointments;

    // The first position in `appointments` of an object equal to this one, or -1.
    virtual qsizetype indexOf(const QVariant &object) const { return appointments ? appointments->indexOf(object) : -1; }
    virtual QDateTime startTimeAt(qsizetype index) const = 0;
    virtual QDateTime endTimeAt(qsizetype index) const = 0;
    virtual std::optional<QString> recurrenceRuleAt(qsizetype index) const = 0;
    virtual QList<QDateTime> exceptionDatesAt(qsizetype index) const = 0;
    virtual SourceObjectFields fieldsAt(qsizetype index) const = 0;
    // The app's own object for one occurrence of a series (the calendar tab's events give
    // a copy of the event at the occurrence's times), or none when the record stands for it.
    virtual std::optional<QVariant> objectForOccurrence(const AppointmentRecord &) const { return std::nullopt; }

    // Told what changed and which objects.
    ListenerList<CalendarDataSourceAction, const QList<QVariant> &> listeners;
    void notifyListeners(CalendarDataSourceAction action, const QList<QVariant> &objects) const
    {
        listeners.notify(action, objects);
    }
};

} // namespace quorin::calendar_engine
