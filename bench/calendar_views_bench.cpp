// The calendar page model and painters: layout of 100, 2,000 and 5,000 items of a week
// (spread over the week, all starting together, and a staircase in which every item
// overlaps the next), and the frames of a week page of 2,000 items in a 1920 × 1080 image,
// as the page's own content draws them in the program: an interactive frame (a scroll
// step with a tile under the pointer; the layout kept), a frame after the items changed
// (layout and a full repaint), the first paint of a page of new items (no title laid out
// yet) and the clock's minute (the marker's area only). Each figure is the median of
// interleaved repetitions (seven unless --benchmark_repetitions says otherwise), printed
// beside its limit and beside a plain QPainter loop that fills and labels the same tiles,
// with the load average. The allocator runs with glibc's defaults, as the program does.

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/views/page_layout.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_page_content.h"
#include "app/features/calendar/engine/views/view_painters.h"
#include "app/ui/app_fonts.h"
#include "app/ui/ui_globals.h"
#include "bench/bench_ratio_reporter.h"
#include "tests/support/build_paths.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

using namespace quorin;
using namespace quorin::calendar_engine;

namespace {

const QDate kMonday(2025, 9, 15);

enum class Shape { spread, together, staircase };

QList<CalendarItem> weekItems(int count, Shape shape)
{
    QList<CalendarItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        CalendarItem item;
        QDateTime start;
        qint64 minutes = 0;
        switch (shape) {
        case Shape::spread:
            start = QDateTime(kMonday.addDays(i % 7), QTime(7, 0)).addSecs(qint64((i * 37) % 56) * 15 * 60);
            minutes = 15 + (i % 8) * 15;
            break;
        case Shape::together:
            start = QDateTime(kMonday.addDays(2), QTime(9, 0));
            minutes = 60;
            break;
        case Shape::staircase:
            start = QDateTime(kMonday.addDays(2), QTime(8, 0)).addSecs(qint64(i % 600) * 60);
            minutes = 180;
            break;
        }
        item.startTime = item.actualStartTime = item.exactStartTime = start;
        item.endTime = item.actualEndTime = item.exactEndTime = start.addSecs(minutes * 60);
        item.id = QString::number(i);
        item.subject = QStringLiteral("Meeting %1").arg(i);
        item.color = QColor::fromHsv((i * 47) % 360, 160, 200);
        items.append(item);
    }
    return items;
}

PageLayoutInputs inputsOf(const QList<CalendarItem> &items)
{
    PageLayoutInputs in;
    in.view = CalendarView::week;
    for (int i = 0; i < 7; ++i)
        in.visibleDates.append(QDateTime(kMonday.addDays(i), QTime(0, 0)));
    in.items = items;
    in.now = QDateTime(kMonday.addDays(2), QTime(10, 30));
    return in;
}

const PageMetrics kMetrics{1920 - 50, 1080, 60, 0, 40, TitleBandMetrics{16.8, 12}};

void BM_Layout(benchmark::State &state)
{
    const PageLayoutInputs in = inputsOf(weekItems(int(state.range(0)), Shape(state.range(1))));
    qsizetype placed = 0;
    for (auto _ : state) {
        const PageLayout layout = computePageLayout(in, kMetrics);
        placed = layout.items.size();
        benchmark::DoNotOptimize(layout.items.constData());
    }
    state.counters["placed"] = double(placed);
}
BENCHMARK(BM_Layout)
    ->Args({100, int(Shape::spread)})
    ->Args({2000, int(Shape::spread)})
    ->Args({5000, int(Shape::spread)})
    ->Args({1000, int(Shape::together)})
    ->Args({5000, int(Shape::together)})
    ->Args({1000, int(Shape::staircase)})
    ->Args({5000, int(Shape::staircase)})
    ->Unit(benchmark::kMillisecond);

// One interactive frame of the painters alone (scroll, hover): the page laid out already
// and its titles too, painted again at another scroll position with a tile under the
// pointer.
void BM_Paint(benchmark::State &state)
{
    const QList<CalendarItem> items = weekItems(int(state.range(0)), Shape::spread);
    const PageLayoutInputs in = inputsOf(items);
    const PageLayout layout = computePageLayout(in, kMetrics);
    ViewPaintStyle style = viewPaintStyleFor(ui::Brightness::light, in.now);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    TextLayoutCache texts(4096);
    {
        QPainter painter(&image);
        paintPage(painter, layout, style, texts, 8 * 40);
    }
    int frame = 0;
    for (auto _ : state) {
        style.hoverKey = tileHoverKey(items[frame % items.size()]);
        image.fill(style.app.scaffoldBackground);
        QPainter painter(&image);
        paintPage(painter, layout, style, texts, 8 * 40 + frame % 40);
        ++frame;
    }
}
BENCHMARK(BM_Paint)->Arg(2000)->Unit(benchmark::kMillisecond);

// A frame after the items changed: layout and a full paint of the page (the text cache
// warm).
void BM_LayoutAndPaint(benchmark::State &state)
{
    const PageLayoutInputs in = inputsOf(weekItems(int(state.range(0)), Shape::spread));
    const ViewPaintStyle style = viewPaintStyleFor(ui::Brightness::light, in.now);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    TextLayoutCache texts(4096);
    for (auto _ : state) {
        const PageLayout layout = computePageLayout(in, kMetrics);
        image.fill(style.app.scaffoldBackground);
        QPainter painter(&image);
        paintPage(painter, layout, style, texts, 8 * 40);
    }
}
BENCHMARK(BM_LayoutAndPaint)->Arg(2000)->Unit(benchmark::kMillisecond);

// The page geometry of a week page of 1920 × 1080 beside a 50-wide ruler.
CalendarPageGeometry weekGeometry(const QList<CalendarItem> &items)
{
    const PageLayoutInputs in = inputsOf(items);
    CalendarPageGeometry g;
    g.view = CalendarView::week;
    g.dates = in.visibleDates;
    g.size = QSizeF(kMetrics.width, kMetrics.height);
    g.viewHeaderHeight = 60;
    g.slotExtent = 40;
    g.items = items;
    g.theme = viewPaintStyleFor(ui::Brightness::light, in.now).calendar;
    g.todayHighlightColor = QColor(0xFF2196F3);
    g.cellBorderColor = QColor(0x29000000);
    g.now = in.now;
    g.locale = QStringLiteral("en_US");
    // Scrolled to 08:00, as a page opens at the start of a working day.
    g.timeAxisOffset = 8 * 40;
    return g;
}

// The page told its geometry and painted into the frame's image, as a page's paint event
// does.
void pageFrame(ViewPageContent &content, const CalendarPageGeometry &g, QImage &image)
{
    content.layout(g);
    image.fill(Qt::white);
    QPainter painter(&image);
    content.paint(painter, image.rect());
}

// A week page of `count` items as it stands once shown: laid out, its body drawn, its
// titles laid out.
struct ShownPage {
    explicit ShownPage(int count)
        : items(weekItems(count, Shape::spread))
        , geometry(weekGeometry(items))
    {
        pageFrame(content, geometry, image);
    }
    QList<CalendarItem> items;
    CalendarPageGeometry geometry;
    ViewPageContent content;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
};

// What a page does for one interactive frame in the program: it is told the new scroll
// offset and hover (no layout follows) and paints.
void BM_PageFrame(benchmark::State &state)
{
    ShownPage page(int(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        page.geometry.timeAxisOffset = 8 * 40 + frame % 40;
        page.geometry.hoverKey = tileHoverKey(page.items[frame % page.items.size()]);
        pageFrame(page.content, page.geometry, page.image);
        ++frame;
    }
    state.counters["layouts"] = page.content.layoutCount();
}
BENCHMARK(BM_PageFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

// A frame after the items changed: the page lays out afresh and draws its body anew.
void BM_PageRelayout(benchmark::State &state)
{
    ShownPage page(int(state.range(0)));
    QList<CalendarItem> moved = page.items;
    moved.first().actualStartTime = moved.first().actualStartTime.addSecs(15 * 60);
    int frame = 0;
    for (auto _ : state) {
        page.geometry.items = frame % 2 ? moved : page.items;
        pageFrame(page.content, page.geometry, page.image);
        ++frame;
    }
    state.counters["layouts"] = page.content.layoutCount();
}
BENCHMARK(BM_PageRelayout)->Arg(2000)->Unit(benchmark::kMillisecond);

// The first paint of a page of new items: each round other subjects, so no title was laid
// out before.
void BM_PageFirstPaint(benchmark::State &state)
{
    QList<CalendarItem> items = weekItems(int(state.range(0)), Shape::spread);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (CalendarItem &item : items)
            item.subject = QStringLiteral("Meeting %1 of round %2").arg(*item.id).arg(round);
        const CalendarPageGeometry g = weekGeometry(items);
        auto content = std::make_unique<ViewPageContent>();
        state.ResumeTiming();
        pageFrame(*content, g, image);
        state.PauseTiming();
        content.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageFirstPaint)->Arg(2000)->Unit(benchmark::kMillisecond);

// The clock's minute on a shown page: the marker moves, only its area is painted.
void BM_PageMinute(benchmark::State &state)
{
    ShownPage page(int(state.range(0)));
    int minute = 0;
    for (auto _ : state) {
        page.geometry.now = page.geometry.now.addSecs(minute++ % 2 ? 60 : -60);
        const std::optional<QRectF> area = page.content.moveClock(page.geometry);
        QPainter painter(&page.image);
        painter.setClipRect(area ? area->toAlignedRect() : page.image.rect());
        page.content.paint(painter, area ? area->toAlignedRect() : page.image.rect());
    }
    state.counters["layouts"] = page.content.layoutCount();
}
BENCHMARK(BM_PageMinute)->Arg(2000)->Unit(benchmark::kMillisecond);

// The plain way for comparison: a QPainter loop that fills each tile and writes its title
// with drawText, nothing cached; the titles are the first paint's, new each round.
void BM_PlainQtTiles(benchmark::State &state)
{
    const PageLayout layout = computePageLayout(inputsOf(weekItems(int(state.range(0)), Shape::spread)), kMetrics);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QFont font(ui::appFontFamilies());
    font.setPixelSize(12);
    QStringList titles;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        titles.clear();
        for (const PlacedItem &p : layout.items)
            titles.append(QStringLiteral("Meeting %1 of round %2").arg(*p.item->id).arg(round));
        state.ResumeTiming();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        painter.translate(0, 60 - 8 * 40);
        for (qsizetype i = 0; i < layout.items.size(); ++i) {
            const PlacedItem &p = layout.items[i];
            if (!p.tile || p.tile->rect.width() <= 0)
                continue;
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.item->color);
            painter.drawRoundedRect(p.tile->rect, 2, 2);
            painter.setPen(Qt::white);
            painter.drawText(p.tile->rect.adjusted(3, 3, -3, -3), Qt::TextWordWrap, titles[i]);
        }
    }
}
BENCHMARK(BM_PlainQtTiles)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    struct Limit {
        const char *name;
        const char *what;
        double ms;
    };
    const Limit limits[] = {
        {"BM_PageFrame/2000", "page: interactive frame, 2k", 8},
        {"BM_PageRelayout/2000", "page: relayout + repaint, 2k", 8},
        {"BM_PageFirstPaint/2000", "page: first paint of new items, 2k", 16.7},
        {"BM_PageMinute/2000", "page: the clock's minute, 2k", 8},
        {"BM_Paint/2000", "painters: frame, 2k", 8},
        {"BM_LayoutAndPaint/2000", "painters: layout + full paint, 2k", 16.7},
        {"BM_Layout/5000/0", "layout at 5k, spread", 16.7},
        {"BM_Layout/5000/1", "layout at 5k, all overlapping", 16.7},
        {"BM_Layout/5000/2", "layout at 5k, staircase", 16.7},
        {"BM_Layout/2000/0", "layout at 2k, spread", 16.7},
        {"BM_Layout/100/0", "layout at 100, spread", 16.7},
    };
    const double plain = reporter.realMedian("BM_PlainQtTiles/2000");
    std::printf("\nmedians of %zu interleaved runs, load average %.2f before, %.2f after\n",
                reporter.runs("BM_PlainQtTiles/2000"), loadBefore, oneMinuteLoad());
    std::printf("%-38s %9s %9s %7s %9s %9s\n", "", "ms", "limit", "÷limit", "CPU ms", "÷plain");
    for (const Limit &limit : limits) {
        const double real = reporter.realMedian(limit.name);
        if (real <= 0)
            continue;
        std::printf("%-38s %9.3f %9.1f %7.2f %9.3f %9.2f\n", limit.what, real, limit.ms, real / limit.ms,
                    reporter.cpuMedian(limit.name), plain > 0 ? real / plain : 0.0);
    }
    if (plain > 0)
        std::printf("%-38s %9.3f\n", "plain QPainter loop over the tiles, 2k", plain);
    benchmark::Shutdown();
    return 0;
}
