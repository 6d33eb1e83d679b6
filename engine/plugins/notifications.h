#pragma once

#include "engine/plugin_registrar.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quorin::engine {

inline constexpr char kNotificationsPluginName[] = "local_notifications";

// Desktop notifications with a click action.
class Notifications : public Plugin {
public:
    struct Notification {
        QString title;
        // Plain text; the plug-in escapes it where the system reads markup.
        QString body;
        // An icon address and a local picture; empty shows none.
        QString iconUri;
        QString picturePath;
    };
    // The shown notification's id; none when it could not be shown.
    using ShownHandler = std::function<void(std::optional<quint32> id)>;
    using ClickHandler = std::function<void(quint32 id)>;
    // Delivery lasts as long as the returned token.
    using Subscription = std::shared_ptr<ClickHandler>;

    // `shown` runs once, unless `context` is gone by then.
    virtual void show(const Notification &notification, QObject *context, ShownHandler shown) = 0;
    // Clicks on notifications this plug-in showed.
    virtual Subscription listenForClicks(ClickHandler handler) = 0;
};

} // namespace quorin::engine
