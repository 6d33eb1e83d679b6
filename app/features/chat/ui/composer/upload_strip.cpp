/*
 * Shows the files attached to a message as a row of tiles and reports presses on their remove
 * buttons. setFiles is the way in: it takes the whole list, drops cached pictures and video
 * players that the list no longer needs, and runs the spin timer while something uploads.
 * Painting, hit testing and tooltips derive their geometry from that list through tileSize, so no
 * positions are stored. Pictures are made on demand while painting and cached by file identifier;
 * for a video, an UploadVideoPicture plays a private copy and its ready signal asks for another
 * paint.
 */
#include "app/features/chat/ui/composer/upload_strip.h"

#include "app/features/chat/ui/chat_px.h"
#include "app/features/chat/ui/files/media_players.h"
#include "app/ui/app_theme.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace quorin::chat_ui {

namespace {

// Both are unscaled and pass through px() where they are used. kInset is the empty strip that
// tileSize adds above and to the right of a tile's box, which gives the remove button room to
// overhang the corner.
constexpr int kGap = 4;
constexpr int kInset = 12;

// Draws the outline with its top right corner cut off, then two short lines that make the fold. It
// leaves its pen and brush set on the painter; paintEvent calls it between save and restore.
void paintFileIcon(QPainter &painter, const QRectF &box, const QColor &color)
{
    // A sheet with a folded corner, 24 px high.
    const double h = px(24), w = px(18), fold = px(6);
    const QPointF o(box.center().x() - w / 2, box.center().y() - h / 2);
    QPainterPath sheet;
    sheet.moveTo(o);
    sheet.lineTo(o + QPointF(w - fold, 0));
    sheet.lineTo(o + QPointF(w, fold));
    sheet.lineTo(o + QPointF(w, h));
    sheet.lineTo(o + QPointF(0, h));
    sheet.closeSubpath();
    painter.setPen(QPen(color, px(1.5)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(sheet);
    painter.drawLine(o + QPointF(w - fold, 0), o + QPointF(w - fold, fold));
    painter.drawLine(o + QPointF(w - fold, fold), o + QPointF(w, fold));
}

} // namespace

// Goes by the extension alone, so no bytes are read: a name ending in .png gives image/png and so
// image. An extension unknown to the database gives its default type, which counts as other.
UploadTileKind uploadTileKind(const QString &fileName)
{
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return UploadTileKind::other;
    if (type.name().startsWith(QLatin1String("image")))
        return UploadTileKind::image;
    if (type.name().startsWith(QLatin1String("video")))
        return UploadTileKind::video;
    return UploadTileKind::other;
}

// When the private copy cannot be written, the object stays without a player: m_path is empty,
// picture() stays null and ready is never emitted.
UploadVideoPicture::UploadVideoPicture(const QByteArray &bytes, const QString &fileName, QObject *parent) : QObject(parent)
{
    const QString suffix = QFileInfo(fileName).suffix();
    const std::optional<QString> path =
        PrivateMediaFiles::write(bytes, suffix.isEmpty() ? std::nullopt : std::optional<QString>(suffix));
    if (!path)
        return;
    m_path = *path;
    // No audio output: nothing is heard while the first frame is found.
    auto *player = new QMediaPlayer(this);
    auto *sink = new QVideoSink(this);
    player->setVideoSink(sink);
    // Only the first frame that converts to an image is kept. Frames that still arrive after it
    // stop at the null check, so ready is emitted once. m_picture is set before the signal so that
    // a listener can read picture() at once.
    connect(sink, &QVideoSink::videoFrameChanged, this, [this, player](const QVideoFrame &frame) {
        if (!m_picture.isNull() || !frame.isValid())
            return;
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        m_picture = image;
        player->pause();
        Q_EMIT ready();
    });
    // Source and playback come after the sink is connected, so that the first frame finds its
    // handler.
    player->setSource(QUrl::fromLocalFile(m_path));
    player->play();
}

UploadVideoPicture::~UploadVideoPicture()
{
    PrivateMediaFiles::remove(m_path);
}

MessageUploadFiles::MessageUploadFiles(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messageUploadFiles"));
    // Each tick turns the ring by 30 degrees, so a full turn takes 12 ticks, or 600 ms.
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
    hide();
}

// Identifiers tie the new entries to the old caches, so a file that stays keeps its thumbnail and
// its player through a change of upload state. A file that failed loses its player but keeps a
// cached thumbnail.
void MessageUploadFiles::setFiles(QList<MessageFileUploadEntity> files)
{
    m_files = std::move(files);
    QHash<QString, QImage> kept;
    for (const MessageFileUploadEntity &entry : m_files) {
        if (const auto found = m_thumbnails.constFind(entry.file.identifier); found != m_thumbnails.cend())
            kept.insert(found.key(), found.value());
    }
    m_thumbnails = std::move(kept);
    // A video tile's player goes with its tile.
    for (auto it = m_videos.begin(); it != m_videos.end();) {
        const bool shown = std::any_of(m_files.cbegin(), m_files.cend(),
                                       [&](const auto &entry) { return entry.file.identifier == it.key() && !entry.failed(); });
        if (shown) {
            ++it;
            continue;
        }
        // Deleting the object also removes its private copy from disk. erase returns the next
        // element, so this branch must not advance the iterator itself.
        delete it.value();
        it = m_videos.erase(it);
    }
    const bool uploading = std::any_of(m_files.cbegin(), m_files.cend(), [](const auto &entry) { return entry.isUploading; });
    // A running timer is left alone, since start() would begin its interval anew and frequent
    // calls to setFiles could hold the ring still.
    if (uploading && !m_spin.isActive())
        m_spin.start();
    else if (!uploading)
        m_spin.stop();
    setVisible(!m_files.isEmpty());
    updateGeometry();
    update();
}

// At a scale of 1 a picture tile is 64 + 12 = 76 px square and a name tile 212 by 76: a box 48
// high with 8 above and below, plus the inset. Both kinds thus come out equally high.
QSize MessageUploadFiles::tileSize(int index) const
{
    const QString &name = m_files.at(index).file.name;
    if (uploadTileKind(name) == UploadTileKind::other)
        return QSize(px(200 + kInset), px(48 + 16 + kInset));
    return QSize(px(64 + kInset), px(64 + kInset));
}

// Adds up the widths of the tiles in front. After a picture tile and a name tile, the third starts
// at 76 + 4 + 212 + 4 = 296. index must be a valid position in m_files.
QRect MessageUploadFiles::tileRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += tileSize(i).width() + px(kGap);
    const QSize size = tileSize(index);
    return QRect(QPoint(x, (height() - size.height()) / 2), size);
}

QRect MessageUploadFiles::removeRect(int index) const
{
    const QRect tile = tileRect(index);
    const bool other = uploadTileKind(m_files.at(index).file.name) == UploadTileKind::other;
    // QRect::right() is one less than the true edge, hence the + 1. In a 76 px picture tile the
    // button spans 56 to 72 across and 4 to 20 down, so it overlaps the box, which ends at 64 and
    // starts at 12, by 8 px each way.
    return QRect(tile.right() - px(4) - px(16) + 1, tile.top() + px(other ? 12 : 4), px(16), px(16));
}

QSize MessageUploadFiles::sizeHint() const
{
    if (m_files.isEmpty())
        return QSize(0, 0);
    int width = 0, height = 0;
    for (int i = 0; i < m_files.size(); ++i) {
        width += tileSize(i).width() + (i ? px(kGap) : 0);
        height = std::max(height, tileSize(i).height());
    }
    return QSize(width, height);
}

QImage MessageUploadFiles::thumbnail(const MessageFileUploadEntity &entry)
{
    const auto found = m_thumbnails.constFind(entry.file.identifier);
    if (found != m_thumbnails.cend())
        return found.value();
    QImage picture = QImage::fromData(entry.file.bytes);
    if (!picture.isNull()) {
        const int side = px(64) * devicePixelRatio();
        // Scaled to cover the square in device pixels: at a ratio of 1, a 400 by 200 picture
        // becomes 128 by 64, and paintEvent crops the sides.
        picture = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    // A picture that could not be decoded is cached as null too, so its bytes are not decoded
    // again at each paint.
    m_thumbnails.insert(entry.file.identifier, picture);
    return picture;
}

// Called from paintEvent, so a video's player is created when its tile is first painted. Unlike
// thumbnail, it caches no null result, and each paint asks the player again until a frame is
// there.
QImage MessageUploadFiles::videoPicture(const MessageFileUploadEntity &entry)
{
    if (const auto found = m_thumbnails.constFind(entry.file.identifier); found != m_thumbnails.cend())
        return found.value();
    UploadVideoPicture *&video = m_videos[entry.file.identifier];
    if (!video) {
        video = new UploadVideoPicture(entry.file.bytes, entry.file.name, this);
        connect(video, &UploadVideoPicture::ready, this, [this] { update(); });
    }
    const QImage &frame = video->picture();
    if (frame.isNull())
        return {};
    const int side = px(64) * devicePixelRatio();
    const QImage picture = frame.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    m_thumbnails.insert(entry.file.identifier, picture);
    return picture;
}

void MessageUploadFiles::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tileFill = ui::surfaceVariantColor();
    const QColor ink = ui::themeOnSurfaceVariantColor();
    for (int i = 0; i < m_files.size(); ++i) {
        const MessageFileUploadEntity &entry = m_files.at(i);
        const QRect tile = tileRect(i);
        const UploadTileKind kind = uploadTileKind(entry.file.name);
        const bool failed = entry.failed();
        QRectF box;
        if (kind == UploadTileKind::other)
            box = QRectF(tile.left(), tile.top() + px(kInset) + px(8), px(200), px(48));
        else
            box = QRectF(tile.left(), tile.top() + px(kInset), px(64), px(64));
        QPainterPath clip;
        clip.addRoundedRect(box, px(4), px(4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tileFill);
        painter.drawPath(clip);
        painter.save();
        painter.setClipPath(clip);
        // Failure is tested first, so a failed file asks for no picture and does not bring back
        // the player that setFiles deleted. A failed video still gets its band below.
        if (failed) {
            paintFileIcon(painter, box, ink);
        } else if (kind == UploadTileKind::image || kind == UploadTileKind::video) {
            const QImage picture = kind == UploadTileKind::image ? thumbnail(entry) : videoPicture(entry);
            if (!picture.isNull()) {
                // Takes the middle of the cover-fitted picture. At a device pixel ratio of 2, a
                // 256 by 128 picture counts as 128 by 64, so source starts at (128 - 64) / 2 * 2 =
                // 64 and is 128 wide.
                const QSizeF shown = QSizeF(picture.size()) / picture.devicePixelRatio() / devicePixelRatio();
                const QRectF source((shown.width() - box.width()) / 2 * devicePixelRatio(),
                                    (shown.height() - box.height()) / 2 * devicePixelRatio(),
                                    box.width() * devicePixelRatio(), box.height() * devicePixelRatio());
                painter.drawImage(box, picture, source);
            } else if (kind == UploadTileKind::image) {
                // A picture that cannot be decoded gets the icon, while a video without a frame
                // shows the bare fill and its band.
                paintFileIcon(painter, box, ink);
            }
        } else if (kind == UploadTileKind::other) {
            painter.setPen(ui::themeOnSurfaceColor());
            painter.setFont(ui::bodySmallTextStyle().font());
            const QRectF text = box.adjusted(px(16), px(15), -px(16), -px(15));
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(entry.file.name, Qt::ElideRight, int(text.width())));
        }
        if (kind == UploadTileKind::video) {
            const QRectF band(box.left(), box.bottom() - px(22), box.width(), px(22));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 128));
            painter.drawRect(band);
            painter.setPen(Qt::white);
            painter.setFont(ui::labelSmallTextStyle().font());
            painter.drawText(band, Qt::AlignCenter, QStringLiteral("video"));
        }
        // Drops the clip before the button is drawn, or the part that overhangs the box would be
        // cut off.
        painter.restore();
        const QRectF button = removeRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(failed ? ui::schemeAccentColor() : ui::themeOnSurfaceVariantColor());
        painter.drawEllipse(button);
        const QRectF glyph = QRectF(button.center() - QPointF(px(5), px(5)) - QPointF(0, px(0.5)), QSizeF(px(10), px(10)));
        painter.setPen(QPen(ui::themeSurfaceColor(), px(1.5), Qt::SolidLine, Qt::RoundCap));
        if (entry.isUploading) {
            // Angles are in sixteenths of a degree. The negative start makes the ring turn
            // clockwise, and the span of 270 degrees leaves a quarter open.
            painter.drawArc(glyph.adjusted(1, 1, -1, -1), -m_spinAngle * 16, 270 * 16);
        } else {
            const QRectF cross = glyph.adjusted(px(2), px(2), -px(2), -px(2));
            painter.drawLine(cross.topLeft(), cross.bottomRight());
            painter.drawLine(cross.topRight(), cross.bottomLeft());
        }
    }
}

// A press on the button of an uploading file is swallowed without effect. onRemove only reports
// the identifier; the tile stays until setFiles brings a list without it.
void MessageUploadFiles::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_files.size(); ++i) {
        if (!removeRect(i).contains(event->position().toPoint()))
            continue;
        // An uploading file stays until its answer is in.
        if (!m_files.at(i).isUploading && onRemove)
            onRemove(m_files.at(i).file.identifier);
        return;
    }
    QWidget::mousePressEvent(event);
}

bool MessageUploadFiles::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int i = 0; i < m_files.size(); ++i) {
            if (!tileRect(i).contains(help->pos()))
                continue;
            const MessageFileUploadEntity &entry = m_files.at(i);
            const QString state = entry.isUploading ? QStringLiteral("Uploading")
                                  : entry.failed()  ? QStringLiteral("Upload failed")
                                                    : QStringLiteral("Uploaded");
            QToolTip::showText(help->globalPos(), entry.file.name + QStringLiteral(" — ") + state, this);
            return true;
        }
        // Between the tiles nothing matches, so a tooltip still open from a tile is taken away.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace quorin::chat_ui
