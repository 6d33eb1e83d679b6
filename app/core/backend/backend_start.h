#pragma once

// The start of the backend client and the providers every container starts with.

#include "app/core/backend/backend_client.h"
#include "app/core/desktop_paths.h"
#include "app/core/startup/app_module.h"
#include "app/core/state/async_notifier.h"
#include "app/core/state/provider.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quorin::backend {


// When true, the session is stored under the debug key ("...-auth-token-debug"), so the
// production and the debug database keep separate sign-ins. Set by the start-up before
// the first container is built.
void setUseDebugBackendSession(bool debug);
bool useDebugBackendSession();

// Reads the configuration, copies its passphrase into the process-wide value, makes and
// initialises a new client and hands it to the caller, who owns it. Throws what the
// configuration load throws.
QCoro::Task<BackendClient *> startBackendClient();

// The device id: a UUID made on the first call and stored in the configuration folder.
QString loadDeviceId();

// The started client of this container. The controller owns it: the container's
// disposal (or a rebuild) ends and deletes it, so readers keep a QPointer.
class InitSupabaseController : public state::AsyncNotifier<QPointer<BackendClient>> {
public:
    ~InitSupabaseController() override;

protected:
    QCoro::Task<QPointer<BackendClient>> buildAsync() override;
    void dispose() override;

private:
    void release();
    QPointer<BackendClient> m_client;
    quint64 m_starts = 0;
};

// The container's started client; null while it starts, when it failed or once the
// container is disposed.
QPointer<BackendClient> startedBackendClient(state::ProviderContainer &container);

class DeviceIdController : public state::AsyncNotifier<QString> {
protected:
    QCoro::Task<QString> buildAsync() override;
};

// The IANA name of the system's zone; an error when the system names none.
class LocalTimeZoneController : public state::AsyncNotifier<QString> {
protected:
    QCoro::Task<QString> buildAsync() override;
};

// The value of the date-formatting provider: nothing but "ready".
struct DateFormattingReady {
    bool operator==(const DateFormattingReady &) const = default;
};

inline const state::NotifierProvider<InitSupabaseController> initSupabase{"initSupabase"};

// The container's started client, watched through `ref`; null while none is started. It
// never starts one.
inline QPointer<BackendClient> watchStartedClient(state::Ref &ref)
{
    if (!ref.container().exists(initSupabase))
        return nullptr;
    const auto started = ref.watch(initSupabase);
    if (const QPointer<BackendClient> *client = started.valueOrNull())
        return *client;
    return nullptr;
}
inline const state::NotifierProvider<DeviceIdController> deviceIdProvider{"deviceIdProvider"};
inline const state::NotifierProvider<LocalTimeZoneController> localTimeZoneProvider{"localTimeZoneProvider"};
extern const state::Provider<PackageInfo> packageInfoProvider;
extern const state::Provider<DateFormattingReady> dateFormattingProvider;

// Every container's start-up providers, as a module of the program.
startup::AppModule backendModule();

// The start-up part of a container's warm-up: waits for the started client and the
// device id (both run at once; the first failure is rethrown) and starts the package
// information, date formatting and local time zone without waiting for them. The
// container must outlive the wait.
QCoro::Task<> warmUpStartProviders(state::ProviderContainer &container);

} // namespace quorin::backend
