#pragma once

#include "app/ui/app_theme.h"

#include <QWidget>

#include <optional>

namespace quorin::ui {

// The grey card of radius 12 that groups fields or a linked item: an optional header, then
// the body padded left and right. Everything is clipped to the rounded rectangle.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(QWidget *header, QWidget *body, double horizontalPadding,
                 std::optional<ThemeColor> backgroundColor = std::nullopt, QWidget *parent = nullptr);

    static constexpr double kRadius = 12;
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<ThemeColor> m_background;
};

} // namespace quorin::ui
