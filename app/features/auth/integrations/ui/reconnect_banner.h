#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class ModalDialogRoute;
class QuorinButton;
}

namespace quorin::integrations {

// The body of the dialog shown for an account that lost its access: title, message and a
// "Reconnect" button (Enter) that closes the dialog, then runs `onReconnect`.
class ReconnectBanner : public QWidget {
    Q_OBJECT
public:
    ReconnectBanner(QString title, QString message, std::function<void()> onReconnect, QWidget *parent = nullptr);

    ui::QuorinButton *reconnectButton() const { return m_button; }

private:
    void reconnect();

    std::function<void()> m_onReconnect;
    ui::QuorinButton *m_button;
};

// "<service> account disconnected"
QString reconnectTitle(const QString &serviceName);
// "Lost access to <service> account (<email>). Reconnect to continue syncing."
QString reconnectMessage(const QString &serviceName, const QString &email);

// Shows the dialog over the root (the shell decides when).
ui::ModalDialogRoute *showReconnectDialog(const QString &serviceName, const QString &email, std::function<void()> onReconnect);

} // namespace quorin::integrations
