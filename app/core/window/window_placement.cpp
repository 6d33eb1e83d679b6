/*
 * Restores the main window's rectangle from the store, then keeps the stored one current. Set-up
 * applies a size before judging the position, shows the window and hands over to a saver that
 * polls the frame on a timer. The saver holds the store and the frame by reference, so both must
 * outlive it.
 */
#include "app/core/window/window_placement.h"

#include "app/core/errors.h"
#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/window/screens.h"
#include "engine/plugins/window_frame.h"

#include <QLoggingCategory>
#include <QRectF>
#include <QTimer>

#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcPlacement, "quorin.app.window", QtInfoMsg)

namespace quorin::window {

namespace {

// Beyond any screen, and far beyond what the window layer can represent; such values
// come from a damaged or foreign store and read as absent.
constexpr double kLargestCoordinate = 100000;

// How much of the window must lie on a screen for the user to grab it again.
constexpr double kReachableSide = 40;

// A value out of range reads like a missing one, so the caller falls back to the default size or
// to centring.
std::optional<double> readCoordinate(const SharedPreferences &store, const QString &key)
{
    const std::optional<double> value = store.getDouble(key);
    if (!value || std::fabs(*value) > kLargestCoordinate)
        return std::nullopt;
    return value;
}

} // namespace

WindowRect readWindowRect(const engine::WindowFrame &frame)
{
    const std::optional<QRect> device = frame.windowRect();
    if (!device)
        throw StateError(QStringLiteral("GetWindowRect failed"));
    // At 144 DPI the scale is 1.5, so a device width of 1920 becomes 1280.
    const double scale = frame.dpi() / 96.0;
    WindowRect rect;
    rect.position = QPointF(device->left() / scale, device->top() / scale);
    rect.size = QSizeF(device->width() / scale, device->height() / scale);
    return rect;
}

bool isOnSomeScreen(QPointF position, QSizeF size)
{
    const QRectF window(position, size);
    for (const engine::ScreenInfo::Screen &screen : connectedScreens()) {
        // Both sides must reach 40 on the same screen: a visible strip of 300 by 30 does not
        // count, and parts on two screens are not added up.
        const QRectF visible = window.intersected(QRectF(screen.workArea));
        if (visible.width() >= kReachableSide && visible.height() >= kReachableSide)
            return true;
    }
    return false;
}

void setUpMainWindow(SharedPreferences &store, engine::WindowFrame &frame, QObject *owner)
{
    const std::optional<double> width = readCoordinate(store, kWindowWidthKey);
    const std::optional<double> height = readCoordinate(store, kWindowHeightKey);
    const std::optional<double> x = readCoordinate(store, kWindowXKey);
    const std::optional<double> y = readCoordinate(store, kWindowYKey);

    frame.setMinimumSize(kMinimumWindowSize);
    frame.setSize(kDefaultWindowSize);
    if (width && height)
        frame.setSize(QSizeF(*width, *height));

    bool placed = false;
    if (x && y) {
        const std::optional<QRect> device = frame.windowRect();
        // Asked of the frame rather than the store, since the minimum size can make the real size
        // differ from the stored one.
        const QSizeF size = device ? QSizeF(device->size()) / (frame.dpi() / 96.0) : kDefaultWindowSize;
        if (isOnSomeScreen(QPointF(*x, *y), size)) {
            frame.setPosition(QPointF(*x, *y));
            placed = true;
        } else {
            qCInfo(lcPlacement, "the saved window position is on no screen; centring");
        }
    }
    if (!placed)
        frame.center();

    frame.show();

    // Created after placing, so the saver's starting rectangle is the placed one.
    auto *saver = new WindowGeometrySaver(store, frame, owner);
    saver->start();
}

void startWindowDrag(engine::WindowFrame &frame)
{
    frame.startDrag();
}

WindowGeometrySaver::WindowGeometrySaver(SharedPreferences &store, engine::WindowFrame &frame, QObject *parent)
    : QObject(parent), m_store(store), m_frame(frame)
{
    // On failure the members keep (0, 0) and Qt's invalid size (-1, -1), so the first tick that
    // passes the minimum-size test stores the size.
    try {
        const WindowRect rect = readWindowRect(m_frame);
        m_lastPosition = rect.position;
        m_lastSize = rect.size;
    } catch (const Error &error) {
        qCWarning(lcPlacement) << error.toString();
    }
}

void WindowGeometrySaver::start()
{
    if (m_timer)
        return;
    auto *timer = new QTimer(this);
    timer->setInterval(kGeometrySaverPeriod);
    connect(timer, &QTimer::timeout, this, &WindowGeometrySaver::tick);
    timer->start();
    m_timer = timer;
}

void WindowGeometrySaver::tick()
{
    WindowRect rect;
    try {
        rect = readWindowRect(m_frame);
    } catch (const Error &error) {
        qCWarning(lcPlacement) << error.toString();
        return;
    }
    // This also skips the position; the remembered values stay as they are, so a move made at this
    // size is stored once the size differs.
    if (rect.size == kMinimumWindowSize)
        return;
    if (rect.position != m_lastPosition) {
        m_lastPosition = rect.position;
        m_store.setDouble(kWindowXKey, rect.position.x());
        m_store.setDouble(kWindowYKey, rect.position.y());
    }
    if (rect.size != m_lastSize) {
        m_lastSize = rect.size;
        m_store.setDouble(kWindowWidthKey, rect.size.width());
        m_store.setDouble(kWindowHeightKey, rect.size.height());
    }
}

} // namespace quorin::window
