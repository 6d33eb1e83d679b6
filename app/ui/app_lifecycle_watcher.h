#pragma once

#include <QObject>

#include <functional>

namespace quorin::ui {

// Reports when the application becomes active or stops being active: (true, true) once
// at start, then only changes.
class AppLifecycleWatcher : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(bool isActive, bool isInitial)>;
    AppLifecycleWatcher(Callback onActiveChanged, QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    // Lifecycle inputs (Qt's application state drives them; tests call them directly).
    void onStateChanged(Qt::ApplicationState state);
    void onResumed();
    void onLeft();

private:
    Callback m_callback;
    bool m_active = false;
};

} // namespace quorin::ui
