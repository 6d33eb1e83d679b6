#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace quorin::ui {

// A background colour crossed by thin stripes at `angle` (radians): stripes of 4 with
// gaps of 4 logical pixels, measured across the stripes whatever the angle.
class DiagonalStripePainter {
public:
    double angle = 0.5235987755982988; // 30 degrees, as tentative calendar tiles use
    double stripeWidth = 4;
    double gapWidth = 4;
    QColor stripeColor;
    QColor backgroundColor;

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const DiagonalStripePainter &old) const;
};

} // namespace quorin::ui
