#include "host/system_time_zone.h"
#include "engine/engine_context.h"
#include "host/main_window.h"
#include "host/quit_signals.h"
#include "host/single_instance.h"
#include "host/window_frame_layer.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace quorin::host;

namespace {

// The frame is configured before anything else of the program runs: our own frame,
// and no show until the app asks for it.
const bool kFrameConfigured = [] {
    WindowFrameLayer::configure(WindowFrameLayer::CustomFrame | WindowFrameLayer::HiddenAtStart);
    return true;
}();

const QString kTitle = QStringLiteral("Quorin");

} // namespace

int main(int argc, char *argv[])
{
    readSystemTimeZoneOnce();
    (void)kFrameConfigured;
    const QStringList arguments = instance::commandLineArguments(argc, argv);
    const QString socket = instance::socketPath();

    // A running instance takes this launch's arguments and comes to the front; this
    // process then ends without starting anything else.
    if (std::optional<instance::Connection> running = instance::connectToRunningInstance(socket)) {
        running->send(instance::encodeMessage({instance::Request::HandOver, arguments}));
        return 0;
    }

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    // An instance that became the running one since the first look: show it, no hand-over.
    instance::StartLock lock(socket + QStringLiteral(".lock"));
    if (!lock.acquire(std::chrono::seconds(5)))
        std::fprintf(stderr, "Quorin: could not take the start lock; going on without it\n");
    if (std::optional<instance::Connection> running = instance::connectToRunningInstance(socket)) {
        running->send(instance::encodeMessage({instance::Request::Show, {}}));
        return 1;
    }
    instance::removeStaleSocket(socket);

    // No Qt::AA_ShareOpenGLContexts: with it QGuiApplication makes the shared OpenGL
    // context at once (tens of milliseconds and about 37 MB here). The web view
    // environment makes that context itself when the first web view needs it.
    QApplication application(argc, argv);
    QApplication::setApplicationName(kTitle);
    QApplication::setApplicationDisplayName(kTitle);
    QApplication::setApplicationVersion(QStringLiteral(QUORIN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // From here a SIGTERM or SIGINT quits through the event loop (once it runs).
    QuitSignals quitSignals;

    InstanceServer server;
    if (!server.listen(socket))
        std::fprintf(stderr, "Quorin: later launches cannot reach this instance: %s\n", qPrintable(server.errorString()));
    lock.release();

    const QString dataDir = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    MainWindow window(quorin::engine::EngineProject::fromDataDir(dataDir, arguments));
    QObject::connect(&server, &InstanceServer::handOverReceived, &window, &MainWindow::receiveHandOver);
    QObject::connect(&server, &InstanceServer::showRequested, &window, &MainWindow::receiveShowRequest);
    if (!window.create(kTitle, QPoint(10, 10), QSize(1280, 720))) {
        std::fprintf(stderr, "Quorin: cannot start: %s\n", qPrintable(window.errorString()));
        return 1;
    }
    window.setQuitOnClose(true);
    QApplication::exec();
    return 0;
}
