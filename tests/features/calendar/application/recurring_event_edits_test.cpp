// Changes and deletes of a recurring series by scope, through the real Google and Graph
// data sources against the local peers: the exact requests each peer logs, what the
// acting tab and a repeating tab show, and what happens when a write is refused.

#include "app/core/flags/shell_notifiers.h"
#include "app/core/google/batch_requests.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/application/recurring_event_edits.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "app/features/calendar/data/microsoft_calendar_datasource.h"
#include "tests/features/calendar/application/event_list_fixture.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/peers/graph_calendar/graph_calendar_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// Fixed in UTC because the expected ids contain the start as text. Two days on gives 2024-01-17
// 09:30, hence 20240117T093000Z whatever the machine's zone.
const QDateTime kSeriesStart(QDate(2024, 1, 15), QTime(9, 30), Qt::UTC);
// The third occurrence of the daily series of ten.
const QDateTime kOccurrence = kSeriesStart.addDays(2);

enum class Provider { google, graph };
enum class Action { change, remove };

// "id", "id (cancelled)", "id x<count>" for a counted series; local ids read "<local>".
QStringList described(const EventList &events)
{
    // Ids made up by the program for a new series are all digits and cannot be foretold, so they
    // are folded into one word. The ids expected by name, such as s, occ3 or graph-created-1,
    // contain a letter and pass through unchanged.
    static const QRegularExpression localId(QStringLiteral("^\\d+$"));
    QStringList lines;
    for (const EventEntity &event : events) {
        QString line = eventId(event).value_or(QStringLiteral("<none>"));
        if (localId.match(line).hasMatch())
            line = QStringLiteral("<local>");
        if (eventIsCancelled(event))
            line += QStringLiteral(" (cancelled)");
        // A rule that cannot be read leaves the line without a count and does not end the test. A
        // rule without COUNT gets no suffix either.
        try {
            if (const std::optional<RecurrenceRule> rule = recurrenceRule(event); rule && rule->count)
                line += QStringLiteral(" x%1").arg(*rule->count);
        } catch (...) {
        }
        lines << line;
    }
    // The order within a tab is not under test, so expected lists must be written in sorted order:
    // "<local> x8" before "s x2", and "s x10" before "s_2024...", since a space sorts before an
    // underscore.
    lines.sort();
    return lines;
}

// Both services are set up for every case, so the one that is not being edited can show that it
// received no request.
struct Peers {
    GoogleCalendarPeer google;
    GraphCalendarPeer graph;
    CalendarEntity work = googleCalendarOf(QStringLiteral("work"));
    CalendarEntity office = outlookCalendarOf(QStringLiteral("office"));
    EventEntity googleSeries;
    EventEntity graphSeries;

    Peers()
    {
        // Must equal the text that FixedCalendarAccess hands out for any account.
        google.setAccessToken(QStringLiteral("ya29.calendar"));
        graph.setAccessToken(QStringLiteral("ya29.calendar"));
        google.keepStore(true);
        graph.keepStore(true);
        // The batch address is set through a free function and not through the data source, so
        // each new Peers has to point it at its own Google peer.
        setGoogleBatchBaseUrl(google.baseUrl());
        // The master of ten daily events, 15 to 24 January, each from 09:30 to 10:00 UTC.
        googleSeries = googleEventAt(QStringLiteral("s"), work, kSeriesStart, 30,
                                     {{"recurrence", QJsonArray{"RRULE:FREQ=DAILY;COUNT=10"}}});
        // The stored form of the third occurrence. Its id is the series id plus the original UTC
        // start. The iCalUID has to be overwritten, because googleEventAt derives it from the
        // event's own id, whereas an occurrence shares that of its series.
        QJsonObject instance = googleEventAt(QStringLiteral("s_20240117T093000Z"), work, kOccurrence).googleEvent->json();
        instance.insert("recurringEventId", "s");
        instance.insert("iCalUID", "s@google.com");
        instance.insert("originalStartTime", QJsonObject{{"dateTime", kOccurrence.toString(Qt::ISODate)}});
        google.setEvents(QStringLiteral("work"), QJsonArray{googleSeries.googleEvent->json(), instance});

        // The same ten daily events in Graph's terms: a pattern for the rhythm and a numbered
        // range for the count.
        const QJsonObject recurrence{
            {"pattern", QJsonObject{{"type", "daily"}, {"interval", 1}}},
            {"range", QJsonObject{{"type", "numbered"}, {"numberOfOccurrences", 10}, {"startDate", "2024-01-15"},
                                  {"recurrenceTimeZone", "UTC"}}}};
        graphSeries = outlookEventAt(QStringLiteral("m"), office, kSeriesStart, 30,
                                     {{"recurrence", recurrence}, {"type", "seriesMaster"}});
        // The id occ3 cannot be worked out from the series id and the start, so a request that
        // names it proves the occurrence was looked up first. The iCalUId is the one
        // outlookEventAt gives the master m.
        QJsonObject occurrence{{"id", "occ3"},
                               {"seriesMasterId", "m"},
                               {"type", "occurrence"},
                               {"iCalUId", "m-ical"},
                               {"subject", "Event m"},
                               {"originalStart", kOccurrence.toString(Qt::ISODateWithMs)},
                               {"start", QJsonObject{{"dateTime", "2024-01-17T09:30:00.0000000"}, {"timeZone", "UTC"}}},
                               {"end", QJsonObject{{"dateTime", "2024-01-17T10:00:00.0000000"}, {"timeZone", "UTC"}}}};
        graph.setCalendarView(QStringLiteral("office"), QJsonArray{occurrence});
        graph.setEvents(QStringLiteral("office"), QJsonArray{});
    }

    CalendarRepository::Datasources datasources()
    {
        auto access = std::make_shared<FixedCalendarAccess>(
            QList<IntegrationAccount>{{QString::fromLatin1(kGoogleAccount), IntegrationService::google},
                                      {QString::fromLatin1(kOutlookAccount), IntegrationService::microsoft}});
        return {{DatasourceType::google, std::make_shared<GoogleCalendarDatasource>(access, google.baseUrl())},
                {DatasourceType::microsoft, std::make_shared<MicrosoftCalendarDatasource>(access, graph.graphRoot())}};
    }

    QStringList requestLines(Provider provider) const
    {
        return provider == Provider::google ? google.requestLines() : graph.requestLines();
    }
};

struct Edit {
    EventEntity previous; // the engine's copy of the master for the displayed occurrence
    std::optional<EventEntity> edited;
};

// The third occurrence as displayed, and for a change the same occurrence an hour later.
Edit editOf(const EventEntity &series, Action action)
{
    Edit edit;
    // Keeps the id and the rule of the master and adds the times of the displayed occurrence, 17
    // January 09:30 to 10:00. The edit can thus tell both which series is meant and where in it
    // the user acted.
    edit.previous = series;
    edit.previous.occurrenceStart = kOccurrence;
    edit.previous.occurrenceEnd = kOccurrence.addSecs(30 * 60);
    // A delete leaves `edited` empty, and that absence is what asks for removal further on.
    if (action == Action::change) {
        EventEntity moved = edit.previous;
        // Moves the occurrence to 10:30 and its end to 11:00 (3600 + 1800 seconds after the old
        // start), so the length stays 30 minutes.
        moveEventTimes(moved, kOccurrence.addSecs(3600), kOccurrence.addSecs(3600 + 30 * 60), false);
        edit.edited = moved;
    }
    return edit;
}

struct Case {
    const char *name;
    Provider provider;
    RecurringEventEditType scope;
    Action action;
    // Counts writes from 1 and leaves reads out: in "Google, this event, change refused" the GET
    // of the instances passes and the PUT after it is write 1.
    int refusedWrite; // 0: none
    // The whole log of the edited service in order, so one request too many fails the case just as
    // a missing one does.
    QStringList requests;
    QStringList acting;    // the calendar tab, where the user acted
    QStringList repeating; // the home pane
    bool confirmed;        // the snack came
    // An event id whose requests the peer refuses (the occurrence lookup of a series).
    const char *refusedId = nullptr;
};

void runCase(const Case &c)
{
    SCOPED_TRACE(c.name);
    // Shell state is shared by the whole process, so it is cleared before each case to keep one
    // case from colouring the next.
    resetShellGlobals();
    // Declared before the harness so that the peers are still there while the harness is being
    // torn down.
    Peers peers;
    EventListHarness harness(peers.datasources());
    const EventEntity series = c.provider == Provider::google ? peers.googleSeries : peers.graphSeries;
    // Both tabs start from the same master. The edit is made in the calendar tab, so whatever
    // changes in the home tab got there by repetition.
    for (TabType tab : {TabType::calendar, TabType::home})
        harness.controller(tab)->setEvents(true, {series}, QDateTime::currentDateTime());
    if (c.refusedWrite) {
        peers.google.failWriteNumber(c.refusedWrite);
        peers.graph.failWriteNumber(c.refusedWrite);
    }
    if (c.refusedId) {
        peers.google.failFor(QString::fromLatin1(c.refusedId), 500);
        peers.graph.failFor(QString::fromLatin1(c.refusedId), 500);
    }
    harness.scopeAnswer = c.scope;
    const Edit edit = editOf(series, c.action);
    // The end of the occurrence is passed before its start. Even the refused cases must come back
    // without a failure: a refusal shows in the restored lists and the missing notice, not in the
    // result.
    runOk(saveOrDeleteEventWithUndo(harness.providers(), false, edit.edited, edit.previous, kOccurrence.addSecs(30 * 60),
                                       kOccurrence, TabType::calendar, {.withSnack = true}),
             std::chrono::seconds(30));
    // Lets work still queued on the event loop run before the log and the lists are read, so that
    // a late request or a late change in the other tab is counted too.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(peers.requestLines(c.provider), c.requests);
    EXPECT_TRUE(peers.requestLines(c.provider == Provider::google ? Provider::graph : Provider::google).isEmpty());
    EXPECT_EQ(described(harness.shown(TabType::calendar)), c.acting);
    EXPECT_EQ(described(harness.shown(TabType::home)), c.repeating);
    EXPECT_EQ(harness.notices.size(), c.confirmed ? 1 : 0);
}

using Scope = RecurringEventEditType;

TEST(RecurringEventEdits, EachScopeSendsItsRequestsAndEveryTabShowsTheOutcome)
{
    // The counts follow from the edit being at the third of ten occurrences: "this and following"
    // leaves 2 in the old series and puts 10 - 2 = 8 in the new one. A delete of the same scope
    // shortens the old series and inserts nothing.
    const QString g = QStringLiteral("calendars/work/events");
    const QString m = QStringLiteral("me/calendars/office/events");
    // The tabs may rightly differ. After a delete of all events the acting tab drops the series
    // while the home tab keeps a cancelled copy. With Graph the acting tab takes over the ids the
    // service gave, graph-created-1 and occ3, while the home tab keeps the local id or the one
    // formed from series and start. Removing one occurrence is a PUT for Google and a POST to
    // cancel for Graph, both after a look-up.
    const std::vector<Case> cases = {
        {"Google, all events, change", Provider::google, Scope::allEvents, Action::change, 0,
         {"PUT " + g + "/s"}, {"s x10"}, {"s x10"}, true},
        {"Google, all events, delete", Provider::google, Scope::allEvents, Action::remove, 0,
         {"DELETE " + g + "/s"}, {}, {"s (cancelled)"}, true},
        {"Google, this and following, change", Provider::google, Scope::thisAndFutureEvents, Action::change, 0,
         {"PUT " + g + "/s", "POST " + g}, {"<local> x8", "s x2"}, {"<local> x8", "s x2"}, true},
        {"Google, this and following, delete", Provider::google, Scope::thisAndFutureEvents, Action::remove, 0,
         {"PUT " + g + "/s"}, {"s x2"}, {"s x2"}, true},
        {"Google, this event, change", Provider::google, Scope::thisEventOnly, Action::change, 0,
         {"GET " + g + "/s/instances", "PUT " + g + "/s_20240117T093000Z"}, {"s x10", "s_20240117T093000Z"},
         {"s x10", "s_20240117T093000Z"}, true},
        {"Google, this event, delete", Provider::google, Scope::thisEventOnly, Action::remove, 0,
         {"GET " + g + "/s/instances", "PUT " + g + "/s_20240117T093000Z"}, {"s x10", "s_20240117T093000Z (cancelled)"},
         {"s x10", "s_20240117T093000Z (cancelled)"}, true},
        {"Graph, all events, change", Provider::graph, Scope::allEvents, Action::change, 0,
         {"PATCH " + m + "/m"}, {"m x10"}, {"m x10"}, true},
        {"Graph, all events, delete", Provider::graph, Scope::allEvents, Action::remove, 0,
         {"DELETE " + m + "/m"}, {}, {"m (cancelled)"}, true},
        {"Graph, this and following, change", Provider::graph, Scope::thisAndFutureEvents, Action::change, 0,
         {"PATCH " + m + "/m", "POST " + m}, {"graph-created-1 x8", "m x2"}, {"<local> x8", "m x2"}, true},
        {"Graph, this and following, delete", Provider::graph, Scope::thisAndFutureEvents, Action::remove, 0,
         {"PATCH " + m + "/m"}, {"m x2"}, {"m x2"}, true},
        {"Graph, this event, change", Provider::graph, Scope::thisEventOnly, Action::change, 0,
         {"GET " + m + "/m/instances", "PATCH " + m + "/occ3"}, {"m x10", "occ3"}, {"m x10", "m_20240117T093000Z"}, true},
        {"Graph, this event, delete", Provider::graph, Scope::thisEventOnly, Action::remove, 0,
         {"GET " + m + "/m/instances", "POST " + m + "/occ3/cancel"}, {"m x10", "occ3 (cancelled)"},
         {"m x10", "m_20240117T093000Z (cancelled)"}, true},
    };
    // Each case gets fresh peers and a fresh harness, so write numbers and created ids start over.
    for (const Case &c : cases)
        runCase(c);
}

TEST(RecurringEventEdits, ARefusedWriteStopsTheEditPutsTheSeriesBackAndConfirmsNothing)
{
    const QString g = QStringLiteral("calendars/work/events");
    const QString m = QStringLiteral("me/calendars/office/events");
    // For a split, write 1 is the cut and write 2 the insert. Refusing write 2 lets the third
    // write through, the one that puts the count of ten back. The last two cases refuse no write
    // but each request for the series id, so the look-up fails and the log ends with that GET.
    const std::vector<Case> cases = {
        // The cut is refused: the new series is never inserted beside the whole old one.
        {"Google, this and following, the cut refused", Provider::google, Scope::thisAndFutureEvents, Action::change, 1,
         {"PUT " + g + "/s"}, {"s x10"}, {"s x10"}, false},
        // The new series is refused after the cut: the cut is undone, no occurrence is lost.
        {"Google, this and following, the new series refused", Provider::google, Scope::thisAndFutureEvents,
         Action::change, 2, {"PUT " + g + "/s", "POST " + g, "PUT " + g + "/s"}, {"s x10"}, {"s x10"}, false},
        {"Graph, this and following, the new series refused", Provider::graph, Scope::thisAndFutureEvents,
         Action::change, 2, {"PATCH " + m + "/m", "POST " + m, "PATCH " + m + "/m"}, {"m x10"}, {"m x10"}, false},
        {"Google, this event, change refused", Provider::google, Scope::thisEventOnly, Action::change, 1,
         {"GET " + g + "/s/instances", "PUT " + g + "/s_20240117T093000Z"}, {"s x10"}, {"s x10"}, false},
        {"Graph, this event, cancel refused", Provider::graph, Scope::thisEventOnly, Action::remove, 1,
         {"GET " + m + "/m/instances", "POST " + m + "/occ3/cancel"}, {"m x10"}, {"m x10"}, false},
        {"Graph, all events, delete refused", Provider::graph, Scope::allEvents, Action::remove, 1,
         {"DELETE " + m + "/m"}, {"m x10"}, {"m x10"}, false},
        // The stored occurrence cannot be looked up: nothing is written and nothing stays.
        {"Google, this event, change, the lookup refused", Provider::google, Scope::thisEventOnly, Action::change, 0,
         {"GET " + g + "/s/instances"}, {"s x10"}, {"s x10"}, false, "s"},
        {"Graph, this event, delete, the lookup refused", Provider::graph, Scope::thisEventOnly, Action::remove, 0,
         {"GET " + m + "/m/instances"}, {"m x10"}, {"m x10"}, false, "m"},
    };
    for (const Case &c : cases)
        runCase(c);
}

TEST(RecurringEventEdits, TheNewSeriesRefusedLeavesThePeersSeriesWhole)
{
    Peers peers;
    EventListHarness harness(peers.datasources());
    harness.controller(TabType::calendar)->setEvents(true, {peers.googleSeries}, QDateTime::currentDateTime());
    // The cut passes as write 1 and the insert of the new series is refused as write 2, as in the
    // table above. Here the check is on what the service is left holding, not on what the tabs
    // show.
    peers.google.failWriteNumber(2);
    harness.scopeAnswer = Scope::thisAndFutureEvents;
    const Edit edit = editOf(peers.googleSeries, Action::change);
    runOk(saveOrDeleteEventWithUndo(harness.providers(), false, edit.edited, edit.previous,
                                       kOccurrence.addSecs(30 * 60), kOccurrence, TabType::calendar),
             std::chrono::seconds(30));
    QStringList stored;
    for (const QJsonValue &value : peers.google.storedEvents(QStringLiteral("work"))) {
        const QJsonObject item = value.toObject();
        // Gives "id rule" for each item. The occurrence has no recurrence, and reading the first
        // entry of an empty array yields an empty text, so it needs no special case.
        stored << item.value("id").toString() + QLatin1Char(' ') + item.value("recurrence").toArray().at(0).toString();
    }
    // Looks for the one line, since the stored occurrence is listed as well. Had the cut not been
    // undone, the count would read 2 and the line would not match.
    EXPECT_TRUE(stored.contains(QStringLiteral("s RRULE:FREQ=DAILY;COUNT=10"))) << stored.join(u'|').toStdString();
}

TEST(RecurringEventEdits, TheOccurrenceIdAndTheCutRuleFollowTheSeries)
{
    const CalendarEntity work = googleCalendarOf(QStringLiteral("work"));
    // An event without a recurringEventId gets its id joined to the UTC start of the occurrence.
    EventEntity occurrence = googleEventAt(QStringLiteral("abc"), work, kSeriesStart);
    EXPECT_EQ(occurrenceIdOf(occurrence, QDateTime(QDate(2024, 1, 15), QTime(9, 30), Qt::UTC)),
              QStringLiteral("abc_20240115T093000Z"));
    // An event that already belongs to a series keeps its own id, even when asked about a day
    // three days later.
    EventEntity exception = googleEventAt(QStringLiteral("abc_x"), work, kSeriesStart, 30, {{"recurringEventId", "abc"}});
    EXPECT_EQ(occurrenceIdOf(exception, kSeriesStart.addDays(3)), QStringLiteral("abc_x"));

    struct Case {
        const char *rule;
        QDateTime cut;
        // Empty when the cut leaves no occurrence of the old series to keep.
        std::optional<QString> expected;
    };
    // Local time on purpose or not, it has no fixed zone, so the UNTIL text below is computed
    // through toUTC and not written out.
    const QDateTime start(QDate(2024, 1, 15), QTime(9, 30));
    // Cutting at day 4 keeps days 0 to 3. A counted rule then becomes COUNT=4, and an endless one
    // gets UNTIL at the last kept start, day 3, not at the cut itself. A cut at the first start or
    // before it keeps nothing.
    const std::vector<Case> cases = {
        {"FREQ=DAILY;COUNT=10", start.addDays(4), QStringLiteral("FREQ=DAILY;COUNT=4")},
        {"FREQ=DAILY", start.addDays(4),
         QStringLiteral("FREQ=DAILY;UNTIL=") + start.addDays(3).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))},
        {"FREQ=DAILY;COUNT=10", start, std::nullopt},
        {"FREQ=DAILY;COUNT=10", start.addDays(-1), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        const std::optional<RecurrenceRule> cut =
            cutRecurrenceRule(RecurrenceRule::fromString(QString::fromLatin1(c.rule)), start, c.cut);
        // Stops the test when one side has a rule and the other has none, so `expected` can be
        // dereferenced below whenever `cut` has a value.
        ASSERT_EQ(cut.has_value(), c.expected.has_value());
        if (cut) {
            EXPECT_EQ(cut->toRuleValue(), *c.expected);
        }
    }
}

TEST(RecurringEventEdits, AnAllEventsMoveShiftsTheSeriesByCalendarDaysAtTheNewTimeOfDay)
{
    // Monday 15 January to Tuesday: the master moves one day, to the dragged time.
    const QDateTime master(QDate(2024, 1, 15), QTime(9, 0));
    // The drag from 22 to 23 January counts as one day, so the master goes from the 15th to the
    // 16th. The time of day, 14:15, is taken from the drop and not from the master.
    EXPECT_EQ(movedSeriesTime(master, QDateTime(QDate(2024, 1, 22), QTime(9, 0)), QDateTime(QDate(2024, 1, 23), QTime(14, 15))),
              QDateTime(QDate(2024, 1, 16), QTime(14, 15)));
    // Works backwards too: 22 to 20 January is two days less, so the 15th becomes the 13th, at the
    // dropped time of 08:00.
    EXPECT_EQ(movedSeriesTime(master, QDateTime(QDate(2024, 1, 22), QTime(9, 0)), QDateTime(QDate(2024, 1, 20), QTime(8, 0))),
              QDateTime(QDate(2024, 1, 13), QTime(8, 0)));
}

} // namespace
