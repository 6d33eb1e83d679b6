/*
 * Derives a tile's item, fill, accent and text colours from one base colour by reading it in HSL
 * and changing lightness or alpha.
 */
#include "app/features/calendar/view/tile_colors.h"

namespace quorin::calendar_view {

namespace {

QColor withLightness(const QColor &color, double lightness)
{
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness), hsl.alphaF());
}

QColor withAlphaF(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor itemColorOf(const QColor &base, bool dark)
{
    if (dark)
        return base;
    const QColor hsl = base.toHsl();
    const double s = hsl.hslSaturationF();
    const double l = hsl.lightnessF();
    // A colour with saturation 0.5 or more matches neither test: saturation 0.8 at lightness 0.8
    // stays as it is, while saturation 0.3 at 0.8 drops to 0.7.
    if (l > 0.7 && s >= 0.2 && s < 0.5)
        return withLightness(base, 0.7);
    if (l > 0.5 && s < 0.2)
        return withLightness(base, 0.5);
    return base;
}

TileColors tileColorsOf(const QColor &base, bool dark)
{
    TileColors colors;
    colors.item = itemColorOf(base, dark);
    const QColor hsl = colors.item.toHsl();
    const double lightness = hsl.lightnessF();
    // In dark mode an item at lightness 0.5 gets a 0.3 fill and an accent raised to 0.9; at 0.7 it
    // keeps the 0.15 fill and its own colour as accent.
    const bool deep = dark && lightness <= 0.6;
    colors.background = withAlphaF(colors.item, deep ? 0.3 : 0.15);
    colors.accent = deep ? withLightness(colors.item, 0.9) : colors.item;
    // The hue of the item at a fixed saturation and lightness: a grey calendar reads red.
    const float hue = hsl.hslHueF() < 0 ? 0.0f : hsl.hslHueF();
    colors.text = dark ? QColor(Qt::white) : QColor::fromHslF(hue, 0.95f, 0.3f);
    return colors;
}

} // namespace quorin::calendar_view
