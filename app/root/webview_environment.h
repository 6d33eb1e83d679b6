#pragma once

// The environment that the application's web views share: one Qt WebEngine profile
// whose data lives under the application-support folder.

#include <QString>

class QWebEngineProfile;

namespace quorin::root {

// The helper program Qt WebEngine starts its pages in, where it would look for it.
QString webEngineProcessPath();
// Why Qt WebEngine cannot start here, or empty when it can: its helper program and
// resources must be installed, the platform must give it a shared OpenGL context, and
// its sandbox cannot run for the root user unless switched off.
QString webEngineUnavailableReason();
// The shell's "runtime missing" notice asks the same.
bool webEngineRuntimeAvailable();

// Makes the process-wide profile, storing under <applicationSupportFolder>/webview.
// A second call gives the first profile. Throws StateError when the runtime is missing.
QWebEngineProfile *createWebViewEnvironment(const QString &applicationSupportFolder);
// The profile, or null when none was made.
QWebEngineProfile *webViewEnvironment();

} // namespace quorin::root
