#include "app/core/backend/backend_start.h"

#include "app/core/backend/backend_client.h"
#include "app/core/encrypted_text.h"
#include "app/core/config/environment.h"
#include "app/core/desktop_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>

#include <atomic>
#include <memory>

namespace quorin::backend {

namespace {
Q_LOGGING_CATEGORY(lcStart, "quorin.backend.start")

std::atomic_bool g_debugSession{false};
} // namespace

void setUseDebugBackendSession(bool debug)
{
    g_debugSession = debug;
}

bool useDebugBackendSession()
{
    return g_debugSession;
}

QCoro::Task<BackendClient *> startBackendClient()
{
    auto loading = loadEnvironment();
    const Environment environment = co_await loading;
    setEncryptionPassphrase(environment.encryptAESKey);
    const QUrl url(environment.supabaseUrl);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
        throw FormatError(QLatin1String(kConfigAssetKey) + QStringLiteral(": supabaseUrl is not an http(s) address"));
    BackendClientOptions options;
    options.storageKey = defaultStorageKey(url, useDebugBackendSession());
    std::unique_ptr<BackendClient> client(new BackendClient(url, environment.supabaseAnonKey, options));
    auto initialising = client->initialize();
    co_await initialising;
    qCInfo(lcStart) << "backend client started";
    co_return client.release();
}

QString loadDeviceId()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString path = QDir(folder).filePath(QStringLiteral("device_id"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromUtf8(existing.readAll()).trimmed();
        if (!QUuid::fromString(id).isNull())
            return id;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    makePrivateFolder(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("the device id cannot be stored in %1: %2").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(id.toUtf8());
    if (!file.commit())
        throw StateError(QStringLiteral("the device id cannot be stored in %1: %2").arg(path, file.errorString()));
    return id;
}

InitSupabaseController::~InitSupabaseController()
{
    release();
}

void InitSupabaseController::release()
{
    if (BackendClient *client = m_client.data()) {
        m_client.clear();
        client->dispose();
        // Deleted on the next turn of the event loop (whichever loop runs it): its own
        // signal handlers may be on the stack right now.
        QTimer::singleShot(0, QCoreApplication::instance(), [client = QPointer<BackendClient>(client)] { delete client.data(); });
    }
}

QCoro::Task<QPointer<BackendClient>> InitSupabaseController::buildAsync()
{
    // A rebuild replaces the client: the old one ends first.
    release();
    const quint64 start = ++m_starts;
    auto keepAlive = shared_from_this();
    auto starting = startBackendClient();
    std::unique_ptr<BackendClient> client(co_await starting);
    // Disposed or rebuilt while it started: nobody will read this client.
    if (!mounted() || start != m_starts)
        throw StateError(QStringLiteral("the container went away while its backend client started"));
    m_client = client.release();
    // A copy: QCoro moves from a non-const lvalue handed to co_return, which would clear
    // the member.
    const QPointer<BackendClient> started = m_client;
    co_return started;
}

void InitSupabaseController::dispose()
{
    ++m_starts;
    AsyncNotifier::dispose();
    release();
}

QPointer<BackendClient> startedBackendClient(state::ProviderContainer &container)
{
    if (container.isDisposed() || !container.exists(initSupabase))
        return {};
    const auto started = container.read(initSupabase);
    if (const QPointer<BackendClient> *client = started.valueOrNull())
        return *client;
    return {};
}

QCoro::Task<QString> DeviceIdController::buildAsync()
{
    co_return loadDeviceId();
}

QCoro::Task<QString> LocalTimeZoneController::buildAsync()
{
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (zone.isEmpty() || !QTimeZone(zone).isValid())
        throw StateError(QStringLiteral("the system names no time zone"));
    co_return QString::fromUtf8(zone);
}

QCoro::Task<> warmUpStartProviders(state::ProviderContainer &container)
{
    // Both loads start here, before either is awaited.
    auto client = container.notifier(initSupabase)->future();
    auto deviceId = container.notifier(deviceIdProvider)->future();
    (void)container.read(packageInfoProvider);
    (void)container.read(dateFormattingProvider);
    (void)container.read(localTimeZoneProvider);
    co_await client;
    co_await deviceId;
}

startup::AppModule backendModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("backend");
    module.warmUp.awaited.push_back([](state::ProviderContainer &container) { return warmUpStartProviders(container); });
    return module;
}

const state::Provider<PackageInfo> packageInfoProvider{"packageInfoProvider", [](state::Ref &) { return packageInfo(); }};

// Qt carries the locale data of every locale; there is nothing to load.
const state::Provider<DateFormattingReady> dateFormattingProvider{"dateFormattingProvider",
                                                                  [](state::Ref &) { return DateFormattingReady{}; }};

} // namespace quorin::backend
