// The day conventions the program converts between when the calendar opens the task
// popups and when those hand their drafts to the event popup and editor.

#include "app/shell/calendar_editing_glue.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quorin::shell;

namespace {

QDateTime on(int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

} // namespace

TEST(CalendarEditingGlue, AllDayEndsMoveBetweenTheLastDayAndTheDayAfterIt)
{
    struct Case {
        const char *what;
        QDateTime start, end;
        bool isAllDay;
        QDateTime taskSide, eventSide;
    };
    // 29 March 2026 is the spring change in Europe/Berlin; days here are calendar days.
    const Case cases[] = {
        {"a range over one day", on(28), on(29), true, on(28), on(29)},
        {"a range over two days across the change", on(28), on(30), true, on(29), on(30)},
        {"a double click gives the day itself", on(28), on(28), true, on(28), on(29)},
        {"an end before the start counts as the start's day", on(28), on(27), true, on(27), on(29)},
        {"a timed slot keeps its end", on(28, 9), on(28, 10, 30), false, on(28, 10, 30), on(28, 10, 30)},
        {"a timed slot over midnight keeps its end", on(28, 23), on(29, 0), false, on(29, 0), on(29, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(taskSideEndOfRange(c.start, c.end, c.isAllDay), c.taskSide) << c.what;
        EXPECT_EQ(eventSideEndOfDraft(c.start, taskSideEndOfRange(c.start, c.end, c.isAllDay), c.isAllDay),
                  c.eventSide)
            << c.what;
    }
}
