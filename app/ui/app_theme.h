#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace quorin::ui {

enum class Brightness { light, dark };

// A change of theme cross-fades the window from the old look to the new over this time.
inline constexpr int kThemeAnimationMs = 200;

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

// Font sizes are set in points so that they keep their fractions; these convert at the
// screen's logical resolution.
double fontDpi();
double pixelsToPoints(double pixels);

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
    bool operator==(const TextTheme &) const = default;
};

// The settings of the stock components, one struct per component; sizes are logical
// pixels, colours are resolved from the theme's own scheme.
struct VisualDensity {
    double horizontal = 0;
    double vertical = 0;
    bool operator==(const VisualDensity &) const = default;
};

struct ComponentSettings {
    struct AppBar {
        QColor background, borderColor;
        double borderWidth = 0.5, elevation = 0, titleSpacing = 20, toolbarHeight = 53;
        bool centerTitle = false;
        bool operator==(const AppBar &) const = default;
    } appBar;
    struct ListTile {
        bool dense = true, enableFeedback = true;
        double radius = 6, horizontalPadding = 6, verticalPadding = 0, titleGap = 8, minVerticalPadding = 0,
               minLeadingWidth = 0;
        QColor selectedColor;
        TextStyle titleStyle;
        VisualDensity density{0, -4};
        Qt::CursorShape cursor = Qt::PointingHandCursor;
        bool operator==(const ListTile &) const = default;
    } listTile;
    struct Icons {
        double size = 24;
        QColor color;
        bool operator==(const Icons &) const = default;
    } icons;
    struct IconButton {
        QColor foreground, overlay;
        double radius = 8;
        VisualDensity density{-1, -1};
        bool shrinkWrap = true, splash = false;
        bool operator==(const IconButton &) const = default;
    } iconButton;
    struct ElevatedButton {
        QColor background, foreground, overlay;
        double pressedOverlay = 0.10, hoveredOverlay = 0.08, focusedOverlay = 0.10;
        double elevation = 0, pressedElevation = 6, hoveredElevation = 2, minHeight = 32, height = 48, padding = 12,
               radius = 8;
        TextStyle textStyle;
        VisualDensity density{-2, -2};
        bool shrinkWrap = true;
        bool operator==(const ElevatedButton &) const = default;
    } elevatedButton;
    struct OutlinedButton {
        QColor background, foreground, overlay;
        double pressedOverlay = 0.10, hoveredOverlay = 0.08, focusedOverlay = 0.10;
        double padding = 12, height = 48, radius = 12, borderWidth = 0;
        VisualDensity density{-2, -2};
        bool shrinkWrap = true;
        bool operator==(const OutlinedButton &) const = default;
    } outlinedButton;
    struct TextButton {
        TextStyle textStyle;
        VisualDensity density{-2, -2};
        bool shrinkWrap = true;
        bool operator==(const TextButton &) const = default;
    } textButton;
    struct LegacyButton {
        double minWidth = 88, height = 36, padding = 12, radius = 8;
        QColor buttonColor;
        bool alignedDropdown = false, shrinkWrap = true;
        bool operator==(const LegacyButton &) const = default;
    } legacyButton;
    struct Card {
        QColor color;
        double elevation = 0, margin = 0, radius = 12;
        bool antiAliasedClip = true;
        bool operator==(const Card &) const = default;
    } card;
    struct Dialog {
        QColor background, surfaceTint;
        double radius = 12;
        TextStyle titleStyle, contentStyle;
        bool operator==(const Dialog &) const = default;
    } dialog;
    struct Chip {
        QColor background, disabled, selected, secondarySelected;
        double horizontalPadding = 2, verticalPadding = 0, radius = 12, elevation = 0, pressElevation = 0;
        bool operator==(const Chip &) const = default;
    } chip;
    struct FloatingActionButton {
        QColor foreground, background;
        double radius = 999, iconSize = 24;
        bool operator==(const FloatingActionButton &) const = default;
    } floatingActionButton;
    struct TabBar {
        QColor indicator, divider, label, overlay;
        bool indicatorAsWideAsLabel = true, centered = true;
        bool operator==(const TabBar &) const = default;
    } tabBar;
    struct TextField {
        double padding = 12, radius = 12;
        QColor fill;
        TextStyle labelStyle;
        bool filled = true, dense = false, collapsed = false, visibleBorder = false;
        bool operator==(const TextField &) const = default;
    } textField;
    struct DropDownMenu {
        double padding = 12, gapPadding = 4, radius = 8;
        QColor fill, menuBackground;
        TextStyle textStyle, labelStyle;
        bool dense = true, collapsed = true;
        bool operator==(const DropDownMenu &) const = default;
    } dropDownMenu;
    struct Menu {
        QColor background, shadow;
        double verticalPadding = 12, radius = 6;
        VisualDensity density{-2, -2};
        bool operator==(const Menu &) const = default;
    } menu;
    struct MenuItem {
        QColor hoverOverlay;
        double horizontalPadding = 16, minWidth = 200, minHeight = 0;
        bool operator==(const MenuItem &) const = default;
    } menuItem;
    struct Toggle {
        VisualDensity density{-2, -2};
        bool shrinkWrap = true;
        bool operator==(const Toggle &) const = default;
    } checkBox, radio;
    struct Switch {
        QColor thumbOn, thumbOff, trackOn, trackOff;
        bool shrinkWrap = true;
        bool operator==(const Switch &) const = default;
    } switchTheme;
    struct Tooltip {
        double paddingH = 8, paddingV = 6, verticalOffset = 16, radius = 4;
        QColor background, text;
        TextStyle textStyle;
        bool operator==(const Tooltip &) const = default;
    } tooltip;
    struct TextSelection {
        QColor cursor, selection, handle;
        bool operator==(const TextSelection &) const = default;
    } textSelection;
    struct Progress {
        double strokeWidth = 2, trackPadding = 2, radius = 1;
        bool year2023 = false;
        bool operator==(const Progress &) const = default;
    } progress;
    struct Slider {
        bool year2023 = false;
        bool operator==(const Slider &) const = default;
    } slider;
    bool operator==(const ComponentSettings &) const = default;
};

// The settings of the theme currently shown.
const ComponentSettings &currentComponents();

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
