#pragma once

// The "Saved $" button of the title bar: the money saved in the chosen period, the
// Time Saved dialog on a press, and a short animation on every switch of context. And
// the Congrats popup under it, which fires confetti.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace quorin {

namespace ui {
class GlobalKey;
class QuorinButton;
class TutorialTipHost;
class TextLabel;
} // namespace ui

struct TimeSavedButtonWatch;
class TimeSavedShareCard;

// The key of the button on screen, under which the tip and the Congrats popup open.
ui::GlobalKey &timeSavedButtonKey();

class TimeSavedButton : public QWidget {
    Q_OBJECT
public:
    explicit TimeSavedButton(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~TimeSavedButton() override;

    // The text after "Saved $".
    const QString &amount() const { return m_amount; }
    QString labelText() const { return QStringLiteral("Saved $") + m_amount; }
    QString tooltipText() const;
    ui::QuorinButton *button() const { return m_button; }
    // 0 at rest; the animation's progress while it runs.
    double animationProgress() const;
    bool isAnimating() const;

    void refreshSavedAmount();

    QSize sizeHint() const override;

private:
    void followPeriod();
    void onTransition();

    state::ProviderContainer &m_providers;
    std::shared_ptr<TimeSavedButtonWatch> m_watch;
    ui::QuorinButton *m_button;
    class AmountFace *m_face;
    QVariantAnimation *m_animation;
    QString m_amount;
};

// The card of the Congrats popup: the title with the money saved over all time and the
// share card of all time.
class TimeSavedCongratsPopup : public QWidget {
    Q_OBJECT
public:
    explicit TimeSavedCongratsPopup(state::ProviderContainer &providers, QWidget *parent = nullptr);
    const QString &title() const { return m_titleText; }
    TimeSavedShareCard *shareCard() const { return m_card; }

private:
    QString m_titleText;
    TimeSavedShareCard *m_card;
};

// Opens the Congrats popup under the button, with a burst of confetti over the window;
// nothing when the button is not on screen.
void showTimeSavedCongrats(state::ProviderContainer &providers);
// Opens the time-saved tip under the button; its "Show my savings" opens the dialog.
void showTimeSavedTip(state::ProviderContainer &providers, std::shared_ptr<ui::TutorialTipHost> host);

} // namespace quorin
