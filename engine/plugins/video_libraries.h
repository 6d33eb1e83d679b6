#pragma once

#include "engine/plugin_registrar.h"
#include <QStringList>

namespace quorin::engine {

inline constexpr char kVideoLibrariesPluginName[] = "video_libraries";

// The media libraries that decode video.
class VideoLibraries : public Plugin {
public:
    // Names of the video codecs they decode ("H264", "VP9", ...).
    virtual QStringList videoDecoders() const = 0;
};

} // namespace quorin::engine
