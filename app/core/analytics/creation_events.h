#pragma once

#include "app/core/analytics/analytics.h"
#include "app/core/tab_type.h"

#include <QDate>
#include <QDateTime>

namespace quorin {

// Where the creation or change of a task or an event started.
enum class CalendarTaskEditSourceType {
    drag,
    doubleClick,
    fab,
    message,
    mail,
    addTaskTop,
    addTaskOnDate,
    inboxDrag,
    inboxSuggestion,
    editOriginal,
    commandBarCreate,
    commandBarDetail,
};

// The creation event's name ("calendar_drag_task"), empty when the combination has none.
QString creationEventName(CalendarTaskEditSourceType source, bool isChannel, bool isEvent, bool isMail, bool isChat,
                          TabType tab);

// "is_repeat" ("true"/"false") and, for a task added on a date, "date_after": the number
// of calendar days from `today` to the item's date. None for other combinations.
std::optional<AnalyticsProperties> creationEventProperties(CalendarTaskEditSourceType source, bool isRepeat,
                                                           const QDateTime &date, TabType tab,
                                                           QDate today = QDate::currentDate());

// Sends the creation event when the combination has a name.
QCoro::Task<> trackCreation(CalendarTaskEditSourceType source, bool isChannel, bool isEvent, bool isMail,
                            bool isChat, bool isRepeat, QDateTime date, TabType tab);

} // namespace quorin
