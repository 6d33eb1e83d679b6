// The calendar's pointer handling at 60 frames a second with 2,000 items in the shown week
// of a 1280 × 720 calendar, driven through the real view component: each frame of a drag
// is one mouse move handled by the pager's interaction plus one paint of the preview
// layer over the pages; each frame of a resize is one move plus one paint of the page's
// resize layer. Both are printed beside the 4 ms budget of a frame's pointer work and
// beside a plain QWidget that paints one rounded rectangle and a line of text the same
// size. The counters show what must not happen during a drag: page layouts (every page's
// model computed again) and, for hover moves within one slot, paints.
// Run with --benchmark_repetitions=N to take the fastest of N.

#include "app/features/calendar/engine/interaction/page_interaction.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/interaction/preview_layers.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/view_page_content.h"
#include "app/ui/app_fonts.h"
#include "app/ui/ui_globals.h"
#include "tests/support/build_paths.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>

using namespace quorin;
using namespace quorin::calendar_engine;

namespace {

const QDate kMonday(2025, 9, 15);

// 2,000 events of one week, spread over the days from 7:00.
class WeekSource : public EngineDataSource {
public:
    explicit WeekSource(int count)
    {
        QList<QVariant> ids;
        for (int i = 0; i < count; ++i) {
            const QDateTime start =
                QDateTime(kMonday.addDays(i % 7), QTime(7, 0)).addSecs(qint64((i * 37) % 56) * 15 * 60);
            m_starts.append(start);
            m_ends.append(start.addSecs((15 + (i % 8) * 15) * 60));
            ids.append(QStringLiteral("e%1").arg(i));
        }
        appointments = ids;
    }
    QDateTime startTimeAt(qsizetype i) const override { return m_starts.at(i); }
    QDateTime endTimeAt(qsizetype i) const override { return m_ends.at(i); }
    std::optional<QString> recurrenceRuleAt(qsizetype) const override { return std::nullopt; }
    QList<QDateTime> exceptionDatesAt(qsizetype) const override { return {}; }
    SourceObjectFields fieldsAt(qsizetype i) const override
    {
        SourceObjectFields f;
        f.id = appointments->at(i).toString();
        f.subject = QStringLiteral("Meeting %1").arg(i);
        f.color = QColor::fromHsv(int(i * 47 % 360), 160, 200);
        return f;
    }

private:
    QList<QDateTime> m_starts;
    QList<QDateTime> m_ends;
};

struct Calendar {
    WeekSource source{2000};
    CalendarViewController controller;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::unique_ptr<CalendarViewWidget> view;

    Calendar()
    {
        CalendarViewWidgetConfig config;
        config.view = CalendarView::week;
        config.firstDayOfWeek = 1;
        config.initialDisplayDate = QDateTime(kMonday, QTime(8, 0));
        config.allowAppointmentResize = true;
        config.onTap = [](const CalendarTapInfo &) {};
        // The screens draw every tile, the dragged one too.
        config.itemTilePainter = [](QPainter &painter, const AppointmentBuilderInfo &info) {
            painter.fillRect(info.bounds, QColor(0xFF3F51B5));
        };
        window->resize(1280, 720);
        view = std::make_unique<CalendarViewWidget>(config, source, controller, window.get());
        view->setGeometry(0, 0, 1280, 720);
        window->show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    CalendarPageWidget &page() { return *view->pager()->currentPage(); }
    PageInteraction &pageInteraction() { return *view->interaction()->currentPageInteraction(); }
    int layouts()
    {
        int total = 0;
        for (int slot = 0; slot < 3; ++slot)
            total += dynamic_cast<ViewPageContent &>(view->pager()->page(slot)->content()).layoutCount();
        return total;
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, page().mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&page(), &event);
    }
    // A point of the page at `minutes` after midnight of day `column`.
    QPointF at(int column, double minutes)
    {
        const PageProbe p = probePage(page());
        return QPointF(p.width() / 7 * (column + 0.5), p.bodyTop() + minutes / 60 * p.slotSize() - p.scrollOffset);
    }
    // The tile of one item on the page (page coordinates) that is topmost at its centre
    // and at its bottom edge, and shown on the page.
    QRectF tile()
    {
        const PageProbe p = probePage(page());
        QRectF best;
        for (const PlacedItem &placed : p.layout->items) {
            if (!placed.item || !placed.tile || placed.tile->rect.height() < 20 || placed.tile->rect.width() < 2)
                continue;
            const QRectF r = placed.tile->rect;
            const QRectF shown = r.translated(0, p.bodyTop() - p.scrollOffset);
            if (shown.top() < p.bodyTop() + 10 || shown.bottom() > p.height() - 10)
                continue;
            const auto topmost = [&](QPointF at) {
                const std::optional<PlacedItem> hit = p.itemAt(at);
                return hit && hit->item && *hit->item == *placed.item;
            };
            if (topmost(r.center()) && topmost(QPointF(r.center().x(), r.bottom() - 2))
                && shown.width() * shown.height() > best.width() * best.height())
                best = shown;
        }
        return best;
    }
};

std::unique_ptr<Calendar> g_calendar;

Calendar &calendar()
{
    if (!g_calendar)
        g_calendar = std::make_unique<Calendar>();
    return *g_calendar;
}

void BM_DragFrame(benchmark::State &state)
{
    Calendar &c = calendar();
    const QRectF tile = c.tile();
    const QPointF start = tile.center();
    c.send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    c.send(QEvent::MouseMove, start + QPointF(0, 20), Qt::LeftButton);
    if (!c.view->interaction()->itemDrag().draggedItem) {
        state.SkipWithError("no item is dragged");
        return;
    }
    QWidget *layer = c.view->interaction()->previewLayers();
    QImage image(layer->size(), QImage::Format_ARGB32_Premultiplied);
    const int layoutsBefore = c.layouts();
    int frame = 0;
    for (auto _ : state) {
        // Across the week and up and down the day, a new slot every frame.
        const QPointF to = c.at(frame % 7, 9 * 60 + (frame * 7) % 240);
        c.send(QEvent::MouseMove, to, Qt::LeftButton);
        image.fill(Qt::transparent);
        layer->render(&image);
        ++frame;
    }
    state.counters["relayouts"] = c.layouts() - layoutsBefore;
    c.send(QEvent::MouseButtonRelease, c.at(frame % 7, 9 * 60), Qt::NoButton);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);

void BM_ResizeFrame(benchmark::State &state)
{
    Calendar &c = calendar();
    const QRectF tile = c.tile();
    const QPointF edge(tile.center().x(), tile.bottom() - 2);
    c.send(QEvent::MouseMove, edge, Qt::NoButton);
    if (c.pageInteraction().cursorKind() != QLatin1String("resizeDown")) {
        state.SkipWithError("no resize cursor over the tile's bottom edge");
        return;
    }
    c.send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    c.send(QEvent::MouseMove, edge + QPointF(0, 20), Qt::LeftButton);
    if (!c.pageInteraction().isResizing()) {
        state.SkipWithError("no resize runs");
        return;
    }
    QWidget *layer = c.pageInteraction().layer();
    QImage image(layer->size(), QImage::Format_ARGB32_Premultiplied);
    const int layoutsBefore = c.layouts();
    int frame = 0;
    for (auto _ : state) {
        c.send(QEvent::MouseMove, edge + QPointF(0, 20 + (frame * 3) % 120), Qt::LeftButton);
        image.fill(Qt::transparent);
        layer->render(&image);
        ++frame;
    }
    state.counters["relayouts"] = c.layouts() - layoutsBefore;
    c.send(QEvent::MouseButtonRelease, edge + QPointF(0, 20), Qt::NoButton);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ResizeFrame)->Unit(benchmark::kMillisecond);

// Hover moves that stay within one slot: handled, and nothing is painted for them.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) {
            ++paints;
        }
        return false;
    }
};

void BM_HoverWithinSlot(benchmark::State &state)
{
    Calendar &c = calendar();
    // An empty slot: before the first items of the morning.
    const QPointF base = c.at(3, 6 * 60 + 20);
    c.send(QEvent::MouseMove, base, Qt::NoButton);
    // What the earlier benchmarks left to draw is drawn first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents();
    PaintCounter counter;
    c.page().installEventFilter(&counter);
    c.pageInteraction().layer()->installEventFilter(&counter);
    c.view->interaction()->previewLayers()->installEventFilter(&counter);
    int frame = 0;
    for (auto _ : state) {
        c.send(QEvent::MouseMove, base + QPointF(frame % 5, (frame % 3) * 0.5), Qt::NoButton);
        QCoreApplication::processEvents();
        ++frame;
    }
    state.counters["paints"] = counter.paints;
    c.page().removeEventFilter(&counter);
    c.pageInteraction().layer()->removeEventFilter(&counter);
    c.view->interaction()->previewLayers()->removeEventFilter(&counter);
}
BENCHMARK(BM_HoverWithinSlot)->Unit(benchmark::kMicrosecond);

// The plain way for comparison: a widget that paints one rounded rectangle and its title.
class PlainTile : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x803F51B5), 2));
        painter.setBrush(QColor(0x263F51B5));
        painter.drawRoundedRect(QRectF(200 + m_frame % 300, 300, 150, 60), 2, 2);
        painter.setPen(QColor(0x803F51B5));
        painter.drawText(QRectF(207 + m_frame % 300, 302, 140, 20), QStringLiteral("Meeting 12"));
        ++m_frame;
    }

private:
    int m_frame = 0;
};

void BM_PlainWidgetFrame(benchmark::State &state)
{
    Calendar &c = calendar();
    PlainTile tile;
    tile.resize(c.view->interaction()->previewLayers()->size());
    QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        tile.render(&image);
    }
}
BENCHMARK(BM_PlainWidgetFrame)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> msPerRun;
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.run_name.str();
            double value = run.GetAdjustedRealTime();
            if (run.time_unit == benchmark::kMicrosecond)
                value /= 1000;
            const auto found = msPerRun.find(name);
            if (found == msPerRun.end() || value < found->second)
                msPerRun[name] = value;
            for (const auto &[key, counter] : run.counters)
                counters[name + "." + key] = std::max(counters[name + "." + key], double(counter));
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double budget = 4;
    const auto plain = reporter.msPerRun.find("BM_PlainWidgetFrame");
    for (const char *name : {"BM_DragFrame", "BM_ResizeFrame"}) {
        const auto found = reporter.msPerRun.find(name);
        if (found == reporter.msPerRun.end())
            continue;
        std::printf("%-16s %8.3f ms, %.2f of the %.0f ms budget", name, found->second, found->second / budget, budget);
        if (plain != reporter.msPerRun.end())
            std::printf(", %.2f × a plain widget's frame (%.3f ms)", found->second / plain->second, plain->second);
        std::printf(", page layouts during the drag: %.0f\n", reporter.counters[std::string(name) + ".relayouts"]);
    }
    const auto hover = reporter.msPerRun.find("BM_HoverWithinSlot");
    if (hover != reporter.msPerRun.end())
        std::printf("%-16s %8.3f ms per move, paints: %.0f\n", "hover in a slot", hover->second,
                    reporter.counters["BM_HoverWithinSlot.paints"]);
    std::fflush(stdout);
    benchmark::Shutdown();
    // Before the application goes.
    g_calendar.reset();
    return 0;
}
