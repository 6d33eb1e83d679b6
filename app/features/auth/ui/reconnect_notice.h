#pragma once

#include <QWidget>

#include <functional>

namespace quorin::ui {
class QuorinButton;
}

namespace quorin {

// The notice that an integration account lost its access: the title, the message,
// "Reconnect" (Enter), which closes the notice and then runs the reconnect action, and
// "Don't show again", which closes it and runs the ignore action.
class ReconnectNotice : public QWidget {
    Q_OBJECT
public:
    ReconnectNotice(QString title, QString message, std::function<void()> onReconnect, std::function<void()> onIgnore,
                    QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    ui::QuorinButton *reconnectButton() const { return m_reconnect; }
    ui::QuorinButton *ignoreButton() const { return m_ignore; }

private:
    QString m_title;
    QString m_message;
    ui::QuorinButton *m_reconnect;
    ui::QuorinButton *m_ignore;
};

} // namespace quorin
