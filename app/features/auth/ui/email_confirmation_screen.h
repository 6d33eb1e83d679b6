#pragma once

// Shown after a sign-up that waits for the e-mail confirmation: each time the
// application becomes active again it retries the password sign-in.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorin {

class AuthController;

namespace ui {
class AppLifecycleWatcher;
class QuorinButton;
} // namespace ui

class EmailConfirmationScreen : public QWidget {
    Q_OBJECT
public:
    EmailConfirmationScreen(QString email, QString password, std::shared_ptr<AuthController> controller,
                            QWidget *parent = nullptr);
    ~EmailConfirmationScreen() override;

    bool isBusy() const { return m_isBusy; }
    const QString &email() const { return m_email; }
    ui::AppLifecycleWatcher *lifecycle() const { return m_lifecycle; }
    ui::QuorinButton *returnButton() const { return m_return; }

    QCoro::Task<> retrySignIn();

    // "Return to login options": back to the dialog.
    std::function<void()> onReturn;
    // A retry signed the person in.
    std::function<void()> onSignedIn;

private:
    void forgetPassword();

    QString m_email;
    QString m_password;
    std::shared_ptr<AuthController> m_controller;
    bool m_isBusy = false;
    ui::AppLifecycleWatcher *m_lifecycle = nullptr;
    ui::QuorinButton *m_return = nullptr;
};

} // namespace quorin
