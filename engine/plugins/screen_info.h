#pragma once

#include "engine/plugin_registrar.h"
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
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
    using Handler = std::function<void()>;
    // Delivery lasts as long as the returned token.
    using Subscription = std::shared_ptr<Handler>;

    virtual std::vector<Screen> screens() const = 0;
    // Runs `handler` whenever a screen comes or goes, or one changes its size, work area,
    // scale or DPI.
    virtual Subscription listen(Handler handler) = 0;
};

} // namespace quorin::engine
