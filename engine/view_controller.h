#pragma once

#include "engine/engine_context.h"

#include <QSize>
#include <QString>

#include <memory>

class QEvent;
class QWidget;

namespace quorin::engine {

// The engine's view controller: loads the app library of a project, owns the view
// widget that the app builds into and the plug-ins registered with the engine. The
// engine lives exactly as long as the controller.
class ViewController {
public:
    ViewController(QSize size, EngineProject project);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    // Null when the app library or its entry point could not be loaded.
    EngineContext *engine() const;
    QWidget *view() const;
    QString errorString() const;

    // Runs the app's entry point; returns its result (0 on success).
    int run();

    // The top-level window's events, offered to the plug-ins first; true when one took it.
    bool handleTopLevelEvent(QEvent *event);
    // Re-applies the system font to the view after the desktop's fonts changed.
    void reloadSystemFonts();

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<QWidget> m_view;
    QString m_error;
};

} // namespace quorin::engine
