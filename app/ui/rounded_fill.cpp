#include "app/ui/rounded_fill.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

namespace quorin::ui {

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    if (radius <= 0) {
        painter.fillRect(rect, color);
        return;
    }
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels((rect.size() * dpr).toSize());
    if (pixels.width() > 512 || pixels.height() > 512 || painter.transform().type() > QTransform::TxTranslate) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rect, radius, radius);
        painter.restore();
        return;
    }
    static QCache<QString, QImage> cache(512);
    const QString key = QStringLiteral("%1x%2r%3c%4d%5")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(qRound(radius * 100))
                            .arg(color.rgba(), 0, 16)
                            .arg(qRound(dpr * 100));
    QImage *image = cache.object(key);
    if (!image) {
        image = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(QPointF(0, 0), rect.size()), radius, radius);
        p.end();
        cache.insert(key, image);
    }
    painter.drawImage(rect.topLeft(), *image);
}

} // namespace quorin::ui
