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

// A window of the workspace: sidebar, an inbox column and a calendar with a few blocks.
QImage welcome()
{
    const int w = 880, h = 440;
    QImage image = canvas(w, h, QColor(0xE8, 0xF6, 0xFD));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Soft circles behind the window.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD2, 0xEE, 0xFB));
    p.drawEllipse(QPointF(90, 380), 150, 150);
    p.drawEllipse(QPointF(800, 60), 120, 120);
    const QRectF window(90, 56, 700, 350);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawRoundedRect(window.translated(0, 8), 18, 18);
    bar(p, window, kPaper, 18);
    // Title strip and sidebar.
    QPainterPath top;
    top.addRoundedRect(QRectF(window.left(), window.top(), window.width(), 36), 18, 18);
    top.addRect(QRectF(window.left(), window.top() + 18, window.width(), 18));
    p.setBrush(kMist);
    p.drawPath(top.simplified());
    p.setBrush(kMist);
    p.drawRect(QRectF(window.left(), window.top() + 36, 64, window.height() - 54));
    bar(p, QRectF(window.left(), window.bottom() - 36, 64, 36), kMist, 18);
    for (int i = 0; i < 5; ++i)
        bar(p, QRectF(window.left() + 18, window.top() + 56 + i * 44, 28, 28), i == 0 ? kPrimary : kLine, 8);
    // Inbox rows.
    const double listLeft = window.left() + 84;
    for (int i = 0; i < 6; ++i) {
        const double y = window.top() + 56 + i * 46;
        p.setBrush(i == 1 ? QColor(0xE8, 0xF6, 0xFD) : kPaper);
        p.drawRoundedRect(QRectF(listLeft, y, 220, 40), 8, 8);
        p.setBrush(i % 3 == 0 ? kPrimary : kMuted);
        p.drawEllipse(QPointF(listLeft + 16, y + 20), 8, 8);
        bar(p, QRectF(listLeft + 32, y + 10, 120 - (i % 3) * 20, 8), kInk, 4);
        bar(p, QRectF(listLeft + 32, y + 24, 160 - (i % 2) * 30, 6), kLine, 3);
    }
    // The calendar: day columns, hour lines and events.
    const QRectF calendar(listLeft + 240, window.top() + 56, window.right() - listLeft - 260, window.height() - 76);
    p.setPen(QPen(kLine, 1));
    for (int d = 1; d < 5; ++d)
        p.drawLine(QPointF(calendar.left() + d * calendar.width() / 5, calendar.top()),
                   QPointF(calendar.left() + d * calendar.width() / 5, calendar.bottom()));
    for (int r = 1; r < 6; ++r)
        p.drawLine(QPointF(calendar.left(), calendar.top() + r * calendar.height() / 6),
                   QPointF(calendar.right(), calendar.top() + r * calendar.height() / 6));
    const double col = calendar.width() / 5, row = calendar.height() / 6;
    struct Block {
        int day;
        double start, length;
        QColor color;
    };
    const Block blocks[] = {{0, 0.5, 1.5, kPrimary},          {1, 2, 1, QColor(0x7A, 0x79, 0xA0)},
                            {2, 0.2, 1, QColor(0xF2, 0x9D, 0x38)}, {2, 3, 2, kPrimary},
                            {3, 1.2, 1.3, QColor(0x34, 0xC7, 0x59)}, {4, 4, 1.2, QColor(0x7A, 0x79, 0xA0)}};
    for (const Block &b : blocks) {
        QColor fill = b.color;
        fill.setAlpha(70);
        const QRectF box(calendar.left() + b.day * col + 4, calendar.top() + b.start * row + 2, col - 8, b.length * row - 4);
        bar(p, box, fill, 6);
        bar(p, QRectF(box.left(), box.top(), 4, box.height()), b.color, 2);
    }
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
    ok = welcome().save(assets.filePath(QStringLiteral("images/tutorial_first_main.png"))) && ok;
    ok = mobileDownload().save(assets.filePath(QStringLiteral("images/mobile_download.png"))) && ok;
    return ok ? 0 : 1;
}
