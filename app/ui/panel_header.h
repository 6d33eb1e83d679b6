#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVariantAnimation;

namespace quorin::ui {

class QuorinButton;
class TextLabel;

// One action of a PanelHeader: a small button (icon, image or custom content) that runs a
// callback or opens an anchored popup, or a thin separator.
struct HeaderAction {
    std::optional<QString> key{};
    std::optional<char32_t> icon{};
    std::optional<ThemeColor> iconColor{};
    std::optional<QString> imageAsset{};
    std::function<QWidget *()> child{};
    std::function<void()> onTap{};
    bool separator = false;
    std::optional<ThemeColor> backgroundColor{};
    // The fill follows the header's pulsing colour instead of backgroundColor.
    bool pulse = false;
    std::function<QWidget *()> popupContent{};
    std::optional<double> popupWidth{};
    std::optional<ThemeColor> popupColor{};
    bool flat = false;
    bool square = false;
    std::optional<QuorinButtonTooltip> options{};
    std::optional<QMarginsF> margin{};
};

// The 47-pixel title bar at the top of a pane: actions on the left, the title, actions on
// the right.
class PanelHeader : public QWidget {
    Q_OBJECT
public:
    PanelHeader(QString title, QList<HeaderAction> leadingActions = {}, QList<HeaderAction> trailingActions = {},
                std::optional<ThemeColor> backgroundColor = std::nullopt, QWidget *parent = nullptr);
    ~PanelHeader() override;

    static constexpr double kHeight = 47;
    static constexpr int kPulseMs = 500;

    TextLabel *titleLabel() const { return m_title; }
    // The control of each action in order (a QuorinButton, a PopupAnchor or a separator).
    const QList<QWidget *> &leadingWidgets() const { return m_leading; }
    const QList<QWidget *> &trailingWidgets() const { return m_trailing; }
    // The fill of pulsing actions now.
    QColor pulseColor() const;
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildAction(const HeaderAction &action, bool leading);
    void applyPulse();

    std::optional<ThemeColor> m_background{};
    TextLabel *m_title;
    QList<QWidget *> m_leading{};
    QList<QWidget *> m_trailing{};
    QList<QPointer<QuorinButton>> m_pulsing{};
    QVariantAnimation *m_pulse;
};

} // namespace quorin::ui
