// 1,000 buttons painted by the row painter (no widgets) against 1,000 plain Qt push
// buttons rendered into one image; prints painter/widgets as a ratio at the end.
//   quorin_ui_row_bench

#include "app/ui/app_fonts.h"
#include "app/ui/button_painter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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
    registerAppFonts(QStringLiteral(QUORIN_FONTS_DIR));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto painter = reporter.times.find("BM_ThousandButtonsByRowPainter");
    const auto widgets = reporter.times.find("BM_ThousandQtPushButtons");
    if (painter != reporter.times.end() && widgets != reporter.times.end() && widgets->second > 0)
        std::printf("row painter / Qt widgets = %.3f (%.3f ms / %.3f ms)\n", painter->second / widgets->second,
                    painter->second, widgets->second);
    benchmark::Shutdown();
    return 0;
}
