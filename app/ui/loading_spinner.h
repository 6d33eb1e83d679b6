#pragma once

#include "app/ui/app_theme.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace quorin::ui {

// The rotating busy indicator: an arc of stroke size/6 in a size × size box.
class LoadingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSpinner(double size, std::optional<ThemeColor> color = std::nullopt, QWidget *parent = nullptr);

    double spinnerSize() const { return m_size; }
    double strokeWidth() const { return m_size / 6; }
    QColor arcColor() const;
    bool isSpinning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_size;
    std::optional<ThemeColor> m_color;
    QVariantAnimation *m_animation;
    double m_phase = 0;
};

} // namespace quorin::ui
