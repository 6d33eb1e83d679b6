#pragma once

// What the list benchmarks time per frame: one paint of a list's viewport, and a scroll
// through the list a step per frame (back to the top past its end).

#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace quorin::bench {

inline QImage paintViewport(QWidget *viewport)
{
    QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    viewport->render(&frame);
    return frame;
}

inline void scrollFrames(benchmark::State &state, QScrollBar *bar, QWidget *viewport, int step = 120)
{
    int value = 0;
    for (auto _ : state) {
        value = value + step > bar->maximum() ? 0 : value + step;
        bar->setValue(value);
        benchmark::DoNotOptimize(paintViewport(viewport));
    }
}

} // namespace quorin::bench
