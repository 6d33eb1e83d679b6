#pragma once

// The signed-in user of the whole application. Screens and controllers read the state
// of "authControllerProvider"; it is `placeholderUser()` while nobody is signed in and
// is never empty. This controller alone writes `signedInNotifier()`.

#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/auth/application/email_auth.h"
#include "app/features/auth/data/user_entity.h"
#include "app/features/auth/realtime/auth_repository.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJsonObject;

namespace quorin {

namespace backend {
class BackendClient;
class BackendError;
struct AuthUser;
} // namespace backend

// The redirect address of the browser sign-in and of the sign-up confirmation mail.
inline constexpr char kLoginCallbackUrl[] = "com.brinvault.plovet://login-callback/";

// Shown when the backend did not delete the account.
inline constexpr char kDeleteAccountFailedMessage[] =
    "Your account could not be deleted. You have been signed out on this device; please sign in and try again.";

// The `UserEntity` of an auth user: its JSON with the user metadata laid over it, so a
// metadata key replaces an auth key of the same name.
UserEntity userFromAuthUser(const backend::AuthUser &user);

// Resets the device-local preference record before a sign-out or account deletion: the
// container's local preference controller's reset() unless overridden.
using LocalPrefReset = std::function<QCoro::Task<>(state::ProviderContainer &container)>;
extern const state::Provider<LocalPrefReset> localPrefResetProvider;

// Steps that a sign-out runs before it ends the session, while the user's token still
// serves: the modules of the container add them at its warm-up. A failing step does not
// stop the sign-out.
class SignOutSteps {
public:
    void add(std::function<QCoro::Task<>()> step);
    QCoro::Task<> run();

private:
    std::vector<std::function<QCoro::Task<>()>> m_steps;
};
extern const state::Provider<std::shared_ptr<SignOutSteps>> signOutStepsProvider;

class AuthController : public state::Notifier<UserEntity> {
public:
    AuthController();
    ~AuthController() override;

    // Listens to the auth state, starts fetchUser without waiting and returns the
    // session user, or the placeholder without a session.
    UserEntity build() override;

    // Replaces the state unless only the badge differs, in which case the state takes the
    // new badge without notifying its watchers; none means the placeholder.
    void setUserState(std::optional<UserEntity> user);
    // True once the backend has answered the read of the signed-in user's row since the
    // build, with the row or with a failure (until then the state holds what the session
    // knows of the user, without the row's fields).
    ValueNotifier<bool> &userRowAnswered() { return m_userRowAnswered; }
    // signedInNotifier() = the state holds a real user.
    void refreshSignedInFlag();

    // Reloads the session user's row of "users" and publishes it when it differs. None
    // without a session or when the read fails (the state is left as it is).
    QCoro::Task<std::optional<UserEntity>> fetchUser();
    // Publishes `user` and saves its row (and, unless skipped, the auth metadata) when
    // it differs from the state.
    void updateUser(UserEntity user, std::optional<bool> skipAuthMetadata = std::nullopt);
    // Merges the newest Gmail history id handled per account address into the user's
    // lastGmailHistoryIds (a given address replaces its old id) and saves the user; the
    // saved user becomes the state. Nothing for the placeholder or without a session;
    // a failed save changes nothing.
    QCoro::Task<> saveLastGmailHistoryIds(QMap<QString, QString> historyIds);
    // After a password sign-in: reloads the row, identifies the user, sets the flag.
    QCoro::Task<> afterSignIn();
    // A sign-in or sign-up failed: reports it and returns to the signed-out state.
    QCoro::Task<> handleAuthFailure(std::exception_ptr error);

    // Resets the local preferences, signs out at the backend and clears every local
    // table; the device ends signed out whatever the backend answered. The failure
    // says the backend sign-out failed.
    QCoro::Task<UnitResult> signOut();
    // The same after the backend's "delete_user" function. A failure means the account
    // was not deleted (the device is signed out all the same): tell the user so.
    QCoro::Task<UnitResult> deleteAccount();

    // True when a row of "users" has this e-mail; false when none or on any failure.
    QCoro::Task<bool> isEmailRegistered(QString email);

    // ---- the sign-in screens' operations --------------------------------------------
    // Each reports its failures (error report, analytics) itself; the screens only show
    // the outcome. Passwords are sent exactly as given and never logged.

    // The e-mail sign-in; signed in, the user's row is loaded and the flag set.
    QCoro::Task<EmailAuthOutcome> signInWithEmail(QString email, QString password);
    // The e-mail sign-up with "username" in the metadata: signed in at once, or waiting
    // for the confirmation mail.
    QCoro::Task<EmailAuthOutcome> signUpWithEmail(QString email, QString password, QString username);
    // Opens `provider`'s sign-in in the browser through `openInBrowser`; the sign-in
    // completes later through the callback link. A failure means it could not start.
    QCoro::Task<UnitResult> signInWithBrowser(LoginType provider, std::function<bool(const QUrl &)> openInBrowser);
    // Asks the auth service for the password-reset mail of the address; a failure when
    // the service refused or could not be reached.
    QCoro::Task<UnitResult> requestPasswordReset(QString email);
    // A step the user took on the sign-in screens ("login_email_signup", ...), as a usage
    // event.
    void trackSignInStep(const QString &event);
    // While a sign-up waits for its confirmation: tries the password sign-in again. A
    // failure (typically "email_not_confirmed") leaves everything as it was.
    QCoro::Task<UnitResult> retrySignInAfterConfirmation(QString email, QString password);

    // The session's realtime channels; each does nothing without a session user. Changes
    // of the user's own row replace the state (badge-only changes excepted).
    QCoro::Task<> subscribeRealtime(RealtimeHandlers handlers);
    QCoro::Task<> subscribeDeviceChannel(QString deviceId, std::function<void(const QJsonObject &)> onNotification);
    bool isRealtimeSubscribed() const;
    bool isDeviceChannelSubscribed() const;
    QCoro::Task<> refreshSessionIfExpired();

protected:
    void dispose() override;

private:
    QPointer<backend::BackendClient> client() const;
    std::shared_ptr<AuthRepository> authRepository() const;
    // The end of a failed e-mail sign-in or sign-up: signed out, reported, tracked.
    QCoro::Task<EmailAuthOutcome> failEmailAuth(bool signUp, EmailAuthAnswer answer);
    // The e-mail sign-in's or sign-up's end once a session exists.
    QCoro::Task<> finishEmailSignIn();
    QCoro::Task<> resetLocalPrefs();
    QCoro::Task<std::optional<Failure>> endSession();
    void identify(const UserEntity &user);

    QPointer<backend::BackendClient> m_client;
    std::shared_ptr<AuthRepository> m_repository;
    bool m_endingSession = false;
    ValueNotifier<bool> m_userRowAnswered{false};
};

extern const state::NotifierProvider<AuthController> authControllerProvider;

} // namespace quorin
