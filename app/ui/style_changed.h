#pragma once

#include "app/ui/app_theme.h"

#include <QMarginsF>

#include <functional>
#include <optional>

class QBoxLayout;
class QLineEdit;
class QLayout;
class QSpacerItem;
class QWidget;

namespace quorin::ui {

// Runs `apply` now and again whenever the zoom, the text scale or the theme change, for
// as long as `widget` lives. Every size and colour of a screen is set from inside such an
// `apply`, so open screens follow live instead of keeping what they were built with.
void onStyleChanged(QWidget *widget, std::function<void()> apply);

// The layout's contents margins in logical pixels, kept at the current zoom.
void styleMargins(QWidget *owner, QLayout *layout, QMarginsF logical);
// The layout's spacing in logical pixels, kept at the current zoom.
void styleSpacing(QWidget *owner, QBoxLayout *layout, double logical);
// A fixed gap of `logical` pixels along the layout's direction, kept at the current zoom.
QSpacerItem *addStyledSpacing(QWidget *owner, QBoxLayout *layout, double logical);
// A fixed size in logical pixels, kept at the current zoom.
void styleFixedSize(QWidget *widget, double width, double height);
void styleFixedHeight(QWidget *widget, double height);

// Font and palette of one of Qt's own widgets (line and text edits, scroll bars, labels)
// from a text style and the current theme, kept live.
struct QtWidgetLook {
    std::function<TextStyle()> text = [] { return bodyMediumTextStyle(); };
    ThemeColor textColor = ThemeColor(&themeOutlineVariantColor);
    ThemeColor base = ThemeColor(&themeSurfaceColor);
};
void styleQtWidget(QWidget *widget, QtWidgetLook look = {});

// A line edit drawn as the theme's text field (fill, corner radius and content padding of
// the text-field settings, the selection colour of the text-selection settings), kept
// live. A screen that fixes its own text inset passes it as `horizontalPadding`; one that
// fixes the field's height passes `verticalPadding` so that the text keeps its whole line.
struct TextFieldLook {
    std::function<TextStyle()> text = [] { return bodyLargeTextStyle(); };
    ThemeColor textColor = ThemeColor(&themeOutlineVariantColor);
    std::optional<double> horizontalPadding;
    std::optional<double> verticalPadding;
};
void styleTextField(QLineEdit *field, TextFieldLook look = {});

// A palette for Qt's own widgets from the current theme.
QPalette themePalette(const QColor &text, const QColor &base);

} // namespace quorin::ui
