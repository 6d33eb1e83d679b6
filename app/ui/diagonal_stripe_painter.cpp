#include "app/ui/diagonal_stripe_painter.h"

#include <QPainter>

#include <cmath>

namespace quorin::ui {

void DiagonalStripePainter::paint(QPainter &painter, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    painter.fillRect(QRectF(0, 0, w, h), backgroundColor);
    painter.save();
    painter.translate(w / 2, h / 2);
    painter.rotate(angle * 180.0 / M_PI);
    painter.translate(-w / 2, -h / 2);
    // A band twenty times the area in both directions covers it at any angle.
    const double left = -(20 * w - w) / 2;
    const double right = 20 * w - (20 * w - w) / 2;
    for (double y = -20 * h; y < 20 * h; y += stripeWidth + gapWidth)
        painter.fillRect(QRectF(QPointF(left, y), QPointF(right, y + stripeWidth)), stripeColor);
    painter.restore();
}

bool DiagonalStripePainter::shouldRepaint(const DiagonalStripePainter &old) const
{
    return angle != old.angle || stripeColor != old.stripeColor || backgroundColor != old.backgroundColor;
}

} // namespace quorin::ui
