// The day conventions the program converts between when the calendar opens the task
// popups and when those hand their drafts to the event popup and editor.

#include "app/shell/calendar_editing_glue.h"
#include "tests/support/local_zone.h"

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
    const auto check = [](const QList<Case> &cases) {
        for (const Case &c : cases) {
            EXPECT_EQ(taskSideEndOfRange(c.start, c.end, c.isAllDay), c.taskSide) << c.what;
            EXPECT_EQ(eventSideEndOfDraft(c.start, taskSideEndOfRange(c.start, c.end, c.isAllDay), c.isAllDay),
                      c.eventSide)
                << c.what;
        }
    };
    {
        // 29 March 2026 is the spring change in Berlin; days here are calendar days.
        const quorin::test::LocalZone zone("Europe/Berlin");
        check({
            {"a range over one day", on(28), on(29), true, on(28), on(29)},
            {"a range over two days across the change", on(28), on(30), true, on(29), on(30)},
            {"a double click gives the day itself", on(28), on(28), true, on(28), on(29)},
            {"an end before the start counts as the start's day", on(28), on(27), true, on(27), on(29)},
            {"a timed slot keeps its end", on(28, 9), on(28, 10, 30), false, on(28, 10, 30), on(28, 10, 30)},
            {"a timed slot over midnight keeps its end", on(28, 23), on(29, 0), false, on(29, 0), on(29, 0)},
        });
    }
    {
        // Beirut skips midnight on that day: it starts at 01:00.
        const quorin::test::LocalZone zone("Asia/Beirut");
        const QDateTime first29 = QDate(2026, 3, 29).startOfDay();
        ASSERT_EQ(first29.time(), QTime(1, 0));
        check({
            {"a range over two days to the day after the one without midnight", on(28), on(30), true, first29, on(30)},
            {"a range over the day before it", on(28), first29, true, on(28), first29},
            {"a double click on the day without midnight", first29, first29, true, first29, on(30)},
        });
    }
}
