#include "app/features/time_saved/ui/savings_picture.h"

#include "app/core/asset_bundle.h"
#include "app/core/formatting.h"
#include "app/features/time_saved/logic/time_saved_texts.h"
#include "app/ui/app_fonts.h"
#include "app/ui/app_icons.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

const QColor kHeadingInk(0x1C, 0x1C, 0x1E);
const QColor kTitleInk(0x2C, 0x2C, 0x2E);
const QColor kValueInk(0, 0, 0);
const QColor kPeriodInk(0x58, 0x56, 0xD6);

constexpr double kLeftMargin = 42;
constexpr double kTopMargin = 24;
constexpr double kCellGap = 44;

const QImage &pictureAsset(const QString &key)
{
    return timeSavedAsset(key);
}

QFont designFont(double pixelSize, int weight, double letterSpacing = 0)
{
    QFont font;
    font.setFamilies(ui::appFontFamilies());
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void drawPicture(QPainter &painter, const QString &key, const QRectF &box)
{
    const QImage &image = pictureAsset(key);
    if (!image.isNull())
        painter.drawImage(box, image);
}

// A cell: its title on a 15-unit line, then a 49-unit line of value and unit.
void paintCellTitle(QPainter &painter, const QRectF &cell, const QString &title)
{
    painter.setFont(designFont(15, QFont::Normal));
    painter.setPen(kTitleInk);
    painter.drawText(QRectF(cell.left(), cell.top(), cell.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, title);
}

void paintValueCell(QPainter &painter, const QRectF &cell, const QString &title, const QString &value, const QString &unit)
{
    paintCellTitle(painter, cell, title);
    const QRectF line(cell.left(), cell.top() + 15, cell.width(), 49);
    const QFont valueFont = designFont(40, QFont::Bold, -0.3);
    painter.setFont(valueFont);
    painter.setPen(kValueInk);
    const double valueWidth = QFontMetricsF(valueFont).horizontalAdvance(value);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignBottom, value);
    if (!unit.isEmpty()) {
        painter.setFont(designFont(18, QFont::Medium, -0.3));
        painter.drawText(QRectF(line.left() + valueWidth + 6, line.top(), line.width(), line.height() - 6),
                         Qt::AlignLeft | Qt::AlignBottom, unit);
    }
}

void paintPictogramCell(QPainter &painter, const QRectF &cell, const QString &verb, double count, const QString &singular,
                        const QString &asset)
{
    const QString countText = equivalentCountText(count);
    painter.setFont(designFont(15, QFont::Normal));
    painter.setPen(kTitleInk);
    const QString lead = verb + QLatin1Char(' ');
    const QFontMetricsF plain(designFont(15, QFont::Normal));
    painter.drawText(QRectF(cell.left(), cell.top(), cell.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, lead);
    const QFont bold = designFont(15, QFont::Bold);
    painter.setFont(bold);
    const double leadWidth = plain.horizontalAdvance(lead);
    painter.drawText(QRectF(cell.left() + leadWidth, cell.top(), cell.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, countText);
    painter.setFont(designFont(15, QFont::Normal));
    painter.drawText(QRectF(cell.left() + leadWidth + QFontMetricsF(bold).horizontalAdvance(countText), cell.top(), cell.width(), 18),
                     Qt::AlignLeft | Qt::AlignVCenter, QLatin1Char(' ') + equivalentUnit(countText, singular));
    const QRectF strip(cell.left(), cell.top() + 15, 176, 48);
    for (const double left : pictogramLefts(count))
        drawPicture(painter, asset, QRectF(strip.left() + left, strip.top(), 48, 48));
    if (pictogramHasMore(count)) {
        painter.setFont(designFont(18, QFont::Bold));
        painter.setPen(kTitleInk);
        // After the strip, whose twelfth picture reaches its right end.
        painter.drawText(QRectF(strip.right() + 4, strip.top(), cell.right() - strip.right() - 4, 48),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("..."));
    }
}

void paintHeading(QPainter &painter, double top, const QString &text)
{
    painter.setFont(designFont(17, QFont::Bold));
    painter.setPen(kHeadingInk);
    painter.drawText(QRectF(kLeftMargin, top, kSavingsPictureSize - 2 * kLeftMargin, 22), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

void paintSavingsPicture(QPainter &painter, const SavingsPicture &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, kSavingsPictureSize, kSavingsPictureSize);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 8, 8);
    painter.setClipPath(rounded);
    const QImage &background = pictureAsset(QStringLiteral("assets/images/saved_background.jpg"));
    if (!background.isNull())
        painter.drawImage(square, background);
    else
        painter.fillRect(square, QColor(0xEE, 0xEC, 0xFB));

    // Header line, centred: "Savings with", the logo, ": ", the period.
    const QFont headingFont = designFont(22, QFont::Bold);
    const QFontMetricsF heading(headingFont);
    const QString lead = QStringLiteral("Savings with");
    const QString colon = QStringLiteral(": ");
    const double logoWidth = 76;
    const double width = heading.horizontalAdvance(lead) + 6 + logoWidth + 2 + heading.horizontalAdvance(colon)
        + heading.horizontalAdvance(picture.periodCaption);
    double x = (kSavingsPictureSize - width) / 2;
    const QRectF line(0, kTopMargin, kSavingsPictureSize, 30);
    painter.setFont(headingFont);
    painter.setPen(kHeadingInk);
    painter.drawText(QRectF(x, line.top(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter, lead);
    x += heading.horizontalAdvance(lead) + 6;
    drawPicture(painter, QStringLiteral("assets/images/saved_logo.png"), QRectF(x, line.center().y() - 11, logoWidth, 22));
    x += logoWidth + 2;
    painter.drawText(QRectF(x, line.top(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter, colon);
    x += heading.horizontalAdvance(colon);
    painter.setPen(kPeriodInk);
    painter.drawText(QRectF(x, line.top(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter, picture.periodCaption);

    const double cellWidth = (kSavingsPictureSize - 2 * kLeftMargin - kCellGap) / 2;
    const double leftCell = kLeftMargin;
    const double rightCell = kLeftMargin + cellWidth + kCellGap;
    if (picture.showStatistics) {
        double top = line.bottom() + 16;
        paintValueCell(painter, QRectF(leftCell, top, cellWidth, 64), QStringLiteral("Time Saved"),
                       QString::number(picture.hours, 'f', 1), QStringLiteral("hours"));
        paintValueCell(painter, QRectF(rightCell, top, cellWidth, 64), QStringLiteral("Money Saved"),
                       QStringLiteral("$") + formatCompactNumber(picture.money), QString());
        top += 64 + 22;
        paintHeading(painter, top, QStringLiteral("That's equivalent to"));
        top += 22 + 20;
        paintPictogramCell(painter, QRectF(leftCell, top, cellWidth, 64), QStringLiteral("Watching"), picture.episodes,
                           QStringLiteral("episode"), QStringLiteral("assets/images/saved_popcorn.png"));
        paintPictogramCell(painter, QRectF(rightCell, top, cellWidth, 64), QStringLiteral("Buy"), picture.burgers,
                           QStringLiteral("burger"), QStringLiteral("assets/images/saved_burger.png"));
        top += 64 + 28;
        paintHeading(painter, top, QStringLiteral("How I did it"));
        top += 22 + 20;
        paintValueCell(painter, QRectF(leftCell, top, cellWidth, 64), QStringLiteral("Switches Avoided"),
                       formatCompactNumber(double(picture.switches)), QStringLiteral("times"));
        paintCellTitle(painter, QRectF(rightCell, top, cellWidth, 64), QStringLiteral("Most Frequent Switch"));
        if (picture.topFromIcon && picture.topToIcon) {
            const double iconTop = top + 15 + (49 - 36) / 2.0;
            drawPicture(painter, *picture.topFromIcon, QRectF(rightCell, iconTop, 36, 36));
            ui::paintIcon(painter, QRectF(rightCell + 40, iconTop, 36, 36), 59399, 28, kTitleInk);
            drawPicture(painter, *picture.topToIcon, QRectF(rightCell + 80, iconTop, 36, 36));
        }
        top += 64 + 26;
        paintValueCell(painter, QRectF(leftCell, top, cellWidth, 64), QStringLiteral("Hours in Low Focus"),
                       QString::number(picture.lowFocusHours, 'f', 1), QStringLiteral("hours"));
        paintValueCell(painter, QRectF(rightCell, top, cellWidth, 64), QStringLiteral("Productive Hours Reclaimed"),
                       QString::number(picture.reclaimedPercent, 'f', 1), QStringLiteral("%"));
    } else if (picture.showEmptyText) {
        painter.setFont(designFont(18, QFont::Medium));
        painter.setPen(kTitleInk);
        painter.drawText(QRectF(0, line.bottom(), kSavingsPictureSize, kSavingsPictureSize - line.bottom() - 31),
                         Qt::AlignCenter, QStringLiteral("Start using Quorin to see your savings"));
    }
    painter.restore();
}

const QImage &timeSavedAsset(const QString &key)
{
    static QHash<QString, QImage> cache;
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(key, QImage(AssetBundle::instance().filePath(key)));
    return *found;
}

AssetPicture::AssetPicture(QString key, QSizeF size, QWidget *parent) : QWidget(parent), m_key(std::move(key)), m_size(size)
{
    ui::onStyleChanged(this, [this] {
        setFixedSize(int(ui::px(m_size.width())), int(ui::px(m_size.height())));
        update();
    });
}

QSize AssetPicture::sizeHint() const
{
    return QSize(int(ui::px(m_size.width())), int(ui::px(m_size.height())));
}

void AssetPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage &image = timeSavedAsset(m_key);
    if (!image.isNull())
        painter.drawImage(QRectF(rect()), image);
}

QImage renderSavingsPicture(const SavingsPicture &picture, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(double(pixels) / kSavingsPictureSize, double(pixels) / kSavingsPictureSize);
    paintSavingsPicture(painter, picture);
    painter.end();
    return image;
}

} // namespace quorin
