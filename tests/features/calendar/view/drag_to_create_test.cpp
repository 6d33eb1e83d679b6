// The calendar tab's main view as a person moves about it: drag-to-create after changing
// the view, a date tapped in the side calendar, the time axis after the window grows.

#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "tests/features/calendar/view/signed_out_program.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {

class DragToCreate : public test::SignedOutProgram {
protected:
    void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key, modifiers);
    }

    // Ctrl+5: the calendar tab, loaded, with nothing over it.
    CalendarScreen *openCalendarTab()
    {
        closeStartDialogs();
        typeKey(Qt::Key_5, Qt::ControlModifier);
        CalendarScreen *screen = window.findChildren<CalendarScreen *>().value(0);
        const bool loaded =
            screen && test::spinUntil([&] { return screen->isVisible() && screen->isLoaded(); }, 20s);
        closeStartDialogs();
        return loaded ? screen : nullptr;
    }

    CalendarPageWidget *page(CalendarScreen *screen)
    {
        CalendarViewWidget *view = screen->mainView();
        return view && view->isVisible() && view->pager() ? view->pager()->currentPage() : nullptr;
    }

    // A press at 10:00 of the first day column, a drag down to 11:30, a release.
    void dragARange(CalendarPageWidget *on)
    {
        const PageProbe probe = probePage(*on);
        const double column = probe.width() / std::max<qsizetype>(1, probe.dates().size());
        const auto at = [&](double hours) {
            return QPointF(column / 2, probe.bodyTop() + hours * probe.slotSize() * 60 / probe.minutesPerSlot()
                                           - probe.scrollOffset)
                .toPoint();
        };
        const QPoint from = at(10), to = at(11.5);
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step) {
            QTest::mouseMove(on, from + (to - from) * step / 6);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(on, Qt::LeftButton, {}, to);
    }
};

} // namespace

TEST_F(DragToCreate, ARangeDrawnAfterAViewChangeOpensTheNewItemsPopup)
{
    CalendarScreen *screen = openCalendarTab();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(shellNotifiers().currentTab.value(), TabType::calendar);

    // The day view by its key, then the week view by its key: a range drawn in each opens
    // the popup of a new item.
    for (const auto &[key, type] : {std::pair{Qt::Key_1, CalendarType::day}, std::pair{Qt::Key_W, CalendarType::week}}) {
        SCOPED_TRACE(int(type));
        typeKey(key);
        CalendarPageWidget *shown = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            shown = page(screen);
            return screen->calendarType() == type && shown && probePage(*shown).layout
                   && screen->mainView()->state().currentView() == calendarViewOf(type);
        }, 10s));
        test::spin(300ms);
        const int routesBefore = int(window.routes().size());
        dragARange(page(screen));
        ASSERT_TRUE(test::spinUntil([&] { return int(window.routes().size()) > routesBefore; }, 5s))
            << "the drawn range opens the new item's popup";
        closeStartDialogs();
        test::spin(300ms);
    }
}

// A date two weeks away tapped in the side month calendar: the main week view moves there
// and shows that week's items, the same as paging there and back shows.
TEST_F(DragToCreate, ADateTappedInTheSideCalendarShowsItsWholePage)
{
    CalendarScreen *screen = openCalendarTab();
    ASSERT_NE(screen, nullptr);
    typeKey(Qt::Key_W);
    ASSERT_TRUE(test::spinUntil([&] {
        return screen->calendarType() == CalendarType::week && screen->mainView()
               && !screen->mainView()->state().visibleItems().isEmpty();
    }, 10s));
    CalendarViewWidget *side = screen->sideView();
    ASSERT_TRUE(side && side->isVisible() && side->pager());
    CalendarPageWidget *sidePage = side->pager()->currentPage();
    const PageProbe probe = probePage(*sidePage);
    ASSERT_EQ(probe.dates().size(), 42);
    const QList<QDateTime> before = screen->mainView()->state().visibleDates();
    ASSERT_FALSE(before.isEmpty());
    QDate target = before.last().date().addDays(10);
    if (probe.dates().first().date().daysTo(target) >= 42)
        target = before.first().date().addDays(-10);
    const int cell = int(probe.dates().first().date().daysTo(target));
    ASSERT_GE(cell, 0);
    ASSERT_LT(cell, 42);
    const double w = probe.width() / 7;
    const double h = (probe.height() - probe.headerHeight()) / 6;
    const QPoint at = QPointF(w * (cell % 7) + w / 2, probe.headerHeight() + h * (cell / 7) + h / 2).toPoint();
    QTest::mouseClick(sidePage, Qt::LeftButton, {}, at);
    const auto shownWeek = [&] {
        QSet<QString> shown;
        const QList<QDateTime> dates = screen->mainView()->state().visibleDates();
        for (const CalendarItem &item : screen->mainView()->state().visibleItems()) {
            if (item.startTime.date() >= dates.first().date() && item.startTime.date() <= dates.last().date())
                shown.insert(item.subject + item.startTime.toString(Qt::ISODate));
        }
        return shown;
    };
    ASSERT_TRUE(test::spinUntil([&] {
        const QList<QDateTime> dates = screen->mainView()->state().visibleDates();
        return !dates.isEmpty() && dates.first().date() <= target && dates.last().date() >= target;
    }, 5s)) << "the main view moves to the tapped date's week";
    test::spin(300ms);
    const QSet<QString> afterTap = shownWeek();

    // Next week and back with the keys, which page the view.
    typeKey(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return screen->mainView()->state().visibleDates().first().date() > target; }, 5s));
    // The page move ends before the next key pages back.
    ASSERT_TRUE(test::spinUntil([&] { return !screen->mainView()->pager()->isMoving(); }, 5s));
    test::spin(200ms);
    typeKey(Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] {
        const QList<QDateTime> dates = screen->mainView()->state().visibleDates();
        return dates.first().date() <= target && dates.last().date() >= target;
    }, 5s));
    test::spin(300ms);
    const QSet<QString> paged = shownWeek();
    EXPECT_FALSE(paged.isEmpty());
    EXPECT_EQ(afterTap, paged) << "the tapped week shows what paging there shows";
}

// The day view scrolled to the end of the day, then the window made taller: the time axis
// ends at midnight, not below it.
TEST_F(DragToCreate, TheTimeAxisNeverScrollsPastTheEndOfTheDay)
{
    CalendarScreen *screen = openCalendarTab();
    ASSERT_NE(screen, nullptr);
    typeKey(Qt::Key_1);
    CalendarPageWidget *shown = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        shown = page(screen);
        return screen->calendarType() == CalendarType::day && shown && probePage(*shown).layout;
    }, 10s));
    for (int step = 0; step < 60; ++step) {
        const QPointF at(shown->width() / 2.0, shown->height() * 0.7);
        QWheelEvent wheel(at, shown->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown, &wheel);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::spinUntil([&] {
        const PageProbe probe = probePage(*page(screen));
        return probe.maxScrollExtent > 0 && probe.scrollOffset >= probe.maxScrollExtent - 1;
    }, 5s)) << "scrolled to the end of the day";

    window.resize(window.width(), window.height() + 300);
    ASSERT_TRUE(test::spinUntil([&] {
        const PageProbe probe = probePage(*page(screen));
        return probe.viewportExtent > 0 && probe.maxScrollExtent >= 0 && page(screen)->height() > 0;
    }, 5s));
    test::spin(500ms);
    const PageProbe probe = probePage(*page(screen));
    EXPECT_LE(probe.scrollOffset, probe.maxScrollExtent + 0.5) << "the axis ends at midnight";
}
