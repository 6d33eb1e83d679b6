// A page's own content: when it lays out again, what its delegates receive, the +N markers
// of the all-day area, and the schedule's painters.

#include "engine_views_fixture.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/views/item_layout.h"
#include "app/features/calendar/engine/views/schedule_painters.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_page_content.h"
#include "app/features/calendar/engine/views/view_painters.h"
#include "app/ui/app_fonts.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

// A Wednesday, the third column of the week built below, so today's column and the time marker are
// part of that page.
const QDateTime kNow = localAt("2025-09-17 10:30");

// The static registers the fonts once per process, while the check runs on every call. A failing
// ASSERT here returns from this helper, not from the test that called it.
void registerFonts()
{
    static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    ASSERT_GT(fonts, 0);
}

// The numbers are chosen for easy arithmetic: seven dates over 700 give columns 100 wide, and an
// hour is 40 high, so 09:00 lies 360 below the top of the body. Monday 15 September is column 0.
// Tests change the returned copy as they need.
CalendarPageGeometry weekGeometry(const QList<CalendarItem> &items)
{
    CalendarPageGeometry g;
    g.view = CalendarView::week;
    g.dates = daysFrom("2025-09-15 00:00", 7);
    g.size = QSizeF(700, 600);
    g.viewHeaderHeight = 60;
    g.slotExtent = 40;
    g.items = items;
    g.theme = viewPaintStyleFor(ui::Brightness::light, kNow).calendar;
    g.todayHighlightColor = QColor(0xFF2196F3);
    g.cellBorderColor = QColor(0x29000000);
    g.now = kNow;
    g.locale = QStringLiteral("en_US");
    return g;
}

// Paints the whole page over a chosen surface. The fill matters because the page's own surfaces
// may be transparent, so pixels it leaves alone show this colour.
QImage paintContent(ViewPageContent &content, QSize size = QSize(700, 600), QColor surface = Qt::white)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(surface);
    QPainter painter(&image);
    content.paint(painter, image.rect());
    return image;
}

TEST(ViewPageContent, ScrollHoverAndTheSelectionOnlyPaintWhileItemsAndSizesLayOutAgain)
{
    registerFonts();
    const QList<CalendarItem> items = {itemOf("A", localAt("2025-09-16 09:00"), localAt("2025-09-16 10:00")),
                                       itemOf("B", localAt("2025-09-17 11:00"), localAt("2025-09-17 12:30"))};
    CalendarPageGeometry g = weekGeometry(items);
    ViewPageContent content;
    content.layout(g);
    paintContent(content);
    EXPECT_EQ(content.layoutCount(), 1);

    // One change to the geometry and whether it must cause a new layout. The changes add up, as
    // all steps work on the same g, so the order of the table counts.
    struct Step {
        const char *name;
        std::function<void(CalendarPageGeometry &)> change;
        bool laysOut;
    };
    // The clock steps build on each other: 10:30:00 becomes 10:30:20, still the same minute, then
    // 10:31:20, then the same time on the 18th, which alone of the three lays out again.
    const Step steps[] = {
        {"scroll", [](CalendarPageGeometry &g) { g.timeAxisOffset = 120; }, false},
        {"hover", [&](CalendarPageGeometry &g) { g.hoverKey = tileHoverKey(items[0]); }, false},
        {"selection", [](CalendarPageGeometry &g) { g.selectedDate = localAt("2025-09-18 09:00"); }, false},
        {"a later second of the same minute", [](CalendarPageGeometry &g) { g.now = g.now.addSecs(20); }, false},
        {"the next minute", [](CalendarPageGeometry &g) { g.now = g.now.addSecs(60); }, false},
        {"the next day", [](CalendarPageGeometry &g) { g.now = g.now.addDays(1); }, true},
        {"an item moved",
         [](CalendarPageGeometry &g) { g.items[1].actualStartTime = g.items[1].actualStartTime.addSecs(900); }, true},
        {"a new size", [](CalendarPageGeometry &g) { g.size = QSizeF(800, 600); }, true},
        {"the all-day area", [](CalendarPageGeometry &g) { g.allDayHeight = 21; }, true},
        {"a new configuration", [](CalendarPageGeometry &g) { ++g.configVersion; }, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Comparing with the count just before the step keeps one wrong step from failing those
        // after it.
        const int layouts = content.layoutCount();
        step.change(g);
        content.layout(g);
        paintContent(content);
        EXPECT_EQ(content.layoutCount(), layouts + (step.laysOut ? 1 : 0));
    }
}

TEST(ViewPageContent, ANewMinuteMovesTheMarkerAloneAndPaintsLikeAFreshPage)
{
    registerFonts();
    const QList<CalendarItem> items = {itemOf("A", localAt("2025-09-17 09:00"), localAt("2025-09-17 12:00"))};
    CalendarPageGeometry g = weekGeometry(items);
    g.timeAxisOffset = 200;
    ViewPageContent content;
    content.layout(g);
    // Taken before moveClock, which changes the line in this same layout.
    const double before = content.pageLayout().currentTime->line.y1();
    g.now = g.now.addSecs(47 * 60);
    // The result is the area to repaint, or nothing when the clock's move needed a full layout.
    const std::optional<QRectF> area = content.moveClock(g);
    EXPECT_EQ(content.layoutCount(), 1);
    ASSERT_TRUE(area);
    // The old and the new place of the line, in page coordinates, and nothing of the rest.
    const double top = content.pageLayout().bodyRect.top() - g.timeAxisOffset;
    const double after = content.pageLayout().currentTime->line.y1();
    // At 40 per hour, 47 minutes move the line down by about 31.
    EXPECT_GT(after, before);
    EXPECT_LE(area->top(), top + before);
    EXPECT_GE(area->bottom(), top + after);
    // The area may cover the distance travelled plus 16 for the marker's own extent, and in width
    // one of the seven columns plus 16. A repaint of the whole page would fail here.
    EXPECT_LT(area->height(), after - before + 16);
    EXPECT_LT(area->width(), g.size.width() / 7 + 16);
    // A page laid out directly at the new time is the reference; pixel equality shows that the
    // moved marker left nothing outdated behind.
    ViewPageContent fresh;
    fresh.layout(g);
    EXPECT_EQ(paintContent(content), paintContent(fresh));
    // Past midnight the page lays out again (today's column and header change).
    g.now = g.now.addDays(1);
    // moveClock lays out by itself here: the count rises to 2 without a call to layout().
    EXPECT_FALSE(content.moveClock(g));
    EXPECT_EQ(content.layoutCount(), 2);
}

TEST(ViewPageContent, ATitleNeverReachesPastItsTile)
{
    registerFonts();
    // A week page of 14 columns 50 wide: a long one-word title in a 15-minute tile.
    CalendarPageGeometry g = weekGeometry({itemOf("Supercalifragilisticexpialidocious", localAt("2025-09-16 09:00"),
                                                  localAt("2025-09-16 09:15"), QColor(0xFF3F51B5))});
    // Seven dates over 350 leave columns of 50, far too narrow for the word.
    g.size = QSizeF(350, 600);
    ViewPageContent content;
    content.layout(g);
    // On a black surface the white title would show wherever it spilled.
    const QImage image = paintContent(content, QSize(350, 600), Qt::black);
    // Tile rectangles are relative to the body, so they are moved by its corner to match image
    // pixels.
    const QRectF tile = content.pageLayout().items.last().tile->rect.translated(content.pageLayout().bodyRect.topLeft());
    ASSERT_LT(tile.width(), 60);
    // Inside, only nearly white pixels count as title, as the tile itself is coloured. Outside,
    // the lower threshold of 100 also catches half-blended glyph edges, over a strip starting 2
    // past the tile and wider than a column.
    int inside = 0, outside = 0;
    for (int y = int(tile.top()) + 2; y < int(tile.bottom()); ++y) {
        for (int x = int(tile.left()); x < int(tile.right()); ++x)
            inside += image.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        for (int x = int(tile.right()) + 2; x < int(tile.right()) + 60; ++x)
            outside += image.pixelColor(x, y).lightness() > 100 ? 1 : 0;
    }
    // Proves that a title was drawn at all; without it a page with no text would pass the check
    // for spilling.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

TEST(ViewPageContent, TheBodyFollowsEveryColourItShows)
{
    registerFonts();
    CalendarPageGeometry g = weekGeometry({});
    ViewPageContent content;
    content.layout(g);
    // This first paint matters: whatever the page keeps between paints now holds the old grid
    // colour, and reusing it would fail the checks below.
    const QImage before = paintContent(content);
    // Only the grid's colour changes.
    g.cellBorderColor = QColor(0xFFFF0000);
    content.layout(g);
    const QImage after = paintContent(content);
    // A line between Monday and Tuesday, in the slots.
    const int x = 100;
    bool red = false;
    // Looks one pixel to either side as well, since the line's exact pixel depends on rounding.
    // Red must exceed blue by more than 60, which no grey or white pixel does.
    for (int dx = -1; dx <= 1; ++dx)
        red = red || after.pixelColor(x + dx, 300).red() > after.pixelColor(x + dx, 300).blue() + 60;
    EXPECT_TRUE(red);
    EXPECT_NE(before.pixelColor(x, 300), after.pixelColor(x, 300));
}

TEST(ViewPageContent, TilesGoToTheDelegateWithTheirBoundsItemAndTheHeightLeftInSight)
{
    registerFonts();
    // B starts beyond A's title band and lies over A's lower part from 10:30.
    const QList<CalendarItem> items = {itemOf("A", localAt("2025-09-15 09:00"), localAt("2025-09-15 12:00")),
                                       itemOf("B", localAt("2025-09-15 10:30"), localAt("2025-09-15 11:00"))};
    CalendarPageGeometry g = weekGeometry(items);
    QList<AppointmentBuilderInfo> painted;
    // Collects what the delegate receives while painting; it draws nothing itself.
    g.itemTilePainter = [&painted](QPainter &, const AppointmentBuilderInfo &info) { painted.append(info); };
    ViewPageContent content;
    content.layout(g);
    paintContent(content);
    ASSERT_EQ(painted.size(), 2);
    // Finds a tile by its item's id, so the test does not depend on the painting order. A missing
    // id is reported as a failure and answered with an empty info, letting the remaining checks
    // run.
    const auto infoOf = [&](const char *id) {
        for (const AppointmentBuilderInfo &info : painted)
            if (info.items.value(0).value<CalendarItem>().id == QString::fromLatin1(id))
                return info;
        ADD_FAILURE() << id;
        return AppointmentBuilderInfo{};
    };
    const AppointmentBuilderInfo a = infoOf("A");
    const AppointmentBuilderInfo b = infoOf("B");
    EXPECT_EQ(a.date.date(), QDate(2025, 9, 15));
    // Bounds are relative to the body, without the header: nine hours at 40 make 360. The height
    // is three hours less 1, so 119.
    EXPECT_NEAR(a.bounds.top(), 9 * 40, 0.01);
    EXPECT_NEAR(a.bounds.height(), 3 * 40 - 1, 0.01);
    // A is seen down to where B begins.
    EXPECT_NEAR(a.availableHeight, 1.5 * 40, 0.01);
    // Nothing lies over B, so its whole height is in sight.
    EXPECT_NEAR(b.availableHeight, b.bounds.height(), 0.01);
    // The tile is drawn by the delegate only: nothing of the engine's own title.
    painted.clear();
    g.itemTilePainter = nullptr;
    // A raised configVersion counts as a new configuration, so the following layout cannot be
    // skipped as unchanged.
    g.configVersion++;
    content.layout(g);
    paintContent(content);
    EXPECT_TRUE(painted.isEmpty());
}

TEST(ViewPageContent, AMonthDayThatHidesItemsTellsItsOwnDateAcrossTheClockChange)
{
    registerFonts();
    // The grid of October 2025 (from 29 September); the clocks go back on 26 October.
    CalendarPageGeometry g = weekGeometry({});
    g.view = CalendarView::month;
    // Six weeks of seven days. With 25 for the header, the remaining 600 give each week a row of
    // 100.
    g.dates = daysFrom("2025-09-29 00:00", 42);
    g.size = QSizeF(700, 625);
    g.viewHeaderHeight = 25;
    g.slotExtent = 0;
    g.monthSettings.appointmentDisplayMode = MonthAppointmentDisplayMode::appointment;
    // Four items on a day with room for two rows force a region for the hidden ones.
    g.monthSettings.appointmentDisplayCount = 2;
    for (int i = 0; i < 4; ++i)
        g.items.append(itemOf(QStringLiteral("late%1").arg(i), localAt("2025-10-28 09:00").addSecs(i * 3600),
                              localAt("2025-10-28 09:30").addSecs(i * 3600)));
    // Holds copies of the painter's arguments, which arrive as references and may not outlast the
    // call.
    struct More {
        QRectF region;
        int hidden;
        QDateTime date;
        int infos;
    };
    QList<More> regions;
    g.moreItemsPainter = [&regions](QPainter &, const QRectF &region, const QList<AppointmentBuilderInfo> &infos,
                                    int hidden, const QDateTime &date) {
        regions.append({region, hidden, date, int(infos.size())});
    };
    ViewPageContent content;
    content.layout(g);
    paintContent(content, QSize(700, 625));
    // No other day has items, so a second region would be wrong.
    ASSERT_EQ(regions.size(), 1);
    // The day is 29 days after the grid's first. Counting these as 29 times 24 hours would end at
    // 23:00 on the 27th, because 26 October has 25 hours.
    EXPECT_EQ(regions.first().date.date(), QDate(2025, 10, 28));
    // Two rows shown: one segment above the region, three hidden in it.
    EXPECT_EQ(regions.first().hidden, 3);
    // The painter receives all four items of the day, including the one shown above the region.
    EXPECT_EQ(regions.first().infos, 4);
    // Index 29 leaves 1 when divided by 7, so the region starts in the second column, at 100.
    const int index = int(g.dates.indexOf(QDateTime(QDate(2025, 10, 28), QTime(0, 0))));
    EXPECT_NEAR(regions.first().region.left(), (index % 7) * 100, 0.01);
}

TEST(ViewPageContent, HiddenBarsShowTheirCountAndATapOnItIsTheAllDayArea)
{
    registerFonts();
    // Five all-day items on Wednesday: five rows in a collapsed area of four.
    QList<CalendarItem> items;
    for (int i = 0; i < 5; ++i)
        items.append(itemOf(QStringLiteral("all%1").arg(i), localAt("2025-09-17 00:00"), localAt("2025-09-17 23:59"),
                            QColor(0xFF3F51B5), true));
    CalendarPageGeometry g = weekGeometry(items);
    // The page does not place all-day items from the list here; the test computes the placements
    // and hands them over together with the area's height.
    const AllDayLayout allDay = layoutAllDayItems(items, g.dates, false, {});
    g.allDayPlacements = allDay.placements;
    // Four rows of 21.
    g.allDayHeight = 84;
    g.allDayExpanded = false;
    ViewPageContent content;
    content.layout(g);
    // Counts are kept by column, and Wednesday is column 2. The fourth row goes to the marker, so
    // three of the five bars are shown and two hidden.
    ASSERT_EQ(content.pageLayout().hiddenCounts.value(2), 2);
    const QImage image = paintContent(content);
    // "+2" in the bottom row of Wednesday's cell, 7 from its left.
    const double c = 100;
    // The header ends at 60 and the area at 144, so the bottom row starts at 123; Wednesday's cell
    // starts at 200 and the text at 207.
    const QRectF marker(2 * c + 7, 60 + 84 - 21, 30, 20);
    // Counts darker pixels instead of reading the text: enough of them mean something was drawn in
    // the marker's place.
    int ink = 0;
    for (int y = int(marker.top()); y < marker.bottom(); ++y)
        for (int x = int(marker.left()); x < marker.right(); ++x)
            ink += image.pixelColor(x, y).lightness() < 200 ? 1 : 0;
    EXPECT_GT(ink, 10);
    const std::optional<CalendarPageHit> hit = content.hitTest(marker.center());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->element, CalendarElement::moreAppointmentRegion);
    EXPECT_EQ(hit->date.date(), QDate(2025, 9, 17));
    // While the area opens no count is shown and the bars below are the panel.
    g.allDayAnimating = true;
    // The hit test answers from the geometry last laid out, so the changed flag has to pass
    // through layout() first.
    content.layout(g);
    EXPECT_EQ(content.hitTest(marker.center())->element, CalendarElement::allDayPanel);
}

TEST(ViewPageContent, FontsAreLogicalWhateverTheZoom)
{
    registerFonts();
    ui::TextStyle style;
    style.size = 12;
    const double atOne = fontOf(style, 1).pointSizeF();
    // The zoom belongs to a shared instance, so it is set back to 1 before the checks and later
    // tests do not inherit it.
    ui::UiMetrics::instance().setZoom(2);
    const double atTwo = fontOf(style, 1).pointSizeF();
    ui::UiMetrics::instance().setZoom(1);
    // The pages draw through a painter scaled by the zoom: the font must not scale again.
    EXPECT_DOUBLE_EQ(atOne, atTwo);
    // The factor passed to fontOf does scale: 12 times 1.5 is 18 pixels, converted to points.
    EXPECT_DOUBLE_EQ(fontOf(style, 1.5).pointSizeF(), ui::pixelsToPoints(18));
}

TEST(TextLayoutCache, ATextThatDoesNotFitItsLinesEndsInItsEllipsis)
{
    registerFonts();
    ui::TextStyle style;
    style.size = 13;
    TextRequest request{QStringLiteral("Quarterly planning offsite with the whole team"), style, 80, 2, 1};
    request.ellipsis = QStringLiteral("..");
    const auto cut = layOutText(request);
    // Both allowed lines are used before the text is cut, and the ellipsis must still fit within
    // the width of 80.
    EXPECT_EQ(cut->lineCount, 2);
    EXPECT_TRUE(cut->text.endsWith(QLatin1String(".."))) << cut->text.toStdString();
    EXPECT_LE(cut->size.width(), 80);
    // With room for the whole text on a line, it must come back unchanged and without the
    // ellipsis.
    request.maxWidth = 2000;
    EXPECT_EQ(layOutText(request)->text, request.text);
}

TEST(CalendarThemeResolution, TheViewsSurfacesAreTransparentWhateverTheBaseHolds)
{
    // Every surface gets a visible colour first, so a transparent result can only come from
    // resolving the theme and not from an unset base.
    CalendarThemeData base = calendarThemeSection(ui::Brightness::light);
    base.currentMonthBackgroundColor = QColor(Qt::red);
    base.todayBackgroundColor = QColor(Qt::red);
    base.previousMonthBackgroundColor = QColor(Qt::red);
    base.nextMonthBackgroundColor = QColor(Qt::red);
    base.allDayPanelColor = QColor(Qt::red);
    base.backgroundColor = QColor(Qt::red);
    base.headerBackgroundColor = QColor(Qt::red);
    base.cellBorderColor = QColor(Qt::blue);
    const CalendarThemeData resolved = resolveCalendarTheme(base, ui::buildAppTheme({ui::Brightness::light}), {});
    // The colours are optional, and an empty one does not equal a colour: a surface left unset
    // fails here just as a red one does.
    for (const std::optional<QColor> &surface :
         {resolved.currentMonthBackgroundColor, resolved.todayBackgroundColor, resolved.previousMonthBackgroundColor,
          resolved.nextMonthBackgroundColor, resolved.allDayPanelColor, resolved.backgroundColor,
          resolved.headerBackgroundColor})
        EXPECT_EQ(surface, QColor(0, 0, 0, 0));
    // A base's own line colour stays.
    EXPECT_EQ(resolved.cellBorderColor, QColor(Qt::blue));
}

SchedulePaintStyle scheduleStyle(bool wide)
{
    SchedulePaintStyle style;
    style.app = ui::buildAppTheme({ui::Brightness::light});
    style.calendar = viewPaintStyleFor(ui::Brightness::light, kNow).calendar;
    style.settings = ScheduleViewSettings{};
    style.todayHighlightColor = QColor(0xFF2196F3);
    style.viewWidth = wide ? 1000 : 500;
    style.now = kNow;
    return style;
}

TEST(SchedulePainting, WideRowsMarkTheItemWithACircleNarrowRowsAreFilled)
{
    registerFonts();
    struct Case {
        const char *name;
        double boxWidth;
        bool filled;
    };
    // The box and the 167-wide label column: 767 in all is narrow, 768 wide.
    const Case cases[] = {{"narrow at 767", 600, true}, {"wide at 768", 601, false}};
    const CalendarItem item = itemOf("Lunch", localAt("2025-09-17 12:30"), localAt("2025-09-17 13:30"),
                                     QColor(0xFFE67C73));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<CalendarItem> items{item};
        const QList<PlacedItem> rows = layoutScheduleDayItems(items, c.boxWidth, 167, true, false);
        ASSERT_EQ(rows.size(), 1);
        QImage image(QSize(int(c.boxWidth), 60), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        TextLayoutCache texts;
        // Both cases use the same wide style, so the difference comes from the box width given to
        // the row layout above.
        paintScheduleDay(painter, image.size(), QDate(2025, 9, 17), rows, 167, scheduleStyle(true), texts);
        painter.end();
        const QRectF r = rows.first().tile->rect;
        // A point near the right end and the bottom edge, clear of the short title: it has the
        // item's colour when the row is filled and stays white otherwise.
        const QColor farRight = image.pixelColor(int(r.right() - 30), int(r.bottom() - 4));
        // This pixel has the item's colour in both cases, from the fill in the narrow row and from
        // the circle in the wide one.
        const QColor circle = image.pixelColor(18, int(r.center().y()));
        EXPECT_EQ(farRight == item.color, c.filled) << farRight.name().toStdString();
        EXPECT_EQ(circle, item.color);
    }
}

TEST(SchedulePainting, AnEmptyDaySaysSoFromItsLeadingSide)
{
    registerFonts();
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        SchedulePaintStyle style = scheduleStyle(true);
        style.rightToLeft = rtl;
        QImage image(QSize(400, 58), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        TextLayoutCache texts;
        paintScheduleDay(painter, image.size(), QDate(2025, 9, 17), {}, 44, style, texts);
        painter.end();
        // The leftmost and rightmost columns holding ink. The scan goes column by column from the
        // left, so first is set once and last keeps moving on.
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).lightness() < 230) {
                    first = first < 0 ? x : first;
                    last = x;
                }
        // On a blank image both stay at -1, and the distances below would mean nothing.
        ASSERT_GE(first, 0);
        // From right to left the margin is measured from the other edge: in a width of 400, a last
        // column of 387 leaves 12 free.
        if (!rtl)
            EXPECT_NEAR(first, 12, 2);
        else
            EXPECT_NEAR(image.width() - 1 - last, 12, 2);
    }
}

TEST(SchedulePainting, HeadersAndTheirSpokenLabels)
{
    const QSizeF band(400, 20);
    // The spoken label joins the two dates with "to" and no spaces, and pads the second day to two
    // digits.
    EXPECT_EQ(scheduleHeaderSemantics(ScheduleHeaderKind::weekHeader, QDate(2025, 1, 28), QDate(2025, 2, 3), band,
                                      QStringLiteral("en_US"))
                  .first()
                  .label,
              QStringLiteral("January 28toFebruary 03"));
    EXPECT_EQ(scheduleHeaderSemantics(ScheduleHeaderKind::noEvents, QDate(2025, 1, 28), std::nullopt, QSizeF(400, 58),
                                      QStringLiteral("en_US"))
                  .first()
                  .rect.height(),
              58);
    // The day's label stays at the list's top while the day scrolls past, then stops at
    // the end of the day's content; one taller than its day stands above it.
    struct Case {
        double top, height, header, expected;
    };
    // A day 50 above the top pushes its label down by 50. At 180 above, the label stops at 200 -
    // 58 = 142, the end of the content. A day 40 high cannot hold a label of 58, which gives 40 -
    // 58 = -18.
    const Case cases[] = {{10, 200, 58, 0}, {-50, 200, 58, 50}, {-180, 200, 58, 142}, {0, 40, 58, -18}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(stickyHeaderOffset(c.top, c.height, c.header), c.expected) << c.top << " " << c.height;
}

} // namespace
