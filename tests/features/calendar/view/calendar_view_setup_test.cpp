// How the calendar screen and the pane construct the engine's view, and which events and
// tasks they hand it.

#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/view/calendar_item_filter.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/calendar_view_setup.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using quorin::calendar_engine::MonthAppointmentDisplayMode;

namespace {

// The four height results fit (height - 60) / 24 with a floor of 34: 1020 gives 960 / 24 = 40, 900
// gives 35, 876 lands exactly on the floor, and 600 would give 22.5 and is raised to 34.
TEST(CalendarViewSetup, HourHeightsFollowTheRegionAndStayBounded)
{
    EXPECT_DOUBLE_EQ(minScaleForHeight(876), 34);
    EXPECT_DOUBLE_EQ(minScaleForHeight(600), 34);
    EXPECT_DOUBLE_EQ(minScaleForHeight(1020), 40);
    EXPECT_DOUBLE_EQ(minScaleForHeight(900), 35);
    // The second argument is the lower bound and 300 the upper. In the last case the lower bound
    // of 320 is itself above 300 and the result is still 300, so the upper bound has to win when
    // the two conflict.
    EXPECT_DOUBLE_EQ(hourHeightFor(20, 34), 34);
    EXPECT_DOUBLE_EQ(hourHeightFor(400, 34), 300);
    EXPECT_DOUBLE_EQ(hourHeightFor(60, 320), 300);
}

// The second argument is the header height, held at 42 while the region shrinks. The count is not
// clamped at zero: 300 gives exactly 0 and 230 gives a negative number, so callers must be ready
// for values below zero.
TEST(CalendarViewSetup, MonthCellsHoldAsManyItemsAsTheHeightAllows)
{
    EXPECT_EQ(monthItemsPerCell(700, 42), 4);
    EXPECT_EQ(monthItemsPerCell(500, 42), 2);
    EXPECT_EQ(monthItemsPerCell(300, 42), 0);
    EXPECT_LT(monthItemsPerCell(230, 42), 0);
}

TEST(CalendarViewSetup, WideAndNarrowLayoutsChangeHeadersRulerAndMonthCells)
{
    // One setup is changed step by step, so each block inherits whatever the earlier ones set.
    // Moving or removing a block changes what the later expectations test.
    CalendarViewSetup setup;
    setup.type = CalendarType::month;
    setup.region = QSizeF(800, 700);
    setup.today = QDate(2026, 3, 4);
    setup.timeZone = QStringLiteral("Europe/Berlin");

    setup.wide = true;
    auto config = calendarViewConfig(setup);
    EXPECT_DOUBLE_EQ(config.viewHeaderHeight, 42);
    EXPECT_EQ(config.monthViewSettings.appointmentDisplayMode, MonthAppointmentDisplayMode::appointment);
    // This is the same 4 that monthItemsPerCell(700, 42) returns, because the region is 700 high
    // and the wide header is 42.
    EXPECT_EQ(config.monthViewSettings.appointmentDisplayCount, 4);
    EXPECT_FALSE(config.layoutSize);
    EXPECT_FALSE(config.allowAppointmentResize);

    setup.wide = false;
    config = calendarViewConfig(setup);
    EXPECT_DOUBLE_EQ(config.viewHeaderHeight, 24);
    EXPECT_EQ(config.monthViewSettings.appointmentDisplayMode, MonthAppointmentDisplayMode::none);
    // Stops the test here if the size is unset, since the next line dereferences the optional.
    ASSERT_TRUE(config.layoutSize);
    EXPECT_EQ(*config.layoutSize, QSizeF(800, 700));

    // The setup is still not wide here. Appointments become resizable with the switch from month
    // to three days, and the narrow flag shrinks the time ruler from 60 to 52.
    setup.type = CalendarType::threeDays;
    setup.narrow = true;
    config = calendarViewConfig(setup);
    EXPECT_DOUBLE_EQ(config.viewHeaderHeight, 38);
    EXPECT_DOUBLE_EQ(config.timeSlotSettings.timeRulerSize, 52);
    EXPECT_TRUE(config.allowAppointmentResize);
    EXPECT_FALSE(config.dragDropSettings.allowNavigation);
    EXPECT_TRUE(config.dragDropSettings.indicatorTimeFormat.isEmpty());
    setup.narrow = false;
    EXPECT_DOUBLE_EQ(calendarViewConfig(setup).timeSlotSettings.timeRulerSize, 60);

    // With wide still false, the pane's month view gets the same 24 high header and
    // appointment-free cells as the month block above.
    setup.pane = true;
    setup.type = CalendarType::month;
    config = calendarViewConfig(setup);
    EXPECT_DOUBLE_EQ(config.viewHeaderHeight, 24);
    EXPECT_EQ(config.monthViewSettings.appointmentDisplayMode, MonthAppointmentDisplayMode::none);
    EXPECT_EQ(config.defaultDragDuration, 60);
}

TEST(CalendarViewSetup, TheIdentityKeyChangesWithDayZoneAndView)
{
    CalendarViewSetup setup;
    setup.firstDayOfWeek = 1;
    setup.today = QDate(2026, 3, 4);
    setup.timeZone = QStringLiteral("Europe/Berlin");
    setup.type = CalendarType::week;
    // The 1 is the first day of the week and the 4 is the day of the month; 4 March 2026 is a
    // Wednesday, which Qt numbers 3, so it is not the weekday.
    EXPECT_EQ(calendarViewKey(setup), QStringLiteral("calendar 1 4 Europe/Berlin null 6"));
    const QString before = calendarViewKey(setup);
    // Only the date moves, so a differing key can come from nothing else.
    setup.today = QDate(2026, 3, 5);
    EXPECT_NE(calendarViewKey(setup), before);
}

CalendarEntity calendar(const char *id, const char *email, CalendarEntityType type, const char *color)
{
    CalendarEntity entry;
    entry.id = QString::fromLatin1(id);
    entry.email = QString::fromLatin1(email);
    entry.type = type;
    entry.backgroundColor = QString::fromLatin1(color);
    return entry;
}

// Builds the event through the JSON parser, with the id doubling as the summary and a fixed slot
// of 09:00 to 10:00 UTC. The provider is set on the event as well as on its calendar.
EventEntity googleEvent(const char *id, const CalendarEntity &in)
{
    EventEntity event;
    event.calendar = in;
    event.calendarType = CalendarEntityType::google;
    event.googleEvent = GoogleEvent::fromJson(QJsonObject{
        {QStringLiteral("id"), QString::fromLatin1(id)},
        {QStringLiteral("summary"), QString::fromLatin1(id)},
        {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("2026-03-04T09:00:00Z")}}},
        {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("2026-03-04T10:00:00Z")}}},
    });
    return event;
}

TEST(CalendarViewSetup, ThePreviewColourFollowsTheDefaultCalendar)
{
    const QList<CalendarEntity> calendars{calendar("a", "x@example.com", CalendarEntityType::google, "#111111"),
                                          calendar("b", "x@example.com", CalendarEntityType::google, "#222222")};
    EXPECT_EQ(defaultPreviewCalendar(calendars, QStringLiteral("bx@example.com"), std::nullopt)->id, QStringLiteral("b"));
    EXPECT_EQ(defaultPreviewCalendar(calendars, std::nullopt, QStringList{QStringLiteral("bx@example.com")})->id,
              QStringLiteral("b"));
    // A default that matches no calendar falls back to the first in the list, while an empty list
    // gives no calendar at all.
    EXPECT_EQ(defaultPreviewCalendar(calendars, QStringLiteral("nothing"), std::nullopt)->id, QStringLiteral("a"));
    EXPECT_FALSE(defaultPreviewCalendar({}, std::nullopt, std::nullopt));
}

TEST(CalendarItemFilter, EventsShowForOwningAccountsOfTheSameProviderUnlessHidden)
{
    const CalendarEntity work = calendar("work", "a@example.com", CalendarEntityType::google, "#3F51B5");
    const CalendarEntity home = calendar("home", "a@example.com", CalendarEntityType::google, "#3F51B5");
    const CalendarEntity other = calendar("other", "b@example.com", CalendarEntityType::google, "#3F51B5");
    // Each event meets a different fate: e1 passes, e2 sits in the hidden calendar, and e3 belongs
    // to an e-mail whose only account is with another provider.
    const QList<EventEntity> events{googleEvent("e1", work), googleEvent("e2", home), googleEvent("e3", other)};
    const QList<CalendarAccountRef> accounts{{QStringLiteral("a@example.com"), CalendarEntityType::google},
                                             {QStringLiteral("b@example.com"), CalendarEntityType::microsoft}};
    const QList<EventEntity> shown = eventsShownInTab(events, {calendarKey(home)}, accounts);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(eventId(shown.first()), QStringLiteral("e1"));
    // An account of another provider with the same e-mail owns nothing.
    EXPECT_TRUE(eventsShownInTab({googleEvent("e3", other)}, {}, accounts).isEmpty());
}

// Tasks stand in as plain maps here; the hooks read them as the program's reader reads
// task records.
struct FakeTask {
    QString id;
    QString color;
    bool done = false;
    std::optional<EventEntity> linked;
};

// The hooks capture the map by reference, so it must outlive them, and it grows while they run
// because wrapping an event adds a record.
CalendarTaskHooks fakeHooks(QHash<QString, FakeTask> &tasks)
{
    CalendarTaskHooks hooks;
    hooks.facts = [&tasks](const QVariant &value) {
        calendar_engine::TaskSourceFacts facts;
        const FakeTask &task = tasks[value.toString()];
        // Wrapper records report no id of their own, only the event they stand for.
        if (!task.id.startsWith(u"wrap"))
            facts.id = task.id;
        facts.linkedEvent = task.linked;
        return facts;
    };
    hooks.eventAsTask = [&tasks](const EventEntity &event, const QVariant &linksFrom) {
        // The key records both sources, so a test can see which task gave its links: event
        // "meeting" with task "linked" becomes "wrap:meeting:linked". The event must have an id,
        // as it is dereferenced unchecked.
        const QString key = QStringLiteral("wrap:") + *eventId(event) + QLatin1Char(':') + linksFrom.toString();
        tasks.insert(key, FakeTask{key, {}, false, event});
        return QVariant(key);
    };
    hooks.isDone = [&tasks](const QVariant &value) { return tasks[value.toString()].done; };
    hooks.colorHex = [&tasks](const QVariant &value) { return tasks[value.toString()].color; };
    // The suffix makes the conversion visible in the output, but no record is stored under the new
    // key.
    hooks.asCancelled = [](const QVariant &value) { return QVariant(value.toString() + QStringLiteral(":cancelled")); };
    return hooks;
}

TEST(CalendarItemFilter, ThePaneShowsEventsAsTasksThenTheTasksNotHidden)
{
    const CalendarEntity work = calendar("work", "a@example.com", CalendarEntityType::google, "#3F51B5");
    const EventEntity meeting = googleEvent("meeting", work);
    // Each record's id equals its map key, which the hooks rely on for lookups. "linked" and "red"
    // share a colour, "blue" is the only finished task, and "plain" has no colour.
    QHash<QString, FakeTask> tasks{
        {QStringLiteral("linked"), {QStringLiteral("linked"), QStringLiteral("FFF44336"), false, meeting}},
        {QStringLiteral("red"), {QStringLiteral("red"), QStringLiteral("FFF44336"), false, std::nullopt}},
        {QStringLiteral("blue"), {QStringLiteral("blue"), QStringLiteral("FF2196F3"), true, std::nullopt}},
        {QStringLiteral("plain"), {QStringLiteral("plain"), QString(), false, std::nullopt}},
    };
    const CalendarTaskHooks hooks = fakeHooks(tasks);
    const QList<QVariant> list{QStringLiteral("linked"), QStringLiteral("red"), QStringLiteral("blue"),
                               QStringLiteral("plain")};
    CalendarLocalSettings local;
    local.calendarAccounts = {{QStringLiteral("a@example.com"), CalendarEntityType::google}};
    CalendarUserSettings user;

    const auto texts = [](const QList<QVariant> &items) {
        QStringList out;
        for (const QVariant &item : items)
            out.append(item.toString());
        return out;
    };
    // The linked task is shown once, as the event's wrapper carrying its links.
    EXPECT_EQ(texts(paneItems({meeting}, list, local, user, hooks)),
              (QStringList{QStringLiteral("wrap:meeting:linked"), QStringLiteral("red"), QStringLiteral("blue"),
                           QStringLiteral("plain")}));

    // The hidden colour removes "red" but not the wrapper, although the task it takes its links
    // from has that same colour.
    local.hiddenTaskColorsOnHomeTab = QStringList{QStringLiteral("FFF44336")};
    // With this option the finished "blue" task is not dropped but passed through asCancelled, so
    // it keeps its place as "blue:cancelled".
    user.completedTaskOption = QStringLiteral("hide");
    EXPECT_EQ(texts(paneItems({meeting}, list, local, user, hooks)),
              (QStringList{QStringLiteral("wrap:meeting:linked"), QStringLiteral("blue:cancelled"),
                           QStringLiteral("plain")}));

    // An empty entry in the hidden colours stands for tasks without a colour, which is how "plain"
    // disappears.
    local.hiddenTaskColorsOnHomeTab = QStringList{QString()};
    EXPECT_FALSE(texts(paneItems({meeting}, list, local, user, hooks)).contains(QStringLiteral("plain")));

    // Switching tasks off leaves events alone, and the wrapper still takes its links from the
    // linked task. It also survives the empty hidden colour set above despite having no colour
    // itself, so the colour filter does not reach wrappers.
    local.showTasksOnHomeTab = false;
    EXPECT_EQ(texts(paneItems({meeting}, list, local, user, hooks)), QStringList{QStringLiteral("wrap:meeting:linked")});
}

} // namespace
