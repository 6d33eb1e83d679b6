// Recurrence lines (RRULE and EXDATE): reading fails cleanly or gives a set whose
// expansion ends within its bound, in strictly increasing order.

#include "app/core/errors.h"
#include "app/core/time/recurrence.h"

#include <cstdint>
#include <cstdlib>

using namespace quorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QDateTime start(QDate(2024, 10, 26), QTime(2, 30), QTimeZone("America/New_York"));
    try {
        const RecurrenceSet set = RecurrenceSet::fromLines(text.split(QLatin1Char('\n')));
        RecurrenceWindow window;
        window.after = start.addDays(1);
        window.before = start.addYears(1);
        RecurrenceIterator iterator(set.rule, start, window, set.exceptions);
        std::optional<QDateTime> previous;
        for (int i = 0; i < 200; ++i) {
            const std::optional<QDateTime> next = iterator.next();
            if (!next)
                break;
            // Bounds see the seconds of an occurrence, the result drops them.
            if ((previous && !(*previous < *next)) || *next <= window.after->addSecs(-60) || *next >= *window.before)
                std::abort();
            previous = next;
        }
    } catch (const Error &) {
    }
    return 0;
}
