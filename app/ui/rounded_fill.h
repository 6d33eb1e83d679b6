#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quorin::ui {

// Fills a rounded rectangle. Small antialiased paths make the raster engine hand their
// spans to its thread pool, which costs more than the fill; the shape is rendered once
// into a cached image per size, radius and colour and blitted.
void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color);

} // namespace quorin::ui
