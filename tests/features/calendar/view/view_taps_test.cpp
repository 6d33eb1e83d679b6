// Taps, double clicks and drag-to-create of the calendar screen and pane, and the pane's
// quick-create popup placement, against the editing hooks the program fills.

#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/calendar/view/pane_drag_preview.h"
#include "app/features/calendar/view/view_taps.h"
#include "tests/features/calendar/application/event_list_fixture.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {

const CalendarEntity kWork = test::googleCalendarOf(QStringLiteral("work"));

struct Opened {
    QString what;
    PopupPlace place;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    bool isEvent = true;
    CalendarTaskEditSourceType source = CalendarTaskEditSourceType::editOriginal;
    NewItemPreviewCallbacks preview;
};

struct Host {
    state::ProviderContainer container;
    CalendarViewController main;
    CalendarViewController side;
    QDateTime clock = QDateTime(QDate(2025, 3, 14), QTime(9, 0));
    bool month = false;
    double k = 1;
    QList<Opened> opened;
    QList<std::tuple<QDateTime, QDateTime, bool>> previewRanges;
    std::unique_ptr<ViewTaps> taps;

    explicit Host(TabType tab = TabType::calendar)
    {
        auto hooks = container.read(calendarEditingHooksProvider);
        hooks->openEventPopup = [this](const PopupPlace &place, const EventEntity &, const QDateTime &occurrence, TabType,
                                       CalendarTaskEditSourceType source) {
            opened.append({"event", place, occurrence, {}, false, true, source, {}});
        };
        hooks->openNewEventPopup = [this](const PopupPlace &place, const QDateTime &start, const QDateTime &end,
                                          bool allDay, TabType, CalendarTaskEditSourceType source,
                                          NewItemPreviewCallbacks preview) {
            opened.append({"new", place, start, end, allDay, true, source, preview});
        };
        // The event-or-task choice is the pane's; the screen never opens it.
        hooks->openCreateEventOrTaskPopup = [this](const PopupPlace &place, const QDateTime &start, const QDateTime &end,
                                                   bool allDay, bool isEvent, TabType, CalendarTaskEditSourceType source,
                                                   NewItemPreviewCallbacks preview, const QVariant &) {
            opened.append({"choice", place, start, end, allDay, isEvent, source, preview});
        };
        main.setDragPreviewRange = [this](const QDateTime &s, const QDateTime &e, bool allDay, const QPointF &,
                                          const CalendarViewController::RectCallback &done) {
            previewRanges.append({s, e, allDay});
            done(QRectF(100, 200, 120, 60));
        };
        TapHost host;
        host.container = &container;
        host.tab = tab;
        host.controller = &main;
        host.sideController = &side;
        host.showsMonth = [this] { return month; };
        host.narrow = [] { return false; };
        host.windowSize = [] { return QSize(1000, 700); };
        host.pixelRatioFactor = [this] { return k; };
        host.defaultDuration = [](bool) { return 45min; };
        host.canEditEvent = [](const EventEntity &) { return true; };
        host.eventOf = [](const QVariant &item) -> std::optional<EventEntity> {
            if (item.metaType() == QMetaType::fromType<EventEntity>())
                return item.value<EventEntity>();
            return std::nullopt;
        };
        host.clock = [this] { return clock; };
        taps = std::make_unique<ViewTaps>(host);
    }

    void tapCell(const QDateTime &date, bool side = false)
    {
        CalendarTapInfo info;
        info.date = date;
        info.element = CalendarElement::calendarCell;
        info.position = QPointF(400, 300);
        info.secondPosition = QPointF(300, 250);
        taps->onCalendarTap(info, side);
    }
};

} // namespace

TEST(ViewTaps, TwoTapsUnder300MsApartStartANewEventOtherwiseTheDayIsSelected)
{
    EXPECT_TRUE(isDoubleClick(QDateTime(QDate(2025, 3, 14), QTime(9, 0)), QDateTime(QDate(2025, 3, 14), QTime(9, 0, 0, 299))));
    EXPECT_FALSE(isDoubleClick(QDateTime(QDate(2025, 3, 14), QTime(9, 0)), QDateTime(QDate(2025, 3, 14), QTime(9, 0, 0, 300))));

    {
        Host host;
        const QDateTime slot(QDate(2025, 3, 14), QTime(14, 0));
        host.tapCell(slot);
        host.clock = host.clock.addMSecs(300);
        host.tapCell(slot);
        EXPECT_TRUE(host.opened.isEmpty());
        EXPECT_EQ(host.main.selectedDate(), slot);
        EXPECT_EQ(host.side.selectedDate(), slot);
        EXPECT_FALSE(host.main.displayDate()) << "only the side calendar moves the main one";
    }
    {
        Host host;
        const QDateTime slot(QDate(2025, 3, 14), QTime(14, 0));
        host.tapCell(slot);
        host.clock = host.clock.addMSecs(299);
        host.tapCell(slot);
        ASSERT_EQ(host.previewRanges.size(), 1);
        EXPECT_EQ(std::get<0>(host.previewRanges.first()), slot);
        EXPECT_EQ(std::get<1>(host.previewRanges.first()), slot.addSecs(45 * 60));
        ASSERT_EQ(host.opened.size(), 1);
        EXPECT_EQ(host.opened.first().what, QStringLiteral("new"));
        EXPECT_EQ(host.opened.first().source, CalendarTaskEditSourceType::doubleClick);
        EXPECT_FALSE(host.opened.first().allDay);
        // Beside the preview, 300 wide.
        EXPECT_EQ(host.opened.first().place.topLeft, QPoint(400 + 120 + 100 + 10, 300 + 200 - 2));
    }
    {
        // A double click on a month cell makes a one-day all-day event.
        Host host;
        host.month = true;
        const QDateTime day(QDate(2025, 3, 14), QTime(0, 0));
        host.tapCell(day);
        host.clock = host.clock.addMSecs(100);
        host.tapCell(day);
        ASSERT_EQ(host.opened.size(), 1);
        EXPECT_TRUE(host.opened.first().allDay);
        EXPECT_EQ(host.opened.first().end, day);
    }
    {
        // The side calendar never creates; it moves the main calendar to the day or, in the
        // month view, to the first of its month.
        Host host;
        host.month = true;
        const QDateTime day(QDate(2025, 3, 14), QTime(0, 0));
        host.tapCell(day, true);
        host.clock = host.clock.addMSecs(100);
        host.tapCell(day, true);
        EXPECT_TRUE(host.opened.isEmpty());
        EXPECT_EQ(host.main.displayDate(), QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
        Host week;
        week.tapCell(day, true);
        EXPECT_EQ(week.main.displayDate(), day);
    }
}

TEST(ViewTaps, AnEventPopupOpensBesideItsTileScaledByThePixelRatios)
{
    EventEntity event = test::googleEventAt("a", kWork, QDateTime(QDate(2025, 3, 14), QTime(10, 30)), 30);
    event.isLocallyChanged = true; // read at its own times, without the sample-date shift
    auto tapTile = [&](Host &host, const QRectF &tile) {
        CalendarTapInfo info;
        info.date = QDateTime(QDate(2025, 3, 14), QTime(0, 0));
        info.element = CalendarElement::appointment;
        info.items = {QVariant::fromValue(event)};
        info.position = QPointF(500, 300);
        info.secondPosition = QPointF(450, 260);
        info.bounds = tile;
        host.taps->onCalendarTap(info, false);
    };
    {
        Host host;
        tapTile(host, QRectF(400, 250, 100, 40));
        ASSERT_EQ(host.opened.size(), 1);
        // Right of the tile: G.x + (R.right - P.x + ruler + 10), above by the editable offset.
        EXPECT_EQ(host.opened.first().place.topLeft, QPoint(500 + (500 - 450 + 60 + 10), 300 + (250 - 260 - 38)));
        EXPECT_EQ(host.opened.first().start, QDateTime(QDate(2025, 3, 14), QTime(10, 30)));
        EXPECT_EQ(host.opened.first().place.width, 276);
    }
    {
        // Sticking out on the right: to the left of the tile.
        Host host;
        tapTile(host, QRectF(700, 250, 150, 40));
        ASSERT_EQ(host.opened.size(), 1);
        EXPECT_EQ(host.opened.first().place.topLeft.x(), 500 + (700 - 450 + 60 - 276 - 10));
    }
    {
        // A stored ratio of 2 over a window ratio of 1.5 multiplies the offsets by 4/3 (which
        // here no longer fit on the right).
        Host host;
        host.k = 2.0 / 1.5;
        tapTile(host, QRectF(400, 250, 100, 40));
        ASSERT_EQ(host.opened.size(), 1);
        EXPECT_EQ(host.opened.first().place.topLeft, QPoint(int(std::lround(500 + (400 - 450 + 60 - 276 - 10) * 4.0 / 3)),
                                                           int(std::lround(300 + (250 - 260 - 38) * 4.0 / 3))));
    }
}

TEST(ViewTaps, ANewEventPopupsPreviewFollowsTheDraftAndClearsOnClose)
{
    Host host;
    int cleared = 0;
    std::optional<QString> title;
    host.main.clearDragPreview = [&] { ++cleared; };
    host.main.setDragPreviewTitle = [&](const std::optional<QString> &t) { title = t; };
    RangeSelectInfo range;
    range.start = QDateTime(QDate(2025, 3, 14), QTime(9, 0));
    range.end = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
    range.position = QPointF(100, 100);
    host.taps->onRangeSelected(range);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened.first().source, CalendarTaskEditSourceType::drag);
    EXPECT_EQ(host.opened.first().place.topLeft, QPoint(108, 108));
    host.opened.first().preview.onTitleChanged(QStringLiteral("Planning"));
    EXPECT_EQ(title, QStringLiteral("Planning"));
    host.opened.first().preview.onClosed();
    EXPECT_EQ(cleared, 1);
    RangeSelectInfo none;
    host.taps->onRangeSelected(none);
    EXPECT_EQ(host.opened.size(), 1);
}

TEST(PaneDragPreview, TheNextPreviewAndTheQuickCreatePopupFollowTheSettings)
{
    state::ProviderContainer container;
    CalendarViewController controller;
    std::optional<QColor> color;
    std::optional<int> duration;
    std::optional<bool> task;
    controller.setDragPreviewColor = [&](const QColor &c) { color = c; };
    controller.setDefaultDragDuration = [&](int m) { duration = m; };
    controller.setDragPreviewFlag = [&](bool t) { task = t; };
    controller.isDragPreviewActive = [] { return false; };
    PaneCreateSettings settings;
    bool dragging = false;
    int width = 800;
    QList<PopupPlace> places;
    int snacks = 0;
    container.read(calendarEditingHooksProvider)->openCreateEventOrTaskPopup =
        [&](const PopupPlace &place, const QDateTime &, const QDateTime &, bool, bool, TabType,
            CalendarTaskEditSourceType, NewItemPreviewCallbacks, const QVariant &) { places.append(place); };
    PaneDragHost host;
    host.container = &container;
    host.controller = &controller;
    host.settings = [&] { return settings; };
    host.draggingItem = [&] { return dragging; };
    host.windowWidth = [&] { return width; };
    host.showConnectCalendarSnack = [&] { ++snacks; };
    PaneDragPreview pane(host);

    settings.dragAction = PaneActionType::lastCreated;
    settings.lastCreatedWasTask = true;
    settings.taskMinutes = 25;
    settings.taskColor = QColor("#00ff00");
    pane.resetPaneDragDefaults();
    EXPECT_EQ(task, true);
    EXPECT_EQ(color, QColor("#00ff00"));
    EXPECT_EQ(duration, 25);

    settings = PaneCreateSettings();
    pane.resetPaneDragDefaults();
    EXPECT_EQ(task, false);
    EXPECT_EQ(color, kDefaultTaskRed) << "no calendars at all";
    EXPECT_EQ(duration, 60);

    dragging = true;
    settings.eventMinutes = 90;
    pane.resetPaneDragDefaults();
    EXPECT_EQ(duration, 60) << "a drag of the pane's own item keeps its duration";

    const QDateTime start(QDate(2025, 3, 14), QTime(9, 0));
    pane.showPaneCreatePopup(QPointF(100, 50), start, start.addSecs(3600), false, false, QRectF(300, 100, 200, 40), {},
                             CalendarTaskEditSourceType::drag);
    width = 950;
    pane.showPaneCreatePopup(QPointF(100, 50), start, start.addSecs(3600), false, false, QRectF(300, 100, 200, 40), {},
                             CalendarTaskEditSourceType::drag);
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places.at(0).topLeft.x(), 87);
    EXPECT_EQ(places.at(1).topLeft.x(), 613);
    EXPECT_EQ(places.at(0).topLeft.y(), 50 + 100 - 38);

    // An event without a calendar account: the snack, no popup.
    pane.showPaneCreatePopup(QPointF(100, 50), start, start.addSecs(3600), false, true, std::nullopt, {},
                             CalendarTaskEditSourceType::drag);
    EXPECT_EQ(snacks, 1);
    EXPECT_EQ(places.size(), 2);
}
