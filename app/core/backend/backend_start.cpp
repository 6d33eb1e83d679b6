#include "app/core/backend/backend_start.h"

#include "app/core/backend/backend_client.h"
#include "app/core/encrypted_text.h"
#include "app/core/config/environment.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>

#include <atomic>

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
    if (BackendClient *previous = BackendClient::instance()) {
        BackendClient::setInstance(nullptr);
        previous->dispose();
        previous->deleteLater();
    }
    auto loading = loadEnvironment();
    const Environment environment = co_await loading;
    setEncryptionPassphrase(environment.encryptAESKey);
    const QUrl url(environment.supabaseUrl);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
        throw FormatError(QStringLiteral("supabaseUrl is not an http(s) address"));
    BackendClientOptions options;
    options.storageKey = defaultStorageKey(url, useDebugBackendSession());
    auto *client = new BackendClient(url, environment.supabaseAnonKey, options);
    QPointer<BackendClient> guard(client);
    BackendClient::setInstance(client);
    auto initialising = client->initialize();
    co_await initialising;
    if (!guard)
        throw StateError(QStringLiteral("the backend client was replaced while it started"));
    qCInfo(lcStart) << "backend client started";
    co_return client;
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
    QDir().mkpath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("the device id cannot be stored"));
    file.write(id.toUtf8());
    if (!file.commit())
        throw StateError(QStringLiteral("the device id cannot be stored"));
    return id;
}

QCoro::Task<BackendClient *> InitSupabaseController::buildAsync()
{
    auto starting = startBackendClient();
    BackendClient *client = co_await starting;
    co_return client;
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

const state::Provider<PackageInfo> packageInfoProvider{"packageInfoProvider", [](state::Ref &) { return packageInfo(); }};

// Qt carries the locale data of every locale; there is nothing to load.
const state::Provider<DateFormattingReady> dateFormattingProvider{"dateFormattingProvider",
                                                                  [](state::Ref &) { return DateFormattingReady{}; }};

} // namespace quorin::backend
