#pragma once

#include "engine/plugin_registrar.h"
#include <QStringList>
#include <functional>
#include <memory>

namespace quorin::engine {

inline constexpr char kFileDropPluginName[] = "file_drop";

// Files dropped onto the main window.
class FileDrop : public Plugin {
public:
    // The local paths of one drop, in the order they were dropped.
    using Handler = std::function<void(const QStringList &paths)>;
    // Delivery lasts as long as the returned token.
    using Subscription = std::shared_ptr<Handler>;

    virtual Subscription listen(Handler handler) = 0;
};

} // namespace quorin::engine
