// A user's change to an event: what the tab shows while it is out and after the service
// answered, which tabs repeat it, how often it is written, the snack and its Undo, and
// invitation answers.

#include "app/core/errors.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/event_copies.h"
#include "tests/features/calendar/application/event_list_fixture.h"
#include "tests/support/async_test.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// Day and hour in March 2024, in local time; nine o'clock unless an hour is given.
QDateTime at(int d, int h = 9)
{
    return QDateTime(QDate(2024, 3, d), QTime(h, 0));
}

// "id" or "id (cancelled)" or "id: title" of every event shown.
QStringList described(const EventList &events, bool withTitle = false)
{
    QStringList lines;
    for (const EventEntity &event : events) {
        QString line = eventId(event).value_or(QStringLiteral("<none>"));
        if (eventIsCancelled(event))
            line += QStringLiteral(" (cancelled)");
        // An event without a title still gets the colon and the space, which is why a deleted
        // event is expected as "e1 (cancelled): ".
        if (withTitle)
            line += QStringLiteral(": ") + eventTitle(event).value_or(QString());
        lines << line;
    }
    return lines;
}

// The kind of change decides which of the two events is passed: a create has only the new one, a
// removal only the previous one, a change has both.
enum class Change { create, change, remove };
// How the Google side answers a write: it accepts it, fails it, or gives no answer to it.
enum class Outcome { stored, refused, nothing };

// Runs each change through the calendar tab while the home tab holds the same events, and checks
// the first state shown, the final state of both tabs, the notices and the writes.
TEST(EventChanges, EachChangeShowsAtOnceThenSettlesOrRestoresAndOnlyAStoredOneIsRepeatedAndConfirmed)
{
    struct Case {
        const char *name;
        Change change;
        Outcome outcome;
        QStringList optimistic;  // the first publication of the acting tab
        QStringList settled;     // what it shows in the end
        QStringList home;        // what the home pane shows in the end
        QStringList notices;
        QStringList writes;
    };
    // The outcomes differ in who keeps the change. Stored: the acting tab and home both show it,
    // and a notice appears. Refused: the acting tab returns to its start list and home shows no
    // change. No answer: the acting tab keeps what it showed at once, but home is not told and no
    // notice appears. In all three the write itself was sent, so the log has one entry.
    const std::vector<Case> cases = {
        {"create, stored", Change::create, Outcome::stored, {"e1: Event e1", "kept: Event kept", "new: Lunch"},
         {"e1: Event e1", "kept: Event kept", "new: Lunch"}, {"e1: Event e1", "kept: Event kept", "new: Lunch"},
         {"Calendar event saved"}, {"insert new"}},
        {"create, refused", Change::create, Outcome::refused, {"e1: Event e1", "kept: Event kept", "new: Lunch"},
         {"e1: Event e1", "kept: Event kept"}, {"e1: Event e1", "kept: Event kept"}, {}, {"insert new"}},
        {"create, no answer", Change::create, Outcome::nothing, {"e1: Event e1", "kept: Event kept", "new: Lunch"},
         {"e1: Event e1", "kept: Event kept", "new: Lunch"}, {"e1: Event e1", "kept: Event kept"}, {}, {"insert new"}},
        {"change, stored", Change::change, Outcome::stored, {"kept: Event kept", "e1: Lunch"},
         {"kept: Event kept", "e1: Lunch"}, {"e1: Lunch", "kept: Event kept"}, {"Calendar event saved"}, {"update e1"}},
        {"change, refused", Change::change, Outcome::refused, {"kept: Event kept", "e1: Lunch"},
         {"e1: Event e1", "kept: Event kept"}, {"e1: Event e1", "kept: Event kept"}, {}, {"update e1"}},
        // The tabs that repeat a delete show its cancellation marker.
        {"delete, stored", Change::remove, Outcome::stored, {"kept: Event kept", "e1 (cancelled): "},
         {"kept: Event kept"}, {"kept: Event kept", "e1 (cancelled): "}, {"Calendar event deleted"}, {"delete e1"}},
        {"delete, refused", Change::remove, Outcome::refused, {"kept: Event kept", "e1 (cancelled): "},
         {"e1: Event e1", "kept: Event kept"}, {"e1: Event e1", "kept: Event kept"}, {}, {"delete e1"}},
        {"delete, no answer", Change::remove, Outcome::nothing, {"kept: Event kept", "e1 (cancelled): "},
         {"kept: Event kept", "e1 (cancelled): "}, {"e1: Event e1", "kept: Event kept"}, {}, {"delete e1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the shared shell state first, so that no case sees what an earlier one left
        // there.
        resetShellGlobals();
        EventListHarness harness;
        const CalendarEntity work = googleCalendarOf("work");
        const EventEntity existing = googleEventAt("e1", work, at(5));
        const EventList start{existing, googleEventAt("kept", work, at(6))};
        // Both lists are made up front: the home pane can repeat a change only if it already
        // exists.
        for (TabType tab : {TabType::calendar, TabType::home})
            harness.controller(tab)->setEvents(true, start, QDateTime::currentDateTime());
        harness.google->failWrites = c.outcome == Outcome::refused;
        harness.google->answerNothing = c.outcome == Outcome::nothing;

        // Collects each state the acting tab publishes. Listening starts after the start lists are
        // set, so the first entry is the optimistic one and not the initial fill.
        QList<QStringList> publications;
        auto subscription = harness.providers().listen(
            calendarEventListControllerProvider(TabType::calendar), [&](const auto *, const EventListState &next) {
                publications << described(next.valueOrNull() ? *next.valueOrNull() : EventList(), true);
            });
        std::optional<EventEntity> event;
        std::optional<EventEntity> previous;
        if (c.change == Change::create) {
            event = googleEventAt("new", work, at(7), 30, {{"summary", "Lunch"}});
        } else if (c.change == Change::change) {
            // Only the title is set, so copyWith leaves the other fields of the event as they are.
            EventChanges retitled;
            retitled.title = QStringLiteral("Lunch");
            event = copyWith(existing, retitled);
            previous = existing;
        } else {
            previous = existing;
        }
        runOk(saveOrDeleteEventWithUndo(harness.providers(), c.change == Change::create, event, previous, at(5, 10),
                                           at(5), TabType::calendar, {.withSnack = true}));
        // Lets work that is still queued in the event loop run before the lists are compared.
        spin(std::chrono::milliseconds(10));
        ASSERT_FALSE(publications.isEmpty());
        // Both sides are sorted before each comparison, so the position of an event in the list is
        // not checked here.
        QStringList optimistic = publications.first();
        QStringList expectedOptimistic = c.optimistic;
        optimistic.sort();
        expectedOptimistic.sort();
        EXPECT_EQ(optimistic, expectedOptimistic);
        QStringList settled = described(harness.shown(TabType::calendar), true);
        QStringList expectedSettled = c.settled;
        settled.sort();
        expectedSettled.sort();
        EXPECT_EQ(settled, expectedSettled);
        QStringList home = described(harness.shown(TabType::home), true);
        QStringList expectedHome = c.home;
        home.sort();
        expectedHome.sort();
        EXPECT_EQ(home, expectedHome);
        QStringList notices;
        for (const Notice &notice : harness.notices) {
            notices << notice.text;
            // An assertion, because first() on the next line needs at least one action.
            ASSERT_EQ(notice.actions.size(), 1);
            EXPECT_EQ(notice.actions.first().label, QStringLiteral("Undo"));
        }
        EXPECT_EQ(notices, c.notices);
        // Written once, by the acting tab alone.
        EXPECT_EQ(harness.google->log, c.writes);
    }
}

// Undo is an ordinary change in the other direction: it goes to the service again, and the tab
// ends up with the list it started with.
TEST(EventChanges, UndoWritesTheOppositeChangeOnceAndOffersNoSecondUndo)
{
    struct Case {
        const char *name;
        Change change;
        QStringList writes;
        QStringList shown;
    };
    // The log covers both steps, first the change and then its undo. For a retitled event both are
    // updates, and the shown title tells that the second one put "Event e1" back.
    const std::vector<Case> cases = {
        {"undo of a create deletes the event", Change::create, {"insert new", "delete new"}, {"e1: Event e1"}},
        {"undo of a delete inserts it again", Change::remove, {"delete e1", "insert e1"}, {"e1: Event e1"}},
        {"undo of a change writes the previous version", Change::change, {"update e1", "update e1"}, {"e1: Event e1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventListHarness harness;
        const CalendarEntity work = googleCalendarOf("work");
        const EventEntity existing = googleEventAt("e1", work, at(5));
        harness.controller(TabType::calendar)->setEvents(true, {existing}, QDateTime::currentDateTime());
        std::optional<EventEntity> event;
        std::optional<EventEntity> previous;
        if (c.change == Change::create) {
            event = googleEventAt("new", work, at(7));
        } else if (c.change == Change::change) {
            EventChanges retitled;
            retitled.title = QStringLiteral("Lunch");
            event = copyWith(existing, retitled);
            previous = existing;
        } else {
            previous = existing;
        }
        runOk(saveOrDeleteEventWithUndo(harness.providers(), c.change == Change::create, event, previous, at(5, 10),
                                           at(5), TabType::calendar, {.withSnack = true}));
        ASSERT_EQ(harness.notices.size(), 1);
        // Runs the action as a click on Undo would. The call is not awaited, so the event loop
        // gets 50 ms to finish the write.
        harness.notices.first().actions.first().run();
        spin(std::chrono::milliseconds(50));
        EXPECT_EQ(harness.google->log, c.writes);
        EXPECT_EQ(described(harness.shown(TabType::calendar), true), c.shown);
        // Still the first notice alone: the undo was stored without offering an undo of its own.
        EXPECT_EQ(harness.notices.size(), 1);
    }
}

TEST(EventChanges, AChangeInTheGlobalTabActsAsHomeAndReachesOnlyTabsThatExist)
{
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf("work");
    const EventEntity existing = googleEventAt("e1", work, at(5));
    // Only home and inbox get a list. The calendar and global tabs stay without one, which the
    // last two checks rely on.
    for (TabType tab : {TabType::home, TabType::inbox})
        harness.controller(tab)->setEvents(true, {existing}, QDateTime::currentDateTime());
    // No new event but a previous one, which makes this a delete.
    runOk(saveOrDeleteEventWithUndo(harness.providers(), false, std::nullopt, existing, at(5, 10), at(5),
                                       TabType::global));
    EXPECT_EQ(harness.google->log, QStringList{"delete e1"});
    // Home behaves as the acting tab, which drops the event once the delete is stored, while inbox
    // repeats the delete and keeps the cancellation marker.
    EXPECT_TRUE(harness.shown(TabType::home).isEmpty());
    EXPECT_EQ(described(harness.shown(TabType::inbox)), QStringList{"e1 (cancelled)"});
    // The change must not create lists for tabs that were never opened, nor one for the global tab
    // it was made in.
    EXPECT_FALSE(harness.providers().exists(calendarEventListControllerProvider(TabType::calendar)));
    EXPECT_FALSE(harness.providers().exists(calendarEventListControllerProvider(TabType::global)));
}

// An event made in a tab that has shown no calendar yet (a mail or chat tab) is written
// all the same, and that tab's list holds it.
TEST(EventChanges, AChangeInATabWithoutAListIsStillWritten)
{
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf("work");
    // The case counts only if the tab really has no list before the change.
    ASSERT_FALSE(harness.providers().exists(calendarEventListControllerProvider(TabType::messages)));
    runOk(saveOrDeleteEventWithUndo(harness.providers(), true, googleEventAt("n1", work, at(5)), std::nullopt,
                                       at(5, 10), at(5), TabType::messages));
    spin(std::chrono::milliseconds(10));
    EXPECT_EQ(harness.google->log, QStringList{"insert n1"});
    EXPECT_EQ(described(harness.shown(TabType::messages)), QStringList{"n1"});
}

TEST(EventChanges, AnInvitationAnswerIsStoredOnceAndRepeatedOrRestored)
{
    const CalendarEntity work = googleCalendarOf("work");
    // The account's own answer is still open while the other guest has already accepted, so a
    // lookup that picked the wrong attendee would be noticed.
    const QJsonObject invited{{"attendees", QJsonArray{QJsonObject{{"email", kGoogleAccount}, {"responseStatus", "needsAction"}},
                                                       QJsonObject{{"email", "bob@example.com"}, {"responseStatus", "accepted"}}}}};
    const EventEntity invitation = googleEventAt("inv", work, at(5), 30, invited);
    // Finds the attendee whose email is that of the calendar's account. value(0) yields a default
    // event for an empty list, so a missing event ends in "no answer" instead of an invalid
    // access.
    const auto ownAnswer = [](const EventList &events) {
        for (const EventAttendeeEntity &attendee : eventAttendees(events.value(0)))
            if (attendee.email == QLatin1String(kGoogleAccount))
                return attendee.responseStatus;
        return std::optional<EventAttendeeResponseStatus>();
    };
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "stored");
        EventListHarness harness;
        for (TabType tab : {TabType::calendar, TabType::home})
            harness.controller(tab)->setEvents(true, {invitation}, QDateTime::currentDateTime());
        harness.google->failWrites = refused;
        runOk(respondToInvitation(harness.providers(), invitation, EventAttendeeResponseStatus::accepted, TabType::calendar));
        spin(std::chrono::milliseconds(10));
        EXPECT_EQ(harness.google->log, QStringList{"respond inv"});
        // A refusal must leave the open answer in both tabs; a stored answer must reach home as
        // well as the tab where it was given.
        const auto expected = refused ? EventAttendeeResponseStatus::needsAction : EventAttendeeResponseStatus::accepted;
        EXPECT_EQ(ownAnswer(harness.shown(TabType::calendar)), expected);
        EXPECT_EQ(ownAnswer(harness.shown(TabType::home)), expected);
    }

    // An event that does not invite the calendar's account cannot be answered.
    EventListHarness harness;
    // Made without attendees, so there is no entry for the account whose answer could be changed.
    const EventEntity notInvited = googleEventAt("other", work, at(5));
    harness.controller(TabType::calendar)->setEvents(true, {notInvited}, QDateTime::currentDateTime());
    // Uses runAsync because a failure is the expected result. The log and the list below show that
    // it came before any write and left the event in place.
    const UnitResult answered =
        runAsync(respondToInvitation(harness.providers(), notInvited, EventAttendeeResponseStatus::declined, TabType::calendar));
    EXPECT_TRUE(answered.isFailure());
    EXPECT_TRUE(harness.google->log.isEmpty());
    EXPECT_EQ(idsOf(harness.shown(TabType::calendar)), QStringList{"other"});
}

// Scope means which events of a series a change applies to. The harness counts the questions and
// gives the answer set in scopeAnswer.
TEST(EventChanges, ARecurringChangeAsksItsScopeOnceAndADismissedQuestionStoresNothing)
{
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf("work");
    const EventEntity series = googleEventAt("s", work, at(4), 30, {{"recurrence", QJsonArray{"RRULE:FREQ=DAILY"}}});
    harness.controller(TabType::calendar)->setEvents(true, {series}, QDateTime::currentDateTime());
    EventChanges retitled;
    retitled.title = QStringLiteral("Renamed");
    const EventEntity edited = copyWith(series, retitled);
    // No answer has been set yet, so the question counts as dismissed. The call still succeeds:
    // giving up is not an error, but nothing is written and no notice appears.
    runOk(saveOrDeleteEventWithUndo(harness.providers(), false, edited, series, at(4, 10), at(4), TabType::calendar,
                                       {.withSnack = true}));
    EXPECT_EQ(harness.scopeQuestions, 1);
    EXPECT_TRUE(harness.google->log.isEmpty());
    EXPECT_TRUE(harness.notices.isEmpty());

    // From here on the question is answered with the whole series, so the same edit goes through
    // as one update of "s".
    harness.scopeAnswer = RecurringEventEditType::allEvents;
    runOk(saveOrDeleteEventWithUndo(harness.providers(), false, edited, series, at(4, 10), at(4), TabType::calendar,
                                       {.withSnack = true}));
    // The count runs on from the first attempt: one question then and one now.
    EXPECT_EQ(harness.scopeQuestions, 2);
    EXPECT_EQ(harness.google->log, QStringList{"update s"});
    ASSERT_EQ(harness.notices.size(), 1);

    // Moving a series to another calendar never asks: the whole series moves.
    EventChanges moved;
    moved.calendar = googleCalendarOf("home");
    runOk(saveOrDeleteEventWithUndo(harness.providers(), false, copyWith(series, moved), series, at(6, 10), at(6),
                                       TabType::calendar));
    // The answer from above is still set and would be given again, so only the unchanged count
    // shows that no question was asked.
    EXPECT_EQ(harness.scopeQuestions, 2);
}

} // namespace
