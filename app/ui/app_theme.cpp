/*
 * Builds the light and dark themes and answers lookups against the one currently shown.
 * buildAppTheme picks a colour scheme by brightness, adds the shared text styles and derives the
 * component settings from both, so a theme is complete before it becomes current. The free lookup
 * functions read currentTheme() on each call and return copies, which is why ThemeColor can hold a
 * function pointer and still follow a theme switch. Text styles stay in logical pixels until
 * font() or linePx() applies the current zoom and text scale.
 */
#include "app/ui/app_theme.h"

#include "app/ui/app_fonts.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace quorin::ui {

namespace {

// Text that QColor can't parse gives an invalid colour, which the lookups with an isValid() check
// would replace by their fallback role.
QColor hex(const char *value)
{
    return QColor(QLatin1String(value));
}

// Fills every role of the scheme. Judge a change by its readers rather than the role name:
// secondaryTextColor() takes inverseSurface, and the menu background takes scrim.
ColorScheme lightScheme()
{
    ColorScheme s;
    s.primary = hex("#4DC1F7");
    s.onPrimary = hex("#FFFFFF");
    s.primaryContainer = hex("#CAEEFF");
    s.onPrimaryContainer = hex("#11598C");
    s.secondary = hex("#5856D6");
    s.onSecondary = hex("#FFFFFF");
    s.secondaryContainer = hex("#D8D7FA");
    s.onSecondaryContainer = hex("#1B1B47");
    s.tertiary = hex("#6A698F");
    s.onTertiary = hex("#FFFFFF");
    s.tertiaryContainer = hex("#D6DAF8");
    s.onTertiaryContainer = hex("#1B1A2C");
    s.error = hex("#F91C4A");
    s.onError = hex("#FFFFFF");
    s.errorContainer = hex("#FFE5EA");
    s.onErrorContainer = hex("#550918");
    s.surface = hex("#F3F3F5");
    s.onSurface = hex("#000000");
    s.surfaceVariant = hex("#DCDCDE");
    s.onSurfaceVariant = hex("#000000");
    s.outline = hex("#EBEBED");
    s.outlineVariant = hex("#2C2C2E");
    s.shadow = hex("#3A3A3C");
    s.scrim = hex("#DBDBDD");
    s.inverseSurface = hex("#636365");
    s.onInverseSurface = hex("#48484A");
    s.inversePrimary = hex("#BDBDC0");
    s.surfaceTint = hex("#8E8E91");
    s.background = hex("#FFFFFF");
    s.onBackground = hex("#000000");
    return s;
}

// The four container fills are the same as in lightScheme(); only the text colours on them are
// darker here.
ColorScheme darkScheme()
{
    ColorScheme s;
    s.primary = hex("#40BBED");
    s.onPrimary = hex("#FFFFFF");
    s.primaryContainer = hex("#CAEEFF");
    s.onPrimaryContainer = hex("#093553");
    s.secondary = hex("#5E5CE6");
    s.onSecondary = hex("#FFFFFF");
    s.secondaryContainer = hex("#D8D7FA");
    s.onSecondaryContainer = hex("#16163D");
    s.tertiary = hex("#7A79A0");
    s.onTertiary = hex("#FFFFFF");
    s.tertiaryContainer = hex("#D6DAF8");
    s.onTertiaryContainer = hex("#191825");
    s.error = hex("#F22B54");
    s.onError = hex("#FFFFFF");
    s.errorContainer = hex("#FFE5EA");
    s.onErrorContainer = hex("#410B16");
    s.surface = hex("#232325");
    s.onSurface = hex("#FFFFFF");
    s.surfaceVariant = hex("#39393A");
    s.onSurfaceVariant = hex("#FFFFFF");
    s.outline = hex("#2C2C2E");
    s.outlineVariant = hex("#EBEBF0");
    s.shadow = hex("#DBDBE0");
    s.scrim = hex("#3A3A3C");
    s.inverseSurface = hex("#8E8E93");
    s.onInverseSurface = hex("#BDBDC2");
    s.inversePrimary = hex("#48484A");
    s.surfaceTint = hex("#636366");
    s.background = hex("#1E1E1E");
    s.onBackground = hex("#FFFFFF");
    return s;
}

TextStyle style(double size, int weight, double lineHeightPx)
{
    TextStyle s;
    s.size = size;
    s.weight = weight;
    // Stored as a factor so that linePx() can scale it with the size: 14 px on size 12 is kept as
    // about 1.167, and 12 * 1.167 gives 14 again before zoom. The size must not be zero.
    s.lineHeight = lineHeightPx / size;
    s.letterSpacing = -0.3;
    return s;
}

// Display and headline styles carry the app font; title, body and label styles have no family and
// so use the platform default. Both brightnesses share this set, and no colour is set in it.
TextTheme textTheme()
{
    TextTheme t;
    t.displayLarge = applyAppFont(style(44, 700, 56));
    t.displayMedium = applyAppFont(style(36, 700, 46));
    t.displaySmall = applyAppFont(style(30, 700, 38));
    t.headlineLarge = applyAppFont(style(28, 700, 36));
    t.headlineMedium = applyAppFont(style(24, 700, 30));
    t.headlineSmall = applyAppFont(style(22, 700, 28));
    t.titleLarge = style(20, 500, 26);
    t.titleMedium = style(16, 500, 20);
    t.titleSmall = style(14, 500, 18);
    t.bodyLarge = style(12, 500, 14);
    t.bodyMedium = style(11, 500, 14);
    t.bodySmall = style(10, 500, 12);
    t.labelLarge = style(13, 500, 16);
    t.labelMedium = style(11, 500, 14);
    t.labelSmall = style(10, 500, 12);
    return t;
}

// Hands out a reference into the theme, so currentTheme() has to return an object that outlives
// the call.
const ColorScheme &scheme()
{
    return currentTheme().colorScheme;
}

const TextTheme &texts()
{
    return currentTheme().textTheme;
}

} // namespace

double pixelsToPoints(double pixels)
{
    return pixels * 72.0 / fontDpi();
}

double fontDpi()
{
    // There may be no application or no screen yet; 96 dpi then makes one pixel 0.75 points.
    const QScreen *screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// Carries neither the colour nor the line height of the style, so painting code takes those from
// `color` and linePx(). The result is fixed at the zoom of this call and must be requested again
// after a zoom change.
QFont TextStyle::font() const
{
    QFont f;
    // The family only selects between two fallback lists; a name other than the app font's ends up
    // with the default list.
    const bool app = family && *family == QLatin1String(kAppFontFamily);
    f.setFamilies(app ? appFontFamilies() : defaultFontFamilies());
    // A pixel size is whole pixels only; the point size keeps the fraction (11 px at
    // zoom 1.1 is 12.1 px, not 12).
    f.setPointSizeF(std::max(0.5, pixelsToPoints(UiMetrics::textPx(size))));
    // The number is used directly as a Qt weight, so 500 is Medium and 700 is Bold.
    if (weight)
        f.setWeight(static_cast<QFont::Weight>(*weight));
    else
        f.setWeight(QFont::Normal);
    // Absolute spacing is in pixels, so it is scaled like the size to keep the letter fit the same
    // at each zoom.
    f.setLetterSpacing(QFont::AbsoluteSpacing, UiMetrics::textPx(letterSpacing));
    f.setUnderline(underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Without a line height of its own a style gets 1.2 times its size: 14 gives 16.8 before scaling.
double TextStyle::linePx() const
{
    return UiMetrics::textPx(size * lineHeight.value_or(1.2));
}

namespace {

// Works from the scheme and texts passed in, not from the current-theme lookups, because the theme
// being built need not be the one shown. Sizes, radii and densities not assigned here keep the
// defaults of the struct declarations.
ComponentSettings componentSettings(const ColorScheme &c, const TextTheme &t)
{
    ComponentSettings s;
    s.listTile.titleStyle = t.bodyLarge;
    s.elevatedButton.textStyle = t.bodyMedium;
    s.textButton.textStyle = t.bodyMedium;
    s.dialog.titleStyle = t.titleMedium;
    s.dialog.contentStyle = t.bodyMedium;
    s.textField.labelStyle = t.bodySmall;
    s.dropDownMenu.textStyle = t.bodyMedium;
    s.dropDownMenu.labelStyle = t.bodyMedium;
    s.tooltip.textStyle = t.labelMedium;
    s.appBar.background = c.background;
    s.appBar.borderColor = withAlpha(c.onBackground, 0.25);
    s.listTile.selectedColor = c.primary;
    s.icons.color = c.onBackground;
    s.iconButton.foreground = c.onBackground;
    s.iconButton.overlay = c.scrim;
    s.elevatedButton.background = c.surface;
    s.elevatedButton.foreground = c.onBackground;
    s.elevatedButton.overlay = c.onBackground;
    s.outlinedButton.background = c.surface;
    s.outlinedButton.foreground = c.onBackground;
    s.outlinedButton.overlay = c.onBackground;
    s.legacyButton.buttonColor = c.primary;
    s.card.color = c.primaryContainer;
    s.dialog.background = c.surfaceVariant;
    // Fully transparent but still a valid colour, unlike a default QColor, so an isValid() check
    // treats it as set.
    s.dialog.surfaceTint = QColor(0, 0, 0, 0);
    s.chip.background = c.surface;
    s.chip.disabled = c.surface;
    s.chip.selected = c.primary;
    s.chip.secondarySelected = c.primary;
    s.floatingActionButton.foreground = c.onSecondary;
    s.floatingActionButton.background = c.secondary;
    s.tabBar.indicator = c.primary;
    s.tabBar.divider = QColor(0, 0, 0, 0);
    s.tabBar.label = c.onSurface;
    s.tabBar.overlay = QColor(0, 0, 0, 0);
    s.textField.fill = c.surface;
    s.dropDownMenu.fill = c.primaryContainer;
    s.dropDownMenu.menuBackground = c.surfaceVariant;
    s.menu.background = c.scrim;
    s.menu.shadow = QColor(0, 0, 0);
    s.menuItem.hoverOverlay = withAlpha(c.outlineVariant, 0.10);
    s.switchTheme.thumbOn = c.onPrimary;
    s.switchTheme.thumbOff = c.surfaceTint.isValid() ? c.surfaceTint : c.primary;
    s.switchTheme.trackOn = c.primary;
    s.switchTheme.trackOff = c.inversePrimary.isValid() ? c.inversePrimary : c.onPrimary;
    s.tooltip.background = c.surfaceVariant;
    s.tooltip.text = c.onSurface;
    s.textSelection.cursor = c.primary;
    s.textSelection.selection = withAlpha(c.primary, 0.4);
    s.textSelection.handle = c.primary;
    return s;
}

} // namespace

ThemeData buildAppTheme(const AppTheme &theme)
{
    ThemeData data;
    data.brightness = theme.brightness;
    data.primarySwatch = hex("#673AB7");
    data.colorScheme = theme.brightness == Brightness::dark ? darkScheme() : lightScheme();
    data.textTheme = textTheme();
    // titleLarge has no family and weight 500, so the app bar title comes out in the app font at
    // weight 600 with no letter spacing.
    data.appBarTitleStyle = applyAppFont(data.textTheme.titleLarge);
    data.scaffoldBackground = data.colorScheme.background;
    data.components = componentSettings(data.colorScheme, data.textTheme);
    return data;
}

const ComponentSettings &currentComponents()
{
    return currentTheme().components;
}

// Drops the -0.3 spacing set by style() and raises weight 500 to 600. Other weights, and an unset
// one, stay as they are, so applying it twice changes nothing more.
TextStyle applyAppFont(const TextStyle &style)
{
    TextStyle copy = style;
    copy.family = QString::fromLatin1(kAppFontFamily);
    copy.letterSpacing = 0;
    if (copy.weight && *copy.weight == 500)
        copy.weight = 600;
    return copy;
}

TextStyle boldTextStyle(const TextStyle &style)
{
    TextStyle copy = style;
    // The family decides the weight, so call applyAppFont() first: a 500 style then becomes 900,
    // while bolding before the font change would leave it at 700.
    copy.weight = (style.family && *style.family == QLatin1String(kAppFontFamily)) ? 900 : 700;
    return copy;
}

TextStyle withUnderline(const TextStyle &style)
{
    TextStyle copy = style;
    copy.underline = true;
    return copy;
}

QColor currentPrimaryColor() { return scheme().primary; }
QColor themeOnPrimaryColor() { return scheme().onPrimary; }
QColor themeSecondaryColor() { return scheme().secondary; }
QColor themeOnSecondaryColor() { return scheme().onSecondary; }
// An invalid colour means the scheme leaves the role unset, and a related role stands in. The same
// pattern serves the other optional roles below; both built-in schemes set them all.
QColor tertiaryColor() { return scheme().tertiary.isValid() ? scheme().tertiary : scheme().secondary; }
QColor onTertiaryColor() { return scheme().onTertiary.isValid() ? scheme().onTertiary : scheme().onSecondary; }
QColor schemeAccentColor() { return scheme().error; }
QColor onErrorColor() { return scheme().onError; }
QColor themeSurfaceColor() { return scheme().surface; }
QColor themeOnSurfaceColor() { return scheme().onSurface; }
QColor surfaceVariantColor() { return scheme().surfaceVariant.isValid() ? scheme().surfaceVariant : scheme().surface; }
QColor themeOnSurfaceVariantColor()
{
    return scheme().onSurfaceVariant.isValid() ? scheme().onSurfaceVariant : scheme().onSurface;
}
QColor themeOutlineColor() { return scheme().outline.isValid() ? scheme().outline : scheme().onBackground; }
QColor themeOutlineVariantColor()
{
    return scheme().outlineVariant.isValid() ? scheme().outlineVariant : scheme().onBackground;
}
QColor themeScrimColor() { return scheme().scrim.isValid() ? scheme().scrim : QColor(Qt::black); }
QColor secondaryTextColor() { return scheme().inverseSurface.isValid() ? scheme().inverseSurface : scheme().onSurface; }
QColor themeOnInverseSurfaceColor()
{
    return scheme().onInverseSurface.isValid() ? scheme().onInverseSurface : scheme().surface;
}
QColor themeInversePrimaryColor()
{
    return scheme().inversePrimary.isValid() ? scheme().inversePrimary : scheme().onPrimary;
}
QColor surfaceTintColor() { return scheme().surfaceTint.isValid() ? scheme().surfaceTint : scheme().primary; }
QColor schemeBackgroundColor() { return scheme().background; }
QColor themeOnBackgroundColor() { return scheme().onBackground; }
TextStyle themeTitleLargeStyle() { return texts().titleLarge; }
TextStyle themeTitleMediumStyle() { return texts().titleMedium; }
TextStyle titleSmallTextStyle() { return texts().titleSmall; }
TextStyle bodyLargeTextStyle() { return texts().bodyLarge; }
TextStyle bodyMediumTextStyle() { return texts().bodyMedium; }
TextStyle bodySmallTextStyle() { return texts().bodySmall; }
TextStyle labelLargeTextStyle() { return texts().labelLarge; }
TextStyle labelMediumTextStyle() { return texts().labelMedium; }
TextStyle labelSmallTextStyle() { return texts().labelSmall; }

QColor keyTextColor()
{
    // Each brightness reads a different role but lands on nearly the same grey: #8E8E93 in dark
    // mode, #8E8E91 in light mode.
    return isDarkMode() ? secondaryTextColor() : surfaceTintColor();
}

QColor popupFillColor()
{
    return isDarkMode() ? themeInversePrimaryColor() : themeScrimColor();
}

QColor destructiveActionColor()
{
    // Independent of the theme, and distinct from the scheme's error colour returned by
    // schemeAccentColor().
    return hex("#F44336");
}

QColor withAlpha(const QColor &color, double alpha)
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// Mixes each channel by the alpha of `top`: black at 0.25 over white gives 0 * 0.25 + 1 * 0.75 =
// 0.75. The result is opaque, and the alpha of `bottom` is ignored.
QColor blendOver(const QColor &bottom, const QColor &top)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor ThemeColor::resolve() const
{
    // A lookup takes precedence over the fixed colour. Its own alpha is multiplied by m_alpha,
    // since withAlpha() alone would replace it: 0.5 with a factor of 0.4 gives 0.2. A fixed colour
    // is returned unchanged, and a default-constructed ThemeColor yields an invalid one, which
    // isSet() tells beforehand.
    if (m_lookup)
        return withAlpha(m_lookup(), m_lookup().alphaF() * m_alpha);
    return m_fixed;
}

} // namespace quorin::ui
