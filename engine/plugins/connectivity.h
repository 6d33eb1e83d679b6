#pragma once

#include "engine/plugin_registrar.h"
#include <functional>
#include <memory>

namespace quorin::engine {

inline constexpr char kConnectivityPluginName[] = "connectivity";

// Whether the device is on a network.
class Connectivity : public Plugin {
public:
    enum class State { unknown, none, local, online };
    using Handler = std::function<void(State state)>;
    // Delivery lasts as long as the returned token.
    using Subscription = std::shared_ptr<Handler>;

    virtual State state() const = 0;
    virtual Subscription listen(Handler handler) = 0;
};

} // namespace quorin::engine
