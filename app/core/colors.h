#pragma once

#include <QColor>
#include <QString>

namespace quorin {

// "#rrggbb" or "#aarrggbb", with or without "#", digits in either case. A text of
// six or seven characters is opaque. Throws FormatError for text that is not hex.
QColor hexToColor(const QString &text);
// "#rrggbb" in lower case; alpha is not written.
QString colorToHex(const QColor &color);
// CSS "rgb(r, g, b)" or "rgba(r, g, b, a)"; anything unreadable gives transparent black.
QColor rgbaStringToColor(const QString &text);

} // namespace quorin
