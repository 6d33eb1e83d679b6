/*
 * Builds calendar items and lists of days from short local time texts, so tests can do without a
 * data source.
 */
#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

namespace quorin::calendar_engine::test {

// "2025-09-15 09:00" in local time (the binary runs in Europe/Berlin).
inline QDateTime localAt(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// An item shown whole: stored, actual and exact times all alike.
inline CalendarItem itemOf(const QString &id, const QDateTime &start, const QDateTime &end,
                           QColor color = QColor(0xFF3F51B5), bool allDay = false)
{
    CalendarItem item;
    item.id = id;
    item.subject = id;
    item.startTime = item.actualStartTime = item.exactStartTime = start;
    item.endTime = item.actualEndTime = item.exactEndTime = end;
    item.isAllDay = allDay;
    item.color = color;
    return item;
}

inline QList<QDateTime> daysFrom(const char *first, int count)
{
    QList<QDateTime> dates;
    const QDateTime start = localAt(first);
    // Counts calendar days and sets midnight anew for each, so a 23-hour day shifts nothing: three
    // days from 30 March 2024 give midnight on 30 March, 31 March and 1 April.
    for (int i = 0; i < count; ++i)
        dates.append(QDateTime(start.date().addDays(i), QTime(0, 0)));
    return dates;
}

} // namespace quorin::calendar_engine::test
