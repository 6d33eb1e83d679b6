#pragma once

#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"

#include <QList>
#include <QMarginsF>
#include <QSizeF>

#include <optional>

namespace quorin::ui {

enum class QuorinButtonAnimationType { none, opacity, scale, scaleAndOpacity };
QString toString(QuorinButtonAnimationType type);

struct ButtonBorder {
    ThemeColor color;
    double width = 1;
};

// The look of a QuorinButton; every field optional.
struct QuorinButtonStyle {
    QMarginsF padding;
    QMarginsF margin;
    std::optional<QMarginsF> hitExtension;
    bool hitExtensionNested = false;
    std::optional<ThemeColor> hoverColor;
    std::optional<ThemeColor> backgroundColor;
    std::optional<ThemeColor> selectedColor;
    std::optional<double> borderRadius;
    // Edges whose two corners stay square, for a button inside a segmented group (the
    // fill, the selected look and the hover tint; the outline keeps its rounding).
    Qt::Edges squareEdges;
    std::optional<double> selectedBorderRadius;
    std::optional<double> width;
    std::optional<double> height;
    Qt::Alignment alignment = Qt::AlignCenter;
    // Only the top side of a border is used, as a uniform outline.
    std::optional<ButtonBorder> borderTop;
    QList<BoxShadow> shadows;
    bool clip = false;
    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> maximumSize;
    std::optional<Qt::CursorShape> cursor;
};

} // namespace quorin::ui
