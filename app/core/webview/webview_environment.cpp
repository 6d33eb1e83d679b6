#include "app/core/webview/webview_environment.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/webview/webview_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QLibraryInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QSurfaceFormat>

#include <unistd.h>

// Qt's own setter of the context every OpenGL context of the process shares (exported by
// Qt GUI, declared only in its private headers). QGuiApplication makes that context at
// start when Qt::AA_ShareOpenGLContexts is set; we make it when the first web view needs
// it instead, before Qt WebEngine is loaded, which is all Qt WebEngine asks.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace quorin::webview {

namespace {

constexpr char kProfileName[] = "quorin";

struct ProfileSlot {
    QPointer<QObject> object;
    QWebEngineProfile *profile = nullptr;
    QWebEngineProfile *get() const { return object ? profile : nullptr; }
};

ProfileSlot &profileSlot()
{
    static ProfileSlot slot;
    return slot;
}

QString &dataFolderSlot()
{
    static QString folder;
    return folder;
}

// The same places, in the same order, as Qt WebEngine itself looks.
QString resourcesFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QLibraryInfo::path(QLibraryInfo::DataPath)).filePath(QStringLiteral("resources"));
}

// Whether the platform can give OpenGL contexts, asked without making one (that costs
// tens of milliseconds and loads the driver). Qt's own answer is private; the platform
// plug-ins of Linux answer it this way. Making the context at first use is the last word.
bool platformHasOpenGL()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("eglfs"))
        return true;
    // The offscreen platform draws OpenGL through GLX on an X display when there is one.
    return platform == QLatin1String("offscreen") && !qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_OFFSCREEN_NO_GLX");
}

// Whether the shared context draws on the processor (a software rasteriser such as Mesa's
// llvmpipe, as under Xvfb or without a graphics driver).
bool drawsInSoftware(QOpenGLContext *context)
{
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!context->makeCurrent(&surface))
        return false;
    const auto *renderer = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    const QString name = QString::fromLatin1(renderer ? renderer : "").toLower();
    context->doneCurrent();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe"))
        || name.contains(QLatin1String("software rasterizer")) || name.contains(QLatin1String("swrast"));
}

// Where OpenGL itself is drawn on the processor, the web pages' frames (which the engine
// then paints on the processor too) are put on the screen by Qt Quick's software renderer:
// the same pictures, without the rasteriser's compiler and buffers in memory (about 57 MB
// of the program's tree under Xvfb). A choice made in the environment stands.
void chooseWebViewRenderer(QOpenGLContext *context)
{
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QSG_RHI_BACKEND")
        && drawsInSoftware(context))
        qputenv("QT_QUICK_BACKEND", "software");
}

// The context Qt WebEngine shares its drawing with: Qt's if it made one, else ours.
QString makeSharedOpenGLContext()
{
    if (const QOpenGLContext *existing = QOpenGLContext::globalShareContext())
        return existing->isValid() ? QString() : QStringLiteral("the shared OpenGL context is not valid");
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        return QStringLiteral("the platform \"%1\" gives no shared OpenGL context").arg(QGuiApplication::platformName());
    }
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, QCoreApplication::instance(), [] { qt_gl_set_global_share_context(nullptr); });
    chooseWebViewRenderer(context);
    return {};
}

WebViewModule *&loadedModuleSlot()
{
    static WebViewModule *module = nullptr;
    return module;
}

QString &modulePathSlot()
{
    static QString path;
    return path;
}

} // namespace

QString webViewModulePath()
{
    if (!modulePathSlot().isEmpty())
        return modulePathSlot();
    return AssetBundle::instance().filePath(QString::fromLatin1(kWebViewModuleFileName));
}

void setWebViewModulePath(const QString &path)
{
    modulePathSlot() = path;
}

WebViewModule *loadWebViewModule(QString *error)
{
    static WebViewModule *module = nullptr;
    if (module)
        return module;
    // Never unloaded: the profile and the windows it made live until the process ends.
    static QLibrary library;
    library.setFileName(webViewModulePath());
    const auto entry = reinterpret_cast<WebViewModuleEntryPoint>(library.resolve(kWebViewModuleEntryPoint));
    module = entry ? entry() : nullptr;
    loadedModuleSlot() = module;
    if (!module && error)
        *error = entry ? QStringLiteral("the web view library gave no module") : library.errorString();
    return module;
}

QString webEngineProcessPath()
{
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString name = QStringLiteral("QtWebEngineProcess");
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(besideProgram).isExecutable())
        return besideProgram;
    return QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(name);
}

namespace {

// The first thing that keeps Qt WebEngine from starting here, with its reason.
std::pair<WebEngineProblem, QString> firstWebEngineProblem()
{
    const QFileInfo process(webEngineProcessPath());
    if (!process.isFile() || !process.isExecutable())
        return {WebEngineProblem::notInstalled,
                QStringLiteral("no Qt WebEngine helper program at %1").arg(process.filePath())};
    const QFileInfo resources(QDir(resourcesFolder()).filePath(QStringLiteral("qtwebengine_resources.pak")));
    if (!resources.isReadable())
        return {WebEngineProblem::notInstalled,
                QStringLiteral("no Qt WebEngine resources at %1").arg(resources.filePath())};
    const QFileInfo library(webViewModulePath());
    if (!library.isFile() || !library.isReadable())
        return {WebEngineProblem::notInstalled, QStringLiteral("no web view library at %1").arg(library.filePath())};
    // Without it Qt WebEngine's context fails to start (the offscreen platform has none).
    const QOpenGLContext *share = QOpenGLContext::globalShareContext();
    if (share ? !share->isValid() : !platformHasOpenGL())
        return {WebEngineProblem::noOpenGL, QStringLiteral("the platform \"%1\" gives no shared OpenGL context")
                                                .arg(QGuiApplication::platformName())};
    // The browser's sandbox refuses to run as root and ends the whole process.
    if (::geteuid() == 0 && qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") != QLatin1String("1")
        && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return {WebEngineProblem::sandboxAsRoot,
                QStringLiteral("running as root with the browser sandbox on (set QTWEBENGINE_DISABLE_SANDBOX=1)")};
    return {WebEngineProblem::none, {}};
}

} // namespace

QString webEngineUnavailableReason()
{
    return firstWebEngineProblem().second;
}

WebEngineProblem webEngineProblem()
{
    return firstWebEngineProblem().first;
}

bool webEngineRuntimeAvailable()
{
    return webEngineUnavailableReason().isEmpty();
}

namespace {

// The web view library, loaded after the shared OpenGL context is made (Qt WebEngine looks
// for it as it loads); null with the reason when Qt WebEngine cannot start here.
WebViewModule *startWebEngine(QString *error)
{
    if (const QString reason = webEngineUnavailableReason(); !reason.isEmpty()) {
        *error = reason;
        return nullptr;
    }
    if (const QString reason = makeSharedOpenGLContext(); !reason.isEmpty()) {
        *error = reason;
        return nullptr;
    }
    return loadWebViewModule(error);
}

} // namespace

QWebEngineProfile *createWebViewEnvironment(const QString &applicationSupportFolder)
{
    if (QWebEngineProfile *existing = profileSlot().get())
        return existing;
    if (const QString reason = webEngineUnavailableReason(); !reason.isEmpty())
        throw StateError(QStringLiteral("Qt WebEngine cannot start: %1").arg(reason));
    if (applicationSupportFolder.isEmpty())
        throw StateError(QStringLiteral("no folder for the web view data"));
    QString error;
    WebViewModule *module = startWebEngine(&error);
    if (!module)
        throw StateError(QStringLiteral("Qt WebEngine cannot start: %1").arg(error));
    const QString root = QDir(applicationSupportFolder).filePath(QStringLiteral("webview"));
    if (!QDir().mkpath(root))
        throw StateError(QStringLiteral("cannot create %1").arg(root));

    const WebViewModule::Profile made =
        module->createProfile(QLatin1String(kProfileName), QDir(root).filePath(QStringLiteral("storage")),
                              QDir(root).filePath(QStringLiteral("cache")), QCoreApplication::instance());
    profileSlot() = {made.object, made.profile};
    return profileSlot().get();
}

void setWebViewDataFolder(const QString &applicationSupportFolder)
{
    dataFolderSlot() = applicationSupportFolder;
}

QWebEngineProfile *webViewEnvironment()
{
    if (QWebEngineProfile *existing = profileSlot().get())
        return existing;
    if (dataFolderSlot().isEmpty())
        return nullptr;
    try {
        return createWebViewEnvironment(dataFolderSlot());
    } catch (const StateError &error) {
        qWarning("no web view environment: %s", qPrintable(error.message()));
        return nullptr;
    }
}

QWebEngineProfile *existingWebViewEnvironment()
{
    return profileSlot().get();
}

} // namespace quorin::webview

namespace quorin::webview {

std::unique_ptr<EmbeddedView> createEmbeddedView(EmbeddedView::Kind kind, QWidget *parent, EmbeddedView::Handlers handlers,
                                                 QString *error)
{
    QString reason;
    WebViewModule *module = startWebEngine(&reason);
    if (!module) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return module->createEmbeddedView(kind, parent, std::move(handlers));
}

int liveEmbeddedViewCount()
{
    WebViewModule *module = loadedModuleSlot();
    return module ? module->embeddedViewCount() : 0;
}

} // namespace quorin::webview
