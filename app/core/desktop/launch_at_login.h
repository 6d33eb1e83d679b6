#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace quorin::desktop {

// Launch at login as an autostart entry of the user's session
// (<config home>/autostart/quorin.desktop).

// Records the application's name and program path; writes nothing.
void setUpLaunchAtLogin(const QString &appName, const QString &executablePath);

// On when the autostart entry exists, starts the recorded program and the user has not
// switched it off in the session settings (Hidden=true or X-GNOME-Autostart-enabled=false).
QCoro::Task<bool> isLaunchAtLoginEnabled();

// Writes the entry for the recorded program, or removes it. Throws StateError.
QCoro::Task<> setLaunchAtLogin(bool enabled);

namespace detail {
// The blocking work, for the desktop worker thread.
bool launchAtLoginEnabledNow(const QString &executable);
void enableLaunchAtLoginNow(const QString &appName, const QString &executable);
void disableLaunchAtLoginNow();
// Whether an entry is there that the user left switched on.
bool launchAtLoginEntryPresentNow();
QString recordedAppName();
QString recordedExecutable();
} // namespace detail

} // namespace quorin::desktop
