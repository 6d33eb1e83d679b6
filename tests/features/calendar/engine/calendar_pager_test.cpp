/*
 * Drives the pager inside a whole calendar: three page slots that are reused in a ring, the time
 * ruler beside them and the all-day area above the time slots. A test shows a calendar from a
 * configuration, moves, scrolls or clicks, lets timers and layout settle, and then compares the
 * pages with the calendar's state and controller. Most sizes follow from a calendar of 800 by 600
 * with a day header of 60 and slots of 40 pixels. The limits and the ruler column are also tested
 * on their own, without a calendar.
 */
#include "engine_widget_fixture.h"

#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/ui/quorin_button.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

// Sends the event straight to the widget, aimed at its middle, so its effect can be checked on the
// next line. A negative angle moves forward in time; in these tests an angle of 240 scrolls 120
// pixels.
void wheel(QWidget *target, int angle)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

QDate d(const char *text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

} // namespace

class CalendarPagerTest : public EngineWidgetTest {
protected:
    // Six all-day events on 16 May fill six rows of 21 pixels: 126, of which 84 show while
    // the area is closed.
    void showSixAllDayEvents()
    {
        for (const char *id : {"a", "b", "c", "d", "e", "f"})
            source.add(id, "2024-05-16T00:00", "2024-05-17T00:00", true);
        CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T09:00");
        // Starts closed, so that two of the six rows are hidden and there is something to open.
        config.allDayPanelExpanded = false;
        show(config);
    }
};

TEST_F(CalendarPagerTest, ForwardAndBackwardMoveThePagesAndTheCalendarAlong)
{
    struct Case {
        CalendarView view;
        const char *display;
        // First dates of slots 0, 1, 2 at the start (slot 1 shown).
        QList<QDate> slots;
        int datesPerPage;
        // The first date shown after one step forward, and the display date then.
        QDate forwardFirst;
        QDate forwardDisplay;
        // Slot 0, which fell behind, then holds the dates after the new page.
        QDate beyond;
    };
    // The step depends on the view, not on the number of dates: a work week shows 5 dates but
    // moves by 7 days. The month grid for May starts on Monday 29 April and the next one on 27
    // May, while the display date becomes 1 June, the first day of the month shown. A timeline
    // month goes from 31 dates in May to June only.
    const Case cases[] = {
        {CalendarView::day, "2024-05-15T09:00", {d("2024-05-14"), d("2024-05-15"), d("2024-05-16")}, 1,
         d("2024-05-16"), d("2024-05-16"), d("2024-05-17")},
        {CalendarView::week, "2024-05-15T09:00", {d("2024-05-08"), d("2024-05-15"), d("2024-05-22")}, 7,
         d("2024-05-22"), d("2024-05-22"), d("2024-05-29")},
        {CalendarView::workWeek, "2024-05-15T09:00", {d("2024-05-08"), d("2024-05-15"), d("2024-05-22")}, 5,
         d("2024-05-22"), d("2024-05-22"), d("2024-05-29")},
        {CalendarView::month, "2024-05-15T09:00", {d("2024-04-01"), d("2024-04-29"), d("2024-05-27")}, 42,
         d("2024-05-27"), d("2024-06-01"), d("2024-07-01")},
        {CalendarView::timelineMonth, "2024-05-15T09:00", {d("2024-04-01"), d("2024-05-01"), d("2024-06-01")}, 31,
         d("2024-06-01"), d("2024-06-01"), d("2024-07-01")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << int(c.view));
        // A new controller keeps the display date of the last case from leaking into this one.
        controller = CalendarViewController();
        viewChanges = 0;
        show(configFor(c.view, c.display));
        EXPECT_EQ(pager().currentIndex(), 1);
        EXPECT_EQ(slotFirstDates(), c.slots);
        EXPECT_EQ(pager().currentVisibleDates().size(), c.datesPerPage);
        // Taken after the calendar is shown, so changes reported while it opened do not count as
        // caused by the move.
        const int changesBefore = viewChanges;

        controller.getVisibleDates();
        pager().forward();
        settle();
        EXPECT_EQ(pager().currentIndex(), 2);
        EXPECT_EQ(pager().currentVisibleDates().value(0).date(), c.forwardFirst);
        // Page, calendar state and controller each report the dates, and all of them have to agree
        // with the pager after the move.
        EXPECT_EQ(pager().currentPage()->dates(), pager().currentVisibleDates());
        EXPECT_EQ(calendar->state().visibleDates(), pager().currentVisibleDates());
        EXPECT_EQ(controller.getVisibleDates(), pager().currentVisibleDates());
        ASSERT_TRUE(controller.displayDate());
        EXPECT_EQ(controller.displayDate()->date(), c.forwardDisplay);
        EXPECT_EQ(pager().slotDates(0).value(0).date(), c.beyond);
        EXPECT_GT(viewChanges, changesBefore);
        for (const QDateTime &date : pager().currentVisibleDates()) {
            EXPECT_EQ(date.time(), QTime(0, 0));
            // Qt numbers the days from Monday as 1, so less than 6 leaves out Saturday and Sunday.
            if (c.view == CalendarView::workWeek) {
                EXPECT_LT(date.date().dayOfWeek(), 6) << date.toString(Qt::ISODate).toStdString();
            }
            if (c.view == CalendarView::timelineMonth) {
                EXPECT_EQ(date.date().month(), 6);
            }
        }

        // The (zero-tall) header follows the dates all the same.
        EXPECT_EQ(calendar->header()->title(),
                  calendarTitleText(c.view, pager().currentVisibleDates(), std::nullopt, QStringLiteral("en_US")));

        // Going back returns to slot 1 and to the dates it started with, although the slots were
        // refilled in between.
        pager().backward();
        settle();
        EXPECT_EQ(pager().currentIndex(), 1);
        EXPECT_EQ(pager().currentVisibleDates().value(0).date(), c.slots.at(1));
        EXPECT_EQ(calendar->state().visibleDates(), pager().currentVisibleDates());
        // Destroys the calendar before the next case replaces the controller it was shown with.
        calendar.reset();
    }
}

TEST_F(CalendarPagerTest, PagesStepByCalendarDaysAcrossTheClockChanges)
{
    // Europe/Berlin: the clocks go back on 27 October and forward on 31 March.
    for (const char *display : {"2024-10-23T10:00", "2024-03-27T10:00"}) {
        SCOPED_TRACE(display);
        controller = CalendarViewController();
        show(configFor(CalendarView::week, display));
        const QDate first = pager().currentVisibleDates().first().date();
        // The first page holds the clock change, so seven days are not 168 hours. From midnight on
        // 23 October 168 hours would end at 23:00 on the 29th, and from 27 March at 01:00 on 3
        // April. The step has to count dates and land on midnight.
        pager().showNeighbourDates(true, 7);
        settle();
        const QList<QDateTime> &dates = pager().currentVisibleDates();
        ASSERT_EQ(dates.size(), 7);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(dates.at(i).date(), first.addDays(7 + i));
            EXPECT_EQ(dates.at(i).time(), QTime(0, 0));
        }
        EXPECT_EQ(calendar->state().visibleDates(), dates);
        calendar.reset();
    }
}

TEST(CalendarPagerLimits, MovesPastTheLimitsAreRefusedAndRightToLeftSwapsTheRules)
{
    // Builds consecutive midnights, the form in which the limit functions take a page's dates.
    auto dates = [](const char *first, int count) {
        QList<QDateTime> list;
        const QDate start = QDate::fromString(QString::fromLatin1(first), Qt::ISODate);
        for (int i = 0; i < count; ++i)
            list.append(QDateTime(start.addDays(i), QTime(0, 0)));
        return list;
    };
    const QDate min(2025, 1, 1);
    const QDate max(2025, 6, 30);
    struct Case {
        CalendarView view;
        QList<QDateTime> shown;
        bool rightToLeft;
        bool next;
        bool previous;
    };
    // A move is refused if the page it leads to lies wholly past a limit: from 30 June the next
    // day is 1 July, after the maximum. A month is judged by the middle of its grid; 26 May plus
    // 21 days is 16 June, so the next month would be July. Right to left the two answers change
    // places, as the same day shows. The schedule may move both ways even at the limit.
    const Case cases[] = {
        {CalendarView::day, dates("2025-06-30", 1), false, false, true},
        {CalendarView::day, dates("2025-06-29", 1), false, true, true},
        {CalendarView::day, dates("2025-01-01", 1), false, true, false},
        // The month grid of June (its middle date is in June) and of May.
        {CalendarView::month, dates("2025-05-26", 42), false, false, true},
        {CalendarView::month, dates("2025-04-28", 42), false, true, true},
        // A work week ending Friday 27 June: the next working day, Monday 30, is allowed.
        {CalendarView::workWeek, dates("2025-06-23", 5), false, true, true},
        {CalendarView::day, dates("2025-06-30", 1), true, true, false},
        {CalendarView::schedule, dates("2025-06-30", 1), false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << int(c.view) << " from " << c.shown.first().toString().toStdString()
                                        << (c.rightToLeft ? " rtl" : ""));
        EXPECT_EQ(canMoveToNextView(c.view, min, max, c.shown, c.rightToLeft), c.next);
        EXPECT_EQ(canMoveToPreviousView(c.view, min, max, c.shown, c.rightToLeft), c.previous);
    }
}

TEST_F(CalendarPagerTest, AfterAMoveOnlyTheShownPageHoldsItems)
{
    source.add("design review", "2024-05-16T10:00", "2024-05-16T11:00");
    // This item lies a week later, so it belongs to the page that the move below brings in.
    source.add("retro", "2024-05-23T15:00", "2024-05-23T16:00");
    CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T09:00");
    config.timeZone = QStringLiteral("UTC");
    show(config);
    CalendarPageWidget *shown = pager().currentPage();
    // The items are optional, because a page that is not shown may have none set at all.
    ASSERT_TRUE(shown->items());
    QStringList starts;
    for (const CalendarItem &item : *shown->items())
        starts << item.subject + u'@' + item.actualStartTime.toString(QStringLiteral("MM-dd HH:mm"));
    // Shown in UTC: two hours before Berlin's summer time.
    EXPECT_TRUE(starts.contains(QStringLiteral("design review@05-16 08:00"))) << starts.join(u',').toStdString();

    pager().forward();
    settle();
    EXPECT_EQ(pager().currentPage(), pager().page(2));
    ASSERT_TRUE(pager().currentPage()->items());
    EXPECT_FALSE(pager().currentPage()->items()->isEmpty());
    // Unset and empty are both accepted for the pages left behind; what counts is that neither
    // still holds items or takes itself for the current page.
    for (int slot : {0, 1}) {
        EXPECT_TRUE(!pager().page(slot)->items() || pager().page(slot)->items()->isEmpty()) << "slot " << slot;
        EXPECT_FALSE(pager().page(slot)->isCurrent());
    }
    EXPECT_TRUE(pager().currentPage()->isCurrent());
}

TEST_F(CalendarPagerTest, PagesAndRulerScrollTogether)
{
    show(configFor(CalendarView::week, "2024-05-15T02:00"));
    CalendarPageWidget *shown = pager().currentPage();
    TimeRulerColumn *ruler = pager().rulerColumn();
    // The ruler is used directly further down, so a null pointer has to end the test here.
    ASSERT_NE(ruler, nullptr);
    // Opened at the display time: 2 hours of 40-pixel slots.
    EXPECT_EQ(shown->timeAxisOffset(), 80);
    EXPECT_EQ(pager().rulerScroll().offset(), 80);

    // Scrolling the shown page by 120 takes it from 80 to 200, and the hidden pages and the ruler
    // have to follow, so that a neighbour moving in already stands at the same time of day.
    wheel(shown, -240);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(pager().page(slot)->timeAxisOffset(), 200) << "slot " << slot;
    EXPECT_EQ(pager().rulerScroll().offset(), 200);

    // The link works from the ruler's side too: 200 + 120 = 320.
    wheel(ruler, -240);
    EXPECT_EQ(shown->timeAxisOffset(), 320);
    // The axis ends where the last slot meets the page's bottom: 24 x 40 - (600 - 60).
    wheel(shown, -2400);
    // The wheel asked for 1200 pixels more, but the offset stops at 420, and the equally large
    // turn back stops at 0.
    EXPECT_EQ(shown->maxScrollExtent(), 420);
    EXPECT_EQ(pager().rulerScroll().offset(), 420);
    wheel(ruler, 2400);
    EXPECT_EQ(shown->timeAxisOffset(), 0);

    // Moves off the zero position first, since an offset of 0 after the page change could also
    // come from a reset.
    wheel(shown, -240);
    pager().forward();
    settle();
    EXPECT_EQ(pager().currentPage()->timeAxisOffset(), 120);
    EXPECT_EQ(pager().rulerScroll().offset(), 120);
}

TEST_F(CalendarPagerTest, APageOpensAtTheDisplayTimeAndKeepsItsTopTimeWhenSlotsGrow)
{
    // The offset is the display hour times the slot height, held to the end of the axis. 14:00
    // gives 14 x 80 = 1120 and 09:30 gives 760. 23:00 would need 1840, but the last reachable
    // offset is 1920 - 540 = 1380.
    struct Case {
        const char *display;
        double offset;
    };
    // 80-pixel slots: the axis is 1920 long and shows 540 of it.
    const Case cases[] = {{"2024-05-15T14:00", 1120}, {"2024-05-15T23:00", 1380}, {"2024-05-15T00:00", 0},
                          {"2024-05-15T09:30", 760}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        controller = CalendarViewController();
        CalendarViewWidgetConfig config = configFor(CalendarView::week, c.display);
        config.timeSlotSettings.timeIntervalHeight = 80;
        show(config);
        EXPECT_EQ(pager().currentPage()->timeAxisOffset(), c.offset);
        calendar.reset();
    }

    controller = CalendarViewController();
    CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T08:00");
    show(config);
    ASSERT_EQ(pager().currentPage()->timeAxisOffset(), 320);
    // A new slot height keeps the time at the top, not the pixel offset: 8 hours were 320 pixels
    // at 40 each and are 480 at 60.
    config.timeSlotSettings.timeIntervalHeight = 60;
    calendar->setConfig(config);
    settle();
    EXPECT_EQ(pager().currentPage()->timeAxisOffset(), 480);
    EXPECT_EQ(pager().rulerScroll().offset(), 480);
}

// The day's end was out of reach when the calendar moved there; all-day rows that arrive
// later shrink the slots' viewport, and the axis goes on so the display time stays in view,
// until the person scrolls.
TEST_F(CalendarPagerTest, TheTimeAxisGoesOnToTheDisplayTimeWhenAllDayRowsArriveAfterIt)
{
    CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T23:00");
    config.timeSlotSettings.timeIntervalHeight = 80;
    show(config);
    // 80-pixel slots: the axis is 1920 long and shows 540 of it, so 23:00 is out of reach.
    CalendarPageWidget *page = pager().currentPage();
    ASSERT_EQ(page->timeAxisOffset(), 1380);
    // Gives the hour at the lower edge of the viewport. At the start this is (1380 + 540) / 80 =
    // 24, the end of the day.
    const auto bottomTime = [&] {
        const PageProbe probe = probePage(*page);
        return (probe.scrollOffset + probe.viewportExtent) / 80.0;
    };
    ASSERT_EQ(bottomTime(), 24);

    // Each event is announced by itself, so the all-day area grows in several steps and the axis
    // has to keep up with each of them. With six rows of 21 the viewport loses 126 pixels, and the
    // last reachable offset goes from 1380 to 1506.
    for (const char *id : {"a", "b", "c", "d", "e", "f"}) {
        source.add(id, "2024-05-16T00:00", "2024-05-17T00:00", true);
        source.notifyListeners(CalendarDataSourceAction::add, {QString::fromLatin1(id)});
    }
    advance(300);
    settle();
    ASSERT_GT(page->shownAllDayHeight(), 84) << "the rows came in expanded";
    EXPECT_EQ(page->timeAxisOffset(), page->maxScrollExtent());
    EXPECT_EQ(bottomTime(), 24) << "the end of the day stays in view";

    // Scrolled by the person: a later change of the rows leaves the axis where it was put.
    QWheelEvent wheel(QPointF(400, 500), QPointF(400, 500), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &wheel);
    settle();
    const double scrolled = page->timeAxisOffset();
    // Makes sure that the wheel really left the end of the axis; otherwise the final comparison
    // could not tell a kept offset from one that follows the end.
    ASSERT_LT(scrolled, page->maxScrollExtent());
    QTest::mouseClick(pager().rulerColumn()->expanderButton(), Qt::LeftButton);
    advance(300);
    settle();
    EXPECT_EQ(page->timeAxisOffset(), scrolled);
}

TEST_F(CalendarPagerTest, TheExpanderOpensAndClosesTheAllDayAreaOfEveryPage)
{
    showSixAllDayEvents();
    TimeRulerColumn *ruler = pager().rulerColumn();
    ASSERT_TRUE(ruler->showsExpander());
    EXPECT_EQ(ruler->topBoxHeight(), 60 + 84);
    EXPECT_EQ(pager().currentPage()->shownAllDayHeight(), 84);

    QTest::mouseClick(ruler->expanderButton(), Qt::LeftButton);
    // Lets the opening animation run out before heights are read, as they change while it plays.
    advance(300);
    settle();
    // One click reports one new value, so the list shows both what was stored and that it was
    // stored once.
    EXPECT_EQ(storedExpanded, QList<bool>{true});
    // The neighbours open along with the shown page, so a later move does not change the height of
    // the area.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(pager().page(slot)->isAllDayExpanded());
    EXPECT_EQ(pager().currentPage()->shownAllDayHeight(), 126);
    EXPECT_EQ(ruler->topBoxHeight(), 60 + 126);
    EXPECT_EQ(ruler->expanderRotation(), 180);
    // The time slots start lower, and so the axis can scroll further.
    EXPECT_EQ(pager().currentPage()->maxScrollExtent(), 960 - (600 - 60 - 126));

    QTest::mouseClick(ruler->expanderButton(), Qt::LeftButton);
    advance(300);
    settle();
    // Closing adds a second entry and brings the box back to the four visible rows, 60 + 84.
    EXPECT_EQ(storedExpanded, (QList<bool>{true, false}));
    EXPECT_EQ(ruler->topBoxHeight(), 60 + 84);
    EXPECT_EQ(ruler->expanderRotation(), 0);
}

TEST_F(CalendarPagerTest, APlusCountUnderTheHiddenBarsOpensTheAllDayAreaOfEveryPage)
{
    showSixAllDayEvents();
    CalendarPageWidget *page = pager().currentPage();
    // The 16th is the second column of 750 / 7; its count stands in the last row of 84.
    const QPoint marker(int(750.0 / 7 + 15), 60 + 84 - 11);
    // With a page width of 750 the point is x = 107 + 15 = 122, inside the second column, and y =
    // 133, inside the fourth row, which runs from 123 to 144.
    const std::optional<CalendarPageHit> hit = page->content().hitTest(marker);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->element, CalendarElement::moreAppointmentRegion);
    QTest::mouseClick(page, Qt::LeftButton, {}, marker);
    advance(300);
    settle();
    // A tap on the count goes the same way as the expander: the choice is stored once and applies
    // to all three slots.
    EXPECT_EQ(storedExpanded, QList<bool>{true});
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(pager().page(slot)->isAllDayExpanded());
    // Open, every bar shows and no count is left to tap.
    EXPECT_NE(page->content().hitTest(marker)->element, CalendarElement::moreAppointmentRegion);
}

TEST(TimeRulerColumn, TopBoxExpanderAndZoneLabelsFollowTheAllDayArea)
{
    struct Case {
        double content;
        double expansion;
        std::optional<QString> zone;
        std::optional<QString> secondZone;
        double topBox;
        bool expander;
        QStringList labels;
    };
    // Up to 84 pixels of rows are shown in any case, and only the rest depends on the expansion.
    // With 126 the rest is 42, so the box is 60 + 84 closed and 60 + 126 open. Content of exactly
    // 84 leaves no rest, so there is no expander even with an expansion of 1. A zone label is the
    // last part of the zone name with spaces for underscores.
    const Case cases[] = {
        {60, 0, std::nullopt, std::nullopt, 60 + 60, false, {}},
        {126, 0, QStringLiteral("UTC"), QStringLiteral("Asia/Ho_Chi_Minh"), 60 + 84, true, {"UTC", "Ho Chi Minh"}},
        {126, 1, QStringLiteral("America/New_York"), QStringLiteral("Europe/Berlin"), 60 + 126, true,
         {"New York", "Berlin"}},
        {84, 1, QStringLiteral("UTC"), std::nullopt, 60 + 84, false, {}},
    };
    // Declared outside the loop so that it outlives each ruler that is given its address.
    LinkedScrollController scroll(std::make_shared<LinkedScrollGroup>());
    for (const Case &c : cases) {
        TimeRulerColumn ruler(&scroll);
        ruler.resize(51, 600);
        TimeRulerColumnInputs inputs;
        inputs.viewHeaderHeight = 60;
        inputs.timeLabelWidth = 50;
        // Splits the content the way the inputs expect it: the part that is always visible and the
        // overflow, which is never negative. 60 gives 60 and 0, 126 gives 84 and 42.
        inputs.collapsedAllDayHeight = std::min(c.content, 84.0);
        inputs.allDayOverflow = std::max(0.0, c.content - 84);
        inputs.expansion = c.expansion;
        inputs.timeZone = c.zone;
        inputs.secondaryTimeZone = c.secondZone;
        ruler.setInputs(inputs);
        EXPECT_EQ(ruler.topBoxHeight(), c.topBox) << c.content;
        EXPECT_EQ(ruler.showsExpander(), c.expander) << c.content;
        EXPECT_EQ(ruler.zoneLabels(), c.labels);
    }
    // Only the last of the three parts is kept, not everything after the first slash.
    EXPECT_EQ(timeZoneLabelText(QStringLiteral("America/Argentina/Buenos_Aires")), QStringLiteral("Buenos Aires"));
}

TEST_F(CalendarPagerTest, TheRulerColumnStandsBesideDayColumnsButNotBesideAMonth)
{
    struct Case {
        CalendarView view;
        double rulerSetting;
        double labelWidth;
        bool ruler;
    };
    // A setting of -1 leaves the width to the view, 50 for the week and 30 for the timeline week,
    // while 60 is taken as it stands. The two month views have no time labels and ignore the 52,
    // but the timeline month still shows its ruler column.
    const Case cases[] = {
        {CalendarView::week, -1, 50, true},
        {CalendarView::week, 60, 60, true},
        {CalendarView::month, 52, 0, false},
        {CalendarView::timelineMonth, 52, 0, true},
        {CalendarView::timelineWeek, -1, 30, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << int(c.view));
        controller = CalendarViewController();
        CalendarViewWidgetConfig config = configFor(c.view, "2024-05-15T09:00");
        config.timeSlotSettings.timeRulerSize = c.rulerSetting;
        show(config);
        EXPECT_EQ(pager().timeLabelWidth(), c.labelWidth);
        EXPECT_EQ(pager().rulerColumn()->isVisible(), c.ruler);
        if (c.ruler) {
            // The column is one pixel wider than its labels, so in a timeline month it is a single
            // pixel wide. The page starts at the label width and so lies over that pixel's place.
            EXPECT_EQ(pager().rulerColumn()->width(), c.labelWidth + 1);
        }
        // The shown page rests right of the ruler and fills the rest of the width.
        EXPECT_EQ(pager().currentPage()->geometry().left(), c.labelWidth);
        EXPECT_EQ(pager().currentPage()->geometry().width(), 800 - c.labelWidth);
        // Its neighbours wait outside the page area (behind the ruler at most).
        const QRect pageArea(int(c.labelWidth), 0, 800 - int(c.labelWidth), 600);
        // Whichever slot is shown, the other two must not reach into the area, or parts of them
        // would be seen or clicked.
        for (int slot = 0; slot < 3; ++slot) {
            if (pager().page(slot) != pager().currentPage()) {
                EXPECT_FALSE(pageArea.intersects(pager().page(slot)->geometry())) << "slot " << slot;
            }
        }
        calendar.reset();
    }
}

TEST_F(CalendarPagerTest, OnTouchPlatformsAMoveSlidesForAQuarterOfASecond)
{
    show(configFor(CalendarView::day, "2024-05-15T09:00"));
    CalendarPagerConfig config = pager().config();
    // Changed on the running pager and handed back through setConfig, so only the way of moving
    // differs from the other tests.
    config.isMobilePlatform = true;
    pager().setConfig(config);
    settle();
    // Taken before the move, to tell a page that is sliding from one that has come to rest.
    const QPoint restingAt = pager().currentPage()->pos();
    pager().navigateRight();
    // A second move while the first slides is dropped.
    pager().navigateRight();
    // Stops in the middle of the slide. The page has left its place, but the index still names the
    // old slot, since it changes only when the slide has ended.
    advance(120);
    EXPECT_TRUE(pager().isMoving());
    EXPECT_NE(pager().page(1)->pos(), restingAt);
    EXPECT_EQ(pager().currentIndex(), 1);
    advance(200);
    settle();
    EXPECT_FALSE(pager().isMoving());
    EXPECT_EQ(pager().currentIndex(), 2);
    EXPECT_EQ(pager().dragOffset(), 0);
    EXPECT_EQ(pager().currentPage()->pos(), restingAt);
    // The 16th and not the 17th: the second request was dropped, not kept for later.
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 5, 16));
}

TEST_F(CalendarPagerTest, AMonthPageTakesNewItemsInPlaceAndEachCellGetsItsDaysItems)
{
    source.add("planning", "2024-05-14T10:00", "2024-05-14T11:00");
    QList<MonthCellInfo> painted;
    CalendarViewWidgetConfig config = configFor(CalendarView::month, "2024-05-15T09:00");
    // Records the cells instead of drawing them. The list is captured by reference and goes on
    // filling as long as the calendar paints.
    config.monthCellBuilder = [&painted](QPainter &, const QRectF &, const MonthCellInfo &cell) { painted.append(cell); };
    show(config);
    CalendarPageWidget *shown = pager().currentPage();
    // The index wraps around, so slot 2 is followed by slot 0.
    const CalendarPageWidget *neighbour = pager().page((pager().currentIndex() + 1) % 3);
    // Returns a copy taken from the page at the time of the call, so calling it again after a
    // change shows the new items. A day outside the grid gives an empty cell.
    auto cellOf = [shown](QDate day) {
        for (const MonthCellInfo &cell : shown->monthCells().cells()) {
            if (cell.date.date() == day)
                return cell;
        }
        return MonthCellInfo{};
    };
    ASSERT_EQ(shown->monthCells().cells().size(), 42);
    // A cell hands out the source's own objects, which are the ids here, and not the calendar
    // items made from them.
    EXPECT_EQ(cellOf(QDate(2024, 5, 14)).items, QVariantList{QStringLiteral("planning")});
    EXPECT_TRUE(cellOf(QDate(2024, 5, 15)).items.isEmpty());
    EXPECT_EQ(cellOf(QDate(2024, 5, 15)).visibleDates, pager().currentVisibleDates());

    // The screen's cell painter draws every cell of the shown page with that day's items,
    // into the page's cached body: drawing the page again without a change asks nothing.
    shown->grab();
    // Showing the calendar may already have painted cells, so there can be more than 42 entries;
    // the last 42 are the newest full pass.
    ASSERT_GE(painted.size(), 42);
    const QList<MonthCellInfo> drawn = painted.mid(painted.size() - 42);
    // Cells run in date order from 29 April, so 14 May is number 15.
    EXPECT_EQ(drawn.at(15).date.date(), QDate(2024, 5, 14));
    EXPECT_EQ(drawn.at(15).items, QVariantList{QStringLiteral("planning")});
    painted.clear();
    shown->grab();
    EXPECT_TRUE(painted.isEmpty());

    // A copy from before the change, to compare with afterwards.
    const std::optional<QList<CalendarItem>> neighbourItems = neighbour->items();
    painted.clear();
    source.add("offsite", "2024-05-16T00:00", "2024-05-17T00:00", true);
    // The page takes up the new event when the listeners are told, and the event has to be in the
    // source by then.
    source.notifyListeners(CalendarDataSourceAction::add, {QStringLiteral("offsite")});
    settle();
    // The same page widget is still shown, so the items were replaced in place. The earlier event
    // keeps its cell, and the hidden neighbour is left as it was.
    EXPECT_EQ(pager().currentPage(), shown);
    EXPECT_EQ(cellOf(QDate(2024, 5, 16)).items, QVariantList{QStringLiteral("offsite")});
    EXPECT_EQ(cellOf(QDate(2024, 5, 14)).items, QVariantList{QStringLiteral("planning")});
    EXPECT_EQ(neighbour->items(), neighbourItems);
    // New items draw the cells anew.
    shown->grab();
    // The cached body had to be dropped for this pass. 16 May is two cells after the 14th, so
    // number 17.
    ASSERT_GE(painted.size(), 42);
    EXPECT_EQ(painted.mid(painted.size() - 42).at(17).items, QVariantList{QStringLiteral("offsite")});
}
