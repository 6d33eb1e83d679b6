#pragma once

#include "engine/plugin_registrar.h"
#include <QUrl>

namespace quorin::engine {

inline constexpr char kAudioPlayerPluginName[] = "audio_player";

// Plays one sound at a time: a local file or an address.
class AudioPlayer : public Plugin {
public:
    // Starts `source` at `volume` (0 to 1), ending what played before. False when the
    // source cannot be played here.
    virtual bool play(const QUrl &source, double volume) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

} // namespace quorin::engine
