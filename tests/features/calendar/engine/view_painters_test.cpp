/*
 * Renders calendar pages, rulers and headers into in-memory images and checks them by sampling
 * pixels, next to direct checks on layouts, text labels and accessibility entries. Most painting
 * tests share one path: a fixed list of items goes through computePageLayout, the resulting layout
 * is painted into a QImage, and positions read back from that same layout tell where to sample.
 * Expected places and colours therefore depend on the fixed clock, the fixed week and the page
 * sizes chosen here, so changing one of them shifts the numbers in several tests. Some images are
 * also saved as PNG files for viewing; those files are not compared with anything.
 */
#include "engine_views_fixture.h"

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/views/page_layout.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_accessibility.h"
#include "app/features/calendar/engine/views/view_painters.h"
#include "app/ui/app_fonts.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include <climits>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

const TitleBandMetrics kBand{20, 16};
// A Wednesday. In a week starting Monday 15 September it is column 2, and in the month grid
// starting Sunday 31 August it is row 2, column 3. The tests on today's highlight and on the
// current-time line rely on both positions.
const QDateTime kNow = localAt("2025-09-17 10:30");

// Takes the item by value and returns the changed copy. Only the rule text is set; no further
// occurrences are made, so the week holds one item for each rule.
CalendarItem recurring(CalendarItem item, const char *rule)
{
    item.recurrenceRule = QString::fromLatin1(rule);
    return item;
}

// A week like the demonstration data: meetings, an evening that runs past midnight,
// overlaps on Tuesday and a few all-day items, one begun the week before.
QList<CalendarItem> demonstrationWeek()
{
    // The order matters to the test of the body's images: it moves and hovers the item at index 4
    // (the focus time) and removes the one at index 1 (the dentist). Add new items at the end, or
    // adjust those indexes.
    QList<CalendarItem> items;
    items << recurring(itemOf("Weekly planning", localAt("2025-09-15 15:30"), localAt("2025-09-15 16:00"), QColor(0xFF3F51B5)),
                       "FREQ=WEEKLY;BYDAY=MO")
          << itemOf("Dentist: check-up", localAt("2025-09-16 14:00"), localAt("2025-09-16 14:45"), QColor(0xFFE67C73))
          << itemOf("Standup", localAt("2025-09-16 14:00"), localAt("2025-09-16 14:15"), QColor(0xFF33B679))
          << itemOf("Code review", localAt("2025-09-16 14:20"), localAt("2025-09-16 15:30"), QColor(0xFF8E24AA))
          << itemOf("Focus time: Q4 roadmap draft", localAt("2025-09-16 19:00"), localAt("2025-09-16 21:00"),
                    QColor(0xFF039BE5))
          << itemOf("Design review: onboarding flow", localAt("2025-09-17 11:00"), localAt("2025-09-17 12:00"),
                    QColor(0xFFF4511E))
          << itemOf("1:1 with Sam", localAt("2025-09-18 17:00"), localAt("2025-09-18 17:30"), QColor(0xFF0B8043))
          << itemOf("Lunch with Maria", localAt("2025-09-19 12:30"), localAt("2025-09-19 13:30"), QColor(0xFFF6BF26));
    // An evening that runs past midnight, shown as two pieces.
    CalendarItem practice = itemOf("Football practice (Noah)", localAt("2025-09-17 21:30"), localAt("2025-09-18 00:00"),
                                   QColor(0xFF7986CB));
    // Both pieces carry the true end of 00:30 in exactEndTime, while the actual times hold the
    // part that each piece covers: 21:30 to 00:00 for the first, 00:00 to 00:30 for the second.
    practice.exactEndTime = localAt("2025-09-18 00:30");
    practice.endTime = practice.exactEndTime;
    CalendarItem after = practice;
    after.actualStartTime = localAt("2025-09-18 00:00");
    after.actualEndTime = practice.exactEndTime;
    // The month page recognises the second piece by the " 2" at the end of its id, so this suffix
    // and the filter in paintView must stay the same.
    after.id = QStringLiteral("Football practice (Noah) 2");
    items << practice << after;
    items << recurring(itemOf("Mum's birthday", localAt("2025-09-21 00:00"), localAt("2025-09-21 23:59"), QColor(0xFFD50000),
                              true),
                       "FREQ=YEARLY")
          << itemOf("Team offsite", localAt("2025-09-18 00:00"), localAt("2025-09-19 23:59"), QColor(0xFF616161), true)
          << itemOf("Conference trip", localAt("2025-09-13 00:00"), localAt("2025-09-16 23:59"), QColor(0xFF009688), true);
    return items;
}

// Keeps the layout beside the image painted from it, so a test can look up a tile's rectangle and
// then sample the pixels there. The scroll is kept because the layout's body positions do not
// include it.
struct Shot {
    PageLayout layout;
    QImage image;
    double scroll = 0;
};

// Lays out and paints one page of the demonstration week. Width and height are logical; the image
// has ratio times as many pixels each way, so 1000 by 700 at ratio 2 becomes 2000 by 1400.
Shot paintView(CalendarView view, ui::Brightness brightness, double ratio, const QList<QDateTime> &dates,
               double width = 1000, double height = 700)
{
    static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    // An ASSERT macro cannot stand here, since it needs a function that returns void. If the fonts
    // are missing, the failure is recorded and painting goes on.
    EXPECT_GT(fonts, 0);
    QList<CalendarItem> items = demonstrationWeek();
    if (view == CalendarView::month) {
        // The month shows an evening past midnight whole, not as its day pieces.
        items.removeIf([](const CalendarItem &item) { return item.id->endsWith(QLatin1String(" 2")); });
        // After the second piece is dropped, the first is stretched to its exact end: 21:30 to
        // 00:00 becomes 21:30 to 00:30. The id is read through the filter without a check, so
        // every item must have one.
        for (CalendarItem &item : items)
            item.actualEndTime = item.exactEndTime;
    }
    PageLayoutInputs in;
    in.view = view;
    in.visibleDates = dates;
    in.items = items;
    in.now = kNow;
    in.monthSettings.appointmentDisplayMode = MonthAppointmentDisplayMode::appointment;
    in.monthSettings.appointmentDisplayCount = 3;
    double allDayHeight = 0;
    if (view != CalendarView::month) {
        // The all-day items are placed before the page layout, which takes both the placements and
        // the panel height as input. The month page has no such panel and keeps a height of 0.
        const AllDayLayout allDay = layoutAllDayItems(items, dates, false, {});
        in.allDayPlacements = allDay.placements;
        // The panel is capped: a height of 50 stays 50, one of 100 becomes 84. Tests read bodyRect
        // from the layout and so need not know which case applied.
        allDayHeight = std::min(allDay.panelHeight, 84.0);
    }
    // The values go by position: page width, page height, header height, all-day height, slot
    // extent and title band. With hour slots of 40 a day's body is 24 * 40 = 960 high.
    PageMetrics metrics{width, height, view == CalendarView::month ? 25.0 : 60.0, allDayHeight, 40, kBand};
    Shot shot;
    shot.layout = computePageLayout(in, metrics);
    // Scrolls a day or week to 8:00, so 320 of the 960 lie above the visible part. The month fills
    // its page and does not scroll.
    shot.scroll = view == CalendarView::month ? 0 : 8 * 40;
    ViewPaintStyle style = viewPaintStyleFor(brightness, kNow);
    style.monthSettings = in.monthSettings;
    shot.image = QImage(QSize(int(width * ratio), int(height * ratio)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, so that painting uses logical coordinates at either
    // ratio.
    shot.image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, so the fill is needed for any sample that falls on bare
    // background.
    shot.image.fill(style.app.scaffoldBackground);
    QPainter painter(&shot.image);
    TextLayoutCache texts;
    paintPage(painter, shot.layout, style, texts, shot.scroll);
    // Ends painting before the image is handed to the caller inside the shot.
    painter.end();
    return shot;
}

// Takes logical page coordinates and cuts the scaled values down to whole pixels: x = 357.2 reads
// pixel 357 at ratio 1 and pixel 714 at ratio 2. The point must lie inside the image.
QColor pixelAt(const Shot &shot, QPointF logical)
{
    const double ratio = shot.image.devicePixelRatio();
    return shot.image.pixelColor(int(logical.x() * ratio), int(logical.y() * ratio));
}

// A point of the page image inside a body tile of the item with this subject.
const PlacedItem *tileOf(const Shot &, const QString &subject, const QList<PlacedItem> &tiles)
{
    // The first match in list order wins, which matters for a subject that has two pieces.
    // Placements without an item, without a tile or with a tile of no width are passed over. The
    // pointer leads into the list, so the shot has to outlive it.
    for (const PlacedItem &p : tiles)
        if (p.item && p.item->subject == subject && p.tile && p.tile->rect.width() > 0)
            return &p;
    return nullptr;
}

// A thin line somewhere within a pixel of `p` along the axis (dx, dy): some pixel there
// differs from the reference pixel beside it.
bool lineNear(const Shot &shot, QPointF p, QPointF along, QPointF reference)
{
    const QColor ref = pixelAt(shot, reference);
    // Half steps of a logical pixel are whole pixels at ratio 2, so a line one pixel thick is not
    // stepped over there. The reference must lie on plain background, or any plain pixel near the
    // point would count as the line.
    for (const double t : {-1.0, -0.5, 0.0, 0.5, 1.0})
        if (pixelAt(shot, p + along * t) != ref)
            return true;
    return false;
}

// Turns a body position, counted from the top of the day, into a page position. For example, 10:30
// is 10.5 * 40 = 420 in the body; with a scroll of 320 it lands 100 below the body's top edge.
QPointF bodyToPage(const Shot &shot, QPointF p)
{
    return shot.layout.bodyRect.topLeft() + p - QPointF(0, shot.scroll);
}

// Creates the folder if needed and fails the test when the picture cannot be written. The name
// must differ for each look, or a later picture replaces an earlier one.
void saveToGallery(const Shot &shot, const QString &name)
{
    QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    EXPECT_TRUE(shot.image.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/") + name + QStringLiteral(".png")));
}

struct Look {
    ui::Brightness brightness;
    double ratio;
    const char *name;
};
// The order counts: the timeline gallery takes the first two entries as light and dark at ratio 1.
// The names become part of the picture files' names.
const Look kLooks[] = {{ui::Brightness::light, 1, "light_1x"}, {ui::Brightness::dark, 1, "dark_1x"},
                       {ui::Brightness::light, 2, "light_2x"}, {ui::Brightness::dark, 2, "dark_2x"}};

TEST(ViewPainting, WeekPageShowsTilesTitlesTodayAndTheCurrentTime)
{
    const QList<QDateTime> week = daysFrom("2025-09-15 00:00", 7);
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const Shot shot = paintView(CalendarView::week, look.brightness, look.ratio, week);
        saveToGallery(shot, QStringLiteral("painters_week_") + QString::fromLatin1(look.name));
        const ViewPaintStyle style = viewPaintStyleFor(look.brightness, kNow);

        // The tile's fill below its title, and white glyph pixels in the title line.
        const PlacedItem *focus = tileOf(shot, QStringLiteral("Focus time: Q4 roadmap draft"), shot.layout.items);
        ASSERT_TRUE(focus);
        const QRectF tile = focus->tile->rect;
        // The tile runs from about 19 * 40 = 760 to 840 in the body, so a point 4 above its bottom
        // is far below the one title line and shows the bare fill.
        EXPECT_EQ(pixelAt(shot, bodyToPage(shot, QPointF(tile.center().x(), tile.bottom() - 4))),
                  QColor(0xFF039BE5));
        // Counts bright samples in the 14 rows that hold the title. A tile 106 wide gives 100 * 14
        // = 1400 samples, of which more than 70 and fewer than 700 must be bright. Bounds are used
        // because the exact glyph pixels depend on font rendering.
        int white = 0, total = 0;
        for (double x = tile.left() + 3; x < tile.right() - 3; x += 1)
            for (double y = tile.top() + 3; y < tile.top() + 17; y += 1) {
                const QColor c = pixelAt(shot, bodyToPage(shot, QPointF(x, y)));
                white += c.lightness() > 230 ? 1 : 0;
                ++total;
            }
        EXPECT_GT(white, total / 20) << "no title glyphs";
        EXPECT_LT(white, total / 2) << "the title is a block, not glyphs";

        // Today's bar over Wednesday, and none over Tuesday.
        const double column = 1000.0 / 7;
        EXPECT_EQ(pixelAt(shot, QPointF(2.5 * column, 1)), style.todayHighlightColor);
        EXPECT_NE(pixelAt(shot, QPointF(1.5 * column, 1)), style.todayHighlightColor);

        // The current-time line across Wednesday at 10:30, not across Thursday.
        ASSERT_TRUE(shot.layout.currentTime);
        const double lineY = bodyToPage(shot, QPointF(0, 10.5 * 40)).y();
        // Half a unit up picks the pixel row that touches the line's centre from above. If lineY
        // is 160, that is row 159 at ratio 1 and row 319 at ratio 2.
        EXPECT_EQ(pixelAt(shot, QPointF(2.5 * column, lineY - 0.5)), style.app.colorScheme.error);
        EXPECT_NE(pixelAt(shot, QPointF(3.5 * column, lineY - 0.5)), style.app.colorScheme.error);

        // An hour line in an empty column differs from the slot below it.
        const double nine = bodyToPage(shot, QPointF(0, 9 * 40)).y();
        // Column 5 is Saturday, which has no items, so only the grid can make the difference. The
        // reference lies 10 into a slot of 40, well away from the next line.
        EXPECT_TRUE(lineNear(shot, QPointF(5.5 * column, nine), QPointF(0, 1), QPointF(5.5 * column, nine + 10)));

        // The all-day bar of the offsite covers Thursday and Friday.
        const PlacedItem *offsite = tileOf(shot, QStringLiteral("Team offsite"), shot.layout.allDayBars);
        ASSERT_TRUE(offsite);
        // Thursday is column 3 of a week that starts on Monday, so the bar must begin exactly at
        // that column's left edge.
        EXPECT_DOUBLE_EQ(offsite->tile->rect.left(), 3 * column);
        // All-day tiles are placed relative to allDayRect and do not scroll with the body, so
        // bodyToPage is not used here. The sample is taken near the lower right corner, away from
        // the start of the title.
        const QPointF barPoint = shot.layout.allDayRect.topLeft() +
                                 QPointF(offsite->tile->rect.right() - 20, offsite->tile->rect.bottom() - 2);
        EXPECT_EQ(pixelAt(shot, barPoint), QColor(0xFF616161));
    }
}

TEST(ViewPainting, DayPageShowsOverlapsSideBySide)
{
    const QList<QDateTime> day = daysFrom("2025-09-16 00:00", 1);
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const Shot shot = paintView(CalendarView::day, look.brightness, look.ratio, day, 600, 700);
        saveToGallery(shot, QStringLiteral("painters_day_") + QString::fromLatin1(look.name));
        const PlacedItem *dentist = tileOf(shot, QStringLiteral("Dentist: check-up"), shot.layout.items);
        const PlacedItem *standup = tileOf(shot, QStringLiteral("Standup"), shot.layout.items);
        ASSERT_TRUE(dentist && standup);
        // The dentist (14:00 to 14:45) overlaps both the standup (14:00 to 14:15) and the code
        // review (14:20 to 15:30). Three columns are expected although the latter two do not
        // overlap each other.
        EXPECT_EQ(dentist->rowTotal, 3);
        // Allows 1.5 for the edges of neighbouring tiles; a real overlap would be much larger on a
        // page 600 wide.
        EXPECT_LE(dentist->tile->rect.right(), standup->tile->rect.left() + 1.5);
        const QRectF r = dentist->tile->rect;
        EXPECT_EQ(pixelAt(shot, bodyToPage(shot, QPointF(r.center().x(), r.bottom() - 3))), QColor(0xFFE67C73));
        // No current-time marker: the day shown is yesterday.
        EXPECT_FALSE(shot.layout.currentTime);
    }
}

TEST(ViewPainting, MonthPageShowsTodaysCircleBarsAndTheGrid)
{
    const QList<QDateTime> month = daysFrom("2025-08-31 00:00", 42);
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const Shot shot = paintView(CalendarView::month, look.brightness, look.ratio, month);
        saveToGallery(shot, QStringLiteral("painters_month_") + QString::fromLatin1(look.name));
        const ViewPaintStyle style = viewPaintStyleFor(look.brightness, kNow);
        const double c = 1000.0 / 7;
        // Six weeks share what the header of 25 leaves: 675 / 6 = 112.5 for each row.
        const double r = (700.0 - 25) / 6;
        // Wednesday 17 September: row 2, column 3; the circle left of the number.
        const QPointF cellTop = shot.layout.bodyRect.topLeft() + QPointF(3 * c, 2 * r);
        EXPECT_EQ(pixelAt(shot, cellTop + QPointF(c / 2 - 13, 6 + 4 + 9)), style.todayHighlightColor);
        // The same spot one column to the right is Thursday the 18th, which must have no circle.
        EXPECT_NE(pixelAt(shot, cellTop + QPointF(c / 2 - 13, 6 + 4 + 9) + QPointF(c, 0)), style.todayHighlightColor);
        // A bar of the design review on the 17th, below the date.
        const PlacedItem *review = tileOf(shot, QStringLiteral("Design review: onboarding flow"), shot.layout.items);
        ASSERT_TRUE(review);
        // Row 2 starts at 225 in the body, so the bar may not begin above 258, which leaves the
        // date and its circle free.
        EXPECT_GE(review->tile->rect.top(), 2 * r + 33);
        EXPECT_EQ(pixelAt(shot, shot.layout.bodyRect.topLeft() +
                                    QPointF(review->tile->rect.right() - 4, review->tile->rect.center().y())),
                  QColor(0xFFF4511E));
        // The vertical grid line between Monday and Tuesday.
        const QPointF line = shot.layout.bodyRect.topLeft() + QPointF(2 * c, r * 5 + 50);
        EXPECT_TRUE(lineNear(shot, line, QPointF(1, 0), line + QPointF(6, 0)));
    }
}

TEST(ViewPainting, TimelineWeekGallery)
{
    const QList<QDateTime> week = daysFrom("2025-09-15 00:00", 7);
    for (const Look &look : {kLooks[0], kLooks[1]}) {
        // Registers the fonts here because this test paints without paintView and may be run
        // alone. Being static, it happens once for the whole loop.
        static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
        (void)fonts;
        PageLayoutInputs in;
        in.view = CalendarView::timelineWeek;
        in.visibleDates = week;
        in.items = demonstrationWeek();
        in.now = kNow;
        // In a timeline the slots run sideways: an hour is 20 wide and a day 24 * 20 = 480, so the
        // week is 3360 wide and only 1000 of it is visible.
        const PageLayout layout = computePageLayout(in, {1000, 300, 30, 0, 20, kBand});
        ViewPaintStyle style = viewPaintStyleFor(look.brightness, kNow);
        QImage image(1000, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(style.app.scaffoldBackground);
        QPainter painter(&image);
        TextLayoutCache texts;
        // Scrolled to Wednesday morning: the marker at 10:30 is in view.
        const double scroll = 2 * 24 * 20 + 8 * 20;
        paintPage(painter, layout, style, texts, scroll);
        painter.end();
        // The result of saving is not checked, so a picture that cannot be written does not decide
        // the test.
        image.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/painters_timeline_week_") + QString::fromLatin1(look.name) +
                   QStringLiteral(".png"));
        ASSERT_TRUE(layout.currentTime);
        // The layout's line is in unscrolled coordinates. Wednesday 10:30 is 58.5 hours into the
        // week, or 1170; less the scroll of 1120, the marker is at x = 50. Row 200 is in the body,
        // below the header of 30.
        const int x = int(layout.currentTime->line.x1() - scroll);
        EXPECT_EQ(image.pixelColor(x, 200), style.app.colorScheme.error);
    }
}

// The extent of the pixels that differ from the background in a band of rows.
struct InkExtent {
    // The bounds start the wrong way round so that the first pixel found replaces all four. A
    // single pixel at (7, 3) gives left = right = 7 and top = bottom = 3, both ends included. With
    // no pixel found, right stays -1, which is what empty() looks at.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    bool empty() const { return right < 0; }
};
// Each pixel that is not exactly the background counts, smoothed glyph edges included. The band is
// cut to the image first, so a band partly outside is allowed and one wholly outside gives an
// empty extent. QRect's bottom and right are the last row and column inside, hence the <= in both
// loops.
InkExtent inkIn(const QImage &image, QRect band, QColor background)
{
    InkExtent ink;
    band = band.intersected(image.rect());
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (image.pixelColor(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Paints a ruler alone at ratio 1, so the extents found by inkIn are in the same units as the
// model. The text cache is new for each call, so no layout carries over between the rulers
// compared.
QImage paintRuler(QSize size, const TimeRulerModel &model, const ViewPaintStyle &style)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(style.app.scaffoldBackground);
    QPainter painter(&image);
    TextLayoutCache texts;
    paintTimeRuler(painter, QSizeF(size), model, style, texts);
    return image;
}

TEST(TimeRuler, HourLabelsSitOnTheirLinesRightAligned)
{
    static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    (void)fonts;
    EXPECT_EQ(timeRulerLabel(localAt("2025-09-15 13:00"), QStringLiteral("en_US")), QStringLiteral("1PM"));
    const ViewPaintStyle style = viewPaintStyleFor(ui::Brightness::light, kNow);
    const QColor background = style.app.scaffoldBackground;
    TimeRulerModel model;
    model.firstDate = QDate(2025, 9, 15);
    // The height of 960 is 24 hours of 40, so the line of hour h lies at h * 40.
    const QImage ruler = paintRuler(QSize(50, 960), model, style);
    ruler.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/time_ruler_light_1x.png"));
    // "1AM" centred on the line at 40, ending 12 from the grid; nothing at 00:00 or 24:00.
    const InkExtent first = inkIn(ruler, QRect(0, 20, 50, 40), background);
    // The band covers rows 20 to 59, around the 1AM line only; the 2AM line is at 80. Without any
    // ink the bounds below would be compared with the starting values of the extent, so the test
    // stops here.
    ASSERT_FALSE(first.empty());
    EXPECT_LE(first.right, 50 - 12);
    // The label ends at 50 - 12 = 38 at the latest; the 3 allows for blank space beside the last
    // glyph.
    EXPECT_GE(first.right, 50 - 12 - 3);
    EXPECT_LT(first.top, 40);
    EXPECT_GT(first.bottom, 40);
    EXPECT_TRUE(inkIn(ruler, QRect(0, 0, 50, 12), background).empty());
    EXPECT_TRUE(inkIn(ruler, QRect(0, 948, 50, 12), background).empty());
    EXPECT_FALSE(inkIn(ruler, QRect(0, 900, 50, 40), background).empty()) << "11PM";

    // A second zone equal to the calendar's prints the label twice, the pair centred.
    TimeRulerModel twoZones = model;
    // Both zones are equal so that both labels are the same text. Any growth of the ink then comes
    // from the second label: centred on the same line, the pair must reach higher and lower than
    // the single one.
    twoZones.calendarTimeZone = QStringLiteral("Europe/Berlin");
    twoZones.secondaryTimeZone = QStringLiteral("Europe/Berlin");
    const InkExtent pair = inkIn(paintRuler(QSize(50, 960), twoZones, style), QRect(0, 14, 50, 52), background);
    EXPECT_LT(pair.top, first.top);
    EXPECT_GT(pair.bottom, first.bottom);

    // A timeline ruler lower than a label shows none; a taller one starts each 2 inside its slot.
    TimeRulerModel timeline = model;
    timeline.isTimeline = true;
    timeline.slotExtent = 60;
    EXPECT_TRUE(inkIn(paintRuler(QSize(24 * 60, 8), timeline, style), QRect(0, 0, 24 * 60, 8), background).empty());
    const QImage tall = paintRuler(QSize(24 * 60, 30), timeline, style);
    // Slot 3 of the timeline starts at 3 * 60 = 180, so this band holds the 3AM label alone. It
    // starts 2 into the slot, with up to 3 more allowed for blank space before the glyph.
    const InkExtent third = inkIn(tall, QRect(180, 0, 60, 30), background);
    ASSERT_FALSE(third.empty());
    EXPECT_GE(third.left, 182);
    EXPECT_LE(third.left, 185);
}

TEST(TimelineHeader, TheFirstDaysLabelHoldsToTheLeadingEdgeUntilItsDayEnds)
{
    static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    (void)fonts;
    PageLayoutInputs in;
    in.view = CalendarView::timelineWeek;
    in.visibleDates = daysFrom("2025-09-15 00:00", 7);
    in.now = kNow;
    // Days 480 wide (24 slots of 20).
    const PageLayout layout = computePageLayout(in, {1000, 300, 30, 0, 20, kBand});
    const ViewPaintStyle style = viewPaintStyleFor(ui::Brightness::light, kNow);
    // Shifts the painter so that the content at `scroll` lands on the image's left edge, and also
    // passes the scroll on, since the label's position depends on it. The band width limits which
    // day labels are measured.
    const auto headerInk = [&](double scroll, int bandWidth) {
        QImage image(1000, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(style.app.scaffoldBackground);
        QPainter painter(&image);
        painter.translate(-scroll, 0);
        TextLayoutCache texts;
        paintTimelineHeader(painter, QSizeF(7 * 480, 30), layout, style, texts, scroll);
        painter.end();
        return inkIn(image, QRect(0, 0, bandWidth, 30), style.app.scaffoldBackground);
    };
    // Half a day in: Monday's label at the visible edge, 6 in.
    const InkExtent half = headerInk(240, 300);
    ASSERT_FALSE(half.empty());
    EXPECT_GE(half.left, 6);
    EXPECT_LE(half.left, 9);
    // Ten pixels before Monday's end: the label ends at the day's end, pushed out on the
    // left; Tuesday's starts 6 after it.
    const InkExtent late = headerInk(470, 16);
    ASSERT_FALSE(late.empty());
    EXPECT_EQ(late.left, 0);
    EXPECT_LE(late.right, 10);

    in.view = CalendarView::timelineMonth;
    in.visibleDates = daysFrom("2025-09-01 00:00", 30);
    // The 3rd is a blackout date inside the allowed range, the 4th a blackout date past maxDate.
    // The two labels below show which state is announced when both apply: in this header, disabled
    // wins over blackout.
    in.blackoutDates = {localAt("2025-09-03 00:00"), localAt("2025-09-04 00:00")};
    in.minDate = localAt("2025-09-01 00:00");
    in.maxDate = localAt("2025-09-03 00:00");
    const QList<SemanticsEntry> cells = timelineHeaderSemantics(computePageLayout(in, {1000, 300, 30, 0, 60, kBand}),
                                                                QSizeF(1800, 30));
    // Stops the test if the count is wrong, as the lines below index into the list. There is one
    // cell for each of the 30 days, each 60 wide, which makes 1800.
    ASSERT_EQ(cells.size(), 30);
    EXPECT_EQ(cells[2].label, QStringLiteral("W03/September/2025, Blackout date"));
    EXPECT_EQ(cells[3].label, QStringLiteral("T04/September/2025, Disabled date"));
    EXPECT_EQ(cells[1].rect, QRectF(60, 0, 60, 30));
}

TEST(ViewPainting, TheBodysImagesLookLikeTheDirectPaintAndAMovedItemDrawsOnlyWhatItTouched)
{
    static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    (void)fonts;
    PageLayoutInputs in;
    in.view = CalendarView::week;
    in.visibleDates = daysFrom("2025-09-15 00:00", 7);
    in.items = demonstrationWeek();
    in.now = kNow;
    const PageMetrics metrics{1000, 700, 60, 0, 40, kBand};
    PageLayout layout = computePageLayout(in, metrics);
    ViewPaintStyle style = viewPaintStyleFor(ui::Brightness::light, kNow);
    // Kept for the whole test, as the images made by one paint are meant to be used by the next.
    // The counts checked below build on each other, so the order of the steps matters.
    PageBodyTiles tiles;
    TextLayoutCache texts;
    // Paints the current layout and style either through the images or directly. Both are captured
    // by reference, so later changes to them show in the next call. The clip is in logical units,
    // and the default, an invalid rectangle, means no clip.
    const auto shot = [&](bool tiled, double scroll, QRect clip = QRect()) {
        QImage image(QSize(2000, 1400), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(style.app.scaffoldBackground);
        QPainter painter(&image);
        if (clip.isValid())
            painter.setClipRect(clip);
        if (tiled)
            paintPageTiled(painter, layout, style, texts, tiles, scroll);
        else
            paintPage(painter, layout, style, texts, scroll);
        return image;
    };
    // Compared above the end of the day's content (a line's round cap may reach past it
    // on the direct paint only). Glyphs drawn into an image may round a few edge pixels
    // otherwise; a tile drawn from an old layout differs over its whole area.
    const auto differingPixels = [](const QImage &a, const QImage &b, double scroll) {
        int differing = 0;
        QPoint where;
        // The header of 60 and the day of 960 end at 1020 less the scroll, and the last unit is
        // left out. At a scroll of 330 that is 689 logical rows, or 1378 pixel rows of the 1400.
        const int rows = std::min(a.height(), int((60 + 960 - scroll - 1) * 2));
        // Every second pixel each way is one sample for each logical pixel, about 690,000 in all,
        // against which the 40 allowed differences are few.
        for (int y = 0; y < rows; y += 2)
            for (int x = 0; x < a.width(); x += 2) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                        std::abs(p.blue() - q.blue())});
                // A channel may differ by 2 without counting. The increment inside the condition
                // keeps the place of the first difference only.
                if (d > 2 && differing++ == 0)
                    where = QPoint(x, y);
            }
        if (differing > 0)
            std::printf("%d pixels differ, the first at %d,%d\n", differing, where.x(), where.y());
        return differing;
    };
    constexpr int kGlyphEdges = 40;
    EXPECT_LE(differingPixels(shot(true, 320), shot(false, 320), 320), kGlyphEdges);
    // The number of images needed to fill the view once. Later steps use it as the measure for a
    // full redraw, and it must be above 1 for a partial redraw to be told from a full one.
    const int shown = tiles.renderCount();
    EXPECT_GT(shown, 1);
    // Scrolling and hovering draw from the images already made.
    EXPECT_LE(differingPixels(shot(true, 330), shot(false, 330), 330), kGlyphEdges);
    // Item 4 is the focus time. The count compared after this shows that neither the scroll by 10
    // nor the hover made a new image, so the hover look has to be drawn apart from the stored
    // images.
    style.hoverKey = tileHoverKey(demonstrationWeek()[4]);
    EXPECT_LE(differingPixels(shot(true, 330), shot(false, 330), 330), kGlyphEdges);
    EXPECT_EQ(tiles.renderCount(), shown);
    // A small repaint (the clock's marker) keeps the images out of its way.
    shot(true, 330, QRect(500, 300, 20, 20));
    EXPECT_LE(differingPixels(shot(true, 330), shot(false, 330), 330), kGlyphEdges);
    EXPECT_EQ(tiles.renderCount(), shown);
    // An item moved to another day and time, another taken away, a third recoloured: only
    // the images under their old and new places are drawn again, and the page shows each
    // change.
    struct Change {
        const char *name;
        std::function<void(QList<CalendarItem> &)> apply;
    };
    const Change changes[] = {
        {"moved", [](QList<CalendarItem> &items) {
             // Tuesday evening to Friday morning.
             CalendarItem &it = items[4];
             // Two and a half days, so 19:00 on Tuesday becomes 07:00 on Friday.
             const qint64 by = 2 * 86400 + 12 * 3600;
             // Assignments run from right to left, so the new time is worked out from the old
             // actual time first and then given to all three fields. They have to agree, or the
             // item would look like a piece of a longer one.
             it.startTime = it.actualStartTime = it.exactStartTime = it.actualStartTime.addSecs(by);
             it.endTime = it.actualEndTime = it.exactEndTime = it.actualEndTime.addSecs(by);
         }},
        {"removed", [](QList<CalendarItem> &items) { items.removeAt(1); }},
        {"recoloured",
         [](QList<CalendarItem> &items) {
             // Searches by subject because the changes build on each other: after the removal
             // before it, the lunch has gone from index 7 to 6.
             for (CalendarItem &item : items)
                 if (item.subject == QStringLiteral("Lunch with Maria"))
                     item.color = QColor(0xFF00AA00);
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const int before = tiles.renderCount();
        change.apply(in.items);
        PageLayout next = computePageLayout(in, metrics);
        // Needs the old and the new layout together to find the places touched on both sides of
        // the change, so it has to run before the old one is overwritten.
        tiles.relayout(layout, next, {}, {});
        layout = std::move(next);
        EXPECT_LE(differingPixels(shot(true, 330), shot(false, 330), 330), kGlyphEdges);
        EXPECT_GT(tiles.renderCount(), before);
        // Some images must be drawn again, but fewer than a whole view takes. Redrawing everything
        // would still look right on the page, and only this count would show it.
        EXPECT_LT(tiles.renderCount() - before, shown);
    }
    // A new look draws everything again.
    const int before = tiles.renderCount();
    // Only the app part of the style changes and relayout is not called, so the paint itself has
    // to notice the new look. A light image left over would differ over its whole area.
    style.app = ui::buildAppTheme({ui::Brightness::dark});
    EXPECT_LE(differingPixels(shot(true, 330), shot(false, 330), 330), kGlyphEdges);
    EXPECT_GE(tiles.renderCount() - before, shown);
}

TEST(TextLayoutCache, KeysCarryTheColourAndTheLeastRecentlyUsedGoesFirst)
{
    // Room for two entries, so a third text forces one out. Equal results from get mean the stored
    // layout was used again; a different one means the text was laid out anew.
    TextLayoutCache cache(2);
    ui::TextStyle style;
    style.size = 12;
    const auto red = cache.get({QStringLiteral("9AM"), style.withColor(Qt::red), 50});
    const auto blue = cache.get({QStringLiteral("9AM"), style.withColor(Qt::blue), 50});
    EXPECT_NE(red, blue);
    EXPECT_EQ(red->color, QColor(Qt::red));
    EXPECT_EQ(blue->color, QColor(Qt::blue));
    // Red used again, then a third text: blue, the least recently used, is dropped.
    EXPECT_EQ(cache.get({QStringLiteral("9AM"), style.withColor(Qt::red), 50}), red);
    cache.get({QStringLiteral("10AM"), style.withColor(Qt::red), 50});
    EXPECT_EQ(cache.size(), 2);
    // Red must be asked for before blue. Asking for blue adds an entry again and drops the one
    // used longest ago; if it came first, that would be red, and this check would fail.
    EXPECT_EQ(cache.get({QStringLiteral("9AM"), style.withColor(Qt::red), 50}), red);
    EXPECT_NE(cache.get({QStringLiteral("9AM"), style.withColor(Qt::blue), 50}), blue);
    EXPECT_EQ(cache.size(), 2);
}

TEST(TilePainting, CutOffMarksLabelsAndHeaderTexts)
{
    struct CutOff {
        const char *name;
        CalendarView view;
        QList<QDateTime> dates;
        CalendarItem item;
        bool expected;
    };
    const QList<QDateTime> twoDays = daysFrom("2025-09-15 00:00", 2);
    const QList<QDateTime> week = daysFrom("2025-09-15 00:00", 7);
    const QList<CutOff> cutOffs = {
        {"22:00 to 01:00 runs into the next day", CalendarView::twoDays, twoDays,
         itemOf("a", localAt("2025-09-15 22:00"), localAt("2025-09-16 01:00")), true},
        {"22:00 to 00:30", CalendarView::twoDays, twoDays, itemOf("a", localAt("2025-09-15 22:00"), localAt("2025-09-16 00:30")),
         true},
        {"22:00 to midnight is whole", CalendarView::twoDays, twoDays,
         itemOf("a", localAt("2025-09-15 22:00"), localAt("2025-09-16 00:00")), false},
        {"a timeline item inside the week", CalendarView::timelineWeek, week,
         itemOf("a", localAt("2025-09-16 22:00"), localAt("2025-09-18 00:00")), false},
        {"begun before the week", CalendarView::timelineWeek, week,
         itemOf("a", localAt("2025-09-10 22:00"), localAt("2025-09-18 00:00")), true},
    };
    // In the two-day view an item that passes midnight is cut at the column's end, though the next
    // day is visible too; ending exactly at midnight does not count. In the timeline the days
    // follow each other without a break, so only an item reaching outside the visible dates is
    // cut.
    for (const CutOff &c : cutOffs)
        EXPECT_EQ(isItemCutOff(c.dates, c.item, c.view), c.expected) << c.name;

    CalendarItem three = itemOf("Trip", localAt("2025-09-15 10:00"), localAt("2025-09-17 12:00"));
    // The days from the 15th to the 17th count as three, and the 16th is the second.
    EXPECT_EQ(dayCountText(three, localAt("2025-09-16 00:00")), QStringLiteral("Trip (Day 2 / 3)"));
    // The wanted size of 12 is reduced to 8 in a tile 8 high, and stays 12 where the tile has
    // room.
    EXPECT_DOUBLE_EQ(clampToTile(QRectF(0, 0, 30, 8), 12), 8);
    EXPECT_DOUBLE_EQ(clampToTile(QRectF(0, 0, 30, 20), 12), 12);

    struct Header {
        double width;
        const char *dayFormat;
        const char *suffix;
    };
    // The 16th is a Tuesday. The rows pin the change between widths 77 and 76, where the same "EE"
    // goes from "T" to "TU", and show that at 60 no weekday text is left while the number stays.
    const Header headers[] = {{77, "EE", "T"}, {77, "E", "TUE"}, {76, "EE", "TU"}, {60, "EE", ""}};
    for (const Header &h : headers) {
        const HeaderLabelParts parts = viewHeaderLabelParts(CalendarView::week, localAt("2025-09-16 00:00"), h.width,
                                                            QString::fromLatin1(h.dayFormat), QStringLiteral("en_US"));
        EXPECT_EQ(parts.dateNumber, QStringLiteral("16"));
        EXPECT_EQ(parts.suffix, QString::fromLatin1(h.suffix)) << h.width << h.dayFormat;
    }
    // The first colour lies on top of the second. Two wholly transparent colours give transparent
    // black, with no trace of the red, and an opaque top colour hides what is below.
    EXPECT_EQ(alphaBlend(QColor(255, 0, 0, 0), QColor(0, 0, 255, 0)), QColor(0, 0, 0, 0));
    EXPECT_EQ(alphaBlend(QColor(255, 0, 0, 255), QColor(0, 0, 255, 128)), QColor(255, 0, 0, 255));
}

TEST(TilePainting, ContinuationMarksShowWhereTheItemGoesOn)
{
    // A week from Monday 15 to Sunday 21 September.
    const QList<QDateTime> week = daysFrom("2025-09-15 00:00", 7);
    struct Case {
        const char *name;
        const char *start;
        const char *end;
        // The first flag says that the item began before the visible dates, the second that it
        // goes on after them. Ending at 23:59 on the last visible day does not set the second.
        ContinuationMarks expected;
    };
    const Case cases[] = {
        {"from the Saturday before to this Sunday", "2025-09-13 00:00", "2025-09-21 23:59", {true, false}},
        {"from the Saturday before to the Tuesday after", "2025-09-13 00:00", "2025-09-23 23:59", {true, true}},
        {"from this Wednesday to the Tuesday after", "2025-09-17 00:00", "2025-09-23 23:59", {false, true}},
        {"inside the week", "2025-09-16 00:00", "2025-09-18 23:59", {false, false}},
    };
    for (const Case &c : cases) {
        const CalendarItem item = itemOf("a", localAt(c.start), localAt(c.end), QColor(), true);
        EXPECT_EQ(continuationMarks(week, item), c.expected) << c.name;
    }
}

TEST(TilePainting, RecurrenceGlyphsExistInTheShippedIconFont)
{
    static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    (void)fonts;
    CalendarItem series = itemOf("a", localAt("2025-09-15 09:00"), localAt("2025-09-15 10:00"));
    series.recurrenceRule = QStringLiteral("FREQ=DAILY");
    CalendarItem changed = itemOf("b", localAt("2025-09-15 09:00"), localAt("2025-09-15 10:00"));
    // An item with a recurrenceId stands for a changed occurrence of a series and gets another
    // glyph than the series itself, which has a rule.
    changed.recurrenceId = QStringLiteral("a");
    const QFontMetricsF metrics(fontOf(recurrenceGlyphStyle(Qt::white, 12), 1));
    // The icon font draws a glyph's name as that glyph: the code point must draw the same.
    const auto drawn = [](const QString &text) {
        QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(fontOf(recurrenceGlyphStyle(Qt::black, 24), 1));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, text);
        return image;
    };
    const struct {
        CalendarItem item;
        const char *name;
    } glyphs[] = {{series, "autorenew"}, {changed, "sync_problem"}};
    for (const auto &g : glyphs) {
        const QString glyph = recurrenceGlyph(g.item);
        // The glyph must be a single UTF-16 unit, because the checks below look at its first
        // character only.
        ASSERT_EQ(glyph.size(), 1);
        // Asks the font itself, as Qt may take a glyph that is absent from one font out of another
        // when drawing.
        EXPECT_TRUE(metrics.inFont(glyph.at(0))) << std::hex << int(glyph.at(0).unicode());
        EXPECT_EQ(drawn(glyph), drawn(QString::fromLatin1(g.name))) << g.name;
    }
    EXPECT_NE(recurrenceGlyph(series), recurrenceGlyph(changed));
}

TEST(ViewAccessibility, LabelsOfItemsAndCells)
{
    CalendarItem timed = itemOf("Dentist", localAt("2025-09-16 09:00"), localAt("2025-09-16 10:30"));
    CalendarItem spanned = timed;
    spanned.isSpanned = true;
    const CalendarItem allDay = itemOf("Birthday", localAt("2025-09-21 00:00"), localAt("2025-09-21 23:59"), QColor(), true);
    struct Case {
        QString label;
        const char *expected;
    };
    // The texts are compared exactly, joined words and missing colons included. A spanned item
    // names the date at both ends, a timed one only once. Both month cells have the last flag
    // false, yet the first reads as a blackout date: here blackout wins over disabled, the other
    // way round than in the timeline header.
    const Case cases[] = {
        {itemAccessibilityLabel(allDay), "BirthdayAll day"},
        {itemAccessibilityLabel(timed), "Dentist09 00 AM-10 30 AM 16/September/2025"},
        {itemAccessibilityLabel(spanned), "Dentist09 00 AM 16/September/2025to10 30 AM 16/September/2025"},
        {monthCellAccessibilityLabel(localAt("2025-09-16 00:00"), true, false), "Tue, 16 September 2025, Blackout date"},
        {monthCellAccessibilityLabel(localAt("2025-09-16 00:00"), false, false), "Tue, 16 September 2025, Disabled date"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.label, QString::fromUtf8(c.expected));

    PageLayoutInputs in;
    in.view = CalendarView::month;
    in.visibleDates = daysFrom("2025-08-31 00:00", 42);
    in.rightToLeft = true;
    const PageLayout month = computePageLayout(in, {700, 625, 25, 0, 40, kBand});
    const QList<SemanticsEntry> cells = monthCellSemantics(month);
    ASSERT_EQ(cells.size(), 42);
    // The width gives 700 / 7 = 100 for each column and the height (625 - 25) / 6 = 100 for each
    // row. From right to left the first date is in the last column, at x = 600, and index 7 starts
    // the second row there. The rectangles count from the body's top, not from the page's.
    EXPECT_EQ(cells[0].rect, QRectF(600, 0, 100, 100));
    EXPECT_EQ(cells[7].rect, QRectF(600, 100, 100, 100));

    in.view = CalendarView::week;
    in.visibleDates = daysFrom("2025-09-15 00:00", 7);
    // The same inputs serve all the layouts that follow, so the direction must be set back before
    // positions counted from the left are checked.
    in.rightToLeft = false;
    const QList<SemanticsEntry> slots = timeSlotSemantics(computePageLayout(in, {700, 700, 60, 0, 40, kBand}));
    // Seven days of 24 hour slots.
    ASSERT_EQ(slots.size(), 168);
    EXPECT_EQ(slots[0].label, QStringLiteral("12 AM, 15 September 2025"));

    in.view = CalendarView::timelineWeek;
    const QList<SemanticsEntry> hours = timelineSlotSemantics(computePageLayout(in, {700, 300, 30, 0, 60, kBand}));
    ASSERT_EQ(hours.size(), 168);
    EXPECT_EQ(hours[1].label, QStringLiteral("1 AM, 15 September 2025"));
    // The full height below the header: 300 - 30 = 270.
    EXPECT_EQ(hours[1].rect, QRectF(60, 0, 60, 270));
    in.view = CalendarView::timelineMonth;
    in.visibleDates = daysFrom("2025-09-01 00:00", 30);
    const QList<SemanticsEntry> days = timelineSlotSemantics(computePageLayout(in, {700, 300, 30, 0, 60, kBand}));
    // The month timeline has one slot for each day, not for each hour.
    ASSERT_EQ(days.size(), 30);
    EXPECT_EQ(days[0].label, QStringLiteral("M, 01 September 2025"));

    in.view = CalendarView::week;
    in.visibleDates = daysFrom("2025-09-15 00:00", 7);
    in.minDate = localAt("2025-09-01 00:00");
    // The 21st is the only day of this week past the limit, so only the last header is marked as
    // disabled.
    in.maxDate = localAt("2025-09-20 00:00");
    const QList<SemanticsEntry> header = viewHeaderSemantics(computePageLayout(in, {700, 700, 60, 0, 40, kBand}));
    ASSERT_EQ(header.size(), 7);
    EXPECT_EQ(header[1].label, QStringLiteral("T16 September 2025"));
    EXPECT_EQ(header[6].label, QStringLiteral("S21 September 2025, Disabled date"));
    EXPECT_EQ(header[6].rect, QRectF(600, 0, 100, 60));
    in.view = CalendarView::month;
    in.visibleDates = daysFrom("2025-08-31 00:00", 42);
    const QList<SemanticsEntry> weekdays = viewHeaderSemantics(computePageLayout(in, {700, 625, 25, 0, 40, kBand}));
    ASSERT_EQ(weekdays.size(), 7);
    // The month's header names weekdays, not dates. Although the limits set above still hold and
    // 31 August lies before minDate, the label has no disabled mark.
    EXPECT_EQ(weekdays[0].label, QStringLiteral("S"));
    EXPECT_EQ(weekdays[1].rect, QRectF(100, 0, 100, 25));

    // A day without items still gives one entry, so that a screen reader has something to
    // announce.
    const QList<SemanticsEntry> empty = scheduleDaySemantics(localAt("2025-09-16 00:00"), {}, QSizeF(400, 60));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].label, QStringLiteral("T16 September 2025, No events"));
    // Without a date there is no day to name. value(0) gives a default entry if the list is empty,
    // so the check would fail instead of reading past the end.
    EXPECT_EQ(scheduleDaySemantics(std::nullopt, {}, QSizeF(400, 60)).value(0).label,
              QStringLiteral("No selected date"));
}

} // namespace
