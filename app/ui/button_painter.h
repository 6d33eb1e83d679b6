#pragma once

#include "app/ui/quorin_button_style.h"

#include <QPainterPath>
#include <QRectF>

#include <functional>

class QPainter;

namespace quorin::ui {

// What a button's look depends on besides its style.
struct ButtonPaintState {
    bool enabled = true;
    bool selected = false;
    bool highlighted = false;
    bool inert = false;
    double pressProgress = 0; // 0 at rest, 1 fully pressed, after the curve
};

// The shape of a button inside its rectangle (margins already removed).
struct ButtonShape {
    QRectF outer;
    double radius = 0;
    double outlineWidth = 0;
    QRectF inner;       // outer minus the outline
    double innerRadius = 0;
    QPainterPath contentClip() const;
};

ButtonShape buttonShape(const QRectF &outer, const QuorinButtonStyle &style, double pressProgress);
bool buttonHasScale(QuorinButtonAnimationType type);
bool buttonHasFade(QuorinButtonAnimationType type);
// The style's radius, or the one the press animates from 0 to 6 when it has none.
double buttonRadius(const QuorinButtonStyle &style, double pressProgress);
double buttonPressScale(QuorinButtonAnimationType type, double pressProgress);
double buttonPressOpacity(QuorinButtonAnimationType type, double pressProgress);

// Paints the shadows, fill, outline, selected overlay and hover tint.
void paintButtonLayers(QPainter &painter, const ButtonShape &shape, const QuorinButtonStyle &style,
                       QuorinButtonAnimationType type, const ButtonPaintState &state);

// The whole button as a list delegate paints a row, without a widget: the layers and the
// content, scaled and faded by the press, the content clipped to the rounded shape and
// at half opacity when disabled. `rect` includes the style's margin; `content` gets the
// padded content rectangle.
void paintButton(QPainter &painter, const QRectF &rect, const QuorinButtonStyle &style,
                 QuorinButtonAnimationType type, const ButtonPaintState &state,
                 const std::function<void(QPainter &, const QRectF &)> &content = {});

} // namespace quorin::ui
