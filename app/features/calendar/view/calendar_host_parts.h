#pragma once

// Small pieces the calendar screen and the pane share.

#include <QDateTime>
#include <QDate>

#include <functional>
#include <memory>

namespace quorin::calendar_view {

// Keeps a "stop listening" until the last copy goes, then calls it.
std::shared_ptr<void> keepListening(std::function<void()> stop);

// The first day of the date's month at midnight.
QDateTime startOfMonth(const QDateTime &date);

// The next view type's first display date after a change of view: the display date (now
// without one) at its next quarter hour, aligned to the week start for the week view.
QDateTime displayDateForNewType(const std::optional<QDateTime> &displayDate, bool week, int weekStartWeekday,
                                bool alignWithoutStart);

} // namespace quorin::calendar_view
