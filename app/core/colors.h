#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace quorin {

// "#rrggbb" or "#aarrggbb", with or without "#", digits in either case. A text of
// six or seven characters is opaque. Throws FormatError for text that is not hex.
QColor hexToColor(const QString &text);
// "#rrggbb" in lower case; alpha is not written.
QString colorToHex(const QColor &color);
// CSS "rgb(r, g, b)" or "rgba(r, g, b, a)"; anything unreadable gives transparent black.
QColor rgbaStringToColor(const QString &text);
// A colour as mail and the editor write it: a name of the app's palette ("black", "white",
// "grey", "blue", "blueGrey", "amberAccent", ... and "transparent"; exact spelling), an
// "rgb(r, g, b)" or "rgba(r, g, b, a)" text, or hexadecimal "#rrggbb", "#aarrggbb" or
// "#rgb" (the "#" optional). None for any other text. Each distinct text is read once per
// run; any thread may ask.
std::optional<QColor> readCssColor(const QString &text);

} // namespace quorin
