#pragma once

#include "engine/plugin_registrar.h"
#include <QUrl>

class QWidget;

namespace quorin::engine {

inline constexpr char kVideoOutputPluginName[] = "video_output";

// A widget that plays a video.
class VideoOutput : public Plugin {
public:
    // A view child of `parent` playing `source` without sound from its start; null when
    // none can be made.
    virtual QWidget *createOutput(const QUrl &source, QWidget *parent) = 0;
};

} // namespace quorin::engine
