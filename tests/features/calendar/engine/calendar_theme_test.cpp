/*
 * Checks how calendar themes and settings are filled in, compared and hashed. The theme tests run
 * a brightness through the section lookup and then the resolver, which combines a section, the app
 * theme and the component's own styles, and read the merged colours and text styles back. The set
 * and settings tests change one field of a copy at a time to find out which fields count towards
 * equality. Where two records compare equal, the hash checks expect equal hashes too.
 */
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/view/engine_theme_set.h"
#include "app/features/calendar/engine/core/appointment_record.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorin;
using namespace quorin::calendar_engine;

namespace {

// An empty colour reads "none" while a fully transparent black reads "#00000000", so an
// expectation can tell a colour left unset from one set to clear. Alpha comes first in the text.
QString argb(const std::optional<QColor> &c) { return c ? c->name(QColor::HexArgb).toUpper() : QStringLiteral("none"); }

// The same brightness goes to the section and to the app theme, so the two cannot disagree.
// Without a component argument nothing is overridden and the pure defaults come back.
CalendarThemeData resolved(ui::Brightness brightness, const CalendarComponentStyles &component = {})
{
    return resolveCalendarTheme(calendarThemeSection(brightness), ui::buildAppTheme({brightness}), component);
}

TEST(EngineTheme, DefaultsFollowTheAppsBrightness)
{
    struct Case {
        ui::Brightness brightness;
        const char *headerText;
        const char *cellBorder;
        const char *previousMonthText;
        const char *todayText;
    };
    const Case cases[] = {
        {ui::Brightness::dark, "#DEFFFFFF", "#29FFFFFF", "#8AFFFFFF", "#FFFFFFFF"},
        {ui::Brightness::light, "#DE000000", "#29000000", "#8A000000", "#FFFFFFFF"},
    };
    for (const Case &c : cases) {
        const CalendarThemeData theme = resolved(c.brightness);
        EXPECT_EQ(argb(theme.headerTextStyle->color), c.headerText);
        EXPECT_EQ(theme.headerTextStyle->size, 18);
        EXPECT_EQ(theme.headerTextStyle->weight, 400);
        EXPECT_EQ(argb(theme.cellBorderColor), c.cellBorder);
        EXPECT_EQ(argb(theme.previousMonthTextStyle->color), c.previousMonthText);
        EXPECT_EQ(argb(theme.todayTextStyle->color), c.todayText);
        // These must hold a transparent colour, not be empty: an unset one would read "none" and
        // fail here.
        for (const std::optional<QColor> &clear :
             {theme.backgroundColor, theme.headerBackgroundColor, theme.auxiliaryColorA, theme.auxiliaryColorB,
              theme.currentMonthBackgroundColor, theme.todayBackgroundColor, theme.previousMonthBackgroundColor,
              theme.nextMonthBackgroundColor, theme.allDayPanelColor})
            EXPECT_EQ(argb(clear), "#00000000");
    }
}

TEST(EngineTheme, TheComponentsStylesAreMergedOverTheDefaults)
{
    CalendarComponentStyles component;
    component.todayTextStyle = PartialTextStyle{.color = QColor(0xFF2E7D32)};
    // This comes out under another name, timeTextStyle. Only the size is given, so 12 replaces the
    // default while weight 500 and colour #8A000000 stay.
    component.timeSlotTextStyle = PartialTextStyle{.size = 12};
    // One that does not inherit replaces the default whole, size and weight included.
    component.viewHeaderDayTextStyle = PartialTextStyle{.inherit = false, .color = QColor(0xFF123456)};
    const CalendarThemeData theme = resolved(ui::Brightness::light, component);

    EXPECT_EQ(argb(theme.todayTextStyle->color), "#FF2E7D32");
    EXPECT_EQ(theme.todayTextStyle->size, 13);
    EXPECT_EQ(theme.timeTextStyle->size, 12);
    EXPECT_EQ(theme.timeTextStyle->weight, 500);
    EXPECT_EQ(argb(theme.timeTextStyle->color), "#8A000000");
    EXPECT_EQ(theme.viewHeaderDayTextStyle->size, ui::TextStyle().size);
    EXPECT_FALSE(theme.viewHeaderDayTextStyle->weight);
    EXPECT_EQ(argb(theme.viewHeaderDayTextStyle->color), "#FF123456");
}

TEST(EngineTheme, RecordsDifferingOnlyInTheirBrightnessOrSmallLabelAreEqual)
{
    const CalendarThemeData light = resolved(ui::Brightness::light);
    CalendarThemeData other = light;
    // Equality and qHash both have to skip this style and the brightness; if the hash alone took
    // them in, equal themes would land in different hash buckets.
    other.smallLabelTextStyle = other.smallLabelTextStyle->withColor(QColor(0xFFFF0000));
    other.brightness = ui::Brightness::dark;
    EXPECT_EQ(light, other);
    EXPECT_EQ(qHash(light), qHash(other));
    other.cellBorderColor = QColor(0xFF00FF00);
    EXPECT_NE(light, other);
    EXPECT_EQ(resolved(ui::Brightness::dark), resolved(ui::Brightness::dark));
}

TEST(EngineTheme, EachLookupBuildsANewSetThatComparesEqual)
{
    const EngineThemeSet first = buildEngineThemeSet(ui::Brightness::dark);
    const EngineThemeSet second = darkEngineThemeSet();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    // Calendar sections that differ only in brightness compare equal, so the inequality has to
    // come from other parts of the sets.
    EXPECT_NE(lightEngineThemeSet(), darkEngineThemeSet());
    // The calendar section holds nothing but its brightness.
    const CalendarThemeData section = calendarThemeOf(ui::Brightness::dark);
    EXPECT_EQ(section.brightness, ui::Brightness::dark);
    EXPECT_FALSE(section.cellBorderColor);
    EXPECT_FALSE(section.headerTextStyle);
    // Sections compare only what they are compared by: B its kind, the tracks their ticks.
    EngineThemeSet changed = first;
    changed.sectionB.brightness = ui::Brightness::light;
    changed.track.sizes = {1};
    EXPECT_EQ(changed, first);
    changed.tickTrack.minorTick = QSizeF(1, 6);
    EXPECT_NE(changed, first);
    // Start again from the unchanged set, or the tick changed above would already make the two
    // unequal and hide whether the palette is compared.
    changed = first;
    changed.palette.subStyles[1].colours[6] = QColor(0xFF00FF00);
    EXPECT_NE(changed, first);
}

TEST(EngineSettings, EqualRecordsHashAlike)
{
    ScheduleViewSettings tapped;
    // A std::function cannot be compared with another, so a callback stays out of the hash.
    tapped.weekHeader.onTap = [](QDate) {};
    EXPECT_EQ(qHash(tapped), qHash(ScheduleViewSettings()));
    MonthViewSettings month;
    MonthViewSettings shown;
    shown.appointmentDisplayCount = 3;
    EXPECT_NE(month, shown);
    // Unequal records may share a hash in general; for this pair a difference is demanded, which
    // shows that the count goes into it.
    EXPECT_NE(qHash(month), qHash(shown));
    EXPECT_EQ(qHash(ViewHeaderSettings()), qHash(ViewHeaderSettings()));

    AppointmentRecord a;
    a.subject = QStringLiteral("Dentist");
    a.recurrenceExceptionDates = QList<QDateTime>{QDateTime(QDate(2024, 5, 1), QTime(9, 0))};
    AppointmentRecord b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Same subject, one more exception date: the dates are compared by content.
    b.recurrenceExceptionDates->append(QDateTime(QDate(2024, 5, 8), QTime(9, 0)));
    EXPECT_NE(a, b);
}

TEST(EngineSettings, RecordsCompareByTheirReadValues)
{
    TimeSlotSettings a;
    TimeSlotSettings b;
    // Neither equality nor the hash looks at extraCount, whereas nonWorkingDays below does count.
    b.extraCount = 7;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.nonWorkingDays = {7, 6};
    EXPECT_NE(a, b);
    TimeSlotSettings nan;
    nan.timeIntervalHeight = std::nan("");
    // NaN is unequal to itself, so a record holding one is unequal even to itself. A shortcut that
    // compares addresses first would break this.
    EXPECT_NE(nan, nan);

    DragDropSettings drag;
    DragDropSettings noNavigation;
    noNavigation.allowNavigation = false;
    EXPECT_NE(drag, noNavigation);

    ScheduleMonthHeaderSettings tapped;
    tapped.onTap = [](QDate) {};
    EXPECT_EQ(tapped, ScheduleMonthHeaderSettings());
    ScheduleViewSettings schedule;
    schedule.dayHeader.width = 60;
    EXPECT_NE(schedule, ScheduleViewSettings());
}

// A size of -1 stands for "not given": week then gets 50 and timelineWeek 30, while a given 60
// wins in both. Month and schedule have no ruler and stay at 0 even when 60 is given.
TEST(EngineSettings, TheTimeRulerTakesTheViewsOwnWidthUnlessGivenOne)
{
    struct Case {
        double size;
        CalendarView view;
        double width;
    };
    const Case cases[] = {
        {-1, CalendarView::week, 50},         {-1, CalendarView::timelineWeek, 30}, {60, CalendarView::week, 60},
        {60, CalendarView::timelineWeek, 60}, {-1, CalendarView::month, 0},         {60, CalendarView::schedule, 0},
    };
    for (const Case &c : cases) {
        TimeSlotSettings settings;
        settings.timeRulerSize = c.size;
        EXPECT_EQ(timeRulerWidth(settings, c.view), c.width) << c.size << " " << int(c.view);
    }
}

} // namespace
