#include "host/system_plugins.h"

#include "host/window_frame_layer.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkInformation>
#include <QScreen>
#include <QTimeZone>
#include <QUrl>

#include <sqlite3.h>

#include <cmath>

namespace quorin::host {

namespace {

engine::Connectivity::State stateOf(QNetworkInformation::Reachability reachability)
{
    using Reachability = QNetworkInformation::Reachability;
    switch (reachability) {
    case Reachability::Disconnected: return engine::Connectivity::State::none;
    case Reachability::Local:
    case Reachability::Site: return engine::Connectivity::State::local;
    case Reachability::Online: return engine::Connectivity::State::online;
    case Reachability::Unknown: break;
    }
    return engine::Connectivity::State::unknown;
}

QStringList localFiles(const QMimeData *mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

std::optional<qint64> readNumber(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

ConnectivityPlugin::ConnectivityPlugin() : m_context(std::make_unique<QObject>())
{
    m_loaded = QNetworkInformation::load(QStringLiteral("glib")) || QNetworkInformation::loadDefaultBackend();
    if (!m_loaded)
        return;
    QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, m_context.get(),
                     [this](QNetworkInformation::Reachability reachability) { m_listeners.deliver(stateOf(reachability)); });
}

ConnectivityPlugin::~ConnectivityPlugin() = default;

QString ConnectivityPlugin::unavailableReason() const
{
    return m_loaded ? QString() : QStringLiteral("no network information backend could be loaded");
}

engine::Connectivity::State ConnectivityPlugin::state() const
{
    QNetworkInformation *information = m_loaded ? QNetworkInformation::instance() : nullptr;
    return information ? stateOf(information->reachability()) : State::unknown;
}

engine::Connectivity::Subscription ConnectivityPlugin::listen(Handler handler)
{
    return m_listeners.add(std::move(handler));
}

FileDropPlugin::FileDropPlugin(QWidget *window) : m_window(window)
{
    if (!window)
        return;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

engine::FileDrop::Subscription FileDropPlugin::listen(Handler handler)
{
    return m_listeners.add(std::move(handler));
}

bool FileDropPlugin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (localFiles(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localFiles(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        m_listeners.deliver(paths);
        return true;
    }
    default:
        return false;
    }
}

void FileSelectorPlugin::openFiles(const Options &options, QObject *context, Handler handler)
{
    run(Kind::open, options, context, std::move(handler));
}

void FileSelectorPlugin::saveFile(const Options &options, QObject *context, Handler handler)
{
    run(Kind::save, options, context, std::move(handler));
}

void FileSelectorPlugin::chooseDirectory(const Options &options, QObject *context, Handler handler)
{
    run(Kind::directory, options, context, std::move(handler));
}

void FileSelectorPlugin::run(Kind kind, const Options &options, QObject *context, Handler handler)
{
    auto *dialog = new QFileDialog(m_window, options.title, options.initialDirectory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    switch (kind) {
    case Kind::open:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
    case Kind::save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!options.suggestedName.isEmpty())
            dialog->selectFile(options.suggestedName);
        break;
    case Kind::directory:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!options.nameFilters.isEmpty() && kind != Kind::directory)
        dialog->setNameFilters(options.nameFilters);
    QPointer<QObject> guard(context);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, guard, handler = std::move(handler)](int result) {
        if (!guard || !handler)
            return;
        handler(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

QString TimeZonePlugin::localTimeZone() const
{
    return QString::fromLatin1(QTimeZone::systemTimeZoneId());
}

QString ScreenBrightnessPlugin::device() const
{
    const QStringList devices = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return devices.isEmpty() ? QString() : devices.first();
}

QString ScreenBrightnessPlugin::unavailableReason() const
{
    return device().isEmpty() ? QStringLiteral("this machine has no backlight device") : QString();
}

std::optional<double> ScreenBrightnessPlugin::brightness() const
{
    const QString name = device();
    if (name.isEmpty())
        return std::nullopt;
    const QString folder = m_root + QLatin1Char('/') + name + QLatin1Char('/');
    const std::optional<qint64> value = readNumber(folder + QStringLiteral("brightness"));
    const std::optional<qint64> maximum = readNumber(folder + QStringLiteral("max_brightness"));
    if (!value || !maximum || *maximum <= 0)
        return std::nullopt;
    return std::clamp(double(*value) / double(*maximum), 0.0, 1.0);
}

bool ScreenBrightnessPlugin::setBrightness(double brightness)
{
    const QString name = device();
    const std::optional<qint64> maximum =
        name.isEmpty() ? std::nullopt : readNumber(m_root + QLatin1Char('/') + name + QStringLiteral("/max_brightness"));
    if (!maximum || *maximum <= 0)
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                       QStringLiteral("org.freedesktop.login1.Session"),
                                                       QStringLiteral("SetBrightness"));
    const auto value = uint(std::lround(std::clamp(brightness, 0.0, 1.0) * double(*maximum)));
    call << QStringLiteral("backlight") << name << value;
    return bus.call(call, QDBus::Block, 2'000).type() == QDBusMessage::ReplyMessage;
}

ScreenInfoPlugin::ScreenInfoPlugin() : m_context(std::make_unique<QObject>())
{
    const auto changed = [this] { m_listeners.deliver(); };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, m_context.get(), [this, changed](QScreen *screen) {
        follow(screen);
        changed();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, m_context.get(), changed);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, m_context.get(), changed);
}

ScreenInfoPlugin::~ScreenInfoPlugin() = default;

void ScreenInfoPlugin::follow(QScreen *screen)
{
    const auto changed = [this] { m_listeners.deliver(); };
    QObject::connect(screen, &QScreen::geometryChanged, m_context.get(), changed);
    QObject::connect(screen, &QScreen::availableGeometryChanged, m_context.get(), changed);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, m_context.get(), changed);
    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, m_context.get(), changed);
}

engine::ScreenInfo::Subscription ScreenInfoPlugin::listen(Handler handler)
{
    return m_listeners.add(std::move(handler));
}

std::vector<engine::ScreenInfo::Screen> ScreenInfoPlugin::screens() const
{
    std::vector<Screen> result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        result.push_back(Screen{screen->name(), screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio(),
                                screen->logicalDotsPerInch(), screen == primary});
    }
    return result;
}

QString SqlitePlugin::libraryVersion() const
{
    return QString::fromLatin1(sqlite3_libversion());
}

QString ClipboardPlugin::text() const
{
    return QGuiApplication::clipboard()->text();
}

void ClipboardPlugin::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QByteArray ClipboardPlugin::data(const QString &mimeType) const
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(mimeType) : QByteArray();
}

QStringList ClipboardPlugin::formats() const
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->formats() : QStringList();
}

void ClipboardPlugin::setData(const QMap<QString, QByteArray> &forms)
{
    auto *mime = new QMimeData;
    for (auto form = forms.begin(); form != forms.end(); ++form)
        mime->setData(form.key(), form.value());
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool UrlLauncherPlugin::launch(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

QString WindowToFrontPlugin::unavailableReason() const
{
    return m_frame ? QString() : QStringLiteral("the program has no window-frame layer");
}

void WindowToFrontPlugin::bringToFront()
{
    if (m_frame)
        m_frame->bringToFront();
}

} // namespace quorin::host
