/*
 * Plays the audio and video files of messages from local files. prepareMediaFile turns a message
 * file into a path: a bundled sample is used where it lies, while other files are fetched and
 * written by PrivateMediaFiles into a temporary folder that goes when the application ends. A flag
 * passed along with the path tells whether the file is such a private copy; the player then stores
 * the path and deletes the copy in its destructor. MessageAudioPlayer has no view and announces
 * changes through a signal, while MessageVideoScreen is a widget that draws the frames and lays
 * its controls over them.
 */
#include "app/features/chat/ui/files/media_players.h"

#include "app/core/asset_bundle.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/chat_px.h"
#include "app/features/chat/ui/files/file_preview_dialog.h"
#include "app/features/chat/ui/message/message_file_download.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>
#include <utility>

namespace quorin::chat_ui {

namespace {

constexpr qint64 kSeekStepMs = 10000;

// Handed out by reference so that folder() can fill the pointer and the clean-up at exit can empty
// it.
std::unique_ptr<QTemporaryDir> &mediaFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

QString fileUrl(const MessageFileEntity &file)
{
    return file.slackMessageFile.urlPrivateDownload.value_or(QString());
}

// A player speaks through the machine's audio output when there is one; without one it
// gets none (the media backend cannot render sound into nothing).
void attachAudio(QMediaPlayer *player, QAudioOutput *output)
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        player->setAudioOutput(output);
}

// The recorded file type wins over the name. Otherwise the text after the last dot counts, so
// a.tar.gz gives gz, and a name without a dot gives nothing. Either source passes through
// safeFileExtension.
std::optional<QString> extensionOf(const MessageFileEntity &file)
{
    const QString name = file.slackMessageFile.name.value_or(QString());
    const QString type = file.slackMessageFile.filetype.value_or(QString());
    if (!type.isEmpty())
        return safeFileExtension(type);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? std::nullopt : safeFileExtension(name.mid(dot + 1));
}

// Missing and empty file types both reach downloadMessageFile as nullopt.
void downloadShownFile(QWidget *parent, const MessageFileEntity &file, const std::optional<ui::ImageCredentials> &credentials,
                       std::function<void(bool)> done)
{
    const QString type = file.slackMessageFile.filetype.value_or(QString());
    downloadMessageFile(parent, type.isEmpty() ? std::nullopt : std::optional<QString>(type),
                        file.slackMessageFile.name.value_or(QString()), credentials, fileUrl(file), std::move(done));
}

} // namespace

// Fractions of a second are cut off, a negative length counts as 0 and the clock wraps after 24
// hours. 65000 ms gives 1:05; 3725000 ms is 3725 s, so 1 hour, 62 % 60 = 2 minutes and 5 seconds,
// shown as 1:02:05.
QString formatMediaDuration(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000) % 86400;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString secs = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QString::number(minutes) + QLatin1Char(':') + secs;
    return QString::number(hours) + QLatin1Char(':') + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'))
           + QLatin1Char(':') + secs;
}

// The folder is created on first use and shared by later calls. On failure the pointer is cleared
// again, so the result is empty and the next call tries anew.
QString PrivateMediaFiles::folder()
{
    std::unique_ptr<QTemporaryDir> &dir = mediaFolder();
    if (!dir) {
        // QTemporaryDir makes the folder readable by the user only.
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorin-media-XXXXXX"));
        if (!dir->isValid()) {
            dir.reset();
            return {};
        }
        // Runs when the application object is destroyed and deletes the folder with whatever
        // copies are still in it. It is registered when a folder is made, not on each call.
        qAddPostRoutine([] { mediaFolder().reset(); });
    }
    return dir->path();
}

std::optional<QString> PrivateMediaFiles::write(const QByteArray &bytes, const std::optional<QString> &extension)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return std::nullopt;
    const std::optional<QString> suffix = extension ? safeFileExtension(*extension) : std::nullopt;
    // QTemporaryFile replaces the run of X with characters that make the name unique and keeps the
    // extension behind it. An extension for which safeFileExtension returns nothing is left out.
    QTemporaryFile file(dir + QStringLiteral("/XXXXXXXXXXXX") + (suffix ? QLatin1Char('.') + *suffix : QString()));
    // The QTemporaryFile object ends with this function and would otherwise take the file with it.
    // On success the caller owns the file and has to pass its path to remove.
    file.setAutoRemove(false);
    if (!file.open())
        return std::nullopt;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write or a failed flush, as on a full disk, removes the file, so a caller gets
    // either a complete copy or nothing.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return std::nullopt;
    }
    file.close();
    return file.fileName();
}

// An empty path means that no private copy was made, so destructors can call this without a check.
void PrivateMediaFiles::remove(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

// done gets the path, or nothing on failure, and whether the receiver must delete the file. It
// runs before this function returns for a missing address or a bundled sample, so callers have to
// set their own state before they call.
void prepareMediaFile(const MessageFileEntity &file, const std::optional<ui::ImageCredentials> &credentials,
                      QObject *context, std::function<void(std::optional<QString>, bool)> done)
{
    const QString url = fileUrl(file);
    if (url.isEmpty())
        return done(std::nullopt, false);
    if (isSampleWorkspaceFile(url)) {
        const QString path = AssetBundle::instance().filePath(url);
        // The flag is false because the asset belongs to the bundle and must outlive the player.
        return done(QFile::exists(path) ? std::optional<QString>(path) : std::nullopt, false);
    }
    const std::optional<QString> extension = extensionOf(file);
    // done is moved only here, after the early returns that still use it.
    fetchMessageFile(url, credentials, context, [extension, done = std::move(done)](std::optional<QByteArray> bytes) {
        if (!bytes)
            return done(std::nullopt, false);
        const std::optional<QString> path = PrivateMediaFiles::write(*bytes, extension);
        done(path, path.has_value());
    });
}

MessageAudioPlayer::MessageAudioPlayer(MessageFileEntity file, std::optional<ui::ImageCredentials> credentials,
                                       QObject *parent)
    : QObject(parent), m_file(std::move(file)), m_credentials(std::move(credentials)), m_player(new QMediaPlayer(this)),
      m_output(new QAudioOutput(this))
{
    attachAudio(m_player, m_output);
    // Both signals carry a qint64, so one loop can connect them; the state change has another
    // signature and needs its own line.
    for (auto signal : {&QMediaPlayer::positionChanged, &QMediaPlayer::durationChanged})
        connect(m_player, signal, this, &MessageAudioPlayer::changed);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MessageAudioPlayer::changed);
    // Playback pauses when the application is no longer active, and nothing here resumes it on
    // return.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            pause();
    });
    // A file at hand opens at once, so its length shows before it plays.
    if (isSampleWorkspaceFile(fileUrl(m_file)))
        prepareMediaFile(m_file, m_credentials, this,
                         [this](std::optional<QString> path, bool isPrivate) {
                             // The last argument keeps the player silent until togglePlaying is
                             // called.
                             if (path)
                                 open(*path, isPrivate, false);
                         });
}

MessageAudioPlayer::~MessageAudioPlayer()
{
    // The player is stopped and its source cleared first so that it lets go of the file; some
    // platforms refuse to delete a file that is open.
    m_player->stop();
    m_player->setSource(QUrl());
    PrivateMediaFiles::remove(m_privatePath);
}

// Stores the path of a private copy so that the destructor can delete it. Once m_opened is set,
// togglePlaying goes straight to play() and prepares nothing again.
void MessageAudioPlayer::open(const QString &path, bool isPrivate, bool thenPlay)
{
    if (isPrivate)
        m_privatePath = path;
    m_opened = true;
    m_player->setSource(QUrl::fromLocalFile(path));
    if (thenPlay)
        m_player->play();
    Q_EMIT changed();
}

// A playing file pauses and an opened one plays on; otherwise the first press prepares the file
// and plays it when it is there. Presses during preparation change nothing. If preparation fails,
// m_opened stays false, so the next press tries again.
void MessageAudioPlayer::togglePlaying()
{
    if (isPlaying())
        return pause();
    if (m_opened) {
        m_player->play();
        return;
    }
    if (m_preparing)
        return;
    m_preparing = true;
    Q_EMIT changed();
    prepareMediaFile(m_file, m_credentials, this, [this](std::optional<QString> path, bool isPrivate) {
        // Cleared before changed is emitted on either branch, so that listeners no longer find the
        // player preparing.
        m_preparing = false;
        if (path)
            open(*path, isPrivate, true);
        else
            Q_EMIT changed();
    });
}

void MessageAudioPlayer::pause()
{
    if (isPlaying())
        m_player->pause();
}

bool MessageAudioPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 MessageAudioPlayer::position() const
{
    return std::max<qint64>(0, m_player->position());
}

qint64 MessageAudioPlayer::duration() const
{
    return std::max<qint64>(0, m_player->duration());
}

// Within the first second only the length is shown. For a file of 65 s, a position of 400 ms gives
// 1:05 and one of 12 s gives 0:12 / 1:05.
QString MessageAudioPlayer::timeText() const
{
    if (position() / 1000 == 0)
        return formatMediaDuration(duration());
    return formatMediaDuration(position()) + QStringLiteral(" / ") + formatMediaDuration(duration());
}

// Only notes the state and tells listeners; no download starts here.
void MessageAudioPlayer::setDownloading(bool downloading)
{
    m_downloading = downloading;
    Q_EMIT changed();
}

MessageVideoScreen::MessageVideoScreen(MessageFileEntity file, QSizeF videoSize,
                                       std::optional<ui::ImageCredentials> credentials, QWidget *parent)
    : QWidget(parent), m_file(std::move(file)), m_videoSize(videoSize), m_credentials(std::move(credentials)),
      m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this)), m_sink(new QVideoSink(this))
{
    setObjectName(QStringLiteral("chatVideoScreen"));
    // The screen takes the keys from the field behind it.
    setFocusPolicy(Qt::StrongFocus);
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    attachAudio(m_player, m_output);
    m_player->setVideoSink(m_sink);
    m_output->setVolume(1.0);
    // A frame that cannot be converted leaves m_frame null, and paintEvent then shows plain black.
    // Only the video's area is repainted.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame.toImage();
        update(videoRect());
    });

    // The controls are children of one overlay, so they show and hide together. It erases no
    // background, which leaves the video visible beneath, and eventFilter paints its shade.
    m_controls = new QWidget(this);
    m_controls->setAttribute(Qt::WA_NoSystemBackground);
    auto *column = new QVBoxLayout(m_controls);
    column->setContentsMargins(px(16), px(16), px(16), px(16));
    column->setSpacing(px(7));
    column->addStretch(1);
    m_seek = new QSlider(Qt::Horizontal, m_controls);
    m_seek->setFixedHeight(px(24));
    m_seek->setCursor(Qt::PointingHandCursor);
    m_seek->setRange(0, 0);
    // sliderMoved comes only from a drag by the user, so the setValue in refresh does not seek the
    // player.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int to) { m_player->setPosition(to); });
    // Covers steps by key or wheel. At this signal sliderPosition() already holds the new place
    // while value() does not yet. Drags are left to sliderMoved.
    connect(m_seek, &QSlider::actionTriggered, this, [this](int) {
        if (!m_seek->isSliderDown())
            m_player->setPosition(m_seek->sliderPosition());
    });
    column->addWidget(m_seek);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    m_play = new ChatButton(QStringLiteral("▶"), QStringLiteral("Play"), [this] { togglePlaying(); }, m_controls);
    m_mute = new ChatButton(QStringLiteral("🔊"), QStringLiteral("Mute"), [this] { toggleMute(); }, m_controls);
    m_time = new QLabel(m_controls);
    m_time->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_play);
    row->addSpacing(px(12));
    row->addWidget(m_mute);
    row->addSpacing(px(16));
    row->addWidget(m_time);
    row->addStretch(1);
    column->addLayout(row);

    // These two are in no layout; relayout places them.
    m_download = new ChatButton(QStringLiteral("⤓"), QStringLiteral("Download"), [this] { download(); }, m_controls);
    m_close = new ChatButton(QStringLiteral("✕"), QStringLiteral("Close"), [this] { closeRoute(); }, m_controls);
    for (ChatButton *button : {m_download, m_close})
        button->setFixedSize(px(28), px(28));
    // Filled, so they stand out on any picture.
    for (ChatButton *button : {m_play, m_mute, m_download, m_close})
        button->setEmphasised(true);
    // The filter reads the slider and the toolbar buttons, so it is installed after they are
    // built.
    m_controls->installEventFilter(this);
    // Without tracking, moves arrive only while a mouse button is held, and hovering would not
    // bring up the hidden controls.
    setMouseTracking(true);
    m_controls->setMouseTracking(true);
    setControlsVisible(false);

    for (auto signal : {&QMediaPlayer::positionChanged, &QMediaPlayer::durationChanged})
        connect(m_player, signal, this, &MessageVideoScreen::refresh);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MessageVideoScreen::refresh);
    connect(m_output, &QAudioOutput::volumeChanged, this, &MessageVideoScreen::refresh);

    m_keys = new ui::TabKeyEventScope(this);
    m_keys->onKeyDown = [this](const ui::KeyEventInfo &info) {
        switch (info.key) {
        case ui::LogicalKey::arrowRight:
            seekBy(kSeekStepMs);
            return true;
        case ui::LogicalKey::arrowLeft:
            seekBy(-kSeekStepMs);
            return true;
        // The keys work also while the controls are hidden.
        case ui::LogicalKey::space:
            togglePlaying();
            return true;
        case ui::LogicalKey::escape:
            closeRoute();
            return true;
        default:
            // Compares the typed text and not a key code, so m and M both work.
            if (info.text.compare(QLatin1String("m"), Qt::CaseInsensitive) == 0) {
                toggleMute();
                return true;
            }
            return false;
        }
    };

    const QPointer<MessageVideoScreen> self(this);
    // Without a path no source is set and the screen stays black, but it can still be closed.
    prepareMediaFile(m_file, m_credentials, this, [self](std::optional<QString> path, bool isPrivate) {
        if (!self || !path)
            return;
        if (isPrivate)
            self->m_privatePath = *path;
        self->m_player->setSource(QUrl::fromLocalFile(*path));
        self->m_player->play();
    });
    refresh();
}

MessageVideoScreen::~MessageVideoScreen()
{
    // stop() can still trigger refresh through the state signal. The buttons and the label it uses
    // are children, which are deleted only after this body has run.
    m_player->stop();
    m_player->setSource(QUrl());
    PrivateMediaFiles::remove(m_privatePath);
}

QSizeF MessageVideoScreen::fittedSize(const MessageFileEntity &file, QSizeF window)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    // Width and height each fall back from the original to the video thumbnail, and if either is
    // still missing or zero, a ratio of about 1.78 stands in. In a 1000 by 704 window the box is
    // 840 by 600, so a 1080 by 1920 video with its ratio of 0.5625 becomes 337.5 by 600.
    const double w = static_cast<double>(slack.original_w.value_or(slack.thumb_video_w.value_or(0)));
    const double h = static_cast<double>(slack.original_h.value_or(slack.thumb_video_h.value_or(0)));
    const double ratio = w > 0 && h > 0 ? w / h : 497.78 / 280.0;
    const double boxW = std::max(1.0, window.width() - 160);
    const double boxH = std::max(1.0, window.height() - 104);
    if (ratio > boxW / boxH)
        return QSizeF(boxW, boxW / ratio);
    return QSizeF(boxH * ratio, boxH);
}

ui::Route *MessageVideoScreen::open(const MessageFileEntity &file, std::optional<ui::ImageCredentials> credentials)
{
    ui::DismissBarrier barrier;
    barrier.barrierColor = QColor(0, 0, 0, 150);
    barrier.barrierLabel = QStringLiteral("Close video");
    ui::Route *route = nullptr;
    route = ui::pushDismissBarrierRoute(barrier, [&]() -> QWidget * {
        // The empty size makes videoRect fit the video to the widget each time, so it follows a
        // resize.
        return new MessageVideoScreen(file, QSizeF(), std::move(credentials));
    });
    return route;
}

QRect MessageVideoScreen::videoRect() const
{
    const QSizeF size = m_videoSize.isEmpty() ? fittedSize(m_file, QSizeF(width(), height())) : m_videoSize;
    const QSize shown = size.toSize();
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

// Muted means a volume of zero, not the muted flag of QAudioOutput. toggleMute works on the volume
// as well, and volumeChanged then brings the button up to date through refresh.
bool MessageVideoScreen::isMuted() const
{
    return m_output->volume() <= 0.0;
}

QString MessageVideoScreen::timeText() const
{
    return formatMediaDuration(m_player->position()) + QStringLiteral(" / ") + formatMediaDuration(m_player->duration());
}

void MessageVideoScreen::togglePlaying()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void MessageVideoScreen::toggleMute()
{
    // Unmuting gives full volume, not the volume before muting.
    m_output->setVolume(isMuted() ? 1.0 : 0.0);
}

void MessageVideoScreen::seekBy(qint64 milliseconds)
{
    // From 4 s, a step back lands at 0 and not at -6 s; from 55 s of 60, a step on lands at 60.
    // The inner max keeps the upper bound from falling below the lower one, which clamp requires.
    const qint64 to = std::clamp<qint64>(m_player->position() + milliseconds, 0, std::max<qint64>(0, m_player->duration()));
    m_player->setPosition(to);
}

void MessageVideoScreen::download()
{
    if (m_downloading)
        return;
    // The flag and the busy button last until the callback, which clears both whether or not the
    // download worked.
    m_downloading = true;
    m_download->setBusy(true);
    const QPointer<MessageVideoScreen> self(this);
    downloadShownFile(this, m_file, m_credentials, [self](bool) {
        if (!self)
            return;
        self->m_downloading = false;
        self->m_download->setBusy(false);
    });
}

void MessageVideoScreen::closeRoute()
{
    closeEnclosingRoute(this);
}

// The flag holds what was asked for; isVisible() on the overlay would also be false while the
// screen itself is not shown.
void MessageVideoScreen::setControlsVisible(bool visible)
{
    m_controlsVisible = visible;
    m_controls->setVisible(visible);
    update();
}

void MessageVideoScreen::refresh()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_play->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    m_play->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_mute->setText(isMuted() ? QStringLiteral("🔇") : QStringLiteral("🔊"));
    m_mute->setToolTip(isMuted() ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    m_time->setText(timeText());
    // During a drag the slider is left alone, or playback would pull the handle from under the
    // pointer. The range is set before the value, since a value beyond the range is cut to it. The
    // casts to int hold for lengths up to about 24 days.
    if (!m_seek->isSliderDown()) {
        m_seek->setRange(0, static_cast<int>(std::max<qint64>(0, m_player->duration())));
        m_seek->setValue(static_cast<int>(m_player->position()));
    }
}

void MessageVideoScreen::relayout()
{
    const QRect video = videoRect();
    // The overlay covers exactly the video, so the two buttons are placed in its coordinates: with
    // a width of 840 and buttons 28 wide, Close stands at 840 - 20 - 28 = 792 and Download at 792
    // - 8 - 28 = 756.
    m_controls->setGeometry(video);
    m_close->move(video.width() - px(12) - px(8) - m_close->width(), px(12) + px(4));
    m_download->move(m_close->x() - px(8) - m_download->width(), m_close->y());
}

void MessageVideoScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool MessageVideoScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_controls && event->type() == QEvent::Leave)
        setControlsVisible(false);
    // Painting from the filter spares the overlay a class of its own. The event is still passed on
    // at the end, and the child controls are drawn over the shade afterwards.
    if (watched == m_controls && event->type() == QEvent::Paint) {
        // The shade under the controls, and the toolbar's band.
        QPainter painter(m_controls);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient runs upwards: half-transparent black at the bottom edge, fading to nothing
        // 100 px above it.
        QLinearGradient shade(0, m_controls->height(), 0, m_controls->height() - px(100));
        shade.setColorAt(0, QColor(0, 0, 0, 128));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(QRect(0, m_controls->height() - px(100), m_controls->width(), px(100)), shade);
        const QRect band =
            QRect(m_download->geometry().topLeft(), m_close->geometry().bottomRight()).adjusted(-px(8), -px(4), px(8), px(4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawRoundedRect(band, px(8), px(8));
    }
    if (watched == m_controls && event->type() == QEvent::MouseButtonRelease) {
        // A click on the picture itself plays or pauses; one between the controls below
        // closes the screen. A release after a press on a control is that control's.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Any release that reaches the overlay clears the flag, whichever mouse button it was, so
        // one press counts for one release at most.
        const bool pressedHere = std::exchange(m_pressedOnPicture, false);
        // The top edge of the seek bar divides the picture from the controls.
        if (pressedHere && mouse->button() == Qt::LeftButton && mouse->position().y() < m_seek->y())
            togglePlaying();
        else if (pressedHere && mouse->button() == Qt::LeftButton)
            closeRoute();
        return true;
    }
    if (watched == m_controls && event->type() == QEvent::MouseButtonPress) {
        // A control that accepts its own press keeps it from the overlay, so the flag stays false
        // for it.
        m_pressedOnPicture = true;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MessageVideoScreen::mouseMoveEvent(QMouseEvent *event)
{
    // Once shown, the overlay covers the video until its Leave event hides it again. The flag
    // keeps further moves from repeating the call.
    if (!m_controlsVisible && videoRect().contains(event->position().toPoint()))
        setControlsVisible(true);
    QWidget::mouseMoveEvent(event);
}

void MessageVideoScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect video = videoRect();
    painter.fillRect(video, Qt::black);
    if (!m_frame.isNull()) {
        // A frame whose shape differs from the rectangle is centred and leaves black bars.
        const QSize fitted = m_frame.size().scaled(video.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(video.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), m_frame);
    }
}

} // namespace quorin::chat_ui
