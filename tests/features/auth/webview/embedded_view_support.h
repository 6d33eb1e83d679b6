#pragma once

// What the tests of embedded views share: why one cannot run here, and a script's value.

#include "app/core/webview/webview_environment.h"
#include "app/core/webview/webview_module.h"
#include "tests/support/async_test.h"

#include <QGuiApplication>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

namespace quorin::test {

// Why web views cannot run in this test process, or nothing when they can.
inline std::optional<std::string> embeddedViewsUnavailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::string("no display: the web view tests run under xvfb-run");
    if (!webview::webEngineRuntimeAvailable())
        return "Qt WebEngine cannot start: " + webview::webEngineUnavailableReason().toStdString();
    return std::nullopt;
}

// The value of `script` in the view's page; invalid when it gave none within 10 s.
inline QVariant scriptValue(webview::EmbeddedView *view, const QString &script)
{
    QVariant result;
    bool answered = false;
    view->runScript(script, [&](const QVariant &value) {
        result = value;
        answered = true;
    });
    spinUntil([&] { return answered; }, std::chrono::seconds(10));
    return result;
}

} // namespace quorin::test
