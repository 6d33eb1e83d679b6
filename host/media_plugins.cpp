#include "host/media_plugins.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QVideoWidget>

namespace quorin::host {

AudioPlayerPlugin::AudioPlayerPlugin() = default;
AudioPlayerPlugin::~AudioPlayerPlugin() = default;

QString AudioPlayerPlugin::unavailableReason() const
{
    return QMediaDevices::audioOutputs().isEmpty() ? QStringLiteral("this machine has no audio output device") : QString();
}

bool AudioPlayerPlugin::play(const QUrl &source, double volume)
{
    if (!source.isValid() || source.isEmpty() || QMediaDevices::audioOutputs().isEmpty())
        return false;
    if (!m_player) {
        m_player = std::make_unique<QMediaPlayer>();
        m_output = std::make_unique<QAudioOutput>();
        m_player->setAudioOutput(m_output.get());
    }
    m_player->stop();
    m_output->setVolume(float(std::clamp(volume, 0.0, 1.0)));
    m_player->setSource(source);
    m_player->play();
    return true;
}

void AudioPlayerPlugin::stop()
{
    if (m_player)
        m_player->stop();
}

bool AudioPlayerPlugin::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

QStringList VideoLibrariesPlugin::videoDecoders() const
{
    QStringList names;
    QMediaFormat format;
    for (const QMediaFormat::VideoCodec codec : format.supportedVideoCodecs(QMediaFormat::Decode))
        names << QMediaFormat::videoCodecName(codec);
    return names;
}

QString VideoLibrariesPlugin::unavailableReason() const
{
    return videoDecoders().isEmpty() ? QStringLiteral("the media backend decodes no video") : QString();
}

QString VideoOutputPlugin::unavailableReason() const
{
    return VideoLibrariesPlugin().unavailableReason();
}

QWidget *VideoOutputPlugin::createOutput(const QUrl &source, QWidget *parent)
{
    if (!source.isValid() || source.isEmpty() || !unavailableReason().isEmpty())
        return nullptr;
    auto *view = new QVideoWidget(parent);
    auto *player = new QMediaPlayer(view);
    player->setVideoOutput(view);
    player->setSource(source);
    player->play();
    return view;
}

} // namespace quorin::host
