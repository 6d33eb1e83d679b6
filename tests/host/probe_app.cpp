// A stand-in app library for the program's tests: loaded by the real program in place
// of data/app.so, it places the window with the app's own placement code and reports
// what the program does to it. Commands arrive one per line on stdin; reports go to
// stdout, one per line.

#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/window/window_placement.h"
#include "engine/engine_context.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/deep_links.h"
#include "engine/plugins/window_frame.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace quorin::engine;

void report(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    // Stdout is a pipe when a test runs the program, and stdio buffers a pipe in blocks: without
    // the flush, a reader waiting for this line would get it late or only at exit.
    std::fflush(stdout);
}

QString stateName(const QWidget *window)
{
    // The states are flags that can be set together. A window minimized from maximized can carry
    // both, so minimized is tested first and wins.
    const Qt::WindowStates state = window->windowState();
    if (state & Qt::WindowMinimized)
        return QStringLiteral("minimized");
    if (state & Qt::WindowMaximized)
        return QStringLiteral("maximized");
    return QStringLiteral("normal");
}

class Probe : public QObject {
public:
    Probe(EngineContext &context, QObject *parent) : QObject(parent)
    {
        PluginRegistrar &plugins = context.registrar();
        m_frame = plugins.plugin<WindowFrame>(QString::fromLatin1(kWindowFramePluginName));
        // Listening starts before the ready line is reported, so a link handed over after that
        // line finds the listener in place.
        if (auto *links = plugins.plugin<DeepLinks>(QString::fromLatin1(kDeepLinksPluginName)))
            m_links = links->listen([](const QString &link) { report(QStringLiteral("link ") + link); });
        report(QStringLiteral("plugins ") + plugins.registrationOrder().join(QLatin1Char(',')));
        report(QStringLiteral("arguments ") + QString::number(context.project().arguments.size()));
        // What runs at the end of the event loop (the app flushes its pending writes here).
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] { report(QStringLiteral("quitting")); });

        if (m_frame) {
            // The window is placed before the ready line goes out, so the line carries the placed
            // geometry, such as "ready 320 180 1280 720 device 320 180 1280 720".
            m_frame->whenReady([this] {
                quorin::window::setUpMainWindow(quorin::SharedPreferences::instance(), *m_frame, this);
                report(QStringLiteral("ready ") + geometry());
            });
        }
        if (qEnvironmentVariableIntValue("QUORIN_PROBE_COMMANDS")) {
            auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
            connect(input, &QSocketNotifier::activated, this, [this, input] { readCommands(input); });
        }
    }

private:
    // The frame in logical pixels, then the window in device pixels: on a screen scaled by 1.5,
    // "100 60 1280 720 device 150 90 1920 1080". Without a device rectangle its four numbers are
    // 0. Callers make sure first that m_frame is not null.
    QString geometry() const
    {
        const QRect logical = m_frame->window()->frameGeometry();
        const QRect device = m_frame->windowRect().value_or(QRect());
        return QStringLiteral("%1 %2 %3 %4 device %5 %6 %7 %8")
            .arg(logical.x()).arg(logical.y()).arg(logical.width()).arg(logical.height())
            .arg(device.x()).arg(device.y()).arg(device.width()).arg(device.height());
    }

    void readCommands(QSocketNotifier *input)
    {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // again and again.
            input->setEnabled(false);
            return;
        }
        // One read may end inside a line or hold several. After "move 200 150", a newline and
        // "res", the move runs and "res" stays here for the next read. Bytes are decoded once
        // their line is whole, so no UTF-8 character is cut.
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            run(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
    }

    // An unknown verb, or move or resize with the wrong number of arguments, changes nothing but
    // is still answered; the tests send "state" just for that answer. An empty line gets none.
    void run(const QStringList &command)
    {
        if (command.isEmpty() || !m_frame)
            return;
        const QString &verb = command.front();
        if (verb == QLatin1String("minimize"))
            m_frame->minimize();
        else if (verb == QLatin1String("maximize"))
            m_frame->maximize();
        else if (verb == QLatin1String("restore"))
            m_frame->restore();
        else if (verb == QLatin1String("move") && command.size() == 3)
            m_frame->setPosition(QPointF(command[1].toDouble(), command[2].toDouble()));
        else if (verb == QLatin1String("resize") && command.size() == 3)
            m_frame->setSize(QSizeF(command[1].toDouble(), command[2].toDouble()));
        else if (verb == QLatin1String("close"))
            m_frame->close();
        else if (verb == QLatin1String("sync"))
            quorin::SharedPreferences::instance().sync();
        // Every command is answered with the window's state and geometry afterwards.
        report(QStringLiteral("state ") + stateName(m_frame->window()) + QLatin1Char(' ') + geometry());
    }

    WindowFrame *m_frame = nullptr;
    DeepLinks::Subscription m_links;
    QByteArray m_pending;
};

} // namespace

// C linkage and default visibility export the function under its plain name. A result of 0 means
// that the app has started.
extern "C" __attribute__((visibility("default"))) int quorin_app_main(EngineContext *context)
{
    // Returns before anything is built, which lets a test play an app that fails to start.
    if (qEnvironmentVariableIsSet("QUORIN_PROBE_RESULT"))
        return qEnvironmentVariableIntValue("QUORIN_PROBE_RESULT");
    QWidget *view = context->view();
    auto *root = new QWidget(view);
    root->setObjectName(QStringLiteral("probeRoot"));
    view->layout()->addWidget(root);
    if (!qEnvironmentVariableIntValue("QUORIN_PROBE_IDLE"))
        new Probe(*context, view);
    return 0;
}
