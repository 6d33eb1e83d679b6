// One frame of 1,000 buttons painted offscreen, against the 16.7 ms frame budget; the
// shipped fonts' faces as the start learns them.
//   quorin_ui_bench

#include "app/ui/app_fonts.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "bench/bench_ratio_reporter.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace quorin::ui;

// Runs twice: argument 0 paints bare buttons and argument 1 adds a text label to each, so the
// difference between the two is the cost of the labels.
void BM_PaintThousandButtons(benchmark::State &state)
{
    // The canvas is the parent of all the buttons and deletes them when the function returns.
    QWidget canvas;
    canvas.resize(1600, 1000);
    const bool withText = state.range(0) != 0;
    for (int i = 0; i < 1000; ++i) {
        QuorinButtonStyle style;
        style.backgroundColor = ThemeColor(&themeSurfaceColor);
        style.borderRadius = 8;
        style.padding = QMarginsF(8, 4, 8, 4);
        auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, &canvas);
        if (withText)
            button->setChild(new TextLabel(QStringLiteral("Button %1").arg(i), [] { return bodyMediumTextStyle(); },
                                           ThemeColor(&themeOutlineVariantColor)));
        button->onTap = [] {};
        // Every seventh button is selected, 143 of the 1,000, so the frame mixes both looks.
        button->setSelected(i % 7 == 0);
        // Forty columns by 25 rows of 40 px cells fill the 1600x1000 canvas exactly, with 2 px
        // left between buttons. Button 41 sits at (40, 40) and button 999 at (1560, 960).
        button->setGeometry((i % 40) * 40, (i / 40) * 40, 38, 38);
    }
    // Shown after the children exist, because children added to a visible parent stay hidden until
    // shown themselves. It also keeps the work of showing out of the loop.
    canvas.show();
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        // Rendering draws the canvas background as well as the children, so the frame needs no
        // separate fill between iterations.
        canvas.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    // A constant printed beside the time for comparison; nothing here enforces it.
    state.counters["budget_ms"] = 16.7;
}
BENCHMARK(BM_PaintThousandButtons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same frame with 1,000 plain widgets that fill a rectangle: what Qt itself costs.
class PlainBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeSurfaceColor());
    }
};

// Uses the same canvas, grid and cell size as the buttons, so the two times differ by what is
// painted in each cell. Change both layouts together.
void BM_PaintThousandPlainWidgets(benchmark::State &state)
{
    QWidget canvas;
    canvas.resize(1600, 1000);
    for (int i = 0; i < 1000; ++i)
        (new PlainBox(&canvas))->setGeometry((i % 40) * 40, (i / 40) * 40, 38, 38);
    canvas.show();
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        canvas.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintThousandPlainWidgets)->Unit(benchmark::kMillisecond);


// What the start pays to learn the shipped fonts' faces: the manifest the build wrote,
// beside the plain read of its bytes (the floor) and the FreeType reading of every font
// file that it replaces.
void BM_ShippedFacesFromManifest(benchmark::State &state)
{
    // The path is resolved before the loop, so only obtaining the faces is timed.
    const QString dir = quorin::test::buildPath("QUORIN_FONTS_DIR");
    for (auto _ : state)
        benchmark::DoNotOptimize(shippedFaces(dir));
}
BENCHMARK(BM_ShippedFacesFromManifest)->Unit(benchmark::kMicrosecond);

void BM_PlainReadOfTheFaceManifest(benchmark::State &state)
{
    const QString path = QDir(quorin::test::buildPath("QUORIN_FONTS_DIR")).filePath(QLatin1String(kFaceManifestName));
    for (auto _ : state) {
        // A new file object per iteration puts opening and closing into the floor along with the
        // read.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}
BENCHMARK(BM_PlainReadOfTheFaceManifest)->Unit(benchmark::kMicrosecond);

void BM_ShippedFacesScannedWithFreeType(benchmark::State &state)
{
    const QString dir = quorin::test::buildPath("QUORIN_FONTS_DIR");
    for (auto _ : state)
        benchmark::DoNotOptimize(scanShippedFaces(dir));
}
BENCHMARK(BM_ShippedFacesScannedWithFreeType)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to precede the application object, which chooses its platform while being built; a
    // platform set by the caller is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing unless both benchmarks ran, which also keeps the lookups by name from
    // throwing when a filter leaves one out.
    const auto ratio = [&reporter](const char *ours, const char *reference, const char *what) {
        if (reporter.times.count(ours) && reporter.times.count(reference))
            std::printf("%s: %.2fx\n", what, reporter.times.at(ours) / reporter.times.at(reference));
    };
    // The manifest time is the numerator in both lines, so the first shows its overhead and the
    // second its gain: 20 against 5 prints 4.00x, and 20 against 2,000 prints 0.01x.
    ratio("BM_ShippedFacesFromManifest", "BM_PlainReadOfTheFaceManifest", "faces from the manifest / plain read of its bytes");
    ratio("BM_ShippedFacesFromManifest", "BM_ShippedFacesScannedWithFreeType",
          "faces from the manifest / FreeType reading of every file");
    benchmark::Shutdown();
    return 0;
}
