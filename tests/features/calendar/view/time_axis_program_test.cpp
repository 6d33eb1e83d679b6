// The calendar tab's time axis and all-day rows in the signed-out program, as a person
// sees them: the current time stands in view when the tab first shows, and a day with
// more all-day items than the collapsed rows hold keeps its "+N" marker, which opens the
// rows, after every collapse.

#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/engine/views/time_ruler_column.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/ui/quorin_button.h"
#include "tests/features/calendar/view/signed_out_program.h"
#include "tests/support/local_zone.h"

#include <QTest>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {

using test::LocalZone;

// The whole-hour zone in which it is now between 08:00 and 09:00: the morning, where the
// time axis has hours to go on either side of the current time.
QByteArray zoneWhereItIsEightNow()
{
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    int east = (8 - utcHour + 24) % 24;
    if (east > 14)
        east -= 24;
    // The sign of the Etc zones is POSIX's: Etc/GMT-9 is nine hours east of Greenwich.
    return east >= 0 ? "Etc/GMT-" + QByteArray::number(east) : "Etc/GMT+" + QByteArray::number(-east);
}

class TimeAxisProgram : public test::SignedOutProgram {
protected:
    void openCalendarTab()
    {
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::processEvents();
        test::pressWithControl(window, Qt::Key_5);
        ASSERT_TRUE(test::spinUntil([&] {
            screen = nullptr;
            for (calendar_view::CalendarScreen *found : window.findChildren<calendar_view::CalendarScreen *>())
                if (found->isVisible())
                    screen = found;
            return screen && screen->mainView() && screen->mainView()->pager() && screen->mainView()->isVisible()
                   && !screen->dataSource().events().isEmpty();
        }, 20s));
    }

    CalendarPager &pager() { return *screen->mainView()->pager(); }
    CalendarPageWidget &page() { return *pager().currentPage(); }

    calendar_view::CalendarScreen *screen = nullptr;
};

// The program started in a zone where it is morning now.
class TimeAxisOpening : public TimeAxisProgram {
protected:
    void SetUp() override
    {
        zone.emplace(zoneWhereItIsEightNow());
        TimeAxisProgram::SetUp();
    }
    void TearDown() override
    {
        TimeAxisProgram::TearDown();
        zone.reset();
    }
    std::optional<LocalZone> zone;
};

} // namespace

TEST_F(TimeAxisOpening, TheCurrentTimeShowsBelowAWholeHourLabelWhenTheCalendarTabFirstShows)
{
    ASSERT_EQ(QDateTime::currentDateTime().time().hour(), 8);
    openCalendarTab();
    // The opening scroll comes after the first frame.
    std::optional<QDateTime> top;
    ASSERT_TRUE(test::spinUntil([&] { return (top = page().topTime()) && top->time().hour() >= 7; }, 5s));
    test::spin(300ms);
    top = page().topTime();
    ASSERT_TRUE(top);
    const PageProbe probe = probePage(page());
    const QDateTime now = page().now();
    const double minutesShown = probe.viewportExtent / probe.slotSize() * probe.minutesPerSlot();
    EXPECT_LT(*top, now) << "the current time is not hidden above the slots";
    EXPECT_GT(top->secsTo(now), 10 * 60) << "the current-time line stands clear of the header";
    EXPECT_LT(top->secsTo(now) / 60.0, minutesShown);
    EXPECT_EQ(top->time().minute(), 30) << "no hour label is cut by the top edge";
}

TEST_F(TimeAxisProgram, APlusMarkerUnderCollapsedAllDayRowsOpensThemAfterEveryCollapse)
{
    openCalendarTab();
    ASSERT_GE(page().dates().size(), 7);
    const QDateTime day = page().dates().at(2);
    // Six all-day events on one day of the shown week, written as the editor writes them.
    const auto controller = providers().notifier(calendarEventListControllerProvider(TabType::calendar));
    std::optional<CalendarEntity> calendar;
    for (const EventEntity &event : controller->events())
        if (event.calendar.owned.value_or(false) && !calendar)
            calendar = event.calendar;
    ASSERT_TRUE(calendar);
    for (int i = 1; i <= 6; ++i) {
        NewEventFields fields;
        fields.calendar = *calendar;
        fields.title = QStringLiteral("Workshop %1").arg(i);
        fields.isAllDay = true;
        fields.start = QDateTime(day.date(), QTime(0, 0));
        fields.end = fields.start.addDays(1);
        fields.id = generateLocalId();
        // As the editor hands it over: its times as given, not moved with the sample dates.
        fields.isLocallyChanged = true;
        const EventEntity event = createEventEntity(fields);
        ASSERT_TRUE(test::runAsync(saveOrDeleteEventWithUndo(providers(), true, event, std::nullopt, fields.end,
                                                             fields.start, TabType::calendar),
                                   5s)
                        .isValue());
    }
    QTest::mouseMove(&page(), QPoint(page().width() / 2, page().height() - 20));

    TimeRulerColumn *ruler = pager().rulerColumn();
    const int column = 2;
    // The marker: the left end of the day's cell in the last collapsed row.
    const auto markerAt = [&] {
        const PageProbe probe = probePage(page());
        const double width = probe.width() / probe.dates().size();
        return QPoint(int(column * width + 15), int(probe.headerHeight() + kAllDayCollapsedLimit - 11));
    };
    const auto markerShown = [&] {
        const std::optional<CalendarPageHit> hit = page().content().hitTest(markerAt());
        return hit && hit->element == CalendarElement::moreAppointmentRegion;
    };
    ASSERT_TRUE(test::spinUntil([&] { return ruler->showsExpander(); }, 5s)) << "the rows outgrow the collapsed area";
    if (!page().isAllDayExpanded()) {
        QTest::mouseClick(ruler->expanderButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return page().allDayExpansion() == 1; }, 3s));
    }

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Collapsed with the expander: once the rows have closed, the marker stands.
        QTest::mouseClick(ruler->expanderButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return page().allDayExpansion() == 0; }, 3s));
        test::spin(200ms);
        EXPECT_TRUE(markerShown()) << "a +N marker shows under the collapsed rows";
        // The marker, clicked, opens the rows of every page.
        QTest::mouseClick(&page(), Qt::LeftButton, {}, markerAt());
        ASSERT_TRUE(test::spinUntil([&] { return page().allDayExpansion() == 1; }, 3s))
            << "the +N marker opens the rows";
        test::spin(200ms);
        EXPECT_FALSE(markerShown()) << "open, every bar shows and no marker is left";
    }
}
