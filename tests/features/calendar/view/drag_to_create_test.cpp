// Drag-to-create on the calendar tab as a person does it after changing the view: the
// range is drawn and opens the new item's popup in each view.

#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "tests/features/calendar/view/signed_out_program.h"

#include <QApplication>
#include <QTest>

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

    // The routes over the tabs (the sign-in prompt of a signed-out start) closed, as a
    // click beside them would.
    void closeRoutes()
    {
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::processEvents();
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
    closeRoutes();
    typeKey(Qt::Key_5, Qt::ControlModifier);
    ASSERT_EQ(shellNotifiers().currentTab.value(), TabType::calendar);
    CalendarScreen *screen = window.findChildren<CalendarScreen *>().value(0);
    ASSERT_TRUE(test::spinUntil([&] { return screen->isVisible() && screen->isLoaded(); }, 20s));
    closeRoutes();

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
        closeRoutes();
        test::spin(300ms);
    }
}
