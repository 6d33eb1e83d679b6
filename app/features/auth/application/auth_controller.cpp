#include "app/features/auth/application/auth_controller.h"

#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/core/startup/guide_task_rows.h"
#include "app/db/local_data.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/feedback_store.h"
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

void track(const QString &event)
{
    startTask(trackEvent(event), "tracking an event");
}

// A started task whose value nobody waits for: the value is dropped on purpose, failures
// are logged by startTask.
template<typename T>
QCoro::Task<> withoutValue(QCoro::Task<T> task)
{
    const T value = co_await task;
    (void)value;
}

// A report that cannot be filed is dropped (and logged) by the feedback store; its
// answer changes nothing here.
QCoro::Task<> fileFeedbackReport(QString text)
{
    auto reporting = reportErrorFeedback(std::move(text));
    const std::optional<UnitResult> filed = co_await reporting;
    (void)filed;
}

} // namespace

const state::Provider<QPointer<backend::BackendClient>> authBackendClientProvider{
    QStringLiteral("authBackendClientProvider"), [](state::Ref &ref) -> QPointer<backend::BackendClient> {
        // The container's own client once its start has run; never starts one here. The
        // warm-up awaits the start before anything reads this controller.
        if (!ref.container().exists(backend::initSupabase))
            return nullptr;
        const auto started = ref.watch(backend::initSupabase);
        if (const QPointer<backend::BackendClient> *client = started.valueOrNull())
            return *client;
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

void SignOutSteps::add(std::function<QCoro::Task<>()> step)
{
    m_steps.push_back(std::move(step));
}

QCoro::Task<> SignOutSteps::run()
{
    const std::vector<std::function<QCoro::Task<>()>> steps = m_steps;
    for (const auto &step : steps) {
        try {
            auto running = step();
            co_await running;
        } catch (...) {
            qCWarning(lcAuth).noquote() << "a sign-out step failed:" << describeException(std::current_exception());
        }
    }
}

const state::Provider<std::shared_ptr<SignOutSteps>> signOutStepsProvider{
    QStringLiteral("signOutStepsProvider"), [](state::Ref &) { return std::make_shared<SignOutSteps>(); }};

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

QPointer<backend::BackendClient> AuthController::client() const
{
    return m_client;
}

std::shared_ptr<AuthRepository> AuthController::authRepository() const
{
    // A disposed controller has let its repository go; the screens' operations still
    // reach the service through one of their own.
    return m_repository ? m_repository : std::make_shared<AuthRepository>(m_client);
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
    hooks.guideTasks = startup::buildGuideTaskRows;
    m_repository->listenAuthState(std::move(hooks));

    startTask(withoutValue(fetchUser()), "loading the signed-in user's row");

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
    if (const UserEntity *current = stateOrNull(); current && withoutBadge(*current) == withoutBadge(next)) {
        // A badge-only change would rebuild every watcher; the state still takes the new
        // badge, telling nobody, so the next comparison (a focus's badge reset) sees the
        // counter the backend holds.
        if (current->badge != next.badge)
            setStateQuietly(std::move(next));
        return;
    }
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
    startTask(identifyUser(user.id, user.email), "identifying the signed-in user");
}

QCoro::Task<std::optional<UserEntity>> AuthController::fetchUser()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    const QPointer<backend::BackendClient> backendClient = client();
    if (!backendClient)
        co_return std::nullopt;
    const std::optional<backend::AuthUser> sessionUser = backendClient->auth().currentUser();
    if (!sessionUser)
        co_return std::nullopt;
    const UserRepository repository(backendClient);
    auto reading = repository.fetchUser(sessionUser->id());
    const Result<UserEntity> row = co_await reading;
    if (row.isFailure()) {
        // Already reported; the state stays, and what it holds is all there is to go by.
        if (mounted())
            m_userRowAnswered.setValue(true);
        co_return std::nullopt;
    }
    if (mounted()) {
        updateUser(row.value());
        m_userRowAnswered.setValue(true);
    }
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
    // The save goes on without a waiter; a failed write is logged where it runs.
    startTask(withoutValue(repository.updateUser(std::move(user), skipAuthMetadata)), "saving the user");
}

QCoro::Task<> AuthController::saveLastGmailHistoryIds(QMap<QString, QString> historyIds)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    const UserEntity *current = stateOrNull();
    const QPointer<backend::BackendClient> backendClient = client();
    if (!current || !isRealUser(*current) || !backendClient || !backendClient->auth().currentUser())
        co_return;
    UserEntity user = *current;
    QMap<QString, QString> merged = user.lastGmailHistoryIds.value_or(QMap<QString, QString>());
    bool changed = false;
    for (auto it = historyIds.cbegin(); it != historyIds.cend(); ++it) {
        auto known = merged.find(it.key());
        if (known != merged.end() && *known == it.value())
            continue;
        merged.insert(it.key(), it.value());
        changed = true;
    }
    // The row is written whole, badge included: a save that changes no history id would
    // only overwrite what the backend has counted since.
    if (!changed)
        co_return;
    user.lastGmailHistoryIds = merged;
    const UserRepository repository(backendClient);
    auto saving = repository.updateUser(std::move(user));
    const Result<UserEntity> saved = co_await saving;
    if (saved.isFailure() || !mounted())
        co_return;
    setUserState(saved.value());
}

QCoro::Task<> AuthController::afterSignIn()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    shellNotifiers().currentTab.setValue(TabType::home);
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
    if (const QPointer<backend::BackendClient> backendClient = client(); backendClient && !backendClient->isDisposed()) {
        try {
            // Ends the session locally as well when the service fails.
            auto signingOut = backendClient->auth().signOut();
            co_await signingOut;
        } catch (...) {
            failure = failureFromError(std::current_exception());
        }
    }
    // Cleared whatever the backend answered: nothing of this user stays on the device.
    auto clearing = db::clearLocalData();
    const UnitResult cleared = co_await clearing;
    if (cleared.isFailure() && !failure)
        failure = cleared.failure();
    co_return failure;
}

QCoro::Task<UnitResult> AuthController::signOut()
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    m_endingSession = true;
    if (mounted()) {
        const std::shared_ptr<SignOutSteps> steps = ref().read(signOutStepsProvider);
        auto stepping = steps->run();
        co_await stepping;
    }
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
    startTask(trackEvent(QStringLiteral("delete_account"), {}, userId), "tracking the account deletion");

    std::optional<Failure> deleteFailure;
    const QPointer<backend::BackendClient> backendClient = client();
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
    // The preferences go only with the account: after a failed deletion they stay for
    // the next sign-in. Reset while the session is still there.
    if (!deleteFailure) {
        auto resetting = resetLocalPrefs();
        co_await resetting;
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
    const QPointer<backend::BackendClient> backendClient = client();
    if (!backendClient)
        co_return false;
    const UserRepository users(backendClient);
    auto looking = users.isEmailRegistered(std::move(email));
    const Result<bool> registered = co_await looking;
    // A failed look-up has been reported by the repository; it reads as "not registered".
    co_return registered.isValue() && registered.value();
}

QCoro::Task<> AuthController::finishEmailSignIn()
{
    try {
        auto finishing = afterSignIn();
        co_await finishing;
    } catch (...) {
        qCWarning(lcAuth) << "after sign-in failed";
        track(QStringLiteral("login_email_fail"));
    }
}

QCoro::Task<EmailAuthOutcome> AuthController::failEmailAuth(bool signUp, EmailAuthAnswer answer)
{
    const Failure failure = answer.sessionStarted.failure();
    const bool refused = answer.serviceErrorCode.has_value();
    qCWarning(lcAuth) << (refused ? "auth error on" : "error on") << (signUp ? "sign-up" : "sign-in")
                      << answer.serviceErrorCode.value_or(QString());
    if (mounted()) {
        setUserState(std::nullopt);
        refreshSignedInFlag();
    }
    const QString report = (refused ? QStringLiteral("on AuthException / isOnSignupWithEmail ")
                                    : QStringLiteral("isOnSignupWithEmail ")) +
                           (signUp ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" / ") +
                           failure.message().value_or(QString());
    startTask(fileFeedbackReport(report), "filing the sign-in error report");
    track(QStringLiteral("login_email_fail"));
    std::optional<EmailAuthExceptionType> refusal;
    if (refused)
        refusal = emailAuthExceptionTypeForCode(*answer.serviceErrorCode);
    co_return EmailAuthOutcome{Result<EmailAuthStep>(failure), refusal, answer.serviceMessage, answer.unreachable};
}

QCoro::Task<EmailAuthOutcome> AuthController::signInWithEmail(QString email, QString password)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    track(QStringLiteral("onboarding_email"));
    const std::shared_ptr<AuthRepository> repository = authRepository();
    auto signingIn = repository->signInWithPassword(std::move(email), password);
    EmailAuthAnswer answer = co_await signingIn;
    password.fill(QChar(u'\0'));
    if (answer.sessionStarted.isFailure()) {
        auto failing = failEmailAuth(false, std::move(answer));
        co_return co_await failing;
    }
    auto finishing = finishEmailSignIn();
    co_await finishing;
    co_return EmailAuthOutcome{Result<EmailAuthStep>(EmailAuthStep::signedIn), std::nullopt};
}

QCoro::Task<EmailAuthOutcome> AuthController::signUpWithEmail(QString email, QString password, QString username)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    track(QStringLiteral("onboarding_email"));
    const std::shared_ptr<AuthRepository> repository = authRepository();
    auto signingUp = repository->signUp(std::move(email), password, std::move(username), QString::fromLatin1(kLoginCallbackUrl));
    EmailAuthAnswer answer = co_await signingUp;
    password.fill(QChar(u'\0'));
    if (answer.sessionStarted.isFailure()) {
        auto failing = failEmailAuth(true, std::move(answer));
        co_return co_await failing;
    }
    if (!answer.sessionStarted.value()) {
        track(QStringLiteral("signup_email_waiting_confirm"));
        co_return EmailAuthOutcome{Result<EmailAuthStep>(EmailAuthStep::awaitingConfirmation), std::nullopt};
    }
    auto finishing = finishEmailSignIn();
    co_await finishing;
    co_return EmailAuthOutcome{Result<EmailAuthStep>(EmailAuthStep::signedIn), std::nullopt};
}

QCoro::Task<UnitResult> AuthController::signInWithBrowser(LoginType provider, std::function<bool(const QUrl &)> openInBrowser)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    if (provider == LoginType::email)
        co_return UnitResult(Failure::badRequest(QStringLiteral("e-mail is not a browser sign-in")));
    const QString name = provider == LoginType::google ? QStringLiteral("google") : QStringLiteral("apple");
    track(QStringLiteral("onboarding_") + name);
    const Result<QUrl> address = authRepository()->browserSignInUrl(name, QString::fromLatin1(kLoginCallbackUrl));
    if (address.isFailure()) {
        qCWarning(lcAuth) << "the browser sign-in could not start";
        co_return UnitResult(address.failure());
    }
    if (!openInBrowser || !openInBrowser(address.value()))
        qCWarning(lcAuth) << "the browser could not be opened";
    if (mounted()) {
        try {
            auto finishing = afterSignIn();
            co_await finishing;
        } catch (...) {
            qCWarning(lcAuth) << "the browser sign-in could not start";
            co_return leftFromError<Unit>();
        }
    }
    co_return UnitResult(Unit{});
}

QCoro::Task<UnitResult> AuthController::requestPasswordReset(QString email)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    email = email.trimmed();
    if (!mounted())
        co_return UnitResult(Failure::badRequest(QStringLiteral("the sign-in has ended")));
    // No lookup in "users" first: signed out, the service shows nobody's row, and it
    // answers a reset request alike for known and unknown addresses.
    const QPointer<backend::BackendClient> backendClient = client();
    if (!backendClient)
        co_return UnitResult(Failure::badRequest(QStringLiteral("no backend connection")));
    const UserRepository users(backendClient);
    auto sending = users.requestPasswordReset(email);
    const bool sent = co_await sending;
    if (!sent)
        co_return UnitResult(Failure::badRequest(QStringLiteral("the password reset mail was not sent")));
    co_return UnitResult(Unit{});
}

QCoro::Task<UnitResult> AuthController::retrySignInAfterConfirmation(QString email, QString password)
{
    auto self = std::static_pointer_cast<AuthController>(shared_from_this());
    const std::shared_ptr<AuthRepository> repository = authRepository();
    auto signingIn = repository->signInWithPassword(std::move(email), password);
    const EmailAuthAnswer answer = co_await signingIn;
    password.fill(QChar(u'\0'));
    if (answer.sessionStarted.isFailure()) {
        // Typically "email_not_confirmed" until the link in the mail has been followed.
        if (answer.serviceErrorCode)
            qCInfo(lcAuth) << "sign-in not possible yet:" << *answer.serviceErrorCode;
        else
            qCWarning(lcAuth) << "the sign-in retry failed";
        co_return UnitResult(answer.sessionStarted.failure());
    }
    if (mounted()) {
        try {
            auto finishing = afterSignIn();
            co_await finishing;
        } catch (...) {
            qCWarning(lcAuth) << "the sign-in retry failed";
            co_return leftFromError<Unit>();
        }
    }
    track(QStringLiteral("signup_email_confirm_success"));
    co_return UnitResult(Unit{});
}

void AuthController::trackSignInStep(const QString &event)
{
    startTask(trackEvent(event), "sign-in step event");
}

} // namespace quorin
