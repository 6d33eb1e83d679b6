#pragma once

// The sign-in dialog: e-mail and password sign-in and sign-up, Apple and Google in the
// system browser, and the password-reset mail. Opened by the shell over the signed-out
// workspace with showSignInDialog().

#include "app/core/state/provider.h"
#include "app/features/auth/application/email_auth.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace quorin {

class AuthController;
class EmailConfirmationScreen;

namespace ui {
class LoadingSpinner;
class ModalDialogRoute;
class QuorinButton;
class TabKeyEventScope;
struct KeyEventInfo;
} // namespace ui

// The text the dialog shows for a refused sign-up.
QString emailAuthErrorMessage(EmailAuthExceptionType type);

// The product web site in front of "/terms" and "/privacy".
inline constexpr char kProductSiteUrl[] = "https://quorin.app";

// Opens an address in the system's browser through the launcher a start-up hook hands
// over (the program's URL-launcher plug-in; tests stand in for the browser here). With
// none set nothing opens and launchUrl answers false.
using UrlLauncher = std::function<bool(const QUrl &url)>;
void setUrlLauncher(UrlLauncher launcher);
bool launchUrl(const QUrl &url);

class SignInDialog : public QWidget {
    Q_OBJECT
public:
    explicit SignInDialog(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~SignInDialog() override;

    bool isEmailForm() const { return m_isEmailForm; }
    bool isSignUp() const { return m_isSignUp; }
    bool isForgotPassword() const { return m_isForgotPassword; }
    bool isBusy() const { return m_isBusy; }
    std::optional<bool> emailValid() const { return m_emailValid; }
    std::optional<bool> passwordValid() const { return m_passwordValid; }
    std::optional<bool> usernameValid() const { return m_usernameValid; }
    std::optional<bool> signInFailed() const { return m_signInFailed; }
    std::optional<bool> signUpFailed() const { return m_signUpFailed; }
    std::optional<bool> resetFailed() const { return m_resetFailed; }
    std::optional<EmailAuthExceptionType> signUpErrorType() const { return m_signUpErrorType; }
    // The text under the submit button, empty when none is shown.
    QString formMessage() const;

    // Mode controls, as their buttons run them.
    void showEmailForm();
    void toggleSignUp();
    void returnToLoginOptions();
    void showForgotPassword();
    void backToSignIn();

    QCoro::Task<> submitEmailAuth();
    QCoro::Task<> signInWithProvider(LoginType provider);
    QCoro::Task<> requestPasswordReset();
    // The submit button: sign-in or sign-up, or the reset mail in forgot-password mode.
    void submit();

    bool handleKey(const ui::KeyEventInfo &info);

    // The confirmation screen while one is shown.
    EmailConfirmationScreen *confirmationScreen() const;
    // Replaces the production/beta database switch's action (it ends the process).
    void setToggleDebugDb(std::function<void()> toggle) { m_toggleDebugDb = std::move(toggle); }

Q_SIGNALS:
    void signedIn();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildChoices(QWidget *page);
    void buildForm(QWidget *page);
    void refresh();
    void fitPagesToCurrent();
    void validate();
    bool formValid() const;
    void resetForm();
    void setBusy(bool busy);
    void finishSignIn();
    void showEmailAuthOutcome(bool signUp, const QString &email, const QString &password, const EmailAuthOutcome &outcome);
    void pushConfirmation(const QString &email, const QString &password);
    void closeConfirmation();

    std::shared_ptr<AuthController> m_controller;

    bool m_isEmailForm = false;
    bool m_isSignUp = false;
    bool m_isForgotPassword = false;
    bool m_isBusy = false;
    std::optional<bool> m_emailValid, m_passwordValid, m_usernameValid;
    std::optional<bool> m_signInFailed, m_signUpFailed, m_resetFailed;
    // What the form says of a sign-in or sign-up that failed for the service's sake, not
    // for what was typed.
    std::optional<QString> m_serviceProblem;
    std::optional<EmailAuthExceptionType> m_signUpErrorType;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_choices = nullptr;
    QWidget *m_form = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_username = nullptr;
    QLabel *m_emailMessage = nullptr;
    QLabel *m_passwordMessage = nullptr;
    QLabel *m_usernameMessage = nullptr;
    ui::QuorinButton *m_submit = nullptr;
    QLabel *m_submitLabel = nullptr;
    ui::LoadingSpinner *m_submitSpinner = nullptr;
    QLabel *m_formMessage = nullptr;
    QLabel *m_formTerms = nullptr;
    QWidget *m_formTermsGap = nullptr;
    QWidget *m_switchGap = nullptr;
    QWidget *m_returnGap = nullptr;
    QWidget *m_forgotGap = nullptr;
    ui::QuorinButton *m_switch = nullptr;
    QLabel *m_switchLabel = nullptr;
    ui::QuorinButton *m_return = nullptr;
    ui::QuorinButton *m_forgot = nullptr;
    ui::QuorinButton *m_backToSignIn = nullptr;
    ui::QuorinButton *m_dbSwitch = nullptr;
    QLabel *m_dbSwitchLabel = nullptr;
    QPointer<EmailConfirmationScreen> m_confirmation;
    ui::TabKeyEventScope *m_keyScope = nullptr;
    std::function<void()> m_toggleDebugDb;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

// Shows the dialog (480 by 600) over the root window.
ui::ModalDialogRoute *showSignInDialog(state::ProviderContainer &container);

} // namespace quorin
