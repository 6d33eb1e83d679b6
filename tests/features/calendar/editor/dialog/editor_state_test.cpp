// The event editor's set-up, field rules and the event its save builds.
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/editor/dialog/event_editor_state.h"
#include "tests/support/local_zone.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ctime>

using namespace quorin;
using namespace quorin::event_editor;

namespace {

// Checks the event editor as plain state, with no window. initEventEditor turns the inputs (a slot
// or a stored event, a day, a tab) and a context (the time now, user, calendars, preferences) into
// an EventEditorState. The field functions then change that state in place, and buildEditorEvent
// makes the event to save from it. The small builders come first, and each test makes its own
// context, so the tests do not depend on each other's order.
QDateTime at(int month, int day, int hour, int minute, int year = 2025)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// With modifiable false the calendar is not owned either, which gives the tests their read-only
// one. Reminders left at nullopt mean that no defaults are stated, which is not the same as an
// empty list.
CalendarEntity calendar(const QString &id, const QString &email, bool modifiable = true,
                        std::optional<QList<EventReminderEntity>> reminders = std::nullopt)
{
    CalendarEntity c;
    c.id = id;
    c.name = id;
    c.email = email;
    c.backgroundColor = QStringLiteral("#4285f4");
    c.modifiable = modifiable;
    c.owned = modifiable;
    c.defaultReminders = std::move(reminders);
    c.type = CalendarEntityType::google;
    return c;
}

// The event goes through GoogleEvent::fromJson, so start, end, sequence and recurrence are read
// from their JSON form and not set by hand.
EventEntity googleEvent(const QJsonObject &json, const CalendarEntity &cal)
{
    EventEntity event;
    event.googleEvent = GoogleEvent::fromJson(json);
    event.calendar = cal;
    event.calendarType = CalendarEntityType::google;
    // Not a sample event: its times are read as stored.
    event.isLocallyChanged = true;
    return event;
}

using test::LocalZone;

// Event and title stay unset, which makes this a new, untitled event. For an all-day slot the end
// is exclusive: 5 January alone is passed as 5 January 00:00 to 6 January 00:00.
EventEditorInputs newSlot(QDateTime start, QDateTime end, bool allDay = false, TabType tab = TabType::calendar)
{
    EventEditorInputs inputs;
    inputs.start = start;
    inputs.end = end;
    inputs.isAllDay = allDay;
    inputs.date = start.date();
    inputs.tab = tab;
    return inputs;
}

} // namespace

TEST(EventEditorSetUp, ANewEventStartsAtTheNextQuarterHourWithTheTabsDefaultLength)
{
    // Rounding goes strictly upwards: a time already on a quarter moves to the next one, so 10:00
    // gives 10:15 and 10:45 gives 11:00. Only the time of day is compared, so 23:50 is expected as
    // 00:00.
    const struct {
        QTime now;
        QTime start;
    } cases[] = {{QTime(10, 0), QTime(10, 15)}, {QTime(10, 14), QTime(10, 15)}, {QTime(10, 45), QTime(11, 0)},
                 {QTime(10, 52), QTime(11, 0)}, {QTime(23, 50), QTime(0, 0)}};
    for (const auto &c : cases)
        EXPECT_EQ(nextQuarterHour(QDateTime(QDate(2025, 3, 5), c.now)).time(), c.start) << qPrintable(c.now.toString());

    // Only a day is given, no start or end, so the start comes from the context's clock: 10:52
    // becomes 11:00. With no user set the length is one hour.
    EventEditorInputs inputs;
    inputs.date = QDate(2025, 3, 5);
    EditorContext context;
    context.now = at(3, 5, 10, 52);
    EventEditorState state = initEventEditor(inputs, context);
    EXPECT_EQ(state.times.start, at(3, 5, 11, 0));
    EXPECT_EQ(state.times.end, at(3, 5, 12, 0));
    // The home tab reads its own setting.
    EditorUser user;
    // The two lengths differ so that a mix-up of the tabs shows: from 11:00 the home tab has to
    // end at 11:45 and the calendar tab at 11:30.
    user.defaultDurationInMinutes = 30;
    user.homeCalendarDefaultDurationInMinutes = 45;
    context.user = user;
    inputs.tab = TabType::home;
    state = initEventEditor(inputs, context);
    EXPECT_EQ(state.times.end, at(3, 5, 11, 45));
    inputs.tab = TabType::calendar;
    state = initEventEditor(inputs, context);
    EXPECT_EQ(state.times.end, at(3, 5, 11, 30));
}

// Opened on a day across a daylight-saving change, a timed event keeps its times of day:
// the days are counted as calendar days, not as 24-hour steps truncated to whole days.
TEST(EventEditorSetUp, AnOccurrenceAcrossADaylightSavingChangeKeepsItsTimesOfDay)
{
    // The table's times are local ones, so the zone has to be set before they are made. In Berlin
    // the clocks go forward on 30 March 2025 and back on 26 October 2025.
    LocalZone berlin("Europe/Berlin");
    const CalendarEntity cal = calendar(QStringLiteral("ada@example.com"), QStringLiteral("ada@example.com"));
    // From 29 March 10:00 to 31 March 10:00 is only 47 hours in Berlin; cut to whole days that is
    // 1, and the event would land on 30 March. The last row crosses no change of clocks but lasts
    // 47 hours as well, so its length would also shrink from two days to one.
    const struct {
        const char *name;
        QDateTime start, end;
        // The day the editor is opened on, later than the stored start, so the event has to be
        // moved there.
        QDate date;
    } cases[] = {
        {"spring forward", at(3, 29, 10, 0), at(3, 29, 11, 0), QDate(2025, 3, 31)},
        {"fall back", at(10, 25, 10, 0), at(10, 25, 11, 0), QDate(2025, 10, 27)},
        {"late evening over spring", at(3, 29, 23, 0), at(3, 30, 0, 30), QDate(2025, 3, 31)},
        {"two days long", at(3, 1, 10, 0), at(3, 3, 9, 0), QDate(2025, 3, 10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventEditorInputs inputs;
        // Times are stored in UTC, so the local time of day has to be worked out again: 10:00 on
        // 29 March is 09:00Z, while 10:00 on 31 March is 08:00Z. Adding days to the UTC time would
        // show 11:00.
        inputs.event = googleEvent(QJsonObject{{"id", "e1"},
                                               {"summary", "Stand-up"},
                                               {"start", QJsonObject{{"dateTime", c.start.toUTC().toString(Qt::ISODate)}}},
                                               {"end", QJsonObject{{"dateTime", c.end.toUTC().toString(Qt::ISODate)}}}},
                                   cal);
        inputs.date = c.date;
        const EventEditorState state = initEventEditor(inputs, EditorContext{});
        EXPECT_EQ(state.times.start.date(), c.date);
        EXPECT_EQ(state.times.start.time(), c.start.time());
        EXPECT_EQ(state.times.end.time(), c.end.time());
        // The length is compared in calendar days too: the late evening row has to run from 31
        // March 23:00 to 1 April 00:30 and not end on its first day.
        EXPECT_EQ(state.times.start.date().daysTo(state.times.end.date()), c.start.date().daysTo(c.end.date()));
    }
}

TEST(EventEditorSetUp, AllDaySlotsHoldTheirLastDayAndGetNoReminders)
{
    const QList<EventReminderEntity> defaults{{QStringLiteral("popup"), 10}};
    EditorContext context;
    // Calendars are grouped by account address. As the only one here, and with no preferences set,
    // this calendar is the one a new event starts with.
    context.calendars.insert(QStringLiteral("ada@example.com"),
                             {calendar(QStringLiteral("ada@example.com"), QStringLiteral("ada@example.com"), true, defaults)});
    // A one-day slot (end on the next day) holds start and end on one day.
    EventEditorState state = initEventEditor(newSlot(at(1, 5, 0, 0), at(1, 6, 0, 0), true), context);
    EXPECT_EQ(state.times.start, at(1, 5, 0, 0));
    // The slot's end is exclusive, but the state holds the last day itself; buildEditorEvent adds
    // the day again when it saves.
    EXPECT_EQ(state.times.end, at(1, 5, 0, 0));
    EXPECT_TRUE(state.reminders.isEmpty());
    // Choosing a calendar brings its defaults, also for an all-day event.
    selectEditorCalendar(state, context.calendars.first().first());
    EXPECT_EQ(state.reminders, defaults);
    // A timed slot starts with the calendar's defaults; the same reminder twice stays one.
    state = initEventEditor(newSlot(at(1, 5, 9, 0), at(1, 5, 10, 0)), context);
    EXPECT_EQ(state.reminders, defaults);
    // The result tells whether the list grew: popup at 10 minutes is already there from the
    // defaults and is refused, popup at 30 is new and makes two.
    EXPECT_FALSE(addEditorReminder(state, {QStringLiteral("popup"), 10}));
    EXPECT_TRUE(addEditorReminder(state, {QStringLiteral("popup"), 30}));
    EXPECT_EQ(state.reminders.size(), 2);
    // The order counts in both lists. The all-day list has 780 where the timed one has 30 and 60.
    EXPECT_EQ(editorReminderOffsets(false), (QList<qint64>{0, 5, 10, 30, 60, 1440, -1}));
    EXPECT_EQ(editorReminderOffsets(true), (QList<qint64>{0, 5, 10, 780, 1440, -1}));

    // A Google all-day event ending on the next day opens as one day, without its reminders.
    const QJsonObject json{{"id", "a1"},
                           {"summary", "Holiday"},
                           {"start", QJsonObject{{"date", "2025-01-05"}}},
                           {"end", QJsonObject{{"date", "2025-01-06"}}},
                           {"reminders", QJsonObject{{"useDefault", false},
                                                     {"overrides", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 5}}}}}}};
    EventEditorInputs inputs;
    inputs.event = googleEvent(json, context.calendars.first().first());
    inputs.date = QDate(2025, 1, 5);
    state = initEventEditor(inputs, context);
    EXPECT_TRUE(state.times.isAllDay);
    EXPECT_EQ(state.times.start.date(), state.times.end.date());
    // The event brings its own override of 5 minutes and its calendar a default of 10, so an empty
    // list shows that neither was taken over.
    EXPECT_TRUE(state.reminders.isEmpty());
    EXPECT_EQ(state.title, QStringLiteral("Holiday"));
}

TEST(EventEditorSetUp, TheCalendarsOfferedFollowTheTabsDefaultsAndHiddenLists)
{
    EditorContext context;
    const CalendarEntity a = calendar(QStringLiteral("a"), QStringLiteral("ada@example.com"));
    const CalendarEntity b = calendar(QStringLiteral("b"), QStringLiteral("ada@example.com"));
    const CalendarEntity readOnly = calendar(QStringLiteral("r"), QStringLiteral("ada@example.com"), false);
    const CalendarEntity hidden = calendar(QStringLiteral("h"), QStringLiteral("bob@example.com"));
    // Calendar a stands in the list twice, so the repeat has to be dropped, and the read-only one
    // lies between usable ones.
    context.calendars.insert(QStringLiteral("ada@example.com"), {a, b, readOnly, a});
    context.calendars.insert(QStringLiteral("bob@example.com"), {hidden});
    EditorPrefs prefs;
    // Preferences name a calendar by its calendarKey, so a bare id would not do here.
    prefs.excludedCalendarIds = QStringList{calendarKey(hidden)};
    // The most recent comes first. Here b is before a, the reverse of the account's own list, so
    // the result shows which order was followed.
    prefs.lastUsedCalendarIds = QStringList{calendarKey(b), calendarKey(a)};
    context.prefs = prefs;
    EventEditorState state = initEventEditor(newSlot(at(3, 5, 9, 0), at(3, 5, 10, 0)), context);
    // No default set: the most recently used is chosen and first; no read-only, hidden or repeated.
    ASSERT_TRUE(state.calendar.has_value());
    EXPECT_EQ(state.calendar->id, QStringLiteral("b"));
    QStringList ids;
    for (const CalendarEntity &c : state.calendars)
        ids << c.id;
    EXPECT_EQ(ids, (QStringList{"b", "a"}));
    // The user's default for the tab wins, and a hidden default calendar is still offered.
    EditorUser user;
    // The calendar is still in excludedCalendarIds and missing from the last used ones, so only
    // the user's default can bring it in.
    user.defaultCalendarId = calendarKey(hidden);
    context.user = user;
    state = initEventEditor(newSlot(at(3, 5, 9, 0), at(3, 5, 10, 0)), context);
    EXPECT_EQ(state.calendar->id, QStringLiteral("h"));
    // Three are b, a and the default h; the read-only calendar or the repeated a would make it
    // more.
    EXPECT_EQ(state.calendars.size(), 3);
}

TEST(EventEditorSetUp, AnUntitledSlotAsksForAConferenceWhenTheTabsSettingIsOn)
{
    EditorUser user;
    user.includeConferenceLinkOnCalendarTab = true;
    EditorContext context;
    context.user = user;
    EventEditorInputs inputs = newSlot(at(3, 5, 9, 0), at(3, 5, 10, 0));
    EXPECT_EQ(initEventEditor(inputs, context).conference, QStringLiteral("added"));
    // A title given in advance keeps the conference off although the setting is still on.
    inputs.title = QStringLiteral("From a mail");
    EXPECT_FALSE(initEventEditor(inputs, context).conference.has_value());
    // The title is cleared again so that only the tab differs from the first case: the calendar
    // tab's setting must not reach the home tab.
    inputs.title.reset();
    inputs.tab = TabType::home;
    EXPECT_FALSE(initEventEditor(inputs, context).conference.has_value());
    // The chip: none becomes "added", set becomes none.
    EventEditorState state = initEventEditor(inputs, context);
    // The state was set up on the home tab and so starts without a conference; the first call sets
    // it and the second clears it.
    toggleEditorConference(state, std::nullopt);
    EXPECT_EQ(state.conference, QStringLiteral("added"));
    toggleEditorConference(state, std::nullopt);
    EXPECT_FALSE(state.conference.has_value());
}

TEST(EventEditorSave, GuestsRecentCalendarsAndTheBuiltEvent)
{
    const CalendarEntity primary = calendar(QStringLiteral("ada@example.com"), QStringLiteral("ada@example.com"));
    EventAttendeeEntity self, bob;
    self.email = QStringLiteral("ada@example.com");
    bob.email = QStringLiteral("bob@example.com");
    // The calendar's id equals its address, which marks it as primary. The own entry comes in with
    // no answer and no organizer flag and has to leave with both.
    const QList<EventAttendeeEntity> guests = guestsForSave({self, bob}, primary);
    ASSERT_EQ(guests.size(), 2);
    EXPECT_EQ(guests[0].email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(guests[0].organizer, true);
    EXPECT_EQ(guests[0].responseStatus, EventAttendeeResponseStatus::accepted);
    EXPECT_EQ(guests[1].email, QStringLiteral("bob@example.com"));
    // The own entry alone is no guest list, so nothing is saved until somebody else is invited.
    EXPECT_TRUE(guestsForSave({self}, primary).isEmpty());
    // With the id "team" and ada's address this is no primary calendar, so no organizer entry is
    // added and bob stays alone.
    EXPECT_EQ(guestsForSave({bob}, calendar(QStringLiteral("team"), QStringLiteral("ada@example.com"))).size(), 1);

    // A calendar used again moves to the front and is not listed twice.
    EXPECT_EQ(lastUsedCalendarsAfter(QStringList{"B", "A"}, "A"), (QStringList{"A", "B"}));
    // The list holds at most five, so a sixth pushes out the one at the end, here "5".
    EXPECT_EQ(lastUsedCalendarsAfter(QStringList{"1", "2", "3", "4", "5"}, "6"), (QStringList{"6", "1", "2", "3", "4"}));
    EXPECT_EQ(lastUsedCalendarsAfter(std::nullopt, "A"), (QStringList{"A"}));

    // All-day: shown 5 to 5 January, stored with the end 6 January.
    EditorContext context;
    EventEditorState state = initEventEditor(newSlot(at(1, 5, 0, 0), at(1, 6, 0, 0), true), context);
    // The context has no calendars to choose from, so the calendar is set by hand before the event
    // is built.
    state.calendar = primary;
    state.title = QStringLiteral("Trip");
    EventEntity built = buildEditorEvent(state, std::nullopt, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(built.googleEvent->end()->date, QDate(2025, 1, 6));
    EXPECT_EQ(built.googleEvent->sequence(), 1);
    // The last day shown is now 6 January, a two-day event, so the stored end moves to 7 January.
    state.times.end = at(1, 6, 0, 0);
    built = buildEditorEvent(state, std::nullopt, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(built.googleEvent->end()->date, QDate(2025, 1, 7));

    // An existing Google event of sequence 3 is saved with 4; a duplicate gets a new id and no rule.
    const EventEntity existing = googleEvent(QJsonObject{{"id", "g1"},
                                                         {"summary", "Sync"},
                                                         {"sequence", 3},
                                                         {"recurrence", QJsonArray{"RRULE:FREQ=WEEKLY"}},
                                                         {"start", QJsonObject{{"dateTime", "2025-03-05T09:00:00Z"}}},
                                                         {"end", QJsonObject{{"dateTime", "2025-03-05T10:00:00Z"}}}},
                                             primary);
    EventEditorInputs inputs;
    inputs.event = existing;
    // Opening on the event's own start day leaves its times where they are.
    inputs.date = eventStartAt(existing).date();
    state = initEventEditor(inputs, context);
    // The rule has to have reached the state first; otherwise the later check that a duplicate has
    // none would prove nothing.
    ASSERT_TRUE(state.recurrence.has_value());
    built = buildEditorEvent(state, existing, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(built.googleEvent->sequence(), 4);
    EXPECT_EQ(eventId(built), QStringLiteral("g1"));
    // State and existing event are the same as before, so the new id and the missing rule can come
    // only from this flag.
    state.isDuplicate = true;
    built = buildEditorEvent(state, existing, QStringLiteral("Europe/Berlin"));
    EXPECT_NE(eventId(built), QStringLiteral("g1"));
    // A missing recurrence and an empty list both count as no rule.
    EXPECT_FALSE(built.googleEvent->recurrence().has_value() && !built.googleEvent->recurrence()->isEmpty());
}

TEST(EventEditorFields, TheTitleHintAndLineLimitFollowTheText)
{
    EventEditorState state;
    // The third argument is a suggested title. It has no effect while the title has text: no hint
    // and no line limit.
    setEditorTitle(state, QStringLiteral("Lunch"), QStringLiteral("Reply to Bob"));
    EXPECT_EQ(state.titleHint, QString());
    EXPECT_FALSE(state.titleMaxLines.has_value());
    EXPECT_TRUE(canSaveTitle(state, std::nullopt));
    setEditorTitle(state, QString(), QStringLiteral("Reply to Bob"));
    EXPECT_EQ(state.titleHint, QStringLiteral("Reply to Bob"));
    EXPECT_EQ(state.titleMaxLines, 1);
    EXPECT_TRUE(canSaveTitle(state, QStringLiteral("Reply to Bob")));
    setEditorTitle(state, QString(), std::nullopt);
    EXPECT_EQ(state.titleHint, QStringLiteral("Event title"));
    EXPECT_FALSE(canSaveTitle(state, std::nullopt));
}
