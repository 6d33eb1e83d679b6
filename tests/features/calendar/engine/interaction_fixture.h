/*
 * Drives a calendar widget the way a user would and collects what comes back. A test builds its
 * configuration with interactiveConfig, whose callbacks append to the lists at the end of the
 * class, turns a day, time or month cell into a widget point, and feeds that point to the press,
 * move, wheel or drag helpers. The point helpers measure the current page on each call, so a point
 * taken before a scroll or page change is stale afterwards.
 */
#pragma once

#include "engine_widget_fixture.h"

#include "app/features/calendar/engine/interaction/page_interaction.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/interaction/preview_layers.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/view_page_content.h"

#include <QApplication>
#include <QTest>

#include <ostream>

// Lives in the global namespace beside QDateTime, where GoogleTest finds it by argument-dependent
// lookup. Milliseconds are printed so that two times less than a second apart don't look equal in
// a failure message.
inline void PrintTo(const QDateTime &t, std::ostream *out) { *out << t.toString(Qt::ISODateWithMs).toStdString(); }

namespace quorin::calendar_engine::test {

// An 800 x 600 calendar whose pointer handling is driven with QTest presses, moves and
// releases on the manual clock; every callback the screens would receive is recorded, and
// so is every change the data source announces.
class InteractionTest : public EngineWidgetTest {
protected:
    void SetUp() override
    {
        EngineWidgetTest::SetUp();
        sourceListener = source.listeners.add([this](CalendarDataSourceAction action, const QList<QVariant> &objects) {
            sourceChanges.append({action, objects});
        });
    }
    void TearDown() override
    {
        // Goes before the base teardown because the listener captures this fixture and appends to
        // its lists.
        source.listeners.remove(sourceListener);
        EngineWidgetTest::TearDown();
    }

    CalendarViewWidgetConfig interactiveConfig(CalendarView view, const char *displayDate)
    {
        // The callbacks hold this fixture by pointer, so a widget built from the config must not
        // call them after the fixture is gone.
        CalendarViewWidgetConfig config = configFor(view, displayDate);
        config.allowAppointmentResize = true;
        config.monthViewSettings.appointmentDisplayMode = MonthAppointmentDisplayMode::appointment;
        config.monthViewSettings.appointmentDisplayCount = 3;
        config.onDrop = [this](const AppointmentDropInfo &info) { drops.append(info); };
        config.onDragStart = [this](const AppointmentDragStartInfo &info) { dragStarts.append(info); };
        config.onRangeSelected = [this](const RangeSelectInfo &info) { ranges.append(info); };
        config.onResizeStart = [this](const ResizeStartInfo &info) { resizeStarts.append(info); };
        config.onResizeEnd = [this](const ResizeEndInfo &info) { resizeEnds.append(info); };
        return config;
    }

    PagerInteraction &interaction() { return *calendar->interaction(); }
    CalendarPageWidget &currentPage() { return *pager().currentPage(); }
    PageInteraction &currentPageInteraction() { return *interaction().currentPageInteraction(); }
    PageProbe probe() { return probePage(currentPage()); }
    // The cast is to a reference, so a page with other content throws std::bad_cast instead of
    // giving a count.
    int layoutCount(CalendarPageWidget &page) { return dynamic_cast<ViewPageContent &>(page.content()).layoutCount(); }
    int layoutsOfAllPages()
    {
        int total = 0;
        for (int slot = 0; slot < 3; ++slot)
            total += layoutCount(*pager().page(slot));
        return total;
    }

    // A point of the current page's time slots (page widget coordinates) in day column
    // `column` at `time`, `dy` pixels further down.
    QPoint slotPoint(int column, QTime time, double dy = 0)
    {
        const PageProbe p = probe();
        const double columnWidth = p.width() / p.dates().size();
        const double x = columnWidth * column + columnWidth / 2;
        // The minutes are divided by 60, which fits slots of one hour: at a slot size of 40, 09:30
        // lies 9.5 * 40 = 380 below the body's top, less what is scrolled away.
        const double y = p.bodyTop() + (time.hour() * 60 + time.minute()) / 60.0 * p.slotSize() - p.scrollOffset + dy;
        return QPointF(x, y).toPoint();
    }
    QPoint allDayPoint(int column, double dy = 10)
    {
        const PageProbe p = probe();
        const double columnWidth = p.width() / p.dates().size();
        return QPointF(columnWidth * column + columnWidth / 2, p.headerHeight() + dy).toPoint();
    }
    QPoint monthCellPoint(int index, double dy = 40)
    {
        const PageProbe p = probe();
        const double w = p.width() / 7;
        const double h = (p.height() - p.headerHeight()) / 6;
        // Seven columns by six week rows: index 17 is column 17 % 7 = 3 in row 17 / 7 = 2.
        return QPointF(w * (index % 7) + w / 2, p.headerHeight() + h * (index / 7) + dy).toPoint();
    }

    void press(QWidget *on, QPoint at) { QTest::mousePress(on, Qt::LeftButton, Qt::NoModifier, at); }
    void moveTo(QWidget *on, QPoint at)
    {
        QTest::mouseMove(on, at);
        QCoreApplication::processEvents();
    }
    void release(QWidget *on, QPoint at)
    {
        QTest::mouseRelease(on, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }
    // Press, a first move past the drag distance, then `steps` moves to `to`.
    void dragPressed(QWidget *on, QPoint from, QPoint to, int steps = 4)
    {
        press(on, from);
        // One pixel more than the drag distance turns the press into a drag before the pointer
        // heads for `to`. The loop's last step lands on `to` exactly, and the button stays down
        // for the caller to release.
        const QPoint start = from + QPoint(0, QApplication::startDragDistance() + 1);
        moveTo(on, start);
        for (int i = 1; i <= steps; ++i)
            moveTo(on, start + (to - start) * i / steps);
    }
    void drag(QWidget *on, QPoint from, QPoint to, int steps = 4)
    {
        dragPressed(on, from, to, steps);
        release(on, to);
    }
    void tap(QWidget *on, QPoint at)
    {
        press(on, at);
        release(on, at);
    }
    void hoverAt(QWidget *on, QPoint at)
    {
        // Built by hand with no button held, so that it arrives as a hover whatever was pressed
        // before.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), on->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(on, &move);
    }
    void wheel(QWidget *on, QPoint at, int angle, Qt::KeyboardModifiers modifiers,
               Qt::ScrollPhase phase = Qt::NoScrollPhase, QPoint pixels = QPoint(), ulong timestamp = 0)
    {
        QWheelEvent event(QPointF(at), on->mapToGlobal(QPointF(at)), pixels, QPoint(0, angle), Qt::NoButton,
                          modifiers, phase, false);
        event.setTimestamp(timestamp);
        QApplication::sendEvent(on, &event);
    }
    // Lets the steps queued for after the frame run.
    void frame()
    {
        // The first pass delivers what is already posted, so the frame sees it; the second
        // delivers what the frame itself posted.
        QCoreApplication::processEvents();
        calendar->runFrame();
        QCoreApplication::processEvents();
    }

    struct SourceChange {
        CalendarDataSourceAction action;
        QList<QVariant> objects;
    };
    ListenerList<CalendarDataSourceAction, const QList<QVariant> &>::Handle sourceListener;
    QList<SourceChange> sourceChanges;
    QList<AppointmentDropInfo> drops;
    QList<AppointmentDragStartInfo> dragStarts;
    QList<RangeSelectInfo> ranges;
    QList<ResizeStartInfo> resizeStarts;
    QList<ResizeEndInfo> resizeEnds;
};

// QVariant::value gives a default record when the variant can't be converted, so a wrong type
// shows up as default fields.
inline AppointmentRecord recordOf(const QVariant &v) { return v.value<AppointmentRecord>(); }

} // namespace quorin::calendar_engine::test
