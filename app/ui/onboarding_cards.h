#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace quorin::ui {

class QuorinButton;

// The card that invites the user to connect an account where a tab has nothing to show.
class IntegrationConnectPlaceholder : public QWidget {
    Q_OBJECT
public:
    // `onConnect` opens the settings window on its integration page.
    IntegrationConnectPlaceholder(QString title, QString body, QString buttonLabel, std::function<void()> onConnect,
                                  QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QuorinButton *button() const { return m_button; }

private:
    QWidget *m_card;
    QuorinButton *m_button;
};

// What the welcome card needs of the signed-in user.
class FirstRunPromptHost {
public:
    virtual ~FirstRunPromptHost() = default;
    virtual bool isRealUser() const = 0;
    // Saves a copy of the user with the desktop app marked as opened.
    virtual void markDesktopAppOpened() = 0;
};

// The welcome card shown once after the first sign-in. However its dialog is closed, the
// welcome counts as seen from the frame after.
class FirstRunPrompt : public QWidget {
    Q_OBJECT
public:
    FirstRunPrompt(double width, std::shared_ptr<FirstRunPromptHost> host, QWidget *parent = nullptr);
    ~FirstRunPrompt() override;

    QuorinButton *button() const { return m_button; }

private:
    std::shared_ptr<FirstRunPromptHost> m_host;
    QuorinButton *m_button;
};

} // namespace quorin::ui
