// 1,000 buttons painted by the row painter (no widgets) against 1,000 plain Qt push
// buttons rendered into one image; prints painter/widgets as a ratio at the end.
// Then a keyed list of 100,000 rows: one 1920x1080 viewport laid out and painted per
// frame, beside a plain QListView with the default delegate over the same rows, the
// slowest frame of a scroll through the whole list (wall-clock and the thread's own CPU
// time, which other processes on a busy machine do not inflate), and the resident memory
// before and after that scroll.
//   quorin_ui_row_bench

#include "app/ui/app_fonts.h"
#include "app/ui/button_painter.h"
#include "app/ui/keyed_item_list_view.h"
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

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>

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

void BM_PlainQListViewViewport(benchmark::State &state)
{
    QStringListModel model(rowTexts());
    QListView list;
    list.setFont(bodyMediumTextStyle().font());
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(kViewport);
    list.show();
    QCoreApplication::processEvents();
    QWidget *viewport = list.viewport();
    runFrames(state, list.verticalScrollBar(), [&](QPainter &p) { viewport->render(&p); });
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

// Scrolls the whole list a page per frame, every frame painted as the screen would.
void BM_KeyedListScrollWholeList(benchmark::State &state)
{
    const QStringList texts = rowTexts();
    auto view = makeKeyedList(texts);
    QScrollBar *bar = view->listArea()->verticalScrollBar();
    QWidget *viewport = view->listArea()->viewport();
    QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
    const auto paintFrame = [&] {
        QPainter painter(&frame);
        viewport->render(&painter);
    };
    paintFrame(); // first frame warms the glyph caches
    const long before = residentKb();
    double slowest = 0;
    double slowestCpu = 0;
    long frames = 0;
    long over = 0;
    long overCpu = 0;
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            bar->setValue(value);
            paintFrame();
            const double ms = clock.nsecsElapsed() / 1e6;
            const double cpu = threadCpuMs() - cpuStart;
            slowest = std::max(slowest, ms);
            slowestCpu = std::max(slowestCpu, cpu);
            over += ms >= 8.0;
            overCpu += cpu >= 8.0;
            ++frames;
        }
    }
    const long after = residentKb();
    state.counters["frames"] = double(frames);
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["frames_over_8ms"] = double(over);
    // The frame's own work, without the time other processes held the core.
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["frames_over_8ms_cpu"] = double(overCpu);
    state.counters["rss_before_kb"] = double(before);
    state.counters["rss_after_kb"] = double(after);
    state.counters["rss_growth_kb"] = double(after - before);
}
BENCHMARK(BM_KeyedListScrollWholeList)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps each run's real time per iteration so the two can be divided at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto painter = reporter.times.find("BM_ThousandButtonsByRowPainter");
    const auto widgets = reporter.times.find("BM_ThousandQtPushButtons");
    if (painter != reporter.times.end() && widgets != reporter.times.end() && widgets->second > 0)
        std::printf("row painter / Qt widgets = %.3f (%.3f ms / %.3f ms)\n", painter->second / widgets->second,
                    painter->second, widgets->second);
    const auto keyed = reporter.times.find("BM_KeyedListViewport");
    const auto plain = reporter.times.find("BM_PlainQListViewViewport");
    if (keyed != reporter.times.end() && plain != reporter.times.end() && plain->second > 0)
        std::printf("keyed list / plain QListView = %.3f (%.3f ms / %.3f ms)\n", keyed->second / plain->second,
                    keyed->second, plain->second);
    benchmark::Shutdown();
    return 0;
}
