#pragma once

namespace quorin {

// The periods the time-saved figures can be shown for.
enum class TimeSavedViewType {
    last7days, last14days, last28days, last12weeks, last12months, thisWeek, thisMonth, thisYear, total
};

} // namespace quorin
