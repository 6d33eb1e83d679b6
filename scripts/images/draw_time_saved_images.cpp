// Draws the time-saved screens' pictures into app/assets (run from the source folder):
//   g++ -std=c++20 -fPIC scripts/images/draw_time_saved_images.cpp $(pkg-config --cflags --libs Qt6Gui Qt6Svg) -o /tmp/draw_ts
//   QT_QPA_PLATFORM=offscreen /tmp/draw_ts app/assets
// The context logos place the brand marks of app/assets/brands (CC0) on our own tiles; the
// share buttons, the card's background and its small pictures are our own drawings and
// hold no text but the product's name.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace {

QString g_root;

QImage canvas(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void save(const QImage &image, const QString &key, const char *format = "PNG", int quality = -1)
{
    const QString path = g_root + QLatin1Char('/') + key;
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path, format, quality);
}

void drawSvg(QPainter &p, const QString &brand, const QRectF &box)
{
    QSvgRenderer renderer(g_root + QStringLiteral("/brands/") + brand + QStringLiteral(".svg"));
    renderer.render(&p, box);
}

void tile(QPainter &p, int side, const QColor &fill, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
}

// The task list: a rounded square with a tick.
void drawTodo(QPainter &p, int side)
{
    tile(p, side, QColor(0x3D, 0x5A, 0xE0), side * 0.22);
    QPen pen(Qt::white, side * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath tick;
    tick.moveTo(side * 0.28, side * 0.52);
    tick.lineTo(side * 0.44, side * 0.68);
    tick.lineTo(side * 0.74, side * 0.34);
    p.drawPath(tick);
}

// A chat workspace without a brand file of its own: a speech bubble.
void drawBubble(QPainter &p, int side, const QColor &fill)
{
    tile(p, side, fill, side * 0.22);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(side * 0.2, side * 0.24, side * 0.6, side * 0.44));
    QPainterPath tail;
    tail.moveTo(side * 0.34, side * 0.6);
    tail.lineTo(side * 0.28, side * 0.8);
    tail.lineTo(side * 0.5, side * 0.64);
    p.drawPath(tail);
}

QImage brandLogo(const QString &brand, int side)
{
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawSvg(p, brand, QRectF(side * 0.04, side * 0.04, side * 0.92, side * 0.92));
    return image;
}

QImage transitionIcon(const QString &brand, int side)
{
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    tile(p, side, Qt::white, side * 0.24);
    p.setPen(QPen(QColor(0xE2, 0xE2, 0xE6), side * 0.03));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, side - 2, side - 2), side * 0.24, side * 0.24);
    if (brand == u"todo") {
        p.save();
        p.translate(side * 0.18, side * 0.18);
        p.scale(0.64, 0.64);
        drawTodo(p, side);
        p.restore();
    } else {
        drawSvg(p, brand, QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6));
    }
    return image;
}

// The share buttons: a round mark in each network's colour with a simple white sign.
QImage socialMark(const QColor &fill, const std::function<void(QPainter &, int)> &sign, int side)
{
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, side, side));
    p.setPen(QPen(Qt::white, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    sign(p, side);
    return image;
}

QImage background(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, side, side);
    ground.setColorAt(0, QColor(0xF4, 0xF1, 0xFF));
    ground.setColorAt(0.55, QColor(0xEA, 0xF2, 0xFF));
    ground.setColorAt(1, QColor(0xFD, 0xEE, 0xF6));
    p.fillRect(image.rect(), ground);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x58, 0x56, 0xD6, 18));
    p.drawEllipse(QRectF(side * 0.62, -side * 0.18, side * 0.6, side * 0.6));
    p.setBrush(QColor(0x4D, 0xC1, 0xF7, 20));
    p.drawEllipse(QRectF(-side * 0.2, side * 0.7, side * 0.55, side * 0.55));
    return image;
}

QImage wordmark()
{
    QImage image(304, 88, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer logo(g_root + QStringLiteral("/app_icon/logo.svg"));
    logo.render(&p, QRectF(4, 4, 80, 80));
    QFont font;
    font.setPixelSize(58);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(QColor(0x1C, 0x1C, 0x1E));
    p.drawText(QRectF(96, 0, 208, 88), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorin"));
    return image;
}

QImage popcorn(int side)
{
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF4, 0xD6));
    for (const QPointF c : {QPointF(0.32, 0.3), QPointF(0.5, 0.22), QPointF(0.68, 0.3), QPointF(0.42, 0.38), QPointF(0.6, 0.38)})
        p.drawEllipse(QPointF(c.x() * side, c.y() * side), side * 0.13, side * 0.13);
    QPainterPath box;
    box.moveTo(side * 0.22, side * 0.42);
    box.lineTo(side * 0.78, side * 0.42);
    box.lineTo(side * 0.68, side * 0.92);
    box.lineTo(side * 0.32, side * 0.92);
    box.closeSubpath();
    p.setBrush(QColor(0xE5, 0x39, 0x35));
    p.drawPath(box);
    p.setBrush(Qt::white);
    for (int stripe = 0; stripe < 2; ++stripe) {
        const double x = side * (0.36 + stripe * 0.18);
        p.drawRect(QRectF(x, side * 0.42, side * 0.08, side * 0.5));
    }
    return image;
}

QImage burger(int side)
{
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xA6, 0x3B));
    p.drawChord(QRectF(side * 0.12, side * 0.18, side * 0.76, side * 0.56), 0, 180 * 16);
    p.setBrush(QColor(0x6A, 0xC2, 0x4A));
    p.drawRoundedRect(QRectF(side * 0.1, side * 0.46, side * 0.8, side * 0.08), side * 0.04, side * 0.04);
    p.setBrush(QColor(0x7B, 0x3F, 0x1E));
    p.drawRoundedRect(QRectF(side * 0.12, side * 0.55, side * 0.76, side * 0.12), side * 0.05, side * 0.05);
    p.setBrush(QColor(0xF2, 0xA6, 0x3B));
    p.drawRoundedRect(QRectF(side * 0.14, side * 0.68, side * 0.72, side * 0.14), side * 0.06, side * 0.06);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    g_root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("app/assets");
    const int logo = 80;
    {
        QImage image = canvas(logo);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawTodo(p, logo);
        p.end();
        save(image, QStringLiteral("logos/logo_todo.png"));
    }
    save(brandLogo(QStringLiteral("googlecalendar"), logo), QStringLiteral("logos/logo_gcal.png"));
    save(brandLogo(QStringLiteral("microsoftoutlook"), logo), QStringLiteral("logos/logo_outlook.png"));
    save(brandLogo(QStringLiteral("slack"), logo), QStringLiteral("logos/logo_slack.png"));
    save(brandLogo(QStringLiteral("gmail"), logo), QStringLiteral("logos/logo_gmail.png"));
    {
        QImage image = canvas(logo);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawBubble(p, logo, QColor(0x58, 0x65, 0xF2));
        p.end();
        save(image, QStringLiteral("logos/logo_discord.png"));
    }
    const int icon = 108;
    save(transitionIcon(QStringLiteral("todo"), icon), QStringLiteral("logos/icon_todo_transition.png"));
    save(transitionIcon(QStringLiteral("googlecalendar"), icon), QStringLiteral("logos/icon_gcal_transition.png"));
    save(transitionIcon(QStringLiteral("slack"), icon), QStringLiteral("logos/icon_slack_transition.png"));
    save(transitionIcon(QStringLiteral("gmail"), icon), QStringLiteral("logos/icon_gmail_transition.png"));
    save(transitionIcon(QStringLiteral("microsoftoutlook"), icon), QStringLiteral("logos/icon_outlook_transition.png"));

    const int social = 84;
    save(socialMark(QColor(0x11, 0x11, 0x11), [](QPainter &p, int s) {
             p.drawLine(QPointF(s * 0.32, s * 0.3), QPointF(s * 0.68, s * 0.7));
             p.drawLine(QPointF(s * 0.68, s * 0.3), QPointF(s * 0.32, s * 0.7));
         }, social), QStringLiteral("logos/social_x.png"));
    save(socialMark(QColor(0x0A, 0x66, 0xC2), [](QPainter &p, int s) {
             p.drawLine(QPointF(s * 0.34, s * 0.46), QPointF(s * 0.34, s * 0.7));
             p.drawPoint(QPointF(s * 0.34, s * 0.32));
             p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.7));
             QPainterPath arch;
             arch.moveTo(s * 0.5, s * 0.56);
             arch.cubicTo(s * 0.52, s * 0.42, s * 0.68, s * 0.42, s * 0.68, s * 0.56);
             arch.lineTo(s * 0.68, s * 0.7);
             p.drawPath(arch);
         }, social), QStringLiteral("logos/social_linkedin.png"));
    save(socialMark(QColor(0x08, 0x66, 0xFF), [](QPainter &p, int s) {
             QPainterPath stem;
             stem.moveTo(s * 0.64, s * 0.28);
             stem.cubicTo(s * 0.5, s * 0.26, s * 0.47, s * 0.34, s * 0.47, s * 0.44);
             stem.lineTo(s * 0.47, s * 0.8);
             p.drawPath(stem);
             p.drawLine(QPointF(s * 0.38, s * 0.5), QPointF(s * 0.62, s * 0.5));
         }, social), QStringLiteral("logos/social_facebook.png"));
    save(socialMark(QColor(0xFF, 0x45, 0x00), [](QPainter &p, int s) {
             p.setBrush(Qt::white);
             p.drawEllipse(QRectF(s * 0.26, s * 0.44, s * 0.48, s * 0.3));
             p.drawEllipse(QPointF(s * 0.66, s * 0.28), s * 0.05, s * 0.05);
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(s * 0.5, s * 0.44), QPointF(s * 0.56, s * 0.26));
         }, social), QStringLiteral("logos/social_reddit.png"));
    save(socialMark(QColor(0x00, 0x00, 0x00), [](QPainter &p, int s) {
             p.drawArc(QRectF(s * 0.28, s * 0.26, s * 0.44, s * 0.48), 30 * 16, 300 * 16);
             p.drawEllipse(QRectF(s * 0.42, s * 0.42, s * 0.16, s * 0.16));
         }, social), QStringLiteral("logos/social_thread.png"));

    save(background(1072), QStringLiteral("images/saved_background.jpg"), "JPG", 90);
    save(wordmark(), QStringLiteral("images/saved_logo.png"));
    save(popcorn(96), QStringLiteral("images/saved_popcorn.png"));
    save(burger(96), QStringLiteral("images/saved_burger.png"));
    return 0;
}
