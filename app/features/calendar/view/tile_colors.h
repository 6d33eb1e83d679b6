#pragma once

// The colours of a calendar tile or dot, all from one base colour: the item colour (light
// colours toned down in light mode), its fill, its accent and its text colour.

#include <QColor>

namespace quorin::calendar_view {

struct TileColors {
    QColor item;
    QColor background;
    QColor accent;
    QColor text;
};

// Light mode: lightness above 0.7 with saturation in [0.2, 0.5) goes down to 0.7; above
// 0.5 with saturation under 0.2 down to 0.5. The hue never changes.
QColor itemColorOf(const QColor &base, bool dark);
TileColors tileColorsOf(const QColor &base, bool dark);

} // namespace quorin::calendar_view
