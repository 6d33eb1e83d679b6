#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace quorin {
struct ShellNotifiers;
}

namespace quorin::ui {
class LoadingSpinner;
class QuorinButton;
} // namespace quorin::ui

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

inline constexpr char32_t kRefreshIcon = 59553;
inline constexpr char32_t kOfflineIcon = 59522;
inline constexpr int kRefreshFlashMs = 1300;
inline constexpr int kRefreshFlashHoldMs = 700;

enum class RefreshLook { busy, offline, idle, flashing };
RefreshLook refreshLook(bool busy, bool online, bool flashing);

// How far the flash has turned the icon to the error colour (0..1) at `controllerValue`
// of the flash's run: forward it eases in over the first 30 % of the run, backward it
// eases out over the last 30 %, so the colour holds in between.
double refreshFlashProgress(double controllerValue, bool reverse);

// The title bar's button that reloads what the current tab shows: a spinner while the
// tab's data loads, an offline sign without a network, a red flash after a failed load.
class RefreshButton : public QWidget {
    Q_OBJECT
public:
    explicit RefreshButton(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~RefreshButton() override;

    RefreshLook look() const;
    bool isOnline() const { return m_online; }
    // The icon's colour now (the flash's colour while it runs).
    QColor iconColor() const;
    ui::QuorinButton *button() const { return m_button; }

    // Runs the flash of a failed reload.
    void showRefreshFailure();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onPressed();
    void applyState();
    void flashFinished();

    state::ProviderContainer &m_providers;
    std::shared_ptr<ShellNotifiers> m_notifiers;
    // The open subscriptions to the load notifiers, the tab and the connectivity.
    std::vector<std::shared_ptr<void>> m_subscriptions;
    ui::QuorinButton *m_button;
    class RefreshGlyph *m_glyph;
    QVariantAnimation *m_flashController;
    // Begin and end colour of the running flash; none outside a flash.
    std::optional<std::pair<QColor, QColor>> m_flashColors;
    bool m_reverse = false;
    quint64 m_flashSerial = 0;
    bool m_online = true;
};

} // namespace quorin::shell
