#pragma once

#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace quorin {

// The rows of "calendar_reminder" for one event: one per reminder with minutes, or, for a
// series, one per reminder and occurrence from now through 28 days ahead. A reminder the
// account's own attendee declined gives none. Titles are encrypted with the passphrase.
QList<CalendarReminderEntity> eventReminderRows(const EventEntity &event, const QString &userId,
                                                const QString &deviceId, const QString &passphrase,
                                                const QDateTime &now = QDateTime::currentDateTime(),
                                                const QString &locale = QString());

// The reminder is still ahead of `now`.
bool isReminderRowDue(const CalendarReminderEntity &row, const QDateTime &now = QDateTime::currentDateTime());

} // namespace quorin
