#include "app/features/auth/application/auth_controller.h"

#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/left_from_error.h"
#include "app/core/flags/app_flags.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/user_repository.h"
#include "app/features/auth/realtime/auth_repository.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QObject>

Q_LOGGING_CATEGORY(lcAuth, "quorin.auth")

namespace quorin {

namespace {

UserEntity withoutBadge(UserEntity user)
{
    user.badge = 0;
    return user;
}

} // namespace

const state::Provider<backend::BackendClient *> authBackendClientProvider{
    QStringLiteral("authBackendClientProvider"), [](state::Ref &ref) -> backend::BackendClient * {
        // The container's own client once its start has run; never starts one here.
        if (ref.container().exists(backend::initSupabase)) {
            const auto started = ref.watch(backend::initSupabase);
            if (const QPointer<backend::BackendClient> *client = started.valueOrNull())
                return client->data();
        }
        return nullptr;
    }};

const state::NotifierProvider<AuthController> authControllerProvider{QStringLiteral("authControllerProvider")};

const state::Provider<LocalPrefReset> localPrefResetProvider{
    QStringLiteral("localPrefResetProvider"), [](state::Ref &) -> LocalPrefReset {
        return [](state::ProviderContainer &container) -> QCoro::Task<> {
            const auto controller = container.notifier(localPrefControllerProvider);
            auto resetting = controller->reset();
            co_await resetting;
        };
    }};

UserEntity userFromAuthUser(const backend::AuthUser &user)
{
    QJsonObject merged = user.json;
    const QJsonObject metadata = user.userMetadata();
    for (auto it = metadata.begin(); it != metadata.end(); ++it)
        merged.insert(it.key(), it.value());
    try {
        return userEntityFromJson(merged);
    } catch (const std::exception &) {
        // A metadata value this build cannot read must not lose the sign-in.
        qCWarning(lcAuth) << "the session user's metadata could not be read";
    }
    try {
        return userEntityFromJson(user.json);
    } catch (const std::exception &) {
    }
    UserEntity fallback;
    fallback.id = user.id();
    if (!user.email().isEmpty())
        fallback.email = user.email();
    return fallback;
}

AuthController::AuthController() = default;
AuthController::~AuthController() = default;

backend::BackendClient *AuthController::client() const
{
    return m_client;
}

UserEntity AuthController::build()
{
    m_client = ref().watch(authBackendClientProvider);
    m_repository.reset();
    if (!m_client || m_client->isDisposed())
        return placeholderUser();
    m_repository = std::make_shared<AuthRepository>(m_client);

    std::weak_ptr<AuthController> weak = std::static_pointer_cast<AuthController>(shared_from_this());
    QPointer<backend::BackendClient> client = m_client;
    AuthStateHooks hooks;
    hooks.currentUser = [client]() -> std::optional<UserEntity> {
        if (!client)
            return std::nullopt;
        const std::optional<backend::AuthUser> user = client->auth().currentUser();
        return user ? std::optional<UserEntity>(userFromAuthUser(*user)) : std::nullopt;
    };
    hooks.onUser = [weak](const std::optional<UserEntity> &user) {
        const std::shared_ptr<AuthController> self = weak.lock();
        if (!self || !self->mounted() || self->m_endingSession)
            return;
        self->setUserState(user);
        // A browser sign-in completes here, not in afterSignIn: identify the user now.
        if (user && isRealUser(*user))
            self->identify(*user);
        self->refreshSignedInFlag();
    };
    m_repository->listenAuthState(std::move(hooks));

    auto loading = fetchUser();
    Q_UNUSED(loading);

    const std::optional<backend::AuthUser> sessionUser = m_client->auth().currentUser();
    return sessionUser ? userFromAuthUser(*sessionUser) : placeholderUser();
}

void AuthController::dispose()
{
    m_repository.reset();
}

namespace {
// The profile is sent once per signed-in user and process, not at every container.
QString &identifiedUserId()
{
    static QString id;
    return id;
}
} // namespace

QCoro::Task<> AuthController::subscribeRealtime(RealtimeHandlers handlers)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    std::shared_ptr<AuthRepository> repository = m_repository;
    if (!repository || !m_client || !m_client->auth().currentUser())
        co_return;
    std::weak_ptr<AuthController> weak = self;
    handlers.onUserChanged = [weak](const UserEntity &user) {
        if (const auto controller = weak.lock(); controller && controller->mounted())
            controller->setUserState(user);
    };
    auto subscribing = repository->subscribeRealtime(std::move(handlers));
    co_await subscribing;
}

QCoro::Task<> AuthController::subscribeDeviceChannel(QString deviceId, std::function<void(const QJsonObject &)> onNotification)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    std::shared_ptr<AuthRepository> repository = m_repository;
    if (!repository || !m_client || !m_client->auth().currentUser())
        co_return;
    auto subscribing = repository->subscribeDeviceChannel(std::move(deviceId), std::move(onNotification));
    co_await subscribing;
}

bool AuthController::isRealtimeSubscribed() const
{
    return m_repository && m_repository->isRealtimeSubscribed();
}

bool AuthController::isDeviceChannelSubscribed() const
{
    return m_repository && m_repository->isDeviceChannelSubscribed();
}

QCoro::Task<> AuthController::refreshSessionIfExpired()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    std::shared_ptr<AuthRepository> repository = m_repository;
    if (!repository || !m_client || !m_client->auth().currentUser())
        co_return;
    auto refreshing = repository->refreshSessionIfExpired();
    co_await refreshing;
}

void AuthController::setUserState(std::optional<UserEntity> user)
{
    UserEntity next = user ? std::move(*user) : placeholderUser();
    if (const UserEntity *current = stateOrNull(); current && withoutBadge(*current) == withoutBadge(next))
        return;
    setState(std::move(next));
}

void AuthController::refreshSignedInFlag()
{
    // A disposed controller no longer knows who is signed in; its successor does.
    if (!mounted())
        return;
    const UserEntity *user = stateOrNull();
    signedInNotifier().setValue(user && isRealUser(*user));
}

void AuthController::identify(const UserEntity &user)
{
    if (identifiedUserId() == user.id)
        return;
    identifiedUserId() = user.id;
    auto sending = identifyUser(user.id, user.email);
    Q_UNUSED(sending);
}

QCoro::Task<std::optional<UserEntity>> AuthController::fetchUser()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    backend::BackendClient *backendClient = client();
    if (!backendClient)
        co_return std::nullopt;
    const std::optional<backend::AuthUser> sessionUser = backendClient->auth().currentUser();
    if (!sessionUser)
        co_return std::nullopt;
    const UserRepository repository(backendClient);
    auto reading = repository.fetchUser(sessionUser->id());
    const Result<UserEntity> row = co_await reading;
    if (row.isFailure())
        co_return std::nullopt; // already reported; the state stays
    if (mounted())
        updateUser(row.value());
    co_return row.value();
}

void AuthController::updateUser(UserEntity user, std::optional<bool> skipAuthMetadata)
{
    if (const UserEntity *current = stateOrNull(); current && *current == user)
        return;
    setUserState(user);
    if (!m_client || !isRealUser(user))
        return;
    const UserRepository repository(m_client);
    auto saving = repository.updateUser(std::move(user), skipAuthMetadata);
    Q_UNUSED(saving);
}

QCoro::Task<> AuthController::afterSignIn()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    auto loading = fetchUser();
    co_await loading;
    if (!mounted())
        co_return;
    if (const UserEntity *user = stateOrNull(); user && isRealUser(*user))
        identify(*user);
    refreshSignedInFlag();
}

QCoro::Task<> AuthController::handleAuthFailure(std::exception_ptr error)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    if (error)
        failureFromError(error);
    setUserState(std::nullopt);
    refreshSignedInFlag();
    co_return;
}

QCoro::Task<> AuthController::resetLocalPrefs()
{
    if (!mounted())
        co_return;
    const LocalPrefReset reset = ref().read(localPrefResetProvider);
    if (!reset)
        co_return;
    try {
        auto resetting = reset(ref().container());
        co_await resetting;
    } catch (...) {
        failureFromError(std::current_exception());
    }
}

QCoro::Task<std::optional<Failure>> AuthController::endSession()
{
    std::optional<Failure> failure;
    if (backend::BackendClient *backendClient = client(); backendClient && !backendClient->isDisposed()) {
        try {
            // Ends the session locally as well when the service fails.
            auto signingOut = backendClient->auth().signOut();
            co_await signingOut;
        } catch (...) {
            failure = failureFromError(std::current_exception());
        }
    }
    // Cleared whatever the backend answered: nothing of this user stays on the device.
    try {
        auto clearing = db::appDatabase().clearAllTables();
        co_await clearing;
    } catch (...) {
        const Failure cleared = failureFromError(std::current_exception());
        if (!failure)
            failure = cleared;
    }
    co_return failure;
}

QCoro::Task<UnitResult> AuthController::signOut()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    m_endingSession = true;
    auto resetting = resetLocalPrefs();
    co_await resetting;
    auto ending = endSession();
    const std::optional<Failure> failure = co_await ending;
    m_endingSession = false;
    identifiedUserId().clear();
    setUserState(std::nullopt);
    refreshSignedInFlag();
    if (failure)
        co_return UnitResult(*failure);
    co_return UnitResult(Unit{});
}

QCoro::Task<UnitResult> AuthController::deleteAccount()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    const UserEntity *current = stateOrNull();
    if (!current || !isRealUser(*current))
        co_return UnitResult(Unit{});
    const QString userId = current->id;
    m_endingSession = true;
    auto tracking = trackEvent(QStringLiteral("delete_account"), {}, userId);
    Q_UNUSED(tracking);
    auto resetting = resetLocalPrefs();
    co_await resetting;

    std::optional<Failure> deleteFailure;
    backend::BackendClient *backendClient = client();
    if (!backendClient || backendClient->isDisposed()) {
        deleteFailure = Failure::badRequest(QStringLiteral("no backend connection"));
    } else {
        try {
            const QJsonObject body{{QStringLiteral("from_id"), userId}};
            auto deleting = backendClient->invokeFunction(QStringLiteral("delete_user"), body);
            co_await deleting;
        } catch (...) {
            deleteFailure = failureFromError(std::current_exception());
        }
    }
    // Signed out either way, so a failed deletion does not sign the user in again at
    // the next start as if nothing had been asked.
    auto ending = endSession();
    co_await ending;
    m_endingSession = false;
    identifiedUserId().clear();
    setUserState(std::nullopt);
    refreshSignedInFlag();
    if (deleteFailure) {
        qCWarning(lcAuth) << "the account was not deleted";
        co_return UnitResult(Failure::badRequest(QString::fromLatin1(kDeleteAccountFailedMessage)));
    }
    co_return UnitResult(Unit{});
}

QCoro::Task<bool> AuthController::isEmailRegistered(QString email)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    backend::BackendClient *backendClient = client();
    if (!backendClient)
        co_return false;
    try {
        backend::TableQuery query = backendClient->from(QStringLiteral("users"));
        query.eq(QStringLiteral("email"), email);
        auto selecting = query.select();
        const QJsonArray rows = co_await selecting;
        co_return rows.size() == 1;
    } catch (...) {
        failureFromError(std::current_exception());
        co_return false;
    }
}

} // namespace quorin
