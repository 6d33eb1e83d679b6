// 1,000 buttons painted by the row painter (no widgets) against 1,000 plain Qt push
// buttons rendered into one image. Then a keyed list of 100,000 rows beside a plain
// QListView with the default delegate over the same rows: one 1920x1080 viewport laid
// out and painted per frame, and a scroll through the whole list a page per frame, with
// its slowest and 99th-percentile frame (wall-clock and the thread's own CPU time, which
// other processes on a busy machine do not inflate) and the growth of resident memory.
// Seven interleaved runs each unless told otherwise; medians and ratios at the end.
//   quorin_ui_row_bench

#include "app/ui/app_fonts.h"
#include "app/ui/button_painter.h"
#include "app/ui/keyed_item_list_view.h"
#include "bench/bench_ratio_reporter.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorin::ui;

constexpr int kCount = 1000;
constexpr int kColumns = 20;
constexpr QSize kCell(80, 24);

QRect cell(int i)
{
    return QRect(QPoint((i % kColumns) * kCell.width(), (i / kColumns) * kCell.height()), kCell - QSize(2, 2));
}

QSize canvasSize()
{
    return QSize(kColumns * kCell.width(), (kCount / kColumns) * kCell.height());
}

void BM_ThousandButtonsByRowPainter(benchmark::State &state)
{
    QuorinButtonStyle style;
    style.backgroundColor = ThemeColor(&themeSurfaceColor);
    style.borderRadius = 8;
    style.padding = QMarginsF(8, 4, 8, 4);
    QStringList labels;
    for (int i = 0; i < kCount; ++i)
        labels << QStringLiteral("Button %1").arg(i);
    const QFont font = bodyMediumTextStyle().font();
    const QColor text = themeOutlineVariantColor();
    QImage frame(canvasSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        painter.setFont(font);
        for (int i = 0; i < kCount; ++i) {
            ButtonPaintState look;
            look.selected = i % 7 == 0;
            paintButton(painter, QRectF(cell(i)), style, QuorinButtonAnimationType::scaleAndOpacity, look,
                        [&](QPainter &p, const QRectF &r) {
                            p.setPen(text);
                            p.drawText(r, Qt::AlignCenter, labels[i]);
                        });
        }
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ThousandButtonsByRowPainter)->Unit(benchmark::kMillisecond);

void BM_ThousandQtPushButtons(benchmark::State &state)
{
    QWidget canvas;
    canvas.resize(canvasSize());
    // The same text as the painted rows, so the two differ only in how they are drawn.
    canvas.setFont(bodyMediumTextStyle().font());
    for (int i = 0; i < kCount; ++i) {
        auto *button = new QPushButton(QStringLiteral("Button %1").arg(i), &canvas);
        button->setGeometry(cell(i));
    }
    canvas.show();
    QImage frame(canvasSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        canvas.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ThousandQtPushButtons)->Unit(benchmark::kMillisecond);

constexpr int kRows = 100000;
const QSize kViewport(1920, 1080);

QStringList rowTexts()
{
    QStringList texts;
    texts.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        texts << QStringLiteral("Row %1 · a subject line long enough to be clipped somewhere").arg(i);
    return texts;
}

// The default delegate's row height, so both lists show the same number of rows.
int plainRowHeight()
{
    QListView probe;
    QStringListModel model(QStringList{QStringLiteral("Row")});
    probe.setFont(bodyMediumTextStyle().font());
    probe.setModel(&model);
    return probe.sizeHintForRow(0);
}

std::unique_ptr<KeyedItemListView> makeKeyedList(const QStringList &texts)
{
    auto view = std::make_unique<KeyedItemListView>();
    view->setFont(bodyMediumTextStyle().font());
    view->setBreakpoint(100000); // the master list alone fills the viewport
    view->setTopGap(0);
    view->setRowExtent(plainRowHeight());
    QList<ListSection> items;
    items.reserve(kRows);
    const QColor text = themeOutlineVariantColor();
    for (int i = 0; i < kRows; ++i) {
        ListSection s;
        s.key = QString::number(i);
        s.paintTile = [&texts, text, i](QPainter &p, const QRectF &r, const ListTileState &) {
            p.setPen(text);
            p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, texts[i]);
        };
        items << std::move(s);
    }
    view->setItems(std::move(items));
    view->resize(kViewport);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// One frame: scroll a page on (wrapping), then lay out and paint the viewport.
template <typename Render> void runFrames(benchmark::State &state, QScrollBar *bar, Render render)
{
    QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        QPainter painter(&frame);
        render(painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        slowest = std::max(slowest, clock.nsecsElapsed() / 1e6);
    }
    state.counters["slowest_frame_ms"] = slowest;
}

void BM_KeyedListViewport(benchmark::State &state)
{
    const QStringList texts = rowTexts();
    auto view = makeKeyedList(texts);
    QWidget *viewport = view->listArea()->viewport();
    runFrames(state, view->listArea()->verticalScrollBar(), [&](QPainter &p) { viewport->render(&p); });
}
BENCHMARK(BM_KeyedListViewport)->Unit(benchmark::kMillisecond);

// A plain QListView with the default delegate over the same rows, shown.
struct PlainList {
    PlainList() : model(rowTexts())
    {
        list.setFont(bodyMediumTextStyle().font());
        list.setUniformItemSizes(true);
        list.setModel(&model);
        list.resize(kViewport);
        list.show();
        QCoreApplication::processEvents();
    }
    QStringListModel model;
    QListView list;
};

void BM_PlainQListViewViewport(benchmark::State &state)
{
    PlainList plain;
    QWidget *viewport = plain.list.viewport();
    runFrames(state, plain.list.verticalScrollBar(), [&](QPainter &p) { viewport->render(&p); });
}
BENCHMARK(BM_PlainQListViewViewport)->Unit(benchmark::kMillisecond);

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Scrolls the whole list a page per frame, every frame painted as the screen would: the
// slowest frame and the 99th percentile in wall-clock and in the thread's own CPU time,
// and the resident memory before and after.
void scrollWholeList(benchmark::State &state, QScrollBar *bar, QWidget *viewport)
{
    QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
    const auto paintFrame = [&] {
        QPainter painter(&frame);
        viewport->render(&painter);
    };
    bar->setValue(0);
    paintFrame(); // first frame warms the glyph caches
    const long before = residentKb();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            bar->setValue(value);
            paintFrame();
            wall.push_back(clock.nsecsElapsed() / 1e6);
            cpu.push_back(threadCpuMs() - cpuStart);
        }
    }
    const long after = residentKb();
    const auto over = [](const std::vector<double> &frames) {
        return double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms >= 8.0; }));
    };
    const auto percentile = [](std::vector<double> frames, double share) {
        if (frames.empty())
            return 0.0;
        std::sort(frames.begin(), frames.end());
        return frames[std::min(frames.size() - 1, size_t(share * double(frames.size())))];
    };
    state.counters["frames"] = double(wall.size());
    state.counters["slowest_frame_ms"] = percentile(wall, 1.0);
    state.counters["p99_frame_ms"] = percentile(wall, 0.99);
    state.counters["frames_over_8ms"] = over(wall);
    // The frame's own work, without the time other processes held the core.
    state.counters["slowest_frame_cpu_ms"] = percentile(cpu, 1.0);
    state.counters["p99_frame_cpu_ms"] = percentile(cpu, 0.99);
    state.counters["frames_over_8ms_cpu"] = over(cpu);
    state.counters["rss_growth_kb"] = double(after - before);
}

void BM_KeyedListScrollWholeList(benchmark::State &state)
{
    const QStringList texts = rowTexts();
    auto view = makeKeyedList(texts);
    scrollWholeList(state, view->listArea()->verticalScrollBar(), view->listArea()->viewport());
}
BENCHMARK(BM_KeyedListScrollWholeList)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlainQListViewScrollWholeList(benchmark::State &state)
{
    PlainList plain;
    scrollWholeList(state, plain.list.verticalScrollBar(), plain.list.viewport());
}
BENCHMARK(BM_PlainQListViewScrollWholeList)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    std::printf("\nmedians of interleaved runs, load average %.2f before, %.2f after\n", loadBefore, oneMinuteLoad());
    const auto ratio = [&](const char *what, const std::string &ours, const std::string &plain) {
        const double quorin = reporter.realMedian(ours);
        const double reference = reporter.realMedian(plain);
        if (quorin > 0 && reference > 0)
            std::printf("%s: %.3f ms / %.3f ms = %.3f\n", what, quorin, reference, quorin / reference);
    };
    ratio("row painter / Qt widgets, 1,000 buttons", "BM_ThousandButtonsByRowPainter", "BM_ThousandQtPushButtons");
    ratio("keyed list / plain QListView, one viewport frame", "BM_KeyedListViewport", "BM_PlainQListViewViewport");
    const std::string keyed = "BM_KeyedListScrollWholeList/iterations:1";
    const std::string plain = "BM_PlainQListViewScrollWholeList/iterations:1";
    if (reporter.runs(keyed) > 0 && reporter.runs(plain) > 0) {
        std::printf("scroll through 100,000 rows (limit 8 ms a frame)   keyed list   plain QListView   ratio\n");
        for (const char *counter : {"p99_frame_cpu_ms", "slowest_frame_cpu_ms", "p99_frame_ms", "slowest_frame_ms",
                                    "frames_over_8ms_cpu", "frames_over_8ms"}) {
            const double ours = reporter.counterMedian(keyed, counter);
            const double reference = reporter.counterMedian(plain, counter);
            std::printf("  %-22s %12.3f %17.3f %7.2f\n", counter, ours, reference, reference > 0 ? ours / reference : 0.0);
        }
    }
    benchmark::Shutdown();
    return 0;
}
