#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace quorin::ui {

enum class Brightness { light, dark };

// The input of buildAppTheme.
struct AppTheme {
    Brightness brightness = Brightness::light;
};

struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;
    QColor background, onBackground;
    bool operator==(const ColorScheme &) const = default;
};

// A text style as the theme describes it. "Suit" names the app font; a style without a
// family uses the platform default family. Sizes are logical pixels.
struct TextStyle {
    double size = 14;
    std::optional<int> weight;
    std::optional<double> lineHeight; // factor of the size
    double letterSpacing = 0;
    std::optional<QString> family;
    std::optional<QColor> color;
    bool underline = false;

    bool operator==(const TextStyle &) const = default;

    TextStyle withColor(const QColor &c) const
    {
        TextStyle copy = *this;
        copy.color = c;
        return copy;
    }
    // The QFont for this style at the current zoom and text scale, with the shipped
    // fallbacks for CJK and emoji.
    QFont font() const;
    // Line height in device-independent pixels at the current zoom and text scale.
    double linePx() const;
};

inline constexpr char kAppFontFamily[] = "Suit";

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
    bool operator==(const TextTheme &) const = default;
};

// The parts of the component settings that our own controls paint with.
struct ComponentSettings {
    double appBarToolbarHeight = 53;
    double appBarTitleSpacing = 20;
    double dialogRadius = 12;
    double cardRadius = 12;
    double menuRadius = 6;
    double tooltipPaddingH = 8;
    double tooltipPaddingV = 6;
    double tooltipRadius = 4;
    double tooltipVerticalOffset = 16;
    double progressStrokeWidth = 2;
    double selectionOpacity = 0.4;
    bool operator==(const ComponentSettings &) const = default;
};

struct ThemeData {
    Brightness brightness = Brightness::light;
    QColor primarySwatch; // the legacy primary colour (deep purple 500)
    ColorScheme colorScheme;
    TextTheme textTheme;
    TextStyle appBarTitleStyle;
    QColor scaffoldBackground;
    ComponentSettings components;
    bool operator==(const ThemeData &) const = default;
};

ThemeData buildAppTheme(const AppTheme &theme);

// Style transformers; each returns a copy.
TextStyle applyAppFont(const TextStyle &style);
TextStyle boldTextStyle(const TextStyle &style);
TextStyle withUnderline(const TextStyle &style);

// Lookups of the current theme (light or dark by the theme mode), read at call time.
QColor currentPrimaryColor();
QColor themeOnPrimaryColor();
QColor themeSecondaryColor();
QColor themeOnSecondaryColor();
QColor tertiaryColor();
QColor onTertiaryColor();
QColor schemeAccentColor();
QColor onErrorColor();
QColor themeSurfaceColor();
QColor themeOnSurfaceColor();
QColor surfaceVariantColor();
QColor themeOnSurfaceVariantColor();
QColor themeOutlineColor();
QColor themeOutlineVariantColor();
QColor themeScrimColor();
QColor secondaryTextColor();
QColor themeOnInverseSurfaceColor();
QColor themeInversePrimaryColor();
QColor surfaceTintColor();
QColor schemeBackgroundColor();
QColor themeOnBackgroundColor();
TextStyle themeTitleLargeStyle();
TextStyle themeTitleMediumStyle();
TextStyle titleSmallTextStyle();
TextStyle bodyLargeTextStyle();
TextStyle bodyMediumTextStyle();
TextStyle bodySmallTextStyle();
TextStyle labelLargeTextStyle();
TextStyle labelMediumTextStyle();
TextStyle labelSmallTextStyle();

// The colour of key texts in tooltips and option lists.
QColor keyTextColor();
// The fill of tooltips and popups: scrim in light mode, inversePrimary in dark mode.
QColor popupFillColor();
// The red of destructive actions in simple dialogs.
QColor destructiveActionColor();

// `color` with its alpha replaced by `alpha` (0..1).
QColor withAlpha(const QColor &color, double alpha);
// Source-over blend of `top` onto an opaque `bottom`.
QColor blendOver(const QColor &bottom, const QColor &top);

// A colour that may follow the theme: a fixed value or a lookup read at paint time.
class ThemeColor {
public:
    ThemeColor() = default;
    ThemeColor(const QColor &fixed) : m_fixed(fixed) {}
    ThemeColor(QColor (*lookup)(), double alpha = 1.0) : m_lookup(lookup), m_alpha(alpha) {}
    QColor resolve() const;
    bool isSet() const { return m_lookup || m_fixed.isValid(); }

private:
    QColor m_fixed;
    QColor (*m_lookup)() = nullptr;
    double m_alpha = 1.0;
};

} // namespace quorin::ui
