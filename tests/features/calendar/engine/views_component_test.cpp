// The engine's views as the program shows them: the calendar view component over the
// demonstration week (the assets' Google and Outlook events), each view grabbed at pixel
// ratio 1 and 2 in both themes, with the shipped fonts.

#include "engine_views_fixture.h"

#include "app/core/time/calendar_dates.h"
#include "app/core/time/sample_dates.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/google_event.h"
#include "app/features/calendar/data/outlook_event_entity.h"
#include "app/features/calendar/engine/sources/event_data_source.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/item_layout.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_page_content.h"
#include "app/ui/app_theme.h"
#include "app/ui/ui_globals.h"
#include "tests/ui/ui_fixture.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cmath>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

// A Wednesday, in the third column of a week that starts on Monday. show() hands this instant to
// each calendar as its clock, so the checks for today's header bar, circle and time line depend on
// it: 10:30 is 10.5 hours down the day, and moving it means changing those numbers too.
const QDateTime kNow = localAt("2025-09-17 10:30");

// A file that is missing, or does not hold a JSON array, ends as an empty array. A failed open is
// recorded with its path, but the caller carries on, because the function has to return a value
// and so cannot use an ASSERT.
QJsonArray readJsonArray(const QString &path)
{
    QFile file(quorin::test::buildPath("QUORIN_ASSETS_DIR", "/") + path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).array();
}

// The demonstration calendars and their events, as the signed-out program reads them.
QList<EventEntity> demonstrationEvents()
{
    QList<EventEntity> events;
    // Outlook calendars get their colour from their position in this list, not from the JSON as
    // the Google ones do.
    const QStringList outlookColors = {QStringLiteral("#009688"), QStringLiteral("#ff9800"), QStringLiteral("#f44336")};
    for (const bool google : {true, false}) {
        const QString folder = google ? QStringLiteral("mock/calendar/google/") : QStringLiteral("mock/calendar/microsoft/");
        const QJsonArray calendars = readJsonArray(folder + QStringLiteral("calendars.json"));
        // The second half of the condition keeps outlookColors.at(i) in range: a fourth Outlook
        // calendar is left out, while the Google list is read to its end.
        for (qsizetype i = 0; i < calendars.size() && (google || i < outlookColors.size()); ++i) {
            const QJsonObject json = calendars.at(i).toObject();
            CalendarEntity calendar;
            calendar.id = json.value(QStringLiteral("id")).toString();
            calendar.type = google ? CalendarEntityType::google : CalendarEntityType::microsoft;
            calendar.backgroundColor =
                google ? json.value(QStringLiteral("backgroundColor")).toString() : outlookColors.at(i);
            // The calendar's id is also the name of its event file, so an id without a file under
            // events/ fails the running test through readJsonArray and adds no events.
            for (const QJsonValue &event : readJsonArray(folder + QStringLiteral("events/") + calendar.id +
                                                         QStringLiteral(".json")))
                events.append(google ? googleEventEntity(GoogleEvent::fromJson(event.toObject()), calendar)
                                     : outlookEventEntity(outlookEventFromJson(event.toObject()), calendar));
        }
    }
    return events;
}

// One way of drawing a view. The name serves both as the ending of the gallery file and as the
// trace printed with a failure, so two looks must not share one.
struct Look {
    ui::ThemeMode mode;
    double ratio;
    const char *name;
};
const Look kLooks[] = {{ui::ThemeMode::light, 1, "light_1x"},
                       {ui::ThemeMode::dark, 1, "dark_1x"},
                       {ui::ThemeMode::light, 2, "light_2x"},
                       {ui::ThemeMode::dark, 2, "dark_2x"}};

// The suffix .png selects the image format, and a later image of the same name replaces the
// earlier one. A failed save is reported without ending the test, so the pixel checks that follow
// still run.
void saveToGallery(const QImage &image, const QString &name)
{
    QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    EXPECT_TRUE(image.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/") + name + QStringLiteral(".png")));
}

// Holds one calendar at a time. A test calls show() or shoot(), which builds a new component, and
// then compares the grabbed pixels with the geometry the live page reports through content() and
// page0(). Those references belong to the current calendar, so they must be fetched again after
// each show().
class ViewsComponentTest : public ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The program shows the sample week moved to the current day; this pins that day
        // so that the week keeps its dates (13 September 2025, six hours earlier).
        setSampleDateTodayForTesting(QDate(2025, 9, 13));
        // Read only after the day is pinned above, so that a sample date worked out during the
        // reading starts from the pinned day.
        source.setEvents(demonstrationEvents());
    }
    void TearDown() override
    {
        // The calendar goes first, while the pinned day, the theme and the base fixture it was
        // built under are still in place.
        calendar.reset();
        setSampleDateTodayForTesting(std::nullopt);
        // The theme mode is global and the last look is a dark one, so without this the next test
        // in the process would start dark.
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        UiTest::TearDown();
    }

    // Week-long pages start at the display date, so the week is shown from its Monday.
    void show(CalendarView view, ui::ThemeMode mode, QSize size = QSize(1000, 700))
    {
        // The day, month and schedule views open on the 17th itself, the day of kNow; for the week
        // views that date would put Wednesday in the first column and upset the column numbers the
        // tests use.
        const bool fromMonday = view == CalendarView::week || view == CalendarView::workWeek ||
                                view == CalendarView::timelineWeek;
        // The old component is gone before the theme changes, so the new one is built entirely
        // under the new mode. The mode must also be set before the configuration below, which
        // takes the today colour from the current theme.
        calendar.reset();
        ui::UiGlobals::setThemeMode(mode);
        CalendarViewWidgetConfig config;
        config.view = view;
        config.firstDayOfWeek = 1;
        // The hour matters as well as the date: the timeline test expects the page to open
        // scrolled to about seven slots.
        config.initialDisplayDate = localAt(fromMonday ? "2025-09-15 07:00" : "2025-09-17 07:00");
        config.timeZone = QStringLiteral("Europe/Berlin");
        config.todayHighlightColor = ui::currentTheme().colorScheme.primary;
        config.monthViewSettings.appointmentDisplayMode = MonthAppointmentDisplayMode::appointment;
        config.monthViewSettings.appointmentDisplayCount = 3;
        // A fixed clock keeps the marks for today and the current time in the same place whenever
        // the tests run.
        config.clock = [] { return kNow; };
        calendar = std::make_unique<CalendarViewWidget>(std::move(config), source, controller, page);
        calendar->setGeometry(QRect(QPoint(0, 0), size));
        calendar->show();
        // Six rounds, each handling the waiting events, stepping by 16 and running one frame, so
        // 96 in total. Tests read the layout and the scroll offset only after these frames.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            advance(16);
            calendar->runFrame();
        }
    }

    // The component drawn into an image of that pixel ratio, on the screen's surface (the
    // calendar's own fill is transparent).
    QImage grab(double ratio) const
    {
        // The image is sized in device pixels: 1000 by 700 at ratio 2 makes 2000 by 1400. Setting
        // the ratio on it lets the widget go on painting in logical coordinates.
        QImage image(calendar->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(ui::currentTheme().scaffoldBackground);
        // DrawChildren alone leaves out the window background, which Qt's default flags would
        // paint over the surface colour filled in above.
        calendar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // The view shown in a look, grabbed, and kept in the gallery as <name>_<look>.png.
    QImage shoot(CalendarView view, const Look &look, const char *name)
    {
        // The calendar stays alive after the grab, so the caller can set the image against the
        // very layout that was painted.
        show(view, look.mode);
        const QImage image = grab(look.ratio);
        saveToGallery(image, QString::fromLatin1(name) + QLatin1Char('_') + QString::fromLatin1(look.name));
        return image;
    }

    // Needs a calendar from show() and a current page, as neither pointer is checked.
    CalendarPageWidget &page0() { return *calendar->pager()->currentPage(); }
    // The cast is to a reference, so a page with another kind of content throws std::bad_cast here
    // instead of giving a null pointer to follow.
    const ViewPageContent &content() { return dynamic_cast<const ViewPageContent &>(page0().content()); }
    // A page point in the component's coordinates.
    QPointF onComponent(QPointF pagePoint)
    {
        return QPointF(page0().mapTo(calendar.get(), QPoint(0, 0))) + pagePoint;
    }

    // The source and the controller are declared before the calendar that is given them, so they
    // are destroyed after it even if TearDown has not reset it.
    EventDataSource source;
    CalendarViewController controller;
    std::unique_ptr<CalendarViewWidget> calendar;
};

// Takes a logical point and scales it to the device pixel that holds it: (100.5, 8) at ratio 2
// reads pixel (201, 16). A point outside the image gives an invalid colour, whose channels read as
// black.
QColor pixelAt(const QImage &image, QPointF logical)
{
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(logical.x() * ratio)), int(std::floor(logical.y() * ratio)));
}

// Each channel is compared by itself and the tolerance is inclusive: with 6, a red of 100 matches
// 106 but not 107. Alpha is not compared.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `rect` that differ from `background`.
int inkIn(const QImage &image, const QRectF &rect, const QColor &background)
{
    const double ratio = image.devicePixelRatio();
    const QRect pixels(int(rect.left() * ratio), int(rect.top() * ratio), int(rect.width() * ratio),
                       int(rect.height() * ratio));
    int ink = 0;
    // QRect's bottom and right are the last pixels inside it, hence <=, and an empty rectangle
    // runs no turn and counts 0. Pixels beyond the image are skipped. The tolerance of 40 drops
    // faint smoothed edges: on white, a grey of 220 is 35 away and is not ink, while 200 is 55
    // away and is.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (image.rect().contains(x, y) && !near(image.pixelColor(x, y), background, 40))
                ++ink;
    return ink;
}

// The same text drawn alone with the shipped font: how many pixels it inks.
int referenceInk(const QString &text, const ui::TextStyle &style, double ratio)
{
    // A width of -1 leaves the text unbounded, so the whole of it is counted. Black on white gives
    // the strongest contrast, which is why the tests ask only for a share of this number.
    const auto laid = layOutText({text, style.withColor(Qt::black), -1, 1, 1});
    // The extra 4 leave a margin of 2 on each side of the text, which is drawn from (2, 2).
    QImage image(QSize(int((laid->size.width() + 4) * ratio), int((laid->size.height() + 4) * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    laid->draw(painter, QPointF(2, 2));
    painter.end();
    // inkIn multiplies by the ratio, so the size is divided by it first: 200 by 40 device pixels
    // at ratio 2 become 100 by 20 and scale back to the full image.
    return inkIn(image, QRectF(QPointF(0, 0), QSizeF(image.size()) / ratio), Qt::white);
}


// Returns the first match whose tile is more than 4 wide and high, or null, which callers must
// assert on. The pointer leads into the list passed in, so it holds only while that layout does.
const PlacedItem *tileNamed(const QList<PlacedItem> &tiles, const QString &subject)
{
    for (const PlacedItem &p : tiles)
        if (p.item && p.item->subject == subject && p.tile && p.tile->rect.width() > 4 && p.tile->rect.height() > 4)
            return &p;
    return nullptr;
}

// Every tile of the page is painted in its item's colour where its title does not reach.
void expectTilesPainted(const QImage &image, const ViewPageContent &content, QPointF pageOrigin, double scroll,
                        bool timeline, const QString &context)
{
    const PageLayout &layout = content.pageLayout();
    // Counts the tiles really compared. Without it, a page with no tiles, or with all of them
    // scrolled away, would pass.
    int checked = 0;
    for (const PlacedItem &p : layout.items) {
        if (!p.item || !p.tile || p.tile->rect.width() < 6 || p.tile->rect.height() < 8)
            continue;
        const QRectF &r = p.tile->rect;
        // The sample lies 1.5 inside the left edge at mid-height, before the title, which the week
        // test looks for from 3 pixels in.
        QPointF inBody(r.left() + 1.5, r.center().y());
        // Tile rectangles are measured from the start of the scrolled content, and a timeline
        // scrolls sideways where the others scroll down. A tile centred at 335 with a scroll of
        // 280 is sampled 55 below the top of the body.
        inBody -= timeline ? QPointF(scroll, 0) : QPointF(0, scroll);
        // A tile scrolled out of the body has no pixels of its own in the image; its point would
        // land on the header or outside.
        if (!QRectF(QPointF(0, 0), layout.bodyRect.size()).contains(inBody))
            continue;
        const QPointF point = pageOrigin + layout.bodyRect.topLeft() + inBody;
        EXPECT_TRUE(near(pixelAt(image, point), p.item->color, 24))
            << context.toStdString() << ": " << p.item->subject.toStdString() << " at " << point.x() << ","
            << point.y() << " is " << pixelAt(image, point).name().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0) << context.toStdString();
}

TEST_F(ViewsComponentTest, TheWeekShowsTheDemonstrationWeekInItsColumns)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const QImage image = shoot(CalendarView::week, look, "week");
        const ViewPageContent &c = content();
        const PageLayout &layout = c.pageLayout();
        // An ASSERT leaves the whole test function, so a failure here also skips the remaining
        // looks. It guards the date read next.
        ASSERT_EQ(layout.visibleDates.size(), 7);
        EXPECT_EQ(layout.visibleDates.first().date(), QDate(2025, 9, 15));
        const QPointF origin = onComponent(QPointF(0, 0));
        const double scroll = page0().timeAxisOffset();
        expectTilesPainted(image, c, origin, scroll, false, QString::fromLatin1(look.name));

        // Tuesday's dentist stands in Tuesday's column from 08:00 (40-pixel hours).
        const PlacedItem *dentist = tileNamed(layout.items, QStringLiteral("Dentist: check-up"));
        ASSERT_TRUE(dentist);
        const double column = layout.bodyRect.width() / 7;
        // Tuesday is the second of seven columns, so its left edge is one column width in.
        EXPECT_NEAR(dentist->tile->rect.left(), column, 1);
        EXPECT_NEAR(dentist->tile->rect.top(), 8 * 40, 0.01);
        // Its title is written in glyphs: about as much ink as the text drawn alone.
        const QRectF titleBox = dentist->tile->rect.adjusted(3, 3, -1, 0).translated(layout.bodyRect.topLeft() + origin -
                                                                                    QPointF(0, scroll));
        const ui::TextStyle title = tileTitleStyle(ui::currentTheme());
        // Only the top 16 pixels of the title area are counted, against the tile's own colour as
        // background, so the tile itself adds no ink.
        const int ink = inkIn(image, QRectF(titleBox.topLeft(), QSizeF(titleBox.width(), 16)), dentist->item->color);
        const int expected = referenceInk(QStringLiteral("Dentist: check-up"), title, look.ratio);
        EXPECT_GT(ink, expected * 0.5) << ink << " of " << expected;

        // The all-day area holds Thursday's release day.
        const PlacedItem *release = tileNamed(layout.allDayBars, QStringLiteral("Release day: 4.2"));
        ASSERT_TRUE(release);
        // Thursday is the fourth column, three widths from the left. The bars are placed relative
        // to the all-day area and not the body, so no scroll is taken off below.
        EXPECT_NEAR(release->tile->rect.left(), 3 * column, 1);
        const QPointF inBar = origin + layout.allDayRect.topLeft() + QPointF(release->tile->rect.left() + 1.5,
                                                                              release->tile->rect.center().y());
        EXPECT_TRUE(near(pixelAt(image, inBar), release->item->color, 24));

        // Today's column carries the bar at the top of its header and the current-time line
        // at 10:30 in the accent colour.
        EXPECT_TRUE(near(pixelAt(image, origin + QPointF(2.5 * column, 1)), ui::currentTheme().colorScheme.primary));
        ASSERT_TRUE(layout.currentTime);
        // Half-way across Wednesday, the third column, and 10.5 hours of 40 down: 420 from
        // midnight, less the scroll.
        const QPointF line = origin + layout.bodyRect.topLeft() +
                             QPointF(2.5 * column, 10.5 * 40 - scroll);
        EXPECT_TRUE(near(pixelAt(image, line), ui::schemeAccentColor(), 30))
            << pixelAt(image, line).name().toStdString();

        // The ruler labels the hours beside the columns.
        const double lineY = page0().y() + layout.bodyRect.top() + 12 * 40 - scroll;
        // The ruler stands to the left of the page, so the box is in component coordinates: from x
        // 2 to 2 short of the label width, and 8 either side of the noon line, which is 480 below
        // midnight.
        const QRectF label(2, lineY - 8, calendar->pager()->timeLabelWidth() - 4, 16);
        ui::TextStyle rulerStyle = ui::applyAppFont(ui::currentTheme().textTheme.bodySmall);
        EXPECT_GT(inkIn(image, label, ui::schemeBackgroundColor()),
                  referenceInk(QStringLiteral("12PM"), rulerStyle, look.ratio) / 2);
    }
}

TEST_F(ViewsComponentTest, TheWorkWeekShowsFiveColumnsAndLeavesTheWeekendOut)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const QImage image = shoot(CalendarView::workWeek, look, "work_week");
        const PageLayout &layout = content().pageLayout();
        ASSERT_EQ(layout.visibleDates.size(), 5);
        // Monday the 15th plus four days is Friday, so the 20th and 21st have no column.
        EXPECT_EQ(layout.visibleDates.last().date(), QDate(2025, 9, 19));
        const PlacedItem *dentist = tileNamed(layout.items, QStringLiteral("Dentist: check-up"));
        ASSERT_TRUE(dentist);
        // Five columns share the width: Tuesday begins a fifth of the way in.
        EXPECT_NEAR(dentist->tile->rect.left(), layout.bodyRect.width() / 5, 1);
        expectTilesPainted(image, content(), onComponent(QPointF(0, 0)), page0().timeAxisOffset(), false,
                           QString::fromLatin1(look.name));
    }
}

TEST_F(ViewsComponentTest, TheDayShowsItsItemsAcrossTheWholeWidth)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const QImage image = shoot(CalendarView::day, look, "day");
        const PageLayout &layout = content().pageLayout();
        ASSERT_EQ(layout.visibleDates.size(), 1);
        EXPECT_EQ(layout.visibleDates.first().date(), QDate(2025, 9, 17));
        // The line for the current time is expected because the day shown is also the day of the
        // fixed clock.
        EXPECT_TRUE(layout.currentTime);
        expectTilesPainted(image, content(), onComponent(QPointF(0, 0)), page0().timeAxisOffset(), false,
                           QString::fromLatin1(look.name));
    }
}

TEST_F(ViewsComponentTest, TheMonthShowsTodaysCircleAndTheItemsInRows)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const QImage image = shoot(CalendarView::month, look, "month");
        const PageLayout &layout = content().pageLayout();
        ASSERT_EQ(layout.visibleDates.size(), 42);
        const QPointF origin = onComponent(QPointF(0, 0));
        // The month is sampled with a scroll of 0, so its tiles are taken to lie in the body
        // exactly where the layout puts them.
        expectTilesPainted(image, content(), origin, 0, false, QString::fromLatin1(look.name));
        // Rows start at 1 and never go beyond the shown count unless the region holds them.
        for (const PlacedItem &p : layout.items) {
            if (p.tile) {
                EXPECT_GE(p.rowPosition, 1);
            }
        }
        // 17 September: the third cell of the third row, a circle of the today colour.
        const int index = int(layout.visibleDates.indexOf(QDateTime(QDate(2025, 9, 17), QTime(0, 0))));
        ASSERT_GE(index, 0);
        const double c = layout.bodyRect.width() / 7;
        const double r = layout.bodyRect.height() / 6;
        const QPointF cellTop = origin + layout.bodyRect.topLeft() + QPointF((index % 7) * c, (index / 7) * r);
        bool circle = false;
        // The day's number is drawn over the circle, so a single point could hit a glyph.
        // Seventeen points across the middle of the cell are tried, and one in the circle's colour
        // is enough.
        for (double dx = -8; dx <= 8 && !circle; dx += 1)
            circle = near(pixelAt(image, cellTop + QPointF(c / 2 + dx, 8)), ui::currentTheme().colorScheme.primary);
        EXPECT_TRUE(circle);
    }
}

TEST_F(ViewsComponentTest, TheTimelineLaysTheWeekAlongItsHours)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const QImage image = shoot(CalendarView::timelineWeek, look, "timeline_week");
        const PageLayout &layout = content().pageLayout();
        ASSERT_EQ(layout.visibleDates.size(), 7);
        const double scroll = page0().timeAxisOffset();
        // The page opened at the display time: 07:00 of Monday is at the left edge.
        const double slot = page0().slotExtent();
        // One slot is one hour here. A whole slot of leeway is allowed for where the page comes to
        // rest.
        EXPECT_NEAR(scroll, 7 * slot, slot);
        const QPointF origin = onComponent(QPointF(0, 0));
        expectTilesPainted(image, content(), origin, scroll, true, QString::fromLatin1(look.name));
        // Monday's planning from 09:30 to 10:00 is a bar of half a slot.
        const PlacedItem *planning = tileNamed(layout.items, QStringLiteral("Weekly planning"));
        ASSERT_TRUE(planning);
        // Positions run from Monday's midnight whatever the scroll. With a slot of 60, the bar
        // would start at 570 and be 29 wide, the missing 1 being the gap after it.
        EXPECT_NEAR(planning->tile->rect.left(), 9.5 * slot, 0.01);
        EXPECT_NEAR(planning->tile->rect.width(), 0.5 * slot - 1, 0.01);
        // The band under the header labels every hour 2 inside its slot.
        ASSERT_FALSE(layout.rulerRect.isEmpty());
        ui::TextStyle rulerStyle = ui::applyAppFont(ui::currentTheme().textTheme.bodySmall);
        // With the page opened near 07:00, the 8 o'clock slot starts about one slot from the left
        // edge and is in view. Keeping 1 clear on each side leaves out the slot's borders.
        const QRectF eight(origin.x() + 8 * slot - scroll + 1, origin.y() + layout.rulerRect.top(), slot - 2,
                           layout.rulerRect.height());
        EXPECT_GT(inkIn(image, eight, ui::currentTheme().scaffoldBackground),
                  referenceInk(QStringLiteral("8AM"), rulerStyle, look.ratio) / 2);
    }
}

TEST_F(ViewsComponentTest, TheScheduleListsTheDaysWithTheirItems)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        const QImage image = shoot(CalendarView::schedule, look, "schedule");
        // The schedule is read through its own list widget, so page0() and content() play no part
        // in this test.
        AgendaListWidget *agenda = calendar->agendaList();
        ASSERT_TRUE(agenda);
        // The row of the first day with items shows each item's colour in its circle.
        bool found = false;
        // Probes down the view in steps of 4 until one row has been checked; places with no row,
        // rows of another kind and days without items are passed over.
        for (double y = 0; y < calendar->height() && !found; y += 4) {
            const std::optional<AgendaListWidget::RowAt> at = agenda->rowAt(y);
            if (!at || at->row.kind != AgendaRowKind::day || at->row.items.isEmpty())
                continue;
            // The row's position counts from the start of the list, so the scroll offset is taken
            // off: 500 with an offset of 480 is 20 down the viewport. A row that starts above the
            // viewport is skipped, as its circle may be cut off.
            const double rowTop = at->position - agenda->scrollOffset();
            if (rowTop < 0)
                continue;
            const QPointF viewport = QPointF(agenda->viewport()->mapTo(calendar.get(), QPoint(0, 0)));
            // The wide form: circle of radius 6 at 3 radii into the item column, 5 + 23 down.
            const QPointF centre = viewport + QPointF(kAgendaDateColumnWidth - 2 + 18, rowTop + 5 + 23);
            // The items go through the schedule's layout function because the top circle belongs
            // to the first placed row, which need not be the first item in the list.
            QList<CalendarItem> items = at->row.items;
            const QList<PlacedItem> rows = layoutScheduleDayItems(items, 100, kAgendaDateColumnWidth, true, false);
            const QColor colour = rows.first().item->color;
            EXPECT_TRUE(near(pixelAt(image, centre), colour, 30))
                << pixelAt(image, centre).name().toStdString() << " vs " << colour.name().toStdString();
            found = true;
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(ViewsComponentTest, APageReadsOutItsCellsAndItems)
{
    show(CalendarView::week, ui::ThemeMode::light);
    // The interface is null when the widget has none. Qt keeps ownership of it, so it is not
    // deleted here.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&page0());
    ASSERT_TRUE(node);
    QStringList labels;
    for (int i = 0; i < node->childCount(); ++i)
        labels.append(node->child(i)->text(QAccessible::Name));
    // Seven header cells, 168 slots, the all-day bars and the tiles.
    const QDateTime monday = localAt("2025-09-15 00:00");
    // The weekday and the date are joined with no space between them, and the expected text has to
    // repeat that.
    EXPECT_TRUE(labels.contains(formatDatePattern(monday, QStringLiteral("EEEEE")) + QStringLiteral("15 September 2025")));
    EXPECT_TRUE(labels.contains(QStringLiteral("8 AM, 16 September 2025")));
    // Only the beginning is compared, so the label may say more after the times. On a failure the
    // joined labels are cut to 2000 characters to keep the message readable.
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QString &label) {
        return label.startsWith(QLatin1String("Dentist: check-up08 00 AM-08 45 AM"));
    })) << labels.join(QLatin1Char('|')).left(2000).toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Release day: 4.2All day")));
}

} // namespace

// A text laid out without a width bound is as wide as its glyphs: the month cells size the
// today chip and place the dots under the number from it.
TEST(TextLayout, AnUnboundedTextReportsItsNaturalWidth)
{
    // The font is applied to the style once and the same style goes to both the layout and the
    // font metrics; otherwise the two widths would come from different fonts.
    const ui::TextStyle style = ui::applyAppFont(ui::labelMediumTextStyle());
    for (const QString &text : {QStringLiteral("7"), QStringLiteral("17"), QStringLiteral("+3"),
                                QStringLiteral("Daily stand-up notes")}) {
        SCOPED_TRACE(text.toStdString());
        const auto laid = layOutText({text, style, -1, 1, 1});
        // The advance from Qt's own metrics serves as an independent measure, at the same scale of
        // 1 that the layout is given.
        const double natural = QFontMetricsF(fontOf(style, 1)).horizontalAdvance(text);
        EXPECT_NEAR(laid->size.width(), natural, 1.0);
        EXPECT_GT(laid->size.height(), 0);
        // A bound is a limit and not a width to fill: if the text is 40 wide and the bound 60, the
        // reported width must stay near 40.
        const auto bounded = layOutText({text, style, natural + 20, 1, 1});
        EXPECT_NEAR(bounded->size.width(), laid->size.width(), 0.5) << "a bound with room changes the width";
    }
}
