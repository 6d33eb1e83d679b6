#include "app/features/calendar/view/calendar_host_parts.h"

#include "app/features/calendar/view/calendar_navigation.h"

namespace quorin::calendar_view {

std::shared_ptr<void> keepListening(std::function<void()> stop)
{
    return std::shared_ptr<void>(nullptr, [stop = std::move(stop)](void *) {
        if (stop)
            stop();
    });
}

QDateTime startOfMonth(const QDateTime &date) { return monthStartShifted(date, 0); }

QDateTime displayDateForNewType(const std::optional<QDateTime> &displayDate, bool week, int weekStartWeekday,
                                bool alignWithoutStart)
{
    QDateTime date = nextQuarterHour(displayDate.value_or(QDateTime::currentDateTime()));
    if (week && (weekStartWeekday != 0 || alignWithoutStart))
        date = weekStartAlignment(date, weekStartWeekday);
    return date;
}

} // namespace quorin::calendar_view
