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
#include <QRegularExpression>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

QEventLoop *embeddedLoop = nullptr;

bool webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// The kB of the mappings of libraries named `name` resident in this process (its own
// pages, however many other processes share them).
long residentKb(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression mapping(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    long kb = 0;
    bool counted = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (mapping.match(QString::fromLatin1(line)).hasMatch())
            counted = line.contains(name);
        else if (counted && line.startsWith("Rss:"))
            kb += line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return kb;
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
            if (value != QLatin1String("42") || code != 3)
                return;
            std::printf("script: %s\n", qPrintable(value));
            std::fflush(stdout);
            code = 4;
            QCoreApplication::quit();
        });
    });
    poll.start(200);
    QTimer::singleShot(30000, &application, [] { QCoreApplication::quit(); });
    QApplication::exec();
    poll.stop();
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    if (code != 4)
        return code;

    // An embedded view for outside content in the same late-started engine: a page far
    // larger than an inline document may be arrives through our scheme, and its own script
    // does not run while ours does.
    QWidget host;
    host.resize(320, 240);
    host.show();
    std::unique_ptr<quorin::webview::EmbeddedView> view =
        quorin::webview::createEmbeddedView(quorin::webview::EmbeddedView::Kind::outsideContent, &host, {});
    if (!view)
        return 5;
    view->widget()->resize(320, 240);
    view->widget()->show();
    QByteArray page = "<html><body><script>document.title = 'ran';</script><p>";
    page += QByteArray(3 * 1024 * 1024, 'x');
    page += "</p><p id=\"end\">end</p></body></html>";
    view->loadHtml(page);
    QObject::connect(&poll, &QTimer::timeout, &application, [&view, &code] {
        view->runScript(QStringLiteral("document.getElementById('end') ? document.body.innerHTML.length + ' ' + "
                                       "(document.title || 'untitled') : ''"),
                        [&code](const QVariant &value) {
                            if (value.toString().isEmpty() || code == 0)
                                return;
                            std::printf("embedded: %s\n", qPrintable(value.toString()));
                            code = 0;
                            if (embeddedLoop)
                                embeddedLoop->quit();
                        });
    });
    QEventLoop embedded;
    QObject::connect(&poll, &QTimer::timeout, &embedded, [] {});
    poll.start(200);
    // A 3 MB page on a busy machine can take a while to arrive and lay out (the test waits
    // 110 s for the whole probe).
    QTimer::singleShot(60000, &embedded, &QEventLoop::quit);
    embeddedLoop = &embedded;
    embedded.exec();
    // What drawing the page cost in the OpenGL rasteriser's shader compiler (Mesa's
    // software rasterisers compile through LLVM).
    std::printf("rasteriser compiler: %ld kB\n", residentKb("libLLVM"));
    view.reset();
    window.reset();
    return code;
}
