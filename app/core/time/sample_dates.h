#pragma once

#include <QDate>
#include <QDateTime>

#include <optional>

namespace quorin {

// Sample data (demo tasks and events) is written against one fixed reference time and
// shown moved by whole weeks, so that every sample keeps its weekday: the reference
// Saturday falls on the latest Saturday on or before the current day.

// 13 September 2025, 06:00 local time.
QDateTime sampleReferenceTime();

// The stored time moved by the sample offset: the whole weeks from the reference day to
// the latest Saturday on or before the current day (fixed at the first use in the
// process), less the reference time of day, both as wall-clock steps so that a daylight-saving change in
// between keeps a sample's time of day. The result is a local time.
QDateTime shiftSampleDate(const QDateTime &stored);

// An all-day value moved by the whole weeks alone, so that it keeps to the
// date boundaries it was written on.
QDateTime shiftSampleDay(const QDateTime &stored);

// Tests pin the current day here; none returns to the clock (and to its first use).
void setSampleDateTodayForTesting(std::optional<QDate> today);

} // namespace quorin
