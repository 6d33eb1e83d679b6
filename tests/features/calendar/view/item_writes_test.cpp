// Drops and resizes of the calendar screen written through the tab's event controller, in
// Europe/Berlin across both daylight-saving changes of 2025 (30 March, 26 October).

#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/sources/event_data_source.h"
#include "app/features/calendar/engine/view/widget/tab_event_source.h"
#include "app/features/calendar/view/item_moves.h"
#include "app/features/calendar/view/item_writes.h"
#include "tests/features/calendar/application/event_list_fixture.h"
#include "tests/support/async_test.h"

#include "tests/features/calendar/view/calendar_view_test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {


// The value is in local time, so what instant it stands for depends on the zone in force when it
// is built. Each test therefore creates its ZonePin first and builds its cases after it.
QDateTime at(int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute, second));
}

QString dayText(int month, int day) { return QDate(2025, month, day).toString(Qt::ISODate); }

// The end date is exclusive, as in the Google event format: 13 March alone is first 13 with
// exclusiveEnd 14. Passing the same date twice gives an event that ends on its start, which one of
// the drop cases relies on.
EventEntity allDayEvent(const QString &id, const CalendarEntity &calendar, int month, int first, int endMonth,
                        int exclusiveEnd, const QJsonObject &extra = {})
{
    // The extra fields go in first, so a "start" or "end" among them is replaced by the dates
    // given here.
    QJsonObject json = extra;
    json.insert("start", QJsonObject{{"date", dayText(month, first)}});
    json.insert("end", QJsonObject{{"date", dayText(endMonth, exclusiveEnd)}});
    return test::googleEventAt(id, calendar, at(month, first, 0), 0, json);
}

// A calendar screen's drag handling over the harness's calendar tab.
struct Screen {
    // Member order matters. The harness is built first because the event source takes its
    // providers, then the source reference is bound to that object, and the moves come last.
    // Destruction runs the other way, so the moves go before the source and harness they point
    // into.
    test::EventListHarness harness;
    // Follows the tab's event list, as the screen's items do.
    std::unique_ptr<TabEventSource> owned;
    EventDataSource &source;
    std::unique_ptr<ItemMoves> moves;
    // The held keys and the month flag are read through callbacks at the moment of the drag, so a
    // test sets them after construction but before it calls drop or resize.
    Qt::KeyboardModifiers held = Qt::NoModifier;
    bool month = false;

    explicit Screen(QList<EventEntity> events, bool signedIn = true)
        : harness(signedIn), owned(std::make_unique<TabEventSource>(harness.providers(), TabType::calendar)),
          source(*owned)
    {
        // The events go straight into the tab's controller, and the source then serves them from
        // there. No write is involved, so the fake service's log holds just what the drag itself
        // caused.
        harness.controller(TabType::calendar)->setEvents(true, events, QDateTime::currentDateTime());
        ItemMoveHost host;
        host.container = &harness.providers();
        host.tab = TabType::calendar;
        host.events = &source;
        // The callbacks capture this, so a Screen has to stay at the address where it was built
        // for as long as its moves exist.
        host.showsMonth = [this] { return month; };
        // The length is one hour whatever the flag says. It is what an all-day item dropped at
        // 9:00 among the time slots gets, ending at 10:00.
        host.defaultDuration = [](bool) { return 60min; };
        host.heldModifiers = [this] { return held; };
        moves = std::make_unique<ItemMoves>(host);
    }

    // The index counts in the source's events and is used unchanged for its fields, start times
    // and appointments, so these lists have to run in step. The callers don't check for -1: the id
    // given to drop or resize must be one that is loaded.
    qsizetype indexOf(const QString &id) const
    {
        for (qsizetype i = 0; i < source.events().size(); ++i)
            if (eventId(source.events().at(i)) == id)
                return i;
        return -1;
    }

    // The record the engine hands over for the item at `index` at these times.
    AppointmentRecord record(qsizetype index, const QDateTime &start, const QDateTime &end) const
    {
        AppointmentRecord r;
        r.startTime = start;
        r.endTime = end;
        // Only the times come from the caller. The all-day flag and the id are read from the
        // source as it is now, so a record of the state before a drag has to be taken before drop
        // overwrites the entry.
        r.isAllDay = source.fieldsAt(index).isAllDay;
        r.id = source.fieldsAt(index).id;
        return r;
    }

    AppointmentRecord recordOf(const QString &id, std::optional<QDateTime> occurrence = {}) const
    {
        // Without an occurrence the event's own start is used. With one, the end is worked out for
        // that start, so a record for the third day of a series does not carry the end of its
        // first day.
        const qsizetype i = indexOf(id);
        const QDateTime start = occurrence.value_or(source.startTimeAt(i));
        return record(i, start, endFitForViews(start, occurrenceEndOf(source.events().at(i), start), source.fieldsAt(i).isAllDay));
    }

    // Drags the item from its occurrence at `from` (grabbed at `grab`) and drops it at `to`;
    // the engine's own move of the item in the source comes first, as in the program.
    void drop(const QString &id, const QDateTime &grab, const QDateTime &to, bool allDay,
              std::optional<QDateTime> occurrence = {})
    {
        // This has to come before the entry in the source is replaced below, since the record is
        // read from that entry. The drag start is likewise announced while the source still holds
        // the old state.
        const AppointmentRecord before = recordOf(id, occurrence);
        moves->onItemDragStart({QVariant::fromValue(before), grab});
        // The end is deliberately left as it was: an item of 28 March 9:00 to 10:00 dropped on 31
        // March still carries 28 March 10:00 here. The end that a test expects is thus not in the
        // dropped record and has to be worked out from the item's length.
        AppointmentRecord after = before;
        after.startTime = to;
        after.isAllDay = allDay;
        (*source.appointments)[indexOf(id)] = QVariant::fromValue(after);
        moves->onItemDrop({QVariant::fromValue(after), to, allDay});
        // The write, or the scope question before it, may come only after a delay, so nothing can
        // be checked until the event loop has run.
        settle();
    }

    void resize(const QString &id, const QDateTime &start, const QDateTime &end, std::optional<QDateTime> occurrence = {})
    {
        // Unlike in a drop, the source's entry is not replaced here. The new edges reach the moves
        // only through the details of the resize end.
        const AppointmentRecord before = recordOf(id, occurrence);
        moves->onResizeStart({QVariant::fromValue(before)});
        AppointmentRecord after = before;
        after.startTime = start;
        after.endTime = end;
        moves->onResizeEnd({QVariant::fromValue(after), start, end});
        settle();
    }

    // The event loop runs for the controller's scope question delay plus 100 ms of margin. Taking
    // the delay from the controller's constant keeps the wait long enough if that constant is
    // changed.
    void settle() { test::spin(std::chrono::milliseconds(CalendarEventListController::kScopeQuestionDelayMs + 100)); }

    // This looks at the tab's list as the harness reports it, not at the engine's source, so a
    // test can compare the two. The result is a copy of the first match, taken at the time of the
    // call, or empty when the event is gone.
    std::optional<EventEntity> shown(const QString &id)
    {
        for (const EventEntity &event : harness.shown(TabType::calendar))
            if (eventId(event) == id)
                return event;
        return std::nullopt;
    }
};

const CalendarEntity kWork = test::googleCalendarOf(QStringLiteral("work"));

// The grab, drop and dropAllDay fields are what the hand does; start, end and allDay are what must
// be written. In the month view the grab may lie on a later day than the event's start.
struct MoveCase {
    const char *name;
    EventEntity event;
    bool month;
    QDateTime grab;
    QDateTime drop;
    bool dropAllDay;
    QDateTime start;
    QDateTime end;
    bool allDay;
};

} // namespace

// Every drop writes the event at the snapped time with the length it had, in calendar
// days for all-day items and wall-clock time for timed ones, on both sides of a change of
// the clocks.
TEST(ItemWrites, DropsWriteTheSnappedTimesAndKeepTheLengthAcrossDaylightSaving)
{
    const test::ZonePin berlin("Europe/Berlin");
    // Snapping goes by whole minutes to the nearest quarter: 10:07:59 counts as 7 minutes and
    // falls back to 10:00, while 10:08 goes on to 10:15. The 47 and 49 hour events both span two
    // wall-clock days, 29 to 31 March and 25 to 27 October, so after the move they last 48 real
    // hours. The month case grabs the second of three days and drops it one day later, so the
    // start goes from 29 to 30 March and not to the drop day.
    const std::vector<MoveCase> cases = {
        {"one hour at 10:07:59 lands at 10:00", test::googleEventAt("a", kWork, at(3, 28, 9), 60), false,
         at(3, 28, 9), at(3, 31, 10, 7, 59), false, at(3, 31, 10), at(3, 31, 11), false},
        {"one hour at 10:08 lands at 10:15", test::googleEventAt("a", kWork, at(3, 28, 9), 60), false,
         at(3, 28, 9), at(3, 31, 10, 8), false, at(3, 31, 10, 15), at(3, 31, 11, 15), false},
        {"1 h 30 min 30 s keeps 1 h 30 min", test::googleEventAt("a", kWork, at(3, 28, 9), 90,
                             {{"end", QJsonObject{{"dateTime", at(3, 28, 10, 30, 30).toUTC().toString(Qt::ISODate)}}}}),
         false,
         at(3, 28, 9), at(3, 28, 12), false, at(3, 28, 12), at(3, 28, 13, 30), false},
        {"two wall-clock days over the spring change stay two days after it",
         test::googleEventAt("a", kWork, at(3, 29, 10), 47 * 60), false, at(3, 29, 10), at(4, 1, 10), false,
         at(4, 1, 10), at(4, 3, 10), false},
        {"two wall-clock days over the autumn change stay two days after it",
         test::googleEventAt("a", kWork, at(10, 25, 10), 49 * 60), false, at(10, 25, 10), at(10, 28, 10), false,
         at(10, 28, 10), at(10, 30, 10), false},
        {"two wall-clock days moved over the spring change stay two days",
         test::googleEventAt("a", kWork, at(3, 27, 10), 48 * 60), false, at(3, 27, 10), at(3, 29, 10), false,
         at(3, 29, 10), at(3, 31, 10), false},
        {"three all-day days over the spring change keep three days (month view)",
         allDayEvent("a", kWork, 3, 29, 4, 1), true, at(3, 30, 0), at(3, 31, 0), true, at(3, 30, 0), at(4, 2, 0),
         true},
        {"one all-day day onto the 25-hour autumn day is one day", allDayEvent("a", kWork, 10, 25, 10, 26), false,
         at(10, 25, 0), at(10, 26, 0), true, at(10, 26, 0), at(10, 27, 0), true},
        {"an all-day event ending on its start gets one day", allDayEvent("a", kWork, 3, 29, 3, 29), false,
         at(3, 29, 0), at(3, 30, 0), true, at(3, 30, 0), at(3, 31, 0), true},
        {"timed into the all-day area becomes one day", test::googleEventAt("a", kWork, at(3, 29, 9), 60), false,
         at(3, 29, 9), at(3, 30, 0), true, at(3, 30, 0), at(3, 31, 0), true},
        {"all-day into the time slots gets the default hour", allDayEvent("a", kWork, 3, 29, 3, 30), false,
         at(3, 29, 0), at(3, 30, 9), false, at(3, 30, 9), at(3, 30, 10), false},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen({c.event});
        // The flag has to be set before the drop, which asks for it while it runs.
        screen.month = c.month;
        screen.drop("a", c.grab, c.drop, c.dropAllDay);
        const std::optional<EventEntity> written = screen.shown("a");
        ASSERT_TRUE(written);
        EXPECT_EQ(eventStartAt(*written), c.start) << qPrintable(eventStartAt(*written).toString(Qt::ISODate));
        EXPECT_EQ(eventEndAt(*written), c.end) << qPrintable(eventEndAt(*written).toString(Qt::ISODate));
        EXPECT_EQ(eventIsAllDay(*written), c.allDay);
        // Comparing the whole log proves that the drop caused one update and no insert or second
        // write.
        EXPECT_EQ(screen.harness.google->log, QStringList{"update a"});
        // The drop put the engine's raw, unsnapped record into the source, so this also shows that
        // the stored event has taken its place.
        EXPECT_EQ(eventStartAt(screen.source.events().first()), c.start) << "the screen shows what was stored";
    }
}

// The start and end fields are the raw edges handed over when the resize ends; writtenStart and
// writtenEnd are what must be stored after snapping.
struct ResizeCase {
    const char *name;
    EventEntity event;
    QDateTime start;
    QDateTime end;
    QDateTime writtenStart;
    QDateTime writtenEnd;
};

// Resizes snap each edge, never leave a zero-length item, and keep all-day items on whole
// days whatever the clocks do.
TEST(ItemWrites, ResizesSnapEachEdgeAndKeepTheShortestLength)
{
    const test::ZonePin berlin("Europe/Berlin");
    // When both edges snap to one time, the edge that was pulled gives way. 10:00 to 10:05 ends at
    // 10:15, but 10:55 to 11:00 starts at 10:45. On 30 March 1:00 to 3:00 is one real hour, as the
    // clock skips from 2:00 to 3:00. All-day edges go to a midnight that is the exclusive end:
    // 23:59 on 14 March gives 15 March, 0:30 gives 14 March. An edge at 0:30 on the start day
    // would leave no day, so the end moves on to 26 October.
    const std::vector<ResizeCase> cases = {
        {"bottom edge at 11:52 ends at 11:45", test::googleEventAt("a", kWork, at(3, 14, 10), 60), at(3, 14, 10),
         at(3, 14, 11, 52), at(3, 14, 10), at(3, 14, 11, 45)},
        {"bottom edge at 11:53 ends at 12:00", test::googleEventAt("a", kWork, at(3, 14, 10), 60), at(3, 14, 10),
         at(3, 14, 11, 53), at(3, 14, 10), at(3, 14, 12)},
        {"10:06 to 10:14 becomes 10:00 to 10:15", test::googleEventAt("a", kWork, at(3, 14, 10), 60),
         at(3, 14, 10, 6), at(3, 14, 10, 14), at(3, 14, 10), at(3, 14, 10, 15)},
        {"an end snapped onto the start keeps a quarter hour", test::googleEventAt("a", kWork, at(3, 14, 10), 60),
         at(3, 14, 10), at(3, 14, 10, 5), at(3, 14, 10), at(3, 14, 10, 15)},
        {"a start snapped onto the end keeps a quarter hour", test::googleEventAt("a", kWork, at(3, 14, 10), 60),
         at(3, 14, 10, 55), at(3, 14, 11), at(3, 14, 10, 45), at(3, 14, 11)},
        {"an end pulled over the spring gap lands on summer time", test::googleEventAt("a", kWork, at(3, 30, 1), 30),
         at(3, 30, 1), at(3, 30, 3, 7), at(3, 30, 1), at(3, 30, 3)},
        {"an end in the repeated autumn hour keeps its wall clock", test::googleEventAt("a", kWork, at(10, 26, 1), 30),
         at(10, 26, 1), at(10, 26, 4, 52), at(10, 26, 1), at(10, 26, 4, 45)},
        {"an all-day right edge at 23:59 covers the day", allDayEvent("a", kWork, 3, 13, 3, 14), at(3, 13, 0),
         at(3, 14, 23, 59), at(3, 13, 0), at(3, 15, 0)},
        {"an all-day right edge at 00:30 stays on that midnight", allDayEvent("a", kWork, 3, 13, 3, 14), at(3, 13, 0),
         at(3, 14, 0, 30), at(3, 13, 0), at(3, 14, 0)},
        {"an all-day edge over the spring change", allDayEvent("a", kWork, 3, 29, 3, 30), at(3, 29, 0),
         at(3, 30, 23, 0), at(3, 29, 0), at(3, 31, 0)},
        {"an all-day edge pulled onto its start keeps one day", allDayEvent("a", kWork, 10, 25, 10, 27),
         at(10, 25, 0), at(10, 25, 0, 30), at(10, 25, 0), at(10, 26, 0)},
    };
    for (const ResizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen({c.event});
        screen.resize("a", c.start, c.end);
        const std::optional<EventEntity> written = screen.shown("a");
        ASSERT_TRUE(written);
        EXPECT_EQ(eventStartAt(*written), c.writtenStart) << qPrintable(eventStartAt(*written).toString(Qt::ISODate));
        EXPECT_EQ(eventEndAt(*written), c.writtenEnd) << qPrintable(eventEndAt(*written).toString(Qt::ISODate));
        // The flag is compared with that of the original event, since a resize must not turn a
        // timed item into an all-day one or back.
        EXPECT_EQ(eventIsAllDay(*written), eventIsAllDay(c.event));
    }
}

// An occurrence of a series asks which occurrences the change applies to; a plain event
// does not. A dismissed question, and a write the service refuses, leave the screen
// showing the event where it was.
TEST(ItemWrites, SeriesOccurrencesAskTheScopeAndRefusedChangesGoBackOnScreen)
{
    const test::ZonePin berlin("Europe/Berlin");
    // Five daily half hours from 28 March to 1 April, so the series has occurrences on both sides
    // of the clock change.
    const EventEntity series = test::googleEventAt("s", kWork, at(3, 28, 9), 30,
                                                   {{"recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=5"}}});
    // An empty answer stands for a dismissed question. The seriesStart field is the start of the
    // series itself, not of the occurrence that was dragged.
    struct Case {
        const char *name;
        bool drop;
        std::optional<RecurringEventEditType> answer;
        QStringList writes;
        QDateTime seriesStart;
    };
    // Dragging the 30 March occurrence from 9:00 to 11:00 for all events moves the series by those
    // two hours, so it starts on 28 March at 11:00 and not on the drop day. A resize of the bottom
    // edge leaves that start at 9:00.
    const std::vector<Case> cases = {
        {"drop, all events", true, RecurringEventEditType::allEvents, {"update s"}, at(3, 28, 11)},
        {"resize, all events", false, RecurringEventEditType::allEvents, {"update s"}, at(3, 28, 9)},
        {"drop, dismissed", true, std::nullopt, {}, at(3, 28, 9)},
        {"resize, dismissed", false, std::nullopt, {}, at(3, 28, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen({series});
        // The answer has to be in place before the gesture, because the question is put and
        // answered while drop or resize waits.
        screen.harness.scopeAnswer = c.answer;
        // The third occurrence, on the day after the spring change.
        if (c.drop)
            screen.drop("s", at(3, 30, 9), at(3, 30, 11), false, at(3, 30, 9));
        else
            screen.resize("s", at(3, 30, 9), at(3, 30, 10), at(3, 30, 9));
        // The question is counted in the dismissed cases too. That tells a change given up at the
        // question from one that never got as far as asking.
        EXPECT_EQ(screen.harness.scopeQuestions, 1);
        EXPECT_EQ(screen.harness.google->log, c.writes);
        ASSERT_TRUE(screen.shown("s"));
        EXPECT_EQ(eventStartAt(*screen.shown("s")), c.seriesStart);
        // The occurrence's record is the series' own again (the engine's moved record gone).
        EXPECT_EQ((*screen.source.appointments)[0].metaType(), QMetaType::fromType<QString>());
    }

    Screen plain({test::googleEventAt("p", kWork, at(3, 28, 9), 30)});
    plain.drop("p", at(3, 28, 9), at(3, 28, 12), false);
    EXPECT_EQ(plain.harness.scopeQuestions, 0);
    EXPECT_EQ(plain.harness.google->log, QStringList{"update p"});

    Screen refused({test::googleEventAt("p", kWork, at(3, 28, 9), 30)});
    // The fake service logs a write even when it refuses it, so the log below still holds the
    // update while the event keeps its old time.
    refused.harness.google->failWrites = true;
    refused.drop("p", at(3, 28, 9), at(3, 28, 12), false);
    EXPECT_EQ(refused.harness.google->log, QStringList{"update p"});
    EXPECT_EQ(eventStartAt(*refused.shown("p")), at(3, 28, 9));
    // The list and the engine's source are checked separately: the drop changed the source's entry
    // directly, so a refused write has to be undone there as well.
    EXPECT_EQ(refused.source.startTimeAt(0), at(3, 28, 9));
    // The drop left an AppointmentRecord in this slot. Finding a QString shows that the list's
    // ordinary entry is back, not merely a record with the old time.
    EXPECT_EQ((*refused.source.appointments)[0].metaType(), QMetaType::fromType<QString>());
}

// A separate occurrence of a series carries the series' rule so that the scope is asked;
// with the series not loaded only that occurrence changes and keeps its series.
TEST(ItemWrites, ASeparateOccurrenceWithoutItsSeriesChangesAloneAndKeepsItsSeries)
{
    const test::ZonePin berlin("Europe/Berlin");
    const EventEntity master = test::googleEventAt("s", kWork, at(3, 28, 9), 30,
                                                   {{"recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=5"}}});
    // This occurrence was moved earlier: its original slot is 8:00 UTC, which is 9:00 in Berlin on
    // the day before the clocks change, and it now stands at 10:00. The id and originalStartTime
    // keep the old slot, so neither can be used as its present start.
    const EventEntity instance = test::googleEventAt(
        "s_20250329T080000Z", kWork, at(3, 29, 10), 30,
        {{"recurringEventId", "s"}, {"originalStartTime", QJsonObject{{"dateTime", "2025-03-29T08:00:00Z"}}}});

    Screen alone({instance});
    alone.drop("s_20250329T080000Z", at(3, 29, 10), at(3, 29, 14), false);
    EXPECT_EQ(alone.harness.scopeQuestions, 0);
    // The update goes to the occurrence's own id and not to "s", so the series is left alone.
    EXPECT_EQ(alone.harness.google->log, QStringList{"update s_20250329T080000Z"});
    const std::optional<EventEntity> written = alone.shown("s_20250329T080000Z");
    ASSERT_TRUE(written);
    EXPECT_EQ(eventStartAt(*written), at(3, 29, 14));
    EXPECT_EQ(eventSeriesId(*written), QStringLiteral("s"));
    EXPECT_FALSE(recurrenceRule(*written)) << "an occurrence is written without a rule of its own";

    // The same drag with the series loaded beside its occurrence now asks, which shows that the
    // loaded series makes the difference and not the link in the occurrence.
    Screen withSeries({master, instance});
    withSeries.harness.scopeAnswer = RecurringEventEditType::thisEventOnly;
    withSeries.drop("s_20250329T080000Z", at(3, 29, 10), at(3, 29, 14), false);
    EXPECT_EQ(withSeries.harness.scopeQuestions, 1);
}

// Alt alone copies: a new event beside the dragged one, which stays; Alt with Shift moves.
TEST(ItemWrites, AltAloneWritesACopyAndAltWithShiftMoves)
{
    const test::ZonePin berlin("Europe/Berlin");
    {
        Screen screen({test::googleEventAt("p", kWork, at(3, 28, 9), 30)});
        screen.held = Qt::AltModifier;
        screen.drop("p", at(3, 28, 9), at(3, 28, 9), false); // at the very same place
        // The copy has to appear beside the original in the tab's list, and the single log entry
        // below shows that the original was not written as well.
        ASSERT_EQ(screen.harness.shown(TabType::calendar).size(), 2);
        EXPECT_EQ(screen.harness.google->log.size(), 1);
        // Only the start of the entry is compared, because the test does not fix what follows for
        // the new event.
        EXPECT_TRUE(screen.harness.google->log.first().startsWith("insert "));
        EXPECT_EQ(eventStartAt(*screen.shown("p")), at(3, 28, 9));
    }
    {
        Screen screen({test::googleEventAt("p", kWork, at(3, 28, 9), 30)});
        // Shift cancels the copying, so the log must show an update of the same event and no
        // insert, and the event itself has the new time.
        screen.held = Qt::AltModifier | Qt::ShiftModifier;
        screen.drop("p", at(3, 28, 9), at(3, 28, 11), false);
        EXPECT_EQ(screen.harness.google->log, QStringList{"update p"});
        EXPECT_EQ(eventStartAt(*screen.shown("p")), at(3, 28, 11));
    }
}
