#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <chrono>

namespace quorin {
class SharedPreferences;
}
namespace quorin::engine {
class WindowFrame;
}

namespace quorin::window {

inline const QString kWindowWidthKey = QStringLiteral("windowWidth");
inline const QString kWindowHeightKey = QStringLiteral("windowHeight");
inline const QString kWindowXKey = QStringLiteral("windowX");
inline const QString kWindowYKey = QStringLiteral("windowY");

inline constexpr QSizeF kMinimumWindowSize{600, 506};
inline constexpr QSizeF kDefaultWindowSize{1280, 720};
inline constexpr std::chrono::milliseconds kGeometrySaverPeriod{1000};

// Position and size of the window's outer rectangle in logical pixels.
struct WindowRect {
    QPointF position;
    QSizeF size;
    bool operator==(const WindowRect &) const = default;
};

// The window's rectangle in logical pixels (device pixels divided by DPI / 96).
// Throws StateError("GetWindowRect failed") when the window has none.
WindowRect readWindowRect(const engine::WindowFrame &frame);

// Places the window as the last run left it (within the minimum size, centred when no
// position is stored or the stored one is on no screen), shows it, and starts a
// WindowGeometrySaver owned by `owner`.
void setUpMainWindow(SharedPreferences &store, engine::WindowFrame &frame, QObject *owner);

// Whether a window at `position` of `size` can still be reached in the work area of one
// of the connected screens (connectedScreens()).
bool isOnSomeScreen(QPointF position, QSizeF size);

// Begins moving the window with the pointer.
void startWindowDrag(engine::WindowFrame &frame);

// Writes the window's position and size to the store once a second when they changed.
// A window at exactly the minimum size is not saved.
class WindowGeometrySaver : public QObject {
    Q_OBJECT
public:
    WindowGeometrySaver(SharedPreferences &store, engine::WindowFrame &frame, QObject *parent = nullptr);

    void start();
    void tick();
    bool isRunning() const { return m_timer != nullptr; }

private:
    SharedPreferences &m_store;
    engine::WindowFrame &m_frame;
    QPointF m_lastPosition;
    QSizeF m_lastSize;
    QObject *m_timer = nullptr;
};

} // namespace quorin::window
