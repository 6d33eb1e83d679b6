#pragma once

// The environment that the application's web views share: one Qt WebEngine profile
// whose data lives under the application-support folder. The start only checks that the
// runtime is there and notes the folder; the profile (and its folders), the shared OpenGL
// context Qt WebEngine draws with and the library that links Qt WebEngine are made and
// loaded when the first web view asks for them, so a session that opens none pays
// nothing for them.

#include "app/core/webview/webview_module.h"

#include <QString>

#include <memory>

class QWebEngineProfile;
class QWidget;

namespace quorin::webview {

// The helper program Qt WebEngine starts its pages in, where it would look for it.
QString webEngineProcessPath();
// Why Qt WebEngine cannot start here, or empty when it can: its helper program and
// resources and our web view library must be installed, the platform must give OpenGL
// (a shared context made already must be valid), and its sandbox cannot run for the
// root user unless switched off. Cheap: it makes nothing; the shared OpenGL context is
// made by the first web view, which fails (caught) should the platform refuse it then.
QString webEngineUnavailableReason();
// The kind of that reason, for what a person is told to do about it.
enum class WebEngineProblem { none, notInstalled, noOpenGL, sandboxAsRoot };
WebEngineProblem webEngineProblem();
// The shell's "runtime missing" notice asks the same.
bool webEngineRuntimeAvailable();

// Notes where the profile will keep its data (<applicationSupportFolder>/webview).
// Creates nothing.
void setWebViewDataFolder(const QString &applicationSupportFolder);
// Makes the process-wide profile, storing under <applicationSupportFolder>/webview (and,
// first, the shared OpenGL context and the web view library). A second call gives the
// first profile. Throws StateError when the runtime is missing or cannot start.
QWebEngineProfile *createWebViewEnvironment(const QString &applicationSupportFolder);
// The profile for a web view about to be made: made now in the noted folder if it does
// not exist yet; null when the runtime is missing, no folder was noted or it failed.
QWebEngineProfile *webViewEnvironment();
// The profile if one was made already; never makes it.
QWebEngineProfile *existingWebViewEnvironment();

// An embedded view of `kind` (see EmbeddedView), a child of `parent`: loads the web view
// library (and makes the shared OpenGL context first) on the first call. Null when web
// views cannot start here; `error` then says why.
std::unique_ptr<EmbeddedView> createEmbeddedView(EmbeddedView::Kind kind, QWidget *parent, EmbeddedView::Handlers handlers,
                                                 QString *error = nullptr);
// How many embedded views exist now (the library's count; 0 before it is loaded).
int liveEmbeddedViewCount();

} // namespace quorin::webview
