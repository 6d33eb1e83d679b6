// The calendar page model and painters: layout of 100, 1,000 and 5,000 items of a week
// (spread over the week, all starting together, and a staircase in which every item
// overlaps the next), and the frames of a week page of 1,000 items in a 1920 × 1080 image,
// as the page's own content draws them in the program: an interactive frame (a scroll
// step with a tile under the pointer; the layout and the body's image kept) and a frame
// after the items changed (layout and a full repaint). Each figure is printed as a ratio
// beside its limit (interactive frame 8 ms, relayout and repaint 16.7 ms, layout alone
// 16.7 ms) and beside a plain QPainter loop that fills and labels the same 1,000 tiles.
// Run with --benchmark_repetitions=N to take the fastest of N.

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/views/page_layout.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_page_content.h"
#include "app/features/calendar/engine/views/view_painters.h"
#include "app/ui/app_fonts.h"
#include "app/ui/ui_globals.h"
#include "tests/support/build_paths.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <malloc.h>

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
    ->Args({1000, int(Shape::spread)})
    ->Args({5000, int(Shape::spread)})
    ->Args({1000, int(Shape::together)})
    ->Args({5000, int(Shape::together)})
    ->Args({1000, int(Shape::staircase)})
    ->Args({5000, int(Shape::staircase)})
    ->Unit(benchmark::kMillisecond);

// One interactive frame (scroll, hover, the clock's tick): the page laid out already and
// its body cached, painted again at another scroll position with a tile under the pointer.
void BM_Paint(benchmark::State &state)
{
    const QList<CalendarItem> items = weekItems(int(state.range(0)), Shape::spread);
    const PageLayoutInputs in = inputsOf(items);
    const PageLayout layout = computePageLayout(in, kMetrics);
    ViewPaintStyle style = viewPaintStyleFor(ui::Brightness::light, in.now);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    TextLayoutCache texts(4096);
    PageBodyCache cache;
    {
        // The page as it stands once shown: its body and titles drawn once.
        QPainter painter(&image);
        paintPageCached(painter, layout, style, texts, cache, 1, 8 * 40);
    }
    int frame = 0;
    for (auto _ : state) {
        style.hoverKey = tileHoverKey(items[frame % items.size()]);
        image.fill(style.app.scaffoldBackground);
        QPainter painter(&image);
        paintPageCached(painter, layout, style, texts, cache, 1, 8 * 40 + frame % 40);
        ++frame;
    }
    state.counters["renders"] = cache.renderCount();
}
BENCHMARK(BM_Paint)->Arg(1000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_LayoutAndPaint)->Arg(1000)->Unit(benchmark::kMillisecond);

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
    state.counters["renders"] = page.content.bodyRenderCount();
}
BENCHMARK(BM_PageFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PageRelayout)->Arg(1000)->Unit(benchmark::kMillisecond);

// The first paint of a page whose 1,000 titles were never laid out (no limit: shown once
// when a page of that many new items appears).
void BM_PageFirstPaint(benchmark::State &state)
{
    const QList<CalendarItem> items = weekItems(int(state.range(0)), Shape::spread);
    const CalendarPageGeometry g = weekGeometry(items);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ViewPageContent content;
        pageFrame(content, g, image);
    }
}
BENCHMARK(BM_PageFirstPaint)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The plain way for comparison: a QPainter loop that fills each tile and writes its title
// with drawText, nothing cached.
void BM_PlainQtTiles(benchmark::State &state)
{
    const PageLayout layout = computePageLayout(inputsOf(weekItems(int(state.range(0)), Shape::spread)), kMetrics);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QFont font(ui::appFontFamilies());
    font.setPixelSize(12);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        painter.translate(0, 60 - 8 * 40);
        for (const PlacedItem &p : layout.items) {
            if (!p.tile || p.tile->rect.width() <= 0)
                continue;
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.item->color);
            painter.drawRoundedRect(p.tile->rect, 2, 2);
            painter.setPen(Qt::white);
            painter.drawText(p.tile->rect.adjusted(3, 3, -3, -3), Qt::TextWordWrap, p.item->subject);
        }
    }
}
BENCHMARK(BM_PlainQtTiles)->Arg(1000)->Unit(benchmark::kMillisecond);

// The fastest repetition of each benchmark (a shared machine only ever adds time), real
// and CPU.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> msPerRun;
    std::map<std::string, double> cpuMsPerRun;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.str();
            const auto keep = [&](std::map<std::string, double> &map, double value) {
                const auto found = map.find(name);
                if (found == map.end() || value < found->second)
                    map[name] = value;
            };
            keep(msPerRun, run.GetAdjustedRealTime());
            keep(cpuMsPerRun, run.GetAdjustedCPUTime());
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Freed blocks stay with the process between runs, as in a program that keeps laying
    // out pages: otherwise each run pays the system for mapping the same megabytes afresh.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Limit {
        const char *name;
        const char *what;
        double ms;
    };
    const Limit limits[] = {
        {"BM_PageFrame/1000", "page: interactive frame at 1k", 8},
        {"BM_PageRelayout/1000", "page: relayout + repaint at 1k", 16.7},
        {"BM_Paint/1000", "painters: frame, body cached, 1k", 8},
        {"BM_LayoutAndPaint/1000", "painters: layout + full paint, 1k", 16.7},
        {"BM_Layout/5000/0", "layout at 5k, spread", 16.7},
        {"BM_Layout/5000/1", "layout at 5k, all overlapping", 16.7},
        {"BM_Layout/5000/2", "layout at 5k, staircase", 16.7},
        {"BM_Layout/1000/0", "layout at 1k, spread", 16.7},
        {"BM_Layout/100/0", "layout at 100, spread", 16.7},
    };
    for (const Limit &limit : limits) {
        const auto found = reporter.msPerRun.find(limit.name);
        if (found == reporter.msPerRun.end())
            continue;
        const double cpu = reporter.cpuMsPerRun[limit.name];
        std::printf("%-36s %8.3f ms, %.2f of the %.1f ms limit (CPU %.3f ms, %.2f)\n", limit.what, found->second,
                    found->second / limit.ms, limit.ms, cpu, cpu / limit.ms);
    }
    const auto plain = reporter.msPerRun.find("BM_PlainQtTiles/1000");
    if (plain != reporter.msPerRun.end()) {
        for (const char *name : {"BM_PageFrame/1000", "BM_PageRelayout/1000"}) {
            const auto found = reporter.msPerRun.find(name);
            if (found != reporter.msPerRun.end())
                std::printf("%-36s %.2f × a plain QPainter loop over the same tiles (%.3f ms)\n", name,
                            found->second / plain->second, plain->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
