#pragma once

#include "engine/plugin_registrar.h"
#include <QRect>
#include <QString>
#include <vector>

namespace quorin::engine {

inline constexpr char kScreenInfoPluginName[] = "screen_info";

// The connected screens.
class ScreenInfo : public Plugin {
public:
    struct Screen {
        QString name;
        // Logical pixels; the work area leaves out panels and docks.
        QRect geometry;
        QRect workArea;
        double devicePixelRatio = 1.0;
        double dpi = 96.0;
        bool primary = false;
        bool operator==(const Screen &) const = default;
    };
    virtual std::vector<Screen> screens() const = 0;
};

} // namespace quorin::engine
