#pragma once

#include "app/features/chat/logic/message_file_list_controller.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quorin::chat_ui {

// What an attached file shows as: its picture, a video, or its name.
enum class UploadTileKind { image, video, other };
UploadTileKind uploadTileKind(const QString &fileName);

// The picture of an attached video: its first frame, from a private copy of its bytes
// played silently until the frame shows, then held paused. The player and the copy live
// as long as the tile.
class UploadVideoPicture : public QObject {
    Q_OBJECT
public:
    UploadVideoPicture(const QByteArray &bytes, const QString &fileName, QObject *parent = nullptr);
    ~UploadVideoPicture() override;
    // Null until the first frame is in.
    const QImage &picture() const { return m_picture; }

Q_SIGNALS:
    void ready();

private:
    QString m_path;
    QImage m_picture;
};

// The row of files attached to a composer: one tile per file in the order attached, each
// telling whether it uploads (a turning ring on its button), failed (the file icon in
// place of its picture or name, the button in the alert colour) or went up. A file that
// is not uploading is removed with its button.
class MessageUploadFiles : public QWidget {
    Q_OBJECT
public:
    explicit MessageUploadFiles(QWidget *parent = nullptr);

    void setFiles(QList<MessageFileUploadEntity> files);
    const QList<MessageFileUploadEntity> &files() const { return m_files; }
    std::function<void(const QString &identifier)> onRemove;

    // Where the tile and the remove button of entry `index` stand.
    QRect tileRect(int index) const;
    QRect removeRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QSize tileSize(int index) const;
    QImage thumbnail(const MessageFileUploadEntity &entry);
    // The picture of the video tile of `entry`, cover-fitted to the tile (null until its
    // first frame is in).
    QImage videoPicture(const MessageFileUploadEntity &entry);

    QList<MessageFileUploadEntity> m_files;
    QHash<QString, QImage> m_thumbnails;
    QHash<QString, UploadVideoPicture *> m_videos;
    QTimer m_spin;
    int m_spinAngle = 0;
};

} // namespace quorin::chat_ui
