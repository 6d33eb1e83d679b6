// RRULE text: what reads must write back and read again to the same rule, and every
// expansion ends within its bound with strictly increasing occurrences.

#include "app/core/time/recurrence.h"

#include <cstdint>
#include <cstdlib>

using namespace quorin;

namespace {

void expandChecked(const RecurrenceRule &rule)
{
    static const QTimeZone berlin("Europe/Berlin");
    // A start close to the spring change, so rules finer than a day cross its gap.
    static const QDateTime start(QDate(2024, 3, 30), QTime(23, 10, 15), berlin);
    RecurrenceWindow window;
    window.before = start.addYears(2);
    try {
        RecurrenceIterator iterator(rule, start, window);
        std::optional<QDateTime> previous;
        for (int i = 0; i < 300; ++i) {
            const std::optional<QDateTime> next = iterator.next();
            if (!next)
                break;
            if (previous && !(*previous < *next))
                std::abort();
            previous = next;
        }
    } catch (const RecurrenceError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    RecurrenceRule rule;
    try {
        rule = RecurrenceRule::fromString(text);
    } catch (const RecurrenceError &) {
        return 0;
    }
    // Throws (and so aborts the run) when the written form no longer reads.
    const RecurrenceRule again = RecurrenceRule::fromString(rule.toString());
    if (!(again == rule))
        std::abort();
    expandChecked(rule);
    return 0;
}
