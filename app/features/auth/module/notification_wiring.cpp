#include "app/features/auth/module/notification_wiring.h"

#include "app/core/backend/backend_start.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorin {

namespace {

// The signed-in user's id; the controller is made again only when it changes.
const state::Provider<QString> notificationUserIdProvider{QStringLiteral("notificationUserIdProvider"), [](state::Ref &ref) {
    const UserEntity user = ref.watch(authControllerProvider);
    return isRealUser(user) ? user.id : QString();
}};

const state::Provider<QString> notificationDeviceIdProvider{QStringLiteral("notificationDeviceIdProvider"), [](state::Ref &ref) {
    const auto deviceId = ref.watch(backend::deviceIdProvider);
    return deviceId.valueOrNull() ? *deviceId.valueOrNull() : QString();
}};

void showMainWindow()
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    QWidget *window = root ? root->window() : nullptr;
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

QCoro::Task<> storePayload(std::weak_ptr<LocalPrefController> prefs, NavigationPayload payload)
{
    const std::shared_ptr<LocalPrefController> held = prefs.lock();
    if (!held || !held->mounted())
        co_return;
    auto storing = held->update({.notificationPayload = payload});
    co_await storing;
}

// Runs the controller's set-up once the preference record has loaded.
void setUpWhenPrefsLoaded(state::ProviderContainer &container, const std::shared_ptr<NotificationController> &controller)
{
    QPointer<NotificationController> target = controller.get();
    state::ProviderContainer *providers = &container;
    // The controller can outlive the container (a later holder keeps it): the container
    // is read only while its preference controller is still mounted in it.
    const std::weak_ptr<LocalPrefController> containerAlive = container.notifier(localPrefControllerProvider);
    const auto setUp = [target](const LocalPrefEntity &prefs) {
        if (target)
            startTask(target->setUpToasts(prefs, {}), "setting up this device's notifications");
    };
    // After the first frame: the subscription dies with the controller.
    QTimer::singleShot(0, controller.get(), [providers, containerAlive, target, setUp] {
        const std::shared_ptr<LocalPrefController> alive = containerAlive.lock();
        if (!target || !alive || !alive->mounted() || providers->isDisposed())
            return;
        const auto prefs = providers->read(localPrefControllerProvider);
        if (const LocalPrefEntity *record = prefs.valueOrNull()) {
            setUp(*record);
            return;
        }
        auto waiting = std::make_shared<state::ProviderSubscription>();
        *waiting = providers->listen(localPrefControllerProvider, [waiting, target, setUp](const auto *, const auto &next) {
            if (!waiting->isActive())
                return;
            const LocalPrefEntity *record = next.valueOrNull();
            if (!target || record) {
                waiting->close();
                if (record)
                    setUp(*record);
            }
        });
    });
}

} // namespace

const state::Provider<std::shared_ptr<NotificationController>> notificationControllerProvider{
    QStringLiteral("notificationControllerProvider"), [](state::Ref &ref) {
        const QString userId = ref.watch(notificationUserIdProvider);
        const QString deviceId = ref.watch(notificationDeviceIdProvider);
        const QPointer<backend::BackendClient> client = ref.watch(authBackendClientProvider);
        std::weak_ptr<LocalPrefController> prefs = ref.container().notifier(localPrefControllerProvider);
        NotificationController::Hooks hooks;
        hooks.storePayload = [prefs](const NavigationPayload &payload) {
            startTask(storePayload(prefs, payload), "storing the clicked notification");
        };
        hooks.showMainWindow = showMainWindow;
        // Deleted later: the controller may be the sender of what made it go.
        return std::shared_ptr<NotificationController>(
            new NotificationController(client, userId, !userId.isEmpty(), deviceId, std::move(hooks)),
            [](NotificationController *controller) { controller->deleteLater(); });
    }};

state::ProviderSubscription keepNotificationsAlive(state::ProviderContainer &container)
{
    std::weak_ptr<SignOutSteps> steps = container.read(signOutStepsProvider);
    state::ProviderContainer *providers = &container;
    if (const std::shared_ptr<SignOutSteps> held = steps.lock()) {
        held->add([providers]() -> QCoro::Task<> {
            if (providers->isDisposed())
                co_return;
            const auto controller = providers->readIfExists(notificationControllerProvider);
            if (!controller || !*controller)
                co_return;
            // A pending second write of the row must not bring it back after the delete.
            named::cancel(QString::fromLatin1(NotificationRowStore::kSaveThrottleTag));
            QPointer<NotificationController> guard = controller->get();
            auto forgetting = guard->forgetDevice();
            co_await forgetting;
        });
    }
    state::ProviderSubscription subscription = container.listen(
        notificationControllerProvider,
        [providers](const auto *, const std::shared_ptr<NotificationController> &next) {
            if (next)
                setUpWhenPrefsLoaded(*providers, next);
        },
        false);
    if (const auto current = container.read(notificationControllerProvider))
        setUpWhenPrefsLoaded(container, current);
    return subscription;
}

} // namespace quorin
