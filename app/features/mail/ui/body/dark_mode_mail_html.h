#pragma once

#include <QColor>
#include <QString>

namespace quorin::mail_ui {

// The colour of the same hue and saturation with the opposite lightness, as "#rrggbb";
// a colour that is not opaque keeps its alpha and is written "rgba(r, g, b, a)".
QString invertedLightnessText(const QColor &color);

// A mail body for dark colours: the inline colour, background and bgcolor values of its
// elements turned to their inverted lightness, and the body forced to white text on dark
// grey. A value that cannot be read as a colour stays as it was written. Gives the
// serialised body element; empty when there is none.
QString darkModeMailHtml(const QString &html);

} // namespace quorin::mail_ui
