#pragma once

// Thin adapters over the Qt services that stand in for the system's own on this desktop.

#include "engine/plugins/clipboard.h"
#include "engine/plugins/connectivity.h"
#include "engine/plugins/file_drop.h"
#include "engine/plugins/file_selector.h"
#include "engine/plugins/native_context.h"
#include "engine/plugins/screen_brightness.h"
#include "engine/plugins/screen_info.h"
#include "engine/plugins/sqlite.h"
#include "engine/plugins/time_zone.h"
#include "engine/plugins/url_launcher.h"
#include "engine/plugins/window_to_front.h"
#include "host/plugin_listeners.h"

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace quorin::host {

class WindowFrameLayer;

// QNetworkInformation with the GLib network monitor (the default backend wants
// NetworkManager); the state is unknown while no backend loads.
class ConnectivityPlugin final : public engine::Connectivity {
public:
    ConnectivityPlugin();
    ~ConnectivityPlugin() override;
    QString unavailableReason() const override;
    State state() const override;
    Subscription listen(Handler handler) override;

private:
    bool m_loaded = false;
    std::unique_ptr<QObject> m_context;
    Listeners<State> m_listeners;
};

// Local files dropped anywhere on the window; drops without any are refused.
class FileDropPlugin final : public QObject, public engine::FileDrop {
    Q_OBJECT
public:
    explicit FileDropPlugin(QWidget *window);
    Subscription listen(Handler handler) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    Listeners<const QStringList &> m_listeners;
};

// QFileDialog, window-modal over the main window; the platform theme decides whether
// the desktop's own dialog shows.
class FileSelectorPlugin final : public engine::FileSelector {
public:
    explicit FileSelectorPlugin(QWidget *window) : m_window(window) {}
    void openFiles(const Options &options, QObject *context, Handler handler) override;
    void saveFile(const Options &options, QObject *context, Handler handler) override;
    void chooseDirectory(const Options &options, QObject *context, Handler handler) override;

private:
    enum class Kind { open, save, directory };
    void run(Kind kind, const Options &options, QObject *context, Handler handler);
    QPointer<QWidget> m_window;
};

// The IANA id of QTimeZone's system zone.
class TimeZonePlugin final : public engine::TimeZone {
public:
    QString localTimeZone() const override;
};

class NativeContextPlugin final : public engine::NativeContext {
public:
    explicit NativeContextPlugin(QWidget *window) : m_window(window) {}
    QWidget *topLevelWindow() const override { return m_window; }

private:
    QPointer<QWidget> m_window;
};

// The kernel's backlight class: read from sysfs, set through logind (an unprivileged
// user may not write sysfs). No backlight device: unavailable.
class ScreenBrightnessPlugin final : public engine::ScreenBrightness {
public:
    explicit ScreenBrightnessPlugin(QString backlightRoot = QStringLiteral("/sys/class/backlight"))
        : m_root(std::move(backlightRoot))
    {
    }
    QString unavailableReason() const override;
    std::optional<double> brightness() const override;
    bool setBrightness(double brightness) override;

private:
    QString device() const;
    QString m_root;
};

// QScreen, in logical pixels; changes are Qt's signals of the application and of each
// screen.
class ScreenInfoPlugin final : public engine::ScreenInfo {
public:
    ScreenInfoPlugin();
    ~ScreenInfoPlugin() override;
    std::vector<Screen> screens() const override;
    Subscription listen(Handler handler) override;

private:
    void follow(QScreen *screen);
    std::unique_ptr<QObject> m_context;
    Listeners<> m_listeners;
};

// The system's libsqlite3, which the app's database links too.
class SqlitePlugin final : public engine::Sqlite {
public:
    QString libraryVersion() const override;
};

// QClipboard's global clipboard.
class ClipboardPlugin final : public engine::Clipboard {
public:
    QString text() const override;
    void setText(const QString &text) override;
    QByteArray data(const QString &mimeType) const override;
    QStringList formats() const override;
    void setData(const QMap<QString, QByteArray> &forms) override;
};

// QDesktopServices::openUrl: the desktop's handler of the scheme (xdg-open).
class UrlLauncherPlugin final : public engine::UrlLauncher {
public:
    bool launch(const QUrl &url) override;
};

// The window-frame layer's own bring-to-front: a window the app has not shown yet
// stays hidden.
class WindowToFrontPlugin final : public engine::WindowToFront {
public:
    explicit WindowToFrontPlugin(WindowFrameLayer *frame) : m_frame(frame) {}
    QString unavailableReason() const override;
    void bringToFront() override;

private:
    WindowFrameLayer *m_frame;
};

} // namespace quorin::host
