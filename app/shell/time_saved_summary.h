#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace quorin::state {
class ProviderContainer;
class ProviderSubscription;
} // namespace quorin::state

namespace quorin::ui {
class GlobalKey;
class TextLabel;
} // namespace quorin::ui

namespace quorin::shell {

// The key of the time-saved summary, through which the time-saved tip finds it.
ui::GlobalKey &timeSavedWidgetKey();

// "Saved 2h 15m" for 2.25 hours; minutes are rounded, and nothing saved yet reads "Saved 0m".
QString timeSavedSummaryText(std::optional<double> totalHours);

// The compact summary of the saved time at the start of the title bar, from the local
// preference of the total hours saved.
class TimeSavedScreen : public QWidget {
    Q_OBJECT
public:
    explicit TimeSavedScreen(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~TimeSavedScreen() override;

    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<state::ProviderSubscription> m_subscription;
    ui::TextLabel *m_label;
};

} // namespace quorin::shell
