#pragma once

#include <QString>
#include <QStringList>

namespace quorin::ui {

// Registers the shipped fonts found in `dir` (Latin, CJK and emoji). Returns how many
// font files were registered. Called once at start, before any text is painted.
int registerAppFonts(const QString &dir);

// Family chains for the app font ("Suit") and the default family, each followed by the
// CJK and emoji fallbacks.
QStringList appFontFamilies();
QStringList defaultFontFamilies();

} // namespace quorin::ui
