/*
 * Drives a whole calendar widget on a page and checks what it shows, from the first load through
 * view switches, controller moves and themes to repaints. A test builds a config with configFor,
 * hands it to show, changes the config, controller, source or clock, and calls settle before it
 * reads the result back from the pager, the agenda list or a grabbed image. Tests that build a
 * second calendar drop the first before they replace the controller, since the widget listens to
 * it. The helpers at the top measure drawn lines and count layouts and paints.
 */
#include "engine_widget_fixture.h"

#include "app/core/state/value_notifier.h"
#include "app/features/calendar/engine/views/view_page_content.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <array>
#include <vector>

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

// A line drawn at a fractional position lands on one of the two pixels beside it.
int distance(const QColor &a, const QColor &b)
{
    // Adds up the channel differences, so black against white gives 765; alpha does not count.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A hairline of `color` (half a pixel wide, so it may be blended with the surface) at or
// just after the position: a pixel there lies much nearer the colour than the surface
// a few pixels away does.
bool lineAt(const QImage &image, int x, int y, const QColor &color, bool horizontal)
{
    // The pixel five past the position stands for the bare surface, so that sample must still lie
    // inside the image.
    const QColor surface = horizontal ? image.pixelColor(x, y + 5) : image.pixelColor(x + 5, y);
    for (int step = -1; step <= 1; ++step) {
        const QColor pixel = horizontal ? image.pixelColor(x, y + step) : image.pixelColor(x + step, y);
        // Strictly below 70 percent of the surface's distance: a line mixed half and half with the
        // surface is at about 50 percent and passes. Where the surface already has the line's
        // colour the right side is 0 and nothing is found.
        if (distance(pixel, color) * 10 < distance(surface, color) * 7)
            return true;
    }
    return false;
}

// The engine's own page content, counting the layouts of every page it is made for.
class CountingContent : public ViewPageContent {
public:
    explicit CountingContent(std::shared_ptr<int> layouts) : m_layouts(std::move(layouts)) {}
    void layout(const CalendarPageGeometry &geometry) override
    {
        // Counted, then passed on, so the page still gets its real layout.
        ++*m_layouts;
        ViewPageContent::layout(geometry);
    }

private:
    // Shared with the test, because several content objects add to one number, which is still read
    // after the pages are gone.
    std::shared_ptr<int> m_layouts;
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // Regions add up over several paint events, in the widget's own coordinates, until the
            // test empties them.
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        // False lets the event go on to the widget, which would otherwise not paint at all.
        return false;
    }
    // What the widget was asked to paint since the last clear.
    QRegion painted;
};

using LoadingFlag = quorin::ValueNotifier<std::optional<bool>>;

// What a screen hands over: a subscription to each of the flags, ended with the handle.
LoadingFlagsWatch watchFlags(std::array<LoadingFlag, 4> &flags)
{
    // Holds the flags by reference, so the array must still be there whenever the calendar
    // subscribes.
    return [&flags](std::function<void()> onChange) -> std::shared_ptr<void> {
        // The handle is passed on as a pointer to void, yet the last owner to let go still
        // destroys the vector and the subscriptions in it.
        auto subscriptions = std::make_shared<std::vector<LoadingFlag::Subscription>>();
        for (LoadingFlag &flag : flags)
            subscriptions->push_back(flag.listen(onChange));
        return subscriptions;
    };
}

} // namespace

class CalendarViewWidgetTest : public EngineWidgetTest {};

TEST_F(CalendarViewWidgetTest, ItemsAppearOnlyOnceTheZoneRulesAreLoaded)
{
    source.add("design review", "2024-05-16T10:00", "2024-05-16T11:00");
    // Built by hand and not through show, which would settle and let the rules load at once.
    calendar = std::make_unique<CalendarViewWidget>(configFor(CalendarView::week, "2024-05-15T09:00"), source,
                                                    controller, page);
    calendar->setGeometry(0, 0, 800, 600);
    // A reset before the rules are loaded changes nothing.
    source.notifyListeners(CalendarDataSourceAction::reset, {});
    EXPECT_FALSE(calendar->state().isTimeZoneLoaded());
    EXPECT_TRUE(calendar->state().allItems().isEmpty());
    ASSERT_NE(calendar->pager(), nullptr);
    EXPECT_TRUE(!calendar->pager()->currentPage()->items() || calendar->pager()->currentPage()->items()->isEmpty());
    // The seven dates of the page are known before the rules are.
    EXPECT_EQ(calendar->pager()->currentVisibleDates().size(), 7);

    settle();
    ASSERT_TRUE(calendar->state().isTimeZoneLoaded());
    ASSERT_TRUE(calendar->pager()->currentPage()->items());
    EXPECT_EQ(calendar->pager()->currentPage()->items()->size(), 1);
}

TEST_F(CalendarViewWidgetTest, TheViewDecidesBetweenPagerAndAgendaList)
{
    struct Case {
        CalendarView view;
        std::optional<QSizeF> layoutSize;
        bool pager;
        int pagerHeight;
        bool agenda;
        QRect agendaGeometry;
    };
    // With a layout 600 high the month and the list share the height, 264 and 336. A layout height
    // of 200 leaves the month all 600, and the list exists with no height. The week ignores the
    // layout size, and the schedule has no pager.
    const Case cases[] = {
        {CalendarView::week, std::nullopt, true, 600, false, {}},
        {CalendarView::month, std::nullopt, true, 600, false, {}},
        {CalendarView::month, QSizeF(800, 600), true, 264, true, QRect(0, 264, 800, 336)},
        {CalendarView::month, QSizeF(800, 200), true, 600, true, QRect(0, 600, 800, 0)},
        {CalendarView::schedule, QSizeF(800, 600), false, 0, true, QRect(0, 0, 800, 600)},
        {CalendarView::week, QSizeF(800, 600), true, 600, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << int(c.view) << " layout "
                                        << (c.layoutSize ? c.layoutSize->height() : -1));
        // A fresh controller keeps the last case's dates out of this one. The old calendar is
        // already gone, so it loses no controller it still listens to.
        controller = CalendarViewController();
        CalendarViewWidgetConfig config = configFor(c.view, "2024-05-15T09:00");
        config.layoutSize = c.layoutSize;
        show(config);
        EXPECT_EQ(calendar->pager() != nullptr, c.pager);
        if (c.pager) {
            EXPECT_EQ(calendar->pager()->geometry(), QRect(0, 0, 800, c.pagerHeight));
        }
        EXPECT_EQ(calendar->agendaList() != nullptr, c.agenda);
        if (c.agenda) {
            EXPECT_EQ(calendar->agendaList()->geometry(), c.agendaGeometry);
        }
        EXPECT_EQ(calendar->header()->height(), 0);
        calendar.reset();
    }
}

TEST_F(CalendarViewWidgetTest, SwitchingViewsRebuildsThePagesFromTheMiddleSlot)
{
    CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T09:00");
    show(config);
    pager().forward();
    settle();
    // Without this step away from slot 1, the check for the middle slot below would pass even if
    // the switch reset nothing.
    ASSERT_EQ(pager().currentIndex(), 2);
    config.view = CalendarView::month;
    calendar->setConfig(config);
    settle();
    EXPECT_EQ(pager().currentIndex(), 1);
    // Six weeks of seven days.
    EXPECT_EQ(pager().currentVisibleDates().size(), 42);
    EXPECT_EQ(calendar->state().visibleDates(), pager().currentVisibleDates());
    EXPECT_EQ(pager().rulerColumn()->isVisible(), false);
    config.view = CalendarView::schedule;
    calendar->setConfig(config);
    settle();
    EXPECT_EQ(calendar->pager(), nullptr);
    EXPECT_NE(calendar->agendaList(), nullptr);
}

TEST_F(CalendarViewWidgetTest, AScreenMovesTheCalendarThroughItsController)
{
    show(configFor(CalendarView::week, "2024-05-15T09:00"));
    controller.update({.displayDate = at("2024-07-03T11:00"), .reason = QStringLiteral("move")});
    settle();
    // The week begins on the display date itself, a Wednesday.
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 7, 3));
    // The three slots form a ring: one step on is the following week, and two steps on is the same
    // as one step back. From 3 July that gives 10 July and 26 June.
    EXPECT_EQ(pager().slotDates((pager().currentIndex() + 1) % 3).first().date(), QDate(2024, 7, 10));
    EXPECT_EQ(pager().slotDates((pager().currentIndex() + 2) % 3).first().date(), QDate(2024, 6, 26));
    EXPECT_EQ(controller.getVisibleDates(), pager().currentVisibleDates());
    // The page scrolls to the time of the new display date: 11 hours of 40 pixels.
    EXPECT_EQ(pager().currentPage()->timeAxisOffset(), 420);

    controller.update({.selectedDate = at("2024-07-04T15:00")});
    settle();
    // The hidden neighbours take the selection too, not just the page in view.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(pager().page(slot)->selectedDate(), at("2024-07-04T15:00"));

    // A move that also selects: the pages show both.
    controller.update({.selectedDate = at("2024-08-07T10:00"), .displayDate = at("2024-08-07T10:00"),
                       .reason = QStringLiteral("move")});
    settle();
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 8, 7));
    EXPECT_EQ(pager().currentPage()->selectedDate(), at("2024-08-07T10:00"));
}

TEST_F(CalendarViewWidgetTest, AViewChosenThroughTheControllerTakesTheKeyboard)
{
    show(configFor(CalendarView::week, "2024-05-15T09:00"));
    page->window()->activateWindow();
    // A widget reports focus only in the active window, so the window is made active before the
    // first switch.
    QApplication::setActiveWindow(page->window());
    controller.update({.selectedDate = at("2024-05-15T09:00"), .view = CalendarView::schedule});
    settle();
    ASSERT_NE(calendar->agendaList(), nullptr);
    EXPECT_TRUE(calendar->agendaList()->hasFocus());
    controller.update({.view = CalendarView::week});
    settle();
    ASSERT_NE(calendar->pager(), nullptr);
    // The focus may sit on a child of the pager, so either place counts.
    EXPECT_TRUE(calendar->pager()->hasFocus() || calendar->pager()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(CalendarViewWidgetTest, AnotherSourceAndAnotherControllerAreTakenOver)
{
    source.add("design review", "2024-05-16T10:00", "2024-05-16T11:00");
    show(configFor(CalendarView::week, "2024-05-15T09:00"));
    RecordingSource other;
    other.add("offsite", "2024-05-17T09:00", "2024-05-17T17:00");
    other.add("retro", "2024-05-14T15:00", "2024-05-14T16:00");
    calendar->setDataSource(other);
    settle();
    auto shownIds = [this] {
        QStringList ids;
        for (const CalendarItem &item : calendar->state().allItems())
            ids << *item.id;
        return ids;
    };
    // In the order they were added, not by date: offsite is on 17 May, retro on 14 May.
    EXPECT_EQ(shownIds(), (QStringList{"offsite", "retro"}));
    // The old source must hold no listener, or its later changes would still reach this calendar.
    EXPECT_TRUE(source.listeners.isEmpty());
    // The event stays in the source's own lists; the calendar finds the item by the object named
    // here, which for this source is the id.
    other.notifyListeners(CalendarDataSourceAction::remove, {QStringLiteral("retro")});
    settle();
    EXPECT_EQ(shownIds(), QStringList{"offsite"});

    CalendarViewController second;
    second.update({.displayDate = at("2024-05-13T09:00")});
    calendar->setController(second);
    settle();
    EXPECT_TRUE(controller.propertyListeners.isEmpty());
    EXPECT_EQ(second.getVisibleDates(), pager().currentVisibleDates());
    second.update({.displayDate = at("2024-05-14T09:00"), .reason = QStringLiteral("move")});
    settle();
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 5, 14));
    ASSERT_TRUE(pager().currentPage()->items());
    // The week of 14 to 20 May holds offsite alone; retro on the 14th would make it two if its
    // removal were lost.
    EXPECT_EQ(pager().currentPage()->items()->size(), 1);
    // The second source and controller are locals and end before TearDown runs, so the calendar
    // that listens to them has to go first.
    calendar.reset();
}

TEST_F(CalendarViewWidgetTest, TheLookFollowsTheAppsTheme)
{
    show(configFor(CalendarView::week, "2024-05-15T09:00"));
    // The alpha comes first in the text, so #29000000 is black at 41 of 255. A missing colour
    // becomes an empty text and fails the comparison.
    const auto argb = [](const std::optional<QColor> &c) { return c ? c->name(QColor::HexArgb).toUpper() : QString(); };
    EXPECT_EQ(argb(calendar->theme().cellBorderColor), "#29000000");
    quorin::ui::UiGlobals::setThemeMode(quorin::ui::ThemeMode::dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(argb(calendar->theme().cellBorderColor), "#29FFFFFF");
    EXPECT_EQ(argb(calendar->theme().headerTextStyle->color), "#DEFFFFFF");
    // The pager gets the theme through its config, so both must agree after the switch.
    EXPECT_EQ(pager().config().theme, calendar->theme());
    // Switching back checks the other direction and leaves the global mode light.
    quorin::ui::UiGlobals::setThemeMode(quorin::ui::ThemeMode::light);
    QCoreApplication::processEvents();
    EXPECT_EQ(argb(pager().config().theme.cellBorderColor), "#29000000");
}

TEST_F(CalendarViewWidgetTest, TheControllersSlotsReadAndMoveTheShownPage)
{
    // Three hours of 40 pixels put the page at 120, short of the furthest offset of 420, so the
    // time asked for is the first one visible.
    show(configFor(CalendarView::week, "2024-05-15T03:00"));
    ASSERT_TRUE(controller.getFirstVisibleDateTime);
    EXPECT_EQ(controller.getFirstVisibleDateTime(), at("2024-05-15T03:00"));
    const std::optional<double> fraction = controller.getCenterScrollFraction();
    ASSERT_TRUE(fraction);
    // (120 + 540 / 2) / 420
    EXPECT_DOUBLE_EQ(*fraction, 390.0 / 420.0);
    // The fraction places the middle of the view: 0.5 * 420 - 270 is -60, which is held at 0.
    controller.scrollToFraction(0.5);
    EXPECT_EQ(pager().currentPage()->timeAxisOffset(), 0);
    // The way back from the fraction read above: 390 - 270 = 120.
    controller.scrollToFraction(*fraction);
    EXPECT_DOUBLE_EQ(pager().currentPage()->timeAxisOffset(), 120);
    // The ruler has a scroll of its own and must follow, or its hours would not match the slots.
    EXPECT_EQ(pager().rulerScroll().offset(), 120);
    controller.scrollToFraction(0);
    EXPECT_EQ(pager().currentPage()->timeAxisOffset(), 0);

    // An item dragged in from another pane over Thursday 10:20 (pager coordinates).
    QRectF reported(1, 1, 1, 1);
    // Right of the 50-pixel ruler, one and a half columns lead to the middle of the second one,
    // Thursday 16 May. Downwards, 60 is the header, 400 is ten hours and 14 pixels are 21 minutes,
    // so 10:21 snaps to 10:15. This counts on the scroll offset of 0 set just above.
    const QPointF pointer(50 + 750.0 / 7 * 1.5, 60 + 10 * 40 + 14);
    controller.updateExternalDrag(pointer, std::chrono::minutes(30), QColor(Qt::red),
                                  [&reported](const QRectF &r) { reported = r; });
    settle();
    EXPECT_EQ(controller.getDragHoverDate(), at("2024-05-16T10:15"));
    EXPECT_FALSE(controller.isDragPreviewAllDay());
    // The outline drawn over Thursday, measured from the preview layer's left edge (the
    // right edge of the ruler) relative to the pointer.
    EXPECT_NEAR(reported.left(), 750.0 / 7 + 2 - pointer.x(), 0.01);
    EXPECT_GT(reported.height(), 0);
    controller.clearDragPreviewPosition();
    EXPECT_EQ(controller.getDragHoverDate(), std::nullopt);

    // With the position cleared and no title set there is no active preview; a title is enough to
    // make one.
    EXPECT_FALSE(controller.isDragPreviewActive());
    controller.setDragPreviewTitle(QStringLiteral("Planning"));
    EXPECT_TRUE(controller.isDragPreviewActive());
    controller.clearDragPreview();
    EXPECT_FALSE(controller.isDragPreviewActive());

    // The screen keeps the controller after the component went: its slots answer nothing.
    calendar.reset();
    settle();
    EXPECT_TRUE(controller.getVisibleDates().isEmpty());
    EXPECT_EQ(controller.getFirstVisibleDateTime(), std::nullopt);
    // These calls come after the widget is destroyed, so they must neither reach it nor leave a
    // preview behind.
    controller.scrollToFraction(0.5);
    controller.setDragPreviewTitle(QStringLiteral("After"));
    controller.updateExternalDrag(QPointF(100, 300), std::chrono::minutes(30), QColor(Qt::red), {});
    settle();
    EXPECT_FALSE(controller.isDragPreviewActive());
}

TEST_F(CalendarViewWidgetTest, AHeaderTapReportsTheFirstDateOrTheMonth)
{
    struct Case {
        CalendarView view;
        QDate date;
    };
    // The display date is 15 May at 09:00: the week answers with its first day, the month with the
    // first of the month, both at midnight.
    const Case cases[] = {{CalendarView::week, QDate(2024, 5, 15)}, {CalendarView::month, QDate(2024, 5, 1)}};
    for (const Case &c : cases) {
        controller = CalendarViewController();
        // Reports pile up in the fixture's list, so one left over would break the count of 1.
        taps.clear();
        show(configFor(c.view, "2024-05-15T09:00"));
        // Called directly, since the header has no height to tap on with this config.
        calendar->onHeaderTap();
        ASSERT_EQ(taps.size(), 1);
        EXPECT_EQ(taps.first().element, CalendarElement::header);
        EXPECT_EQ(taps.first().date, QDateTime(c.date, QTime(0, 0)));
        EXPECT_TRUE(taps.first().items.isEmpty());
        calendar.reset();
    }
}

TEST_F(CalendarViewWidgetTest, WeekAndMonthPagesDrawTheirGrid)
{
    // Midnight leaves the page unscrolled, so the hour lines lie at plain multiples of 40 below
    // the header.
    CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T00:00");
    config.cellBorderColor = QColor(0xFF00AA00);
    show(config);
    // The calendar stands on the screen's surface, as in the program.
    calendar->setAutoFillBackground(true);
    quorin::ui::test::saveGalleryInBothThemes(calendar.get(), QStringLiteral("calendar_week_page"),
                                              &quorin::ui::schemeBackgroundColor);
    QImage image = calendar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor line(0xFF00AA00);
    // Slot lines every 40 pixels below the 60-pixel header, from the ruler's edge on.
    for (int hour : {1, 2, 5, 9}) {
        // Hour 5 lies at 60 + 200 = 260; 20 pixels further is the middle of the slot, where no
        // line may be.
        const int y = 60 + hour * 40;
        EXPECT_TRUE(lineAt(image, 400, y, line, true)) << "hour " << hour;
        EXPECT_FALSE(quorin::ui::test::colorNear(image.pixelColor(400, y + 20), line)) << "hour " << hour;
    }
    // Day columns: six lines between seven columns of 750 / 7.
    for (int column = 1; column < 7; ++column) {
        // Column 3 starts at 50 + int(321.4) = 371 and column 4 at 478, so x = 400 above is clear
        // of both.
        const int x = 50 + int(column * 750.0 / 7);
        EXPECT_TRUE(lineAt(image, x, 300, line, false)) << "column " << column;
    }
    // The ruler column ends in a line of the outline colour.
    EXPECT_TRUE(quorin::ui::test::colorNear(image.pixelColor(50, 300), quorin::ui::themeOutlineColor()));
    // The calendar goes before the controller it listens to is replaced.
    calendar.reset();

    controller = CalendarViewController();
    config.view = CalendarView::month;
    show(config);
    calendar->setAutoFillBackground(true);
    quorin::ui::test::saveGalleryInBothThemes(calendar.get(), QStringLiteral("calendar_month_page"),
                                              &quorin::ui::schemeBackgroundColor);
    image = calendar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Six rows of cells under the 25-pixel header.
    for (int row = 1; row < 6; ++row) {
        // The rows share 600 - 25 = 575 pixels, nearly 96 each: row 3 starts at 25 + 287 = 312.
        const int y = 25 + int(row * 575.0 / 6);
        EXPECT_TRUE(lineAt(image, 400, y, line, true)) << "row " << row;
    }
    EXPECT_FALSE(quorin::ui::test::colorNear(image.pixelColor(400, 25 + 50), line));
}

TEST_F(CalendarViewWidgetTest, EachNewMinuteRepaintsTheCurrentTimeLineAloneWithoutALayout)
{
    const QDateTime start = at("2024-05-15T10:30");
    QDateTime now = start;
    CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T09:00");
    // Reads the test's variable on each call, so changing it moves the calendar's time.
    config.clock = [&now] { return now; };
    show(config);
    CalendarPageWidget &page = *pager().currentPage();
    // A cast to a reference throws if the page has content of another type, so the test cannot go
    // on with it.
    const auto &content = dynamic_cast<const ViewPageContent &>(page.content());
    QTimer *tick = page.findChild<QTimer *>(QStringLiteral("minuteTick"));
    ASSERT_TRUE(tick);
    PaintCounter counter;
    page.installEventFilter(&counter);
    const int layouts = content.layoutCount();
    for (int minutes : {1, 2, 45}) {
        SCOPED_TRACE(minutes);
        // Counted from the start, not from the last round: 10:31, 10:32 and 11:15.
        now = start.addSecs(minutes * 60);
        counter.painted = QRegion();
        // Fires on the next turn of the event loop, so the test need not wait for a real minute to
        // end.
        tick->start(0);
        QTRY_VERIFY(!counter.painted.isEmpty());
        EXPECT_EQ(content.layoutCount(), layouts);
        // Wednesday's column only, around the line's old and new places.
        const QRect painted = counter.painted.boundingRect();
        EXPECT_LT(painted.width(), page.width() / 7 + 16);
        // The height allowed grows with the minutes: 45 give 24 + 30 = 54 pixels, while the line
        // moves 43 minutes, about 29 pixels, from its last place.
        EXPECT_LT(painted.height(), 24 + 40 * minutes / 60.0);
        // The line stands at the new time, in the colour of the current time.
        const CurrentTimeMarker marker = *content.pageLayout().currentTime;
        // The marker is measured in the unscrolled day, so the body's corner is added and the
        // scroll taken off. At 10:31 the line is about 421 pixels down, and with 360 scrolled it
        // shows about 61 below the body's top.
        const QPointF middle = (marker.line.p1() + marker.line.p2()) / 2 + content.pageLayout().bodyRect.topLeft() -
                               QPointF(0, content.geometry().timeAxisOffset);
        EXPECT_TRUE(painted.contains(middle.toPoint()));
        const QImage image = page.grab().toImage();
        const QColor pixel = image.pixelColor(middle.toPoint());
        // The line may be blended with the surface, so a clear lead of red over green is enough.
        EXPECT_GT(pixel.red(), pixel.green() + 60) << pixel.name().toStdString();
        // The tick waits for the next minute again.
        EXPECT_TRUE(tick->isActive());
        // The test started the tick with 0 ms, so time left over shows that a new wait has been
        // set.
        EXPECT_GT(tick->remainingTime(), 0);
    }
}

TEST_F(CalendarViewWidgetTest, ThePagesBuildAgainWhenALoadingFlagChangesWhileTheyAreShown)
{
    // The calendars', the events', the pane's refresh and the tasks' loading flags.
    std::array<LoadingFlag, 4> flags;
    const auto layouts = std::make_shared<int>(0);
    CalendarViewWidgetConfig config = configFor(CalendarView::week, "2024-05-15T09:00");
    config.pageContent = [layouts] { return std::make_unique<CountingContent>(layouts); };
    config.watchLoadingFlags = watchFlags(flags);
    show(config);
    PaintCounter counter;
    pager().currentPage()->installEventFilter(&counter);
    for (LoadingFlag &flag : flags) {
        SCOPED_TRACE(testing::Message() << "flag " << &flag - flags.data());
        const int before = *layouts;
        counter.paints = 0;
        // The layouts are checked before any event is processed, so they have to run within
        // setValue; the paint may wait for the event loop.
        flag.setValue(true);
        // All three pages, the neighbours too, so that a page turn shows them as they are.
        EXPECT_EQ(*layouts, before + 3);
        QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, 0);
    }
    // Once the pages are gone, no change reaches them.
    config.view = CalendarView::schedule;
    calendar->setConfig(config);
    settle();
    ASSERT_EQ(calendar->pager(), nullptr);
    const int gone = *layouts;
    for (LoadingFlag &flag : flags) {
        EXPECT_EQ(flag.listenerCount(), 0);
        // Going from true to false is a real change, so a listener left behind would be told.
        flag.setValue(false);
    }
    EXPECT_EQ(*layouts, gone);
}
