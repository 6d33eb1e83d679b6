#pragma once

#include <QString>
#include <QWidget>

namespace quorin::state {
class ProviderContainer;
} // namespace quorin::state

namespace quorin::ui {
class GlobalKey;
} // namespace quorin::ui

namespace quorin {
class TimeSavedButton;
}

namespace quorin::shell {

// Gives the container's time-saved feature the signed-in user, the device's preferences
// and their writes, and the popups its listeners open under the title bar's button.
void handSessionToTimeSaved(state::ProviderContainer &providers);

// The key of the time-saved control of the title bar, through which the time-saved tip
// finds it.
ui::GlobalKey &timeSavedWidgetKey();

// The title bar's place for the "Saved $" button of the time-saved feature.
class TimeSavedScreen : public QWidget {
    Q_OBJECT
public:
    explicit TimeSavedScreen(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~TimeSavedScreen() override;

    // "Saved $12.5", as the button reads.
    QString text() const;
    TimeSavedButton *button() const { return m_button; }

private:
    TimeSavedButton *m_button;
};

} // namespace quorin::shell
