#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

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

// The dialog that points to the mobile app: its picture (the download code), the title,
// the text and "Close", which closes the top route.
class ProfileMenuContent : public QWidget {
    Q_OBJECT
public:
    explicit ProfileMenuContent(QWidget *parent = nullptr);

    static constexpr double kWidth = 440;
    QString picturePath() const { return m_picture; }
    QuorinButton *closeButton() const { return m_close; }

private:
    QString m_picture = QStringLiteral("assets/images/mobile_download.png");
    QuorinButton *m_close;
};

// One step of the guided tour as the shell's table names it.
struct TutorialItem {
    QString targetKey;
    QStringList extraTargetKeys;
    QString title;
    QString shortText;
    QString description;
};
// The shell's table of tour steps by showcase key.
using TutorialItemLookup = std::function<std::optional<TutorialItem>(const QString &showcaseKey)>;

// True from the moment a showcase list is made until it goes.
bool showcasePlayerOpen();

// The list from which single steps of the guided tour are replayed: a heading, then one
// row per key with the step's short text and a play button. Playing closes every route
// above the first (the list's popup and any dialog), then shows that one step.
class OnboardingProgress : public QWidget {
    Q_OBJECT
public:
    // Plays one step of the tour, by its target key, once the list and every dialog are
    // closed.
    using PlayStep = std::function<void(const QString &targetKey)>;

    // Every key must be in `items`: a missing one is a StateError. Without `play` the
    // step runs in a tour of its own over the root.
    OnboardingProgress(QStringList keys, TutorialItemLookup items, QWidget *parent = nullptr, PlayStep play = {});
    ~OnboardingProgress() override;

    const QList<QuorinButton *> &playButtons() const { return m_play; }
    // The line under each row but the last.
    const QList<QWidget *> &separators() const { return m_separators; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    QList<QuorinButton *> m_play;
    QList<QWidget *> m_separators;
    QScrollArea *m_scroll;
};

} // namespace quorin::ui
