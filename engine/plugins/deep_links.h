#pragma once

#include "engine/plugin_registrar.h"

#include <QString>

#include <functional>
#include <memory>

namespace quorin::engine {

inline constexpr char kDeepLinksPluginName[] = "deep_links";

// The stream of incoming links: links handed over by a second launch of the program
// arrive here in the running instance.
class DeepLinks : public Plugin {
public:
    using Handler = std::function<void(const QString &link)>;
    // Delivery lasts as long as the returned token; dropping it ends the subscription,
    // whichever of the two goes first.
    using Subscription = std::shared_ptr<Handler>;

    virtual Subscription listen(Handler handler) = 0;
};

} // namespace quorin::engine
