// Draws the main window's pictures into app/assets (run from the source folder):
//   g++ -std=c++20 -fPIC scripts/images/draw_shell_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw
//   /tmp/draw app/assets
// The pictures hold no text, so they read the same in every language and theme.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kPrimary(0x4D, 0xC1, 0xF7);
const QColor kInk(0x2C, 0x2C, 0x2E);
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kMist(0xF3, 0xF3, 0xF5);
const QColor kLine(0xDB, 0xDB, 0xDD);
const QColor kMuted(0x8E, 0x8E, 0x93);

QImage canvas(int width, int height, const QColor &fill)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void bar(QPainter &p, QRectF box, const QColor &color, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(box, radius, radius);
}

// A grey square with a light head and shoulders: the picture of a user who set none.
QImage defaultProfile()
{
    QImage image = canvas(96, 96, QColor(0xA9, 0xAF, 0xB9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF3, 0xF4, 0xF6));
    p.drawEllipse(QPointF(48, 37), 17, 17);
    QPainterPath shoulders;
    shoulders.moveTo(14, 96);
    shoulders.cubicTo(14, 74, 29, 62, 48, 62);
    shoulders.cubicTo(67, 62, 82, 74, 82, 96);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return image;
}

// A phone whose screen keeps an empty frame where a download code would stand: no code is
// shown while no download address exists.
QImage mobileDownload()
{
    const int w = 880, h = 400;
    QImage image = canvas(w, h, QColor(0xE8, 0xF6, 0xFD));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD2, 0xEE, 0xFB));
    p.drawEllipse(QPointF(200, 330), 170, 170);
    p.drawEllipse(QPointF(720, 70), 130, 130);
    const QRectF phone(340, 40, 200, 340);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawRoundedRect(phone.translated(0, 8), 30, 30);
    bar(p, phone, kInk, 30);
    const QRectF screen = phone.adjusted(10, 10, -10, -10);
    bar(p, screen, kPaper, 22);
    bar(p, QRectF(phone.center().x() - 30, phone.top() + 16, 60, 10), kInk, 5);
    // The empty frame.
    const QRectF frame(screen.center().x() - 60, screen.top() + 70, 120, 120);
    p.setBrush(Qt::NoBrush);
    QPen dashed(kMuted, 3, Qt::DashLine, Qt::RoundCap);
    p.setPen(dashed);
    p.drawRoundedRect(frame, 12, 12);
    p.setPen(Qt::NoPen);
    bar(p, QRectF(screen.center().x() - 55, frame.bottom() + 30, 110, 10), kLine, 5);
    bar(p, QRectF(screen.center().x() - 40, frame.bottom() + 50, 80, 10), kLine, 5);
    bar(p, QRectF(screen.center().x() - 50, screen.bottom() - 44, 100, 28), kPrimary, 14);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QDir assets(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("app/assets"));
    assets.mkpath(QStringLiteral("place_holder"));
    assets.mkpath(QStringLiteral("images"));
    bool ok = defaultProfile().save(assets.filePath(QStringLiteral("place_holder/img_default_profile.png")));
    ok = mobileDownload().save(assets.filePath(QStringLiteral("images/mobile_download.png"))) && ok;
    return ok ? 0 : 1;
}
