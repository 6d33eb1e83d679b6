/*
 * Shows one picture large over the window, with buttons to step, download and close. open pushes a
 * barrier route whose builder makes the dialog; m_current then holds the file on show, and step
 * replaces it. pictureRect works out the picture's place from its proportions and the widget's
 * size, relayout hangs the buttons on that rectangle, and paintEvent draws into it what
 * ChatImageStore returns, painting again on imageReady. Without a file, the picture comes from the
 * src address.
 */
#include "app/features/chat/ui/files/file_preview_dialog.h"

#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/chat_px.h"
#include "app/features/chat/ui/message/chat_image_store.h"
#include "app/features/chat/ui/message/message_file_download.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"

#include <QPainter>
#include <QTimer>
#include <QPainterPath>

namespace quorin::chat_ui {

namespace {

constexpr double kDefaultRatio = 16.0 / 9.0;

std::optional<double> thumbnailRatio(const MessageFileEntity &file)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    if (slack.thumb_360_w && slack.thumb_360_h && *slack.thumb_360_h > 0)
        return static_cast<double>(*slack.thumb_360_w) / static_cast<double>(*slack.thumb_360_h);
    return std::nullopt;
}

// Prefers the original's measures and falls back to the thumbnail's; without either, pictureRect
// uses 16:9. Both measures must be present and the height above zero, which rules out a division
// by zero.
std::optional<double> shownRatio(const MessageFileEntity &file)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    if (slack.original_w && slack.original_h && *slack.original_h > 0)
        return static_cast<double>(*slack.original_w) / static_cast<double>(*slack.original_h);
    return thumbnailRatio(file);
}

// src counts only when there is no file. A file with neither address gives an empty string and
// does not fall back to src.
QString pictureUrl(const std::optional<MessageFileEntity> &file, const QString &src)
{
    if (!file)
        return src;
    const SlackMessageFileEntity &slack = file->slackMessageFile;
    return slack.urlPrivateDownload.value_or(slack.urlPrivate.value_or(QString()));
}

ChatButton *toolbarButton(const QString &glyph, const QString &tooltip, std::function<void()> press, QWidget *parent)
{
    auto *button = new ChatButton(glyph, tooltip, std::move(press), parent);
    button->setFixedSize(px(28), px(28));
    return button;
}

} // namespace

// In a window of 1000 by 704 the box is 840 by 600, a ratio of 1.4. A 16:9 picture is wider than
// that and becomes 840 by 472.5; a square one becomes 600 by 600. The floor of 1 keeps the box
// positive in a tiny window.
QSizeF fitPreviewRatio(double ratio, QSizeF window)
{
    const double boxW = std::max(1.0, window.width() - 160);
    const double boxH = std::max(1.0, window.height() - 104);
    if (ratio > boxW / boxH)
        return QSizeF(boxW, boxW / ratio);
    return QSizeF(ratio * boxH, boxH);
}

QSizeF previewDialogSize(const QList<MessageFileEntity> &files, QSizeF window)
{
    double ratio = kDefaultRatio;
    double width = 0;
    double height = 0;
    for (const MessageFileEntity &file : files) {
        ratio = thumbnailRatio(file).value_or(ratio);
        const QSizeF fit = fitPreviewRatio(ratio, window);
        // Width and height are maximised separately and may come from different files: in a 1000
        // by 704 window, a square and a 16:9 picture give 840 and 600, hence 1000 by 600 with the
        // margin added.
        width = std::max(width, fit.width());
        height = std::max(height, fit.height());
    }
    if (files.isEmpty()) {
        const QSizeF fit = fitPreviewRatio(ratio, window);
        width = fit.width();
        height = fit.height();
    }
    return QSizeF(width + 160, height);
}

// m_current is copied from m_inputs, not from the moved-from parameter, which relies on m_inputs
// being declared first in the class.
MessageFilePreviewDialog::MessageFilePreviewDialog(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_current(m_inputs.initialFile), m_images(new ChatImageStore(this))
{
    setObjectName(QStringLiteral("chatFilePreview"));
    // The preview takes the keys from the field behind it.
    setFocusPolicy(Qt::StrongFocus);
    // Waits for the event loop, so the focus is taken after the code that is constructing the
    // dialog has returned. With the dialog as context, the call is dropped if it is gone by then.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    m_previous = new ChatButton(QStringLiteral("‹"), QStringLiteral("Previous"), [this] { showPrevious(); }, this);
    m_next = new ChatButton(QStringLiteral("›"), QStringLiteral("Next"), [this] { showNext(); }, this);
    for (ChatButton *arrow : {m_previous, m_next}) {
        arrow->setFixedSize(px(44), px(64));
        arrow->setEmphasised(true);
    }
    m_download = toolbarButton(QStringLiteral("⤓"), QStringLiteral("Download"), [this] { download(); }, this);
    m_close = toolbarButton(QStringLiteral("✕"), QStringLiteral("Close"), [this] { closeRoute(); }, this);
    connect(m_images, &ChatImageStore::imageReady, this, [this] { update(); });

    m_keys = new ui::TabKeyEventScope(this);
    m_keys->onKeyDown = [this](const ui::KeyEventInfo &info) {
        // Escape comes before the check on held keys, so it closes the preview whatever else is
        // pressed.
        if (info.key == ui::LogicalKey::escape) {
            closeRoute();
            return true;
        }
        // Only a lone arrow steps: Shift with an arrow is left to others.
        QSet<ui::LogicalKey> held = ui::KeyRouter::instance().pressedKeys();
        // An Escape still in the set does not count against an arrow.
        held.remove(ui::LogicalKey::escape);
        if (held.size() > 1)
            return false;
        if (info.key == ui::LogicalKey::arrowLeft) {
            showPrevious();
            return true;
        }
        if (info.key == ui::LogicalKey::arrowRight) {
            showNext();
            return true;
        }
        return false;
    };
    // relayout moves all four buttons, so it can run only once they exist.
    relayout();
}

MessageFilePreviewDialog::~MessageFilePreviewDialog() = default;

ui::Route *MessageFilePreviewDialog::open(Inputs inputs)
{
    ui::DismissBarrier barrier;
    barrier.barrierColor = QColor(0, 0, 0, 150);
    barrier.barrierLabel = QStringLiteral("Close preview");
    return ui::pushDismissBarrierRoute(barrier, [inputs = std::move(inputs)]() -> QWidget * {
        return new MessageFilePreviewDialog(inputs);
    });
}

// Counts only files that have an id, so the result is an index into the filtered list in step, not
// into m_inputs.files: with A, a file without an id, and B, the position of B is 1. It is -1 when
// there is no current file, when that file has no id or when it is not in the list.
int MessageFilePreviewDialog::position() const
{
    if (!m_current || !m_current->slackMessageFile.id)
        return -1;
    int at = 0;
    for (const MessageFileEntity &file : m_inputs.files) {
        if (!file.slackMessageFile.id)
            continue;
        if (file.slackMessageFile.id == m_current->slackMessageFile.id)
            return at;
        ++at;
    }
    return -1;
}

void MessageFilePreviewDialog::step(int by)
{
    QList<MessageFileEntity> withIds = m_inputs.files;
    withIds.removeIf([](const MessageFileEntity &file) { return !file.slackMessageFile.id; });
    const int at = position();
    // Stops at both ends instead of wrapping round. A position of -1 is refused by itself, as -1 +
    // 1 would otherwise lead to the first file.
    if (withIds.size() < 2 || at < 0 || at + by < 0 || at + by >= withIds.size())
        return;
    m_current = withIds.at(at + by);
    relayout();
    update();
}

void MessageFilePreviewDialog::showPrevious()
{
    step(-1);
}

void MessageFilePreviewDialog::showNext()
{
    step(1);
}

void MessageFilePreviewDialog::download()
{
    if (m_downloading)
        return;
    // The file shown now, which may not be the one the preview opened with.
    const DownloadTarget target =
        m_current ? downloadTargetOf(m_current->slackMessageFile.urlPrivateDownload, m_current->slackMessageFile.name,
                                     m_current->slackMessageFile.filetype, m_inputs.src)
                  : downloadTargetOf(std::nullopt, std::nullopt, std::nullopt, m_inputs.src);
    // Set before the download starts, so that even a callback that came at once would find the
    // flag to clear. Until it is cleared, further presses are ignored.
    m_downloading = true;
    m_download->setBusy(true);
    // The dialog may be closed before the download ends; the pointer is then null and the callback
    // touches nothing.
    const QPointer<MessageFilePreviewDialog> self(this);
    downloadMessageFile(this, target.fileType, target.name, m_inputs.credentials, target.url, [self](bool) {
        if (!self)
            return;
        self->m_downloading = false;
        self->m_download->setBusy(false);
    });
}

// The search starts at the parent, and the nearest route wins.
void closeEnclosingRoute(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *route = qobject_cast<ui::Route *>(up)) {
            route->close();
            return;
        }
    }
    widget->close();
}

void MessageFilePreviewDialog::closeRoute()
{
    closeEnclosingRoute(this);
}

// Leaves 96 px on each side and 52 above and below, scaled by px(). An arrow needs 20 + 44 = 64 of
// the space beside the picture.
QRect MessageFilePreviewDialog::pictureRect() const
{
    QSizeF content;
    if (m_current) {
        const double ratio = shownRatio(*m_current).value_or(kDefaultRatio);
        const double cw = std::max(1, width() - px(192));
        const double ch = std::max(1, height() - px(104));
        content = ratio > cw / ch ? QSizeF(cw, cw / ratio) : QSizeF(ch * ratio, ch);
    } else {
        // With no file to give a size, the image's own ratio is used, or 16:9 as long as it is
        // null.
        const QImage image = m_images->image(m_inputs.src, m_inputs.credentials);
        const double ratio = image.isNull() || image.height() == 0 ? kDefaultRatio
                                                                    : static_cast<double>(image.width()) / image.height();
        const double cw = std::max(1, width() - px(192));
        const double ch = std::max(1, height() - px(104));
        content = ratio > cw / ch ? QSizeF(cw, cw / ratio) : QSizeF(ch * ratio, ch);
    }
    const QSize size = content.toSize();
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void MessageFilePreviewDialog::relayout()
{
    const QRect picture = pictureRect();
    const int at = position();
    qsizetype withIds = 0;
    for (const MessageFileEntity &file : m_inputs.files)
        withIds += file.slackMessageFile.id ? 1 : 0;
    // A position of -1 hides both arrows. At either end the arrow that would lead nowhere is
    // hidden, in line with the limits in step.
    m_previous->setVisible(withIds >= 2 && at > 0);
    m_next->setVisible(withIds >= 2 && at >= 0 && at < withIds - 1);
    m_previous->move(picture.left() - px(20) - m_previous->width(), picture.center().y() - m_previous->height() / 2);
    m_next->move(picture.right() + px(20), picture.center().y() - m_next->height() / 2);
    // Both buttons sit inside the picture's top right corner. The band in paintEvent reaches 8 px
    // beyond them sideways and 4 px up and down, so it ends 20 - 8 = 12 px from the right edge and
    // 16 - 4 = 12 px from the top.
    m_close->move(picture.right() - px(12) - px(8) - m_close->width(), picture.top() + px(12) + px(4));
    m_download->move(m_close->x() - px(8) - m_download->width(), m_close->y());
    update();
}

void MessageFilePreviewDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MessageFilePreviewDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect picture = pictureRect();
    painter.fillRect(picture, ui::surfaceVariantColor());
    const QImage image = m_images->image(pictureUrl(m_current, m_inputs.src), m_inputs.credentials);
    if (!image.isNull()) {
        // The image keeps its own shape within the rectangle, so where its ratio differs from the
        // one used for the layout, the fill shows at the edges.
        const QSize fitted = image.size().scaled(picture.size(), Qt::KeepAspectRatio);
        const QRect target(picture.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(target, image);
    }
    // The toolbar's band behind Download and Close.
    const QRect band = QRect(m_download->geometry().topLeft(), m_close->geometry().bottomRight()).adjusted(-px(8), -px(4), px(8), px(4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(band, px(8), px(8));
}

} // namespace quorin::chat_ui
