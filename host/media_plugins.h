#pragma once

// Qt Multimedia in place of the system's media libraries.

#include "engine/plugins/audio_player.h"
#include "engine/plugins/video_libraries.h"
#include "engine/plugins/video_output.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace quorin::host {

// One QMediaPlayer on the default audio output, made on first use. Without an audio
// output device nothing plays.
class AudioPlayerPlugin final : public engine::AudioPlayer {
public:
    AudioPlayerPlugin();
    ~AudioPlayerPlugin() override;
    QString unavailableReason() const override;
    bool play(const QUrl &source, double volume) override;
    void stop() override;
    bool isPlaying() const override;

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
};

// The decoders of Qt Multimedia's media backend.
class VideoLibrariesPlugin final : public engine::VideoLibraries {
public:
    QString unavailableReason() const override;
    QStringList videoDecoders() const override;
};

// A QVideoWidget with its own QMediaPlayer and no audio output; none where the media
// backend decodes no video (a player over an incomplete backend can crash).
class VideoOutputPlugin final : public engine::VideoOutput {
public:
    QString unavailableReason() const override;
    QWidget *createOutput(const QUrl &source, QWidget *parent) override;
};

} // namespace quorin::host
