#pragma once

#include "app/features/chat/data/slack_message_parts.h"
#include "app/ui/network_image_view.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QVideoSink;

namespace quorin::ui {
class Route;
class TabKeyEventScope;
} // namespace quorin::ui

namespace quorin::chat_ui {

class ChatButton;

// "m:ss", or "h:mm:ss" from an hour on; whole days are left out.
QString formatMediaDuration(qint64 milliseconds);

// Media files written for playback: in a folder of this run only the user may open, each
// under a random name readable by the user alone. A file goes when its player is done
// with it; whatever is left goes with the folder when the program ends.
class PrivateMediaFiles {
public:
    // The path of a new file holding `bytes`, ending in `extension` when that is a plain
    // one; none when it could not be written.
    static std::optional<QString> write(const QByteArray &bytes, const std::optional<QString> &extension);
    static void remove(const QString &path);
    // The folder (made on first use).
    static QString folder();
};

// Where a message file plays from: a sample workspace file from the program's assets, any
// other fetched first (the account's credentials go to Slack's https hosts only) into a
// private file. `done` gets the local path and whether it is a private file to remove, or
// none when nothing could be fetched.
void prepareMediaFile(const MessageFileEntity &file, const std::optional<ui::ImageCredentials> &credentials,
                      QObject *context, std::function<void(std::optional<QString> path, bool isPrivate)> done);

// The player behind an audio file's bar in a message: paused at the start, a press plays
// or pauses; the application leaving the foreground pauses it. The file is fetched on the
// first press unless it is at hand already.
class MessageAudioPlayer : public QObject {
    Q_OBJECT
public:
    MessageAudioPlayer(MessageFileEntity file, std::optional<ui::ImageCredentials> credentials, QObject *parent = nullptr);
    ~MessageAudioPlayer() override;

    const MessageFileEntity &file() const { return m_file; }
    void togglePlaying();
    void pause();
    bool isPlaying() const;
    bool isPreparing() const { return m_preparing; }
    qint64 position() const;
    qint64 duration() const;
    // The bar's time: the duration until playback moved, then "position / duration".
    QString timeText() const;
    bool isDownloading() const { return m_downloading; }
    void setDownloading(bool downloading);
    QMediaPlayer *player() const { return m_player; }

Q_SIGNALS:
    void changed();

private:
    void open(const QString &path, bool isPrivate, bool thenPlay);

    MessageFileEntity m_file;
    std::optional<ui::ImageCredentials> m_credentials;
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QString m_privatePath;
    bool m_opened = false;
    bool m_preparing = false;
    bool m_downloading = false;
};

// A video file of a message played over the window: the picture centred, and while the
// pointer is over it a seek bar, Play or Pause (Space), Mute or Unmute (M), the time,
// Download and Close (Escape); Left and Right seek 10 s. A click beside the controls
// closes it.
class MessageVideoScreen : public QWidget {
    Q_OBJECT
public:
    MessageVideoScreen(MessageFileEntity file, QSizeF videoSize, std::optional<ui::ImageCredentials> credentials,
                       QWidget *parent = nullptr);
    ~MessageVideoScreen() override;

    // Opens the screen for `file` as a route over the window, fitted to it.
    static ui::Route *open(const MessageFileEntity &file, std::optional<ui::ImageCredentials> credentials);
    // The video's shown size for a window: 280 high at the file's ratio (16:9 without
    // one), fitted into the window less 160 across and 104 down.
    static QSizeF fittedSize(const MessageFileEntity &file, QSizeF window);

    QMediaPlayer *player() const { return m_player; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool isMuted() const;
    QString timeText() const;
    ChatButton *playButton() const { return m_play; }
    ChatButton *muteButton() const { return m_mute; }
    ChatButton *downloadButton() const { return m_download; }
    ChatButton *closeButton() const { return m_close; }
    QSlider *seekBar() const { return m_seek; }
    QRect videoRect() const;
    // The private file it plays from, when it fetched one.
    QString privatePath() const { return m_privatePath; }

    void togglePlaying();
    void toggleMute();
    void seekBy(qint64 milliseconds);
    void download();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void relayout();
    void refresh();
    void setControlsVisible(bool visible);
    void closeRoute();

    MessageFileEntity m_file;
    QSizeF m_videoSize;
    std::optional<ui::ImageCredentials> m_credentials;
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QVideoSink *m_sink;
    QImage m_frame;
    QWidget *m_controls;
    QSlider *m_seek;
    ChatButton *m_play;
    ChatButton *m_mute;
    QLabel *m_time;
    ChatButton *m_download;
    ChatButton *m_close;
    ui::TabKeyEventScope *m_keys;
    QString m_privatePath;
    bool m_controlsVisible = false;
    bool m_downloading = false;
    bool m_pressedOnPicture = false;
};

} // namespace quorin::chat_ui
