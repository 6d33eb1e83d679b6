// A process started as the program starts (no Qt WebEngine linked, no shared OpenGL
// context asked for before the application object) that opens one web view through the
// web view environment and runs a script in it. Prints what it saw; exits 0 when the
// script answered.
//   quorin_webview_probe <data folder> <application-support folder>

#include "app/core/asset_bundle.h"
#include "app/core/webview/webview_environment.h"
#include "app/core/webview/webview_module.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

bool webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 3)
        return 64;
    quorin::AssetBundle::instance().setRoot(QString::fromLocal8Bit(argv[1]));
    std::printf("before: share context %d, Qt WebEngine loaded %d\n", QOpenGLContext::globalShareContext() != nullptr,
                webEngineLoaded());
    quorin::webview::setWebViewDataFolder(QString::fromLocal8Bit(argv[2]));
    QWebEngineProfile *profile = quorin::webview::webViewEnvironment();
    quorin::webview::WebViewModule *module = quorin::webview::loadWebViewModule();
    if (!profile || !module)
        return 2;
    std::printf("after: share context %d, Qt WebEngine loaded %d\n", QOpenGLContext::globalShareContext() != nullptr,
                webEngineLoaded());
    std::fflush(stdout);

    std::unique_ptr<quorin::webview::WebWindow> window =
        module->createWindow(profile, nullptr, {QStringLiteral("probe"), QStringLiteral("probe"), {}}, {});
    window->open(QUrl(QStringLiteral("data:text/html,<p>probe</p>")), QRect(0, 0, 320, 240));
    int code = 3;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&window, &code] {
        window->runScript(QStringLiteral("String(6 * 7)"), [&code](const QUrl &, const QUrl &, const QString &value) {
            if (value != QLatin1String("42"))
                return;
            std::printf("script: %s\n", qPrintable(value));
            code = 0;
            QCoreApplication::quit();
        });
    });
    poll.start(200);
    QTimer::singleShot(30000, &application, [] { QCoreApplication::quit(); });
    QApplication::exec();
    window.reset();
    return code;
}
