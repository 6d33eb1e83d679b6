#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::ui {

class QuorinButton;
class TextLabel;

enum class FeatureTutorialType {
    inboxIntegration,
    inboxDragAndDrop,
    gcalPermission,
    gmailPermission,
    inboxFilter,
    timeSaved,
    timeSavedShare,
    createTaskFromMail,
};

// "FeatureTutorialType.inboxFilter".
QString toString(FeatureTutorialType kind);

QString tutorialTipTitle(FeatureTutorialType kind);
QString tutorialTipBody(FeatureTutorialType kind);
// "assets/images/..." or empty for the kinds without a picture.
QString tutorialTipImage(FeatureTutorialType kind);
QString tutorialTipButtonLabel(FeatureTutorialType kind);
// The user record's done-list value that records the tip as seen (its value name), for the
// kinds that write one; createTaskFromMail records a device flag instead.
std::optional<QString> tutorialTipMarker(FeatureTutorialType kind);
// `doneList` with `marker` appended, later duplicates removed (the first one stays).
QStringList withTutorialMarker(const QStringList &doneList, const QString &marker);

// What a tip needs of the signed-in user and the settings; the screen that places a tip
// passes its feature's implementation.
class TutorialTipHost {
public:
    virtual ~TutorialTipHost() = default;
    // False for the signed-out placeholder user: the tip then does nothing and marks nothing.
    virtual bool isRealUser() const = 0;
    // The user's done list, empty when it has none.
    virtual QStringList tutorialDoneList() const = 0;
    // Saves a copy of the user with this done list.
    virtual void saveTutorialDoneList(const QStringList &doneList) = 0;
    // Sets the device-local "create task from mail" tip flag.
    virtual void markCreateTaskFromMailDone() = 0;
    // Opens the settings window on its integration page.
    virtual void openIntegrationSettings() = 0;
};

// The one-time hint card: picture, bold title, body and one button, 232 wide. Popup tips
// are marked seen when they leave the screen, however they were closed.
class TutorialTip : public QWidget {
    Q_OBJECT
public:
    TutorialTip(FeatureTutorialType kind, std::shared_ptr<TutorialTipHost> host,
                std::function<void()> onContinue = {}, std::optional<QString> body = std::nullopt,
                QWidget *parent = nullptr);
    ~TutorialTip() override;

    FeatureTutorialType kind() const { return m_kind; }
    QString bodyText() const;
    QuorinButton *button() const { return m_button; }

    // What the button does (also reachable for keyboard and tests).
    void onButtonPressed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FeatureTutorialType m_kind;
    std::shared_ptr<TutorialTipHost> m_host;
    std::function<void()> m_onContinue;
    std::optional<QString> m_body;
    QuorinButton *m_button = nullptr;
};

} // namespace quorin::ui
