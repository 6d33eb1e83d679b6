// Draws the main window's and the tutorial tips' pictures into app/assets (run from the source folder):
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

// The tutorial tips' pictures: 464 by 232, shown at the tip's width of 232.
constexpr int kTipW = 464, kTipH = 232;

QImage tipCanvas(QPainter &p, QImage &image)
{
    image = canvas(kTipW, kTipH, QColor(0xE8, 0xF6, 0xFD));
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD2, 0xEE, 0xFB));
    p.drawEllipse(QPointF(40, 210), 90, 90);
    p.drawEllipse(QPointF(430, 20), 70, 70);
    return image;
}

void card(QPainter &p, const QRectF &box, double radius = 14)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawRoundedRect(box.translated(0, 5), radius, radius);
    bar(p, box, kPaper, radius);
}

// One inbox row: an avatar dot and two lines.
void inboxRow(QPainter &p, const QRectF &row, const QColor &dot, bool highlighted)
{
    bar(p, row, highlighted ? QColor(0xE8, 0xF6, 0xFD) : kPaper, 8);
    p.setBrush(dot);
    p.drawEllipse(QPointF(row.left() + 16, row.center().y()), 7, 7);
    bar(p, QRectF(row.left() + 30, row.top() + row.height() * 0.28, row.width() * 0.45, 7), kInk, 3.5);
    bar(p, QRectF(row.left() + 30, row.top() + row.height() * 0.58, row.width() * 0.62, 5), kLine, 2.5);
}

// An envelope (mail) and a speech bubble (chat) feeding one inbox list.
QImage tipInbox()
{
    QImage image;
    QPainter p;
    tipCanvas(p, image);
    // The envelope.
    const QRectF mail(36, 46, 84, 60);
    card(p, mail, 10);
    p.setPen(QPen(kPrimary, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QList<QPointF>{mail.topLeft() + QPointF(12, 12), QPointF(mail.center().x(), mail.center().y() + 4),
                                  mail.topRight() + QPointF(-12, 12)});
    // The bubble.
    const QRectF chat(36, 132, 84, 56);
    card(p, chat, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    QPainterPath tail;
    tail.moveTo(chat.left() + 18, chat.bottom() - 2);
    tail.lineTo(chat.left() + 12, chat.bottom() + 14);
    tail.lineTo(chat.left() + 34, chat.bottom() - 2);
    p.drawPath(tail);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 1 ? kPrimary : kMuted);
        p.drawEllipse(QPointF(chat.center().x() - 20 + i * 20, chat.center().y()), 6, 6);
    }
    // Arrows into the list.
    p.setPen(QPen(kPrimary, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (const double y : {mail.center().y(), chat.center().y()}) {
        QPainterPath arrow;
        arrow.moveTo(132, y);
        arrow.cubicTo(160, y, 160, 116, 190, 116);
        p.drawPath(arrow);
    }
    p.drawPolyline(QList<QPointF>{{180, 106}, {192, 116}, {180, 126}});
    // The inbox.
    const QRectF list(204, 26, 224, 180);
    card(p, list);
    p.setPen(Qt::NoPen);
    const QColor dots[] = {kPrimary, QColor(0x7A, 0x79, 0xA0), QColor(0xF2, 0x9D, 0x38), kPrimary};
    for (int i = 0; i < 4; ++i)
        inboxRow(p, QRectF(list.left() + 10, list.top() + 12 + i * 40, list.width() - 20, 34), dots[i], i == 0);
    p.end();
    return image;
}

// A row lifted from the inbox and dropped on a calendar day, where it becomes a block.
QImage tipInboxDrag()
{
    QImage image;
    QPainter p;
    tipCanvas(p, image);
    const QRectF list(28, 30, 170, 172);
    card(p, list);
    for (int i = 0; i < 4; ++i)
        inboxRow(p, QRectF(list.left() + 8, list.top() + 10 + i * 40, list.width() - 16, 34),
                 i == 1 ? kLine : kMuted, false);
    const QRectF calendar(238, 30, 198, 172);
    card(p, calendar);
    p.setPen(QPen(kLine, 1));
    for (int d = 1; d < 3; ++d)
        p.drawLine(QPointF(calendar.left() + d * calendar.width() / 3, calendar.top() + 12),
                   QPointF(calendar.left() + d * calendar.width() / 3, calendar.bottom() - 12));
    for (int r = 1; r < 4; ++r)
        p.drawLine(QPointF(calendar.left() + 10, calendar.top() + r * calendar.height() / 4),
                   QPointF(calendar.right() - 10, calendar.top() + r * calendar.height() / 4));
    p.setPen(Qt::NoPen);
    // Where it lands.
    QColor landing = kPrimary;
    landing.setAlpha(70);
    const QRectF slot(calendar.left() + calendar.width() / 3 + 4, calendar.top() + calendar.height() / 4 + 3,
                      calendar.width() / 3 - 8, calendar.height() / 4 * 1.4);
    bar(p, slot, landing, 6);
    bar(p, QRectF(slot.left(), slot.top(), 4, slot.height()), kPrimary, 2);
    // The lifted row on its way, with the path it took.
    p.setPen(QPen(kPrimary, 3, Qt::DashLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(150, 97);
    path.cubicTo(200, 60, 250, 60, 290, 80);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    const QRectF lifted(212, 84, 150, 36);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(lifted.translated(3, 7), 8, 8);
    inboxRow(p, lifted, kPrimary, true);
    // The pointer holding it.
    QPainterPath pointer;
    pointer.moveTo(330, 104);
    pointer.lineTo(330, 132);
    pointer.lineTo(337, 125);
    pointer.lineTo(343, 138);
    pointer.lineTo(348, 135);
    pointer.lineTo(342, 123);
    pointer.lineTo(351, 122);
    pointer.closeSubpath();
    p.setPen(QPen(kPaper, 2));
    p.setBrush(kInk);
    p.drawPath(pointer);
    p.end();
    return image;
}

// A permission sheet whose boxes are all ticked, beside the service it opens: a calendar
// page or an envelope.
QImage tipPermission(bool calendar)
{
    QImage image;
    QPainter p;
    tipCanvas(p, image);
    const QRectF sheet(150, 20, 210, 192);
    card(p, sheet);
    p.setPen(Qt::NoPen);
    bar(p, QRectF(sheet.left() + 20, sheet.top() + 20, 110, 9), kInk, 4.5);
    for (int i = 0; i < 4; ++i) {
        const double y = sheet.top() + 52 + i * 34;
        const QRectF box(sheet.left() + 20, y, 20, 20);
        bar(p, box, kPrimary, 5);
        p.setPen(QPen(kPaper, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(5, 10), box.topLeft() + QPointF(9, 14),
                                      box.topLeft() + QPointF(15, 6)});
        p.setPen(Qt::NoPen);
        bar(p, QRectF(box.right() + 12, y + 4, 120 - (i % 2) * 30, 6), kLine, 3);
        bar(p, QRectF(box.right() + 12, y + 13, 80 + (i % 3) * 14, 5), kMist, 2.5);
    }
    const QRectF badge(40, 70, 88, 88);
    card(p, badge, 20);
    p.setPen(Qt::NoPen);
    if (calendar) {
        bar(p, QRectF(badge.left() + 16, badge.top() + 18, 56, 52), kMist, 8);
        bar(p, QRectF(badge.left() + 16, badge.top() + 18, 56, 14), kPrimary, 6);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                bar(p, QRectF(badge.left() + 22 + c * 16, badge.top() + 38 + r * 14, 11, 9),
                    r == 1 && c == 1 ? kPrimary : kLine, 2.5);
    } else {
        const QRectF envelope(badge.left() + 16, badge.top() + 24, 56, 40);
        bar(p, envelope, kMist, 6);
        p.setPen(QPen(kPrimary, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QList<QPointF>{envelope.topLeft() + QPointF(6, 6),
                                      QPointF(envelope.center().x(), envelope.center().y() + 4),
                                      envelope.topRight() + QPointF(-6, 6)});
    }
    // The arrow from the service to its sheet.
    p.setPen(QPen(kPrimary, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(128 + 4, 114), QPointF(144, 114));
    p.end();
    return image;
}

// Bars that grow beside a clock: the minutes and money that add up.
QImage tipTimeSaved()
{
    QImage image;
    QPainter p;
    tipCanvas(p, image);
    const QRectF chart(150, 26, 270, 180);
    card(p, chart);
    p.setPen(Qt::NoPen);
    const double heights[] = {34, 56, 48, 80, 104, 128};
    for (int i = 0; i < 6; ++i) {
        QColor fill = kPrimary;
        fill.setAlpha(i == 5 ? 255 : 110 + i * 25);
        const double x = chart.left() + 24 + i * 38;
        bar(p, QRectF(x, chart.bottom() - 20 - heights[i], 24, heights[i]), fill, 6);
    }
    bar(p, QRectF(chart.left() + 18, chart.bottom() - 16, chart.width() - 36, 3), kLine, 1.5);
    // The clock.
    const QPointF centre(82, 116);
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawEllipse(centre + QPointF(0, 5), 50, 50);
    p.setBrush(kPaper);
    p.drawEllipse(centre, 50, 50);
    p.setPen(QPen(kPrimary, 5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre - QPointF(40, 40), QSizeF(80, 80)), 90 * 16, -250 * 16);
    p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -24));
    p.drawLine(centre, centre + QPointF(18, 8));
    p.end();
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
    ok = tipInbox().save(assets.filePath(QStringLiteral("images/tutorial_inbox.png"))) && ok;
    ok = tipInboxDrag().save(assets.filePath(QStringLiteral("images/tutorial_inbox_drag.png"))) && ok;
    ok = tipPermission(true).save(assets.filePath(QStringLiteral("images/tutorial_integration_google_calendar.png"))) && ok;
    ok = tipPermission(false).save(assets.filePath(QStringLiteral("images/tutorial_integration_gmail.png"))) && ok;
    ok = tipTimeSaved().save(assets.filePath(QStringLiteral("images/tutorial_time_saved.png"))) && ok;
    return ok ? 0 : 1;
}
