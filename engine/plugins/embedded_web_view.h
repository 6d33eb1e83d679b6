#pragma once

#include "engine/plugin_registrar.h"
#include <QString>
#include <optional>

class QWidget;

namespace quorin::engine {

inline constexpr char kEmbeddedWebViewPluginName[] = "embedded_web_view";

// A web view inside the app's own widgets, with script evaluation.
class EmbeddedWebView : public Plugin {
public:
    // The version of the browser runtime behind the views; none when there is none.
    virtual std::optional<QString> runtimeVersion() const = 0;
    // A view child of `parent`; null when none can be made.
    virtual QWidget *createView(QWidget *parent) = 0;
};

} // namespace quorin::engine
