/*
 * Drives CalendarViewState from outside, with an in-memory event source, a real controller and a
 * host that only counts rebuilds and queues steps. A test fills the agenda, shows a view and,
 * where it needs items, reports the zone database as loaded, since none exist before that. Changes
 * then arrive through source notices, controller updates or direct calls on the state, and the
 * results are read from its items, dates and counters. Work put off until after a frame runs only
 * when the test draws one. The state listens to the source and the controller, so it has to be
 * destroyed before either of them.
 */
#include "app/features/calendar/engine/core/calendar_view_state.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorin::calendar_engine;

namespace {

// Text without an offset is read as local time, so the dates in these tests are in the zone of the
// machine that runs them.
QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Events of a small team calendar, read by position; every read of a start is counted.
class Agenda : public EngineDataSource {
public:
    struct Event {
        QString id;
        QDateTime start;
        QDateTime end;
        std::optional<QString> rule;
    };
    QList<Event> events;
    // Mutable because startTimeAt is const in the interface yet has to count its calls.
    mutable int startReads = 0;

    // The event and its entry in the base class's list are appended together, so position i means
    // the same event in both. Listeners are not told; a test sends the notice itself. Ids are read
    // as UTF-8 because some hold accented letters.
    void add(const char *id, const char *start, const char *end, const char *rule = nullptr)
    {
        events.append({QString::fromUtf8(id), at(start), at(end),
                       rule ? std::optional<QString>(QString::fromLatin1(rule)) : std::nullopt});
        if (!appointments)
            appointments = QList<QVariant>();
        appointments->append(QString::fromUtf8(id));
    }
    const Event &event(qsizetype i) const { return events.at(i); }
    QDateTime startTimeAt(qsizetype i) const override
    {
        ++startReads;
        return event(i).start;
    }
    QDateTime endTimeAt(qsizetype i) const override { return event(i).end; }
    std::optional<QString> recurrenceRuleAt(qsizetype i) const override { return event(i).rule; }
    QList<QDateTime> exceptionDatesAt(qsizetype) const override { return {}; }
    // The id doubles as the subject and equals the entry in appointments, so a notice can name an
    // event by its id, and visibleIds can rely on the id being set.
    SourceObjectFields fieldsAt(qsizetype i) const override
    {
        SourceObjectFields fields;
        fields.id = event(i).id;
        fields.subject = event(i).id;
        return fields;
    }
};

// The toolkit: steps after the frame wait until the test draws one.
struct Host {
    QList<std::function<void()>> afterFrame;
    int rebuilds = 0;
    int viewChanges = 0;
    // Both callbacks capture this, so the Host must stay where it is and outlive the state that
    // was given them.
    CalendarViewHost host()
    {
        return {[this](std::function<void()> step) { afterFrame.append(std::move(step)); }, [this] { ++rebuilds; }};
    }
    void drawFrame()
    {
        // The queue is emptied before the steps run. A step that queues another one adds it to the
        // new list for the next frame, instead of growing the list being walked.
        const QList<std::function<void()>> steps = std::exchange(afterFrame, {});
        for (const auto &step : steps)
            step();
    }
};

// Members are destroyed in reverse order, so the state goes before the host, controller and agenda
// declared above it. A source or controller that a test declares after the fixture lacks this
// protection, because it dies first.
struct Fixture {
    Agenda agenda;
    CalendarViewController controller;
    Host host;
    std::unique_ptr<CalendarViewState> state;
    QList<QDate> agendaDates;

    // Day 7 makes weeks start on Sunday, which the month pages below depend on. The callbacks
    // capture this, so a fixture must not be moved once shown.
    void show(CalendarView view, const char *displayDate, std::optional<QString> zone = std::nullopt)
    {
        CalendarViewConfig config;
        config.view = view;
        config.firstDayOfWeek = 7;
        config.initialDisplayDate = at(displayDate);
        config.timeZone = std::move(zone);
        config.onViewChanged = [this] { ++host.viewChanges; };
        config.onAgendaDateChanged = [this](QDate d) { agendaDates << d; };
        state = std::make_unique<CalendarViewState>(config, agenda, controller, host.host());
    }
    // Gives each item as id@MM-dd HH:mm in the order the state holds them, with the start as shown
    // in the current zone. The year is left out.
    QStringList visibleIds() const
    {
        QStringList ids;
        for (const CalendarItem &item : state->visibleItems())
            ids << *item.id + QLatin1Char('@') + item.actualStartTime.toString(QStringLiteral("MM-dd HH:mm"));
        return ids;
    }
};

TEST(EngineViewState, ItemsAppearOnlyOnceTheZoneRulesAreLoaded)
{
    Fixture f;
    f.agenda.add("design review", "2024-05-15T10:00", "2024-05-15T11:00");
    f.show(CalendarView::week, "2024-05-13T09:00");
    // A notice that comes before the zone rules neither builds items nor asks for a rebuild;
    // loading the rules then does both at once, without waiting for a frame.
    f.agenda.notifyListeners(CalendarDataSourceAction::reset, {});
    EXPECT_TRUE(f.state->allItems().isEmpty());
    EXPECT_EQ(f.host.rebuilds, 0);

    f.state->timeZoneDatabaseLoaded();
    EXPECT_EQ(f.visibleIds(), QStringList{"design review@05-15 10:00"});
    EXPECT_EQ(f.host.rebuilds, 1);
}

TEST(EngineViewState, AddingAndRemovingObjectsChangesTheirItemsOnly)
{
    Fixture f;
    f.agenda.add("stand-up", "2024-05-13T09:00", "2024-05-13T09:15", "FREQ=DAILY;COUNT=5");
    f.agenda.add("lunch with Priya", "2024-05-14T12:30", "2024-05-14T13:30");
    f.show(CalendarView::week, "2024-05-13T09:00");
    f.state->timeZoneDatabaseLoaded();
    // The daily series runs from 13 to 17 May, five occurrences, and the lunch makes six.
    ASSERT_EQ(f.state->visibleItems().size(), 6);

    // Every occurrence of the series goes with it.
    f.agenda.notifyListeners(CalendarDataSourceAction::remove, {QStringLiteral("stand-up")});
    EXPECT_EQ(f.visibleIds(), QStringList{"lunch with Priya@05-14 12:30"});
    EXPECT_EQ(f.state->allItems().size(), 1);

    f.agenda.add("1:1 with Tomás", "2024-05-16T15:00", "2024-05-16T15:30");
    f.agenda.notifyListeners(CalendarDataSourceAction::add, {QStringLiteral("1:1 with Tomás")});
    EXPECT_EQ(f.visibleIds(), (QStringList{"lunch with Priya@05-14 12:30", "1:1 with Tomás@05-16 15:00"}));
    EXPECT_EQ(f.state->timedPlacements().size(), 2);
    // The rebuild waits for the frame.
    const int before = f.host.rebuilds;
    f.host.drawFrame();
    // The remove and add notices together leave two rebuilds for the frame; they are not folded
    // into one. The items and their placements had already changed before it.
    EXPECT_EQ(f.host.rebuilds, before + 2);
}

TEST(EngineViewState, AnotherZoneRetimesTheItemsWithoutReadingTheSourceAgain)
{
    Fixture f;
    f.agenda.add("board call", "2024-05-15T10:00", "2024-05-15T11:00");
    f.show(CalendarView::week, "2024-05-13T09:00");
    f.state->timeZoneDatabaseLoaded();
    const int reads = f.agenda.startReads;
    f.state->setTimeZone(QStringLiteral("Tokyo Standard Time"));
    EXPECT_EQ(f.agenda.startReads, reads);
    // 10:00 local becomes 17:00 in Tokyo only if the machine is two hours ahead of UTC on that
    // day: 10:00 is then 08:00 UTC, and Tokyo is at UTC+9.
    EXPECT_EQ(f.visibleIds(), QStringList{"board call@05-15 17:00"});
}

TEST(EngineViewState, AZoneTheDatabaseDoesNotKnowShowsLocalTimes)
{
    Fixture f;
    f.agenda.add("board call", "2024-05-15T10:00", "2024-05-15T11:00");
    f.show(CalendarView::week, "2024-05-13T09:00", QStringLiteral("Europe/Berln"));
    f.state->timeZoneDatabaseLoaded();
    EXPECT_EQ(f.visibleIds(), QStringList{"board call@05-15 10:00"});
    f.state->setTimeZone(QStringLiteral("Tokyo Standard Time"));
    EXPECT_EQ(f.visibleIds(), QStringList{"board call@05-15 17:00"});
    // An unknown name after a known one falls back to local time; it does not keep the Tokyo
    // times.
    f.state->setTimeZone(QStringLiteral("Mars/Olympus_Mons"));
    EXPECT_EQ(f.visibleIds(), QStringList{"board call@05-15 10:00"});
}

// Dates do not wait for the zone rules. 1 May 2024 is a Wednesday, so a page with Sunday weeks
// begins on 28 April. The initial view and display date are also written to the controller.
TEST(EngineViewState, TheMonthViewTellsOfItsDatesAtCreation)
{
    Fixture f;
    f.show(CalendarView::month, "2024-05-15T09:00");
    EXPECT_EQ(f.host.viewChanges, 1);
    EXPECT_EQ(f.state->visibleDates().first().date(), QDate(2024, 4, 28));
    EXPECT_EQ(f.controller.view(), CalendarView::month);
    EXPECT_EQ(f.controller.displayDate(), at("2024-05-15T09:00"));
}

TEST(EngineViewState, DisplayDatesMoveThePageOnlyWhenItNoLongerShowsThem)
{
    struct Case {
        const char *what;
        CalendarView view;
        const char *to;
        const char *firstShown;
    };
    // The May page has 42 dates, 28 April to 8 June, so 3 June is already visible on it. It still
    // belongs to June, so the page moves to the one that starts on Sunday 26 May.
    const Case cases[] = {
        {"month: another day of the same month keeps the page", CalendarView::month, "2024-05-29T09:00", "2024-04-28"},
        {"month: a trailing day of the next month moves it", CalendarView::month, "2024-06-03T09:00", "2024-05-26"},
        {"week: pages start on the display date", CalendarView::week, "2024-05-16T09:00", "2024-05-16"},
        {"below the first date, the first date", CalendarView::week, "0000-06-01T09:00", "0001-01-01"},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.show(c.view, "2024-05-15T09:00");
        f.controller.update({.displayDate = at(c.to)});
        EXPECT_EQ(f.state->visibleDates().first().date(), QDate::fromString(QString::fromLatin1(c.firstShown), Qt::ISODate))
            << c.what;
    }
}

TEST(EngineViewState, AMoveRebuildsAfterTheFrameAnUpdateAtOnce)
{
    Fixture f;
    f.agenda.add("planning", "2024-05-22T10:00", "2024-05-22T11:00");
    f.show(CalendarView::week, "2024-05-13T09:00");
    f.state->timeZoneDatabaseLoaded();
    const int rebuilds = f.host.rebuilds;

    f.controller.update({.selectedDate = at("2024-05-14T09:00")});
    EXPECT_EQ(f.host.rebuilds, rebuilds + 1);

    // With the reason "move" the rebuild is queued, so the count stands still until the frame is
    // drawn. The selection change above carried no reason and rebuilt at once.
    f.controller.update({.displayDate = at("2024-05-20T09:00"), .reason = QStringLiteral("move")});
    EXPECT_EQ(f.host.rebuilds, rebuilds + 1);
    f.host.drawFrame();
    EXPECT_EQ(f.host.rebuilds, rebuilds + 2);
    EXPECT_EQ(f.visibleIds(), QStringList{"planning@05-22 10:00"});
}

TEST(EngineViewState, AViewChosenThroughTheControllerShowsItsOwnPage)
{
    Fixture f;
    f.show(CalendarView::week, "2024-05-15T09:00");
    const int changes = f.host.viewChanges;
    f.controller.update({.view = CalendarView::month});
    EXPECT_EQ(f.state->currentView(), CalendarView::month);
    // A month page is six weeks of seven days.
    EXPECT_EQ(f.state->visibleDates().size(), 42);
    EXPECT_EQ(f.host.viewChanges, changes + 1);
}

TEST(EngineViewState, AnotherViewFromTheScreenStartsAtTheSelectedDay)
{
    Fixture f;
    f.agenda.add("school run", "2024-05-17T08:00", "2024-05-17T08:30");
    f.show(CalendarView::week, "2024-05-15T09:00");
    f.state->timeZoneDatabaseLoaded();
    f.controller.update({.selectedDate = at("2024-05-17T14:45")});
    const int changes = f.host.viewChanges;

    f.state->setView(CalendarView::month);
    EXPECT_EQ(f.state->currentView(), CalendarView::month);
    EXPECT_EQ(f.controller.view(), CalendarView::month);
    // The selected date becomes the display date with its time of day, 14:45, not just its day.
    EXPECT_EQ(f.controller.displayDate(), at("2024-05-17T14:45"));
    EXPECT_EQ(f.state->visibleDates().size(), 42);
    EXPECT_EQ(f.state->visibleDates().first().date(), QDate(2024, 4, 28));
    EXPECT_GT(f.host.viewChanges, changes);

    f.state->setView(CalendarView::day);
    EXPECT_EQ(f.state->currentDate(), at("2024-05-17T14:45"));
}

TEST(EngineViewState, TheAgendaKeepsItsPlaceWhenItIsLaidOutAgain)
{
    Fixture f;
    f.agenda.add("piano lesson", "2025-03-20T17:00", "2025-03-20T18:00");
    f.show(CalendarView::schedule, "2025-03-12T09:00");
    f.state->timeZoneDatabaseLoaded();
    AgendaList &list = f.state->agendaList();
    (void)list.week(0);
    // A copy, so the offsets read from it do not depend on what the list does when a week is built
    // again. Weeks start on Sunday, so week 0 is 9 March and week 1, from 16 March, holds the
    // lesson.
    const AgendaWeek next = *list.week(1);
    ASSERT_EQ(next.record.dates, QList<QDate>{QDate(2025, 3, 20)});
    const double lesson = next.record.dayOffsets.first() + 5;

    // A new layout builds the weeks again from the same lists.
    (void)list.week(0);
    // The offset lies 5 below the top of 20 March. That day is reported once, while the current
    // date becomes the start of its week, 16 March. Asking for week 0 again must not shift the
    // list, which still begins at 9 March.
    f.state->onAgendaScrolled(lesson);
    EXPECT_EQ(f.agendaDates, QList<QDate>{QDate(2025, 3, 20)});
    EXPECT_EQ(f.state->currentDate().date(), QDate(2025, 3, 16));
    EXPECT_EQ(list.followingWeeks().first(), QDate(2025, 3, 9));
}

TEST(EngineViewState, AnotherControllerIsFollowedAndTheOldOneLeft)
{
    Fixture f;
    f.show(CalendarView::week, "2024-05-15T09:00");
    // Declared after the fixture and so destroyed before it, which is why the state is reset by
    // hand at the end of the test.
    CalendarViewController other;
    other.update({.selectedDate = at("2024-06-03T10:00"), .displayDate = at("2024-06-03T08:00"),
                  .view = CalendarView::day});
    f.state->setController(other);
    EXPECT_TRUE(f.controller.propertyListeners.isEmpty());
    EXPECT_EQ(f.state->selectedDate(), at("2024-06-03T10:00"));
    EXPECT_EQ(f.state->currentView(), CalendarView::day);
    // The current date itself stays.
    EXPECT_EQ(f.state->currentDate(), at("2024-05-15T09:00"));
    other.update({.displayDate = at("2024-06-10T08:00")});
    EXPECT_EQ(f.state->visibleDates().first().date(), QDate(2024, 6, 10));
    // The state has left this controller, so its update must not move the page from 10 June.
    f.controller.update({.displayDate = at("2024-07-01T08:00")});
    EXPECT_EQ(f.state->visibleDates().first().date(), QDate(2024, 6, 10));
    f.state.reset(); // before the controller it follows goes
    EXPECT_TRUE(other.propertyListeners.isEmpty());
}

TEST(EngineViewState, AnotherDataSourceGivesItsOwnItems)
{
    Fixture f;
    f.agenda.add("retro", "2024-05-15T10:00", "2024-05-15T11:00");
    f.show(CalendarView::week, "2024-05-13T09:00");
    Agenda other;
    other.add("offsite", "2024-05-16T09:00", "2024-05-16T17:00");
    // Before the zone rules are ready it only moves its listener.
    f.state->setDataSource(other);
    EXPECT_TRUE(f.agenda.listeners.isEmpty());
    EXPECT_TRUE(f.state->allItems().isEmpty());
    f.state->timeZoneDatabaseLoaded();
    EXPECT_EQ(f.visibleIds(), QStringList{"offsite@05-16 09:00"});
    Agenda third;
    third.add("demo day", "2024-05-17T13:00", "2024-05-17T14:00");
    // With the zone rules loaded, a new source is read at once; no notice or frame is needed.
    f.state->setDataSource(third);
    EXPECT_EQ(f.visibleIds(), QStringList{"demo day@05-17 13:00"});
    EXPECT_TRUE(other.listeners.isEmpty());
    third.notifyListeners(CalendarDataSourceAction::remove, {QStringLiteral("demo day")});
    EXPECT_TRUE(f.visibleIds().isEmpty());
    f.state.reset(); // before the source it reads goes
    EXPECT_TRUE(third.listeners.isEmpty());
}

TEST(EngineViewState, AGoneViewLeavesTheControllerAndTheSource)
{
    Fixture f;
    f.show(CalendarView::week, "2024-05-15T09:00");
    f.state->timeZoneDatabaseLoaded();
    f.agenda.notifyListeners(CalendarDataSourceAction::add, {});
    f.state.reset();
    EXPECT_TRUE(f.controller.propertyListeners.isEmpty());
    EXPECT_TRUE(f.agenda.listeners.isEmpty());
    // The queued step outlives the state, so it must find out that the state is gone before using
    // it. Nothing is checked afterwards; the test passes if the call returns normally.
    f.host.drawFrame(); // a step left for after the frame does nothing now
}

} // namespace
