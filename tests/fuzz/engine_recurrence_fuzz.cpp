// The calendar engine's own rule reading: for any rule text, start, duration and range,
// the expansion ends, gives increasing starts that reach into the range, and a range gives
// the same starts as the same slice of a wider one. The first six bytes pick the start,
// the duration and the range; the rest is the rule.

#include "app/features/calendar/engine/core/recurrence_expansion.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

using namespace quorin::calendar_engine;

namespace {

const bool kZonePinned = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    const QDateTime S(QDate(2023, 1, 1).addDays((data[0] << 2 | data[1] >> 6) % 900), QTime(data[1] % 24, data[2] % 60));
    const std::chrono::milliseconds D(qint64(data[3]) * 37 * 60'000);
    const QDateTime R0(QDate(2023, 1, 1).addDays(data[4] * 4), QTime(0, 0));
    const QDateTime R1(R0.date().addDays(data[5] % 60), QTime(23, 59, 59));
    const QString rule = QString::fromUtf8(reinterpret_cast<const char *>(data + 6), qsizetype(size - 6));

    const QList<QDateTime> starts = recurrenceOccurrences(rule, S, D, R1, R0);
    for (qsizetype i = 0; i < starts.size(); ++i) {
        if (i > 0 && !(starts[i - 1] < starts[i]))
            std::abort();
        if (starts[i].date() > R1.date() || addWallClockDuration(starts[i], D).date() < R0.date())
            std::abort();
    }
    const QList<QDateTime> wide = recurrenceOccurrences(rule, S, D, R1.addDays(45), R0.addDays(-45));
    QList<QDateTime> slice;
    for (const QDateTime &t : wide) {
        if (t.date() <= R1.date() && addWallClockDuration(t, D).date() >= R0.date())
            slice << t;
    }
    if (slice != starts)
        std::abort();
    return 0;
}
