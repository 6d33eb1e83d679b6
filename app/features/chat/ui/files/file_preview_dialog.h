#pragma once

#include "app/features/chat/data/slack_message_parts.h"
#include "app/ui/network_image_view.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

namespace quorin::ui {
class Route;
class TabKeyEventScope;
} // namespace quorin::ui

namespace quorin::chat_ui {

class ChatButton;
class ChatImageStore;

// Closes the route `widget` stands in (or the widget itself outside one).
void closeEnclosingRoute(QWidget *widget);

// `ratio` fitted into the window less 160 across and 104 down: the full width when the
// picture is wider than that box, else the full height.
QSizeF fitPreviewRatio(double ratio, QSizeF window);
// The preview's size for the image files of a message: each file at its 360 px thumbnail's
// ratio, a file without one at the ratio of the file before it (16:9 for the first);
// the width is the widest fit + 160, the height the tallest fit.
QSizeF previewDialogSize(const QList<MessageFileEntity> &files, QSizeF window);

// The picture files of a message (or one picture of its body) shown large over the
// window, one at a time: Previous and Next (or Left and Right) step through them,
// Download saves the one shown, Close, Escape or a click beside the controls close it.
class MessageFilePreviewDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<MessageFileEntity> initialFile;
        QList<MessageFileEntity> files;
        QSizeF dialogSize;
        // The picture's address for a picture of the message body (no file).
        QString src;
        std::optional<ui::ImageCredentials> credentials;
    };
    explicit MessageFilePreviewDialog(Inputs inputs, QWidget *parent = nullptr);
    ~MessageFilePreviewDialog() override;

    // Opens the preview as a route over the window; the picture `file` of `files`, or
    // the body picture `src` when no file is given.
    static ui::Route *open(Inputs inputs);

    const std::optional<MessageFileEntity> &currentFile() const { return m_current; }
    bool isDownloading() const { return m_downloading; }
    void showPrevious();
    void showNext();
    void download();

    ChatButton *previousButton() const { return m_previous; }
    ChatButton *nextButton() const { return m_next; }
    ChatButton *downloadButton() const { return m_download; }
    ChatButton *closeButton() const { return m_close; }
    // Where the picture stands.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int position() const;
    void step(int by);
    void relayout();
    void closeRoute();

    Inputs m_inputs;
    std::optional<MessageFileEntity> m_current;
    bool m_downloading = false;
    ChatImageStore *m_images;
    ChatButton *m_previous;
    ChatButton *m_next;
    ChatButton *m_download;
    ChatButton *m_close;
    ui::TabKeyEventScope *m_keys;
};

} // namespace quorin::chat_ui
