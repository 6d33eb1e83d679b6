#pragma once

#include "app/ui/shipped_faces.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorin::ui {

// The faces of the shipped fonts (*.ttf, *.otf, *.ttc) in `dir`: from the manifest the
// build wrote beside them while it matches the files, else from the files' headers and
// name tables (no glyphs).
QList<ShippedFace> shippedFaces(const QString &dir);
// The CJK and emoji faces: text at start needs none of them.
bool isFallbackFace(const ShippedFace &face);

// Which shipped files to register. A file is registered when the system lacks one of its
// faces (the system's own copy is used otherwise: registering a copy reads the whole file
// into memory); the fallback faces' files wait for the first paint when `deferFallbacks`.
struct AppFontPlan {
    QStringList now;
    QStringList afterFirstPaint;
    // The shipped files whose faces can be used (the system's or registered).
    int usable = 0;

    bool operator==(const AppFontPlan &) const = default;
};
AppFontPlan planAppFonts(const QList<ShippedFace> &faces, const std::function<bool(const ShippedFace &)> &systemHas,
                         bool deferFallbacks);
// Whether the system's fonts hold a face of this PostScript name.
bool systemHasFace(const ShippedFace &face);

// Makes the shipped fonts found in `dir` (Latin, CJK, emoji, icons) usable now,
// registering those the system lacks. Returns how many of the files can be used.
int registerAppFonts(const QString &dir);
// The same for the program's start: the CJK and emoji faces the system lacks are
// registered once the first frame is on screen.
int startAppFonts(const QString &dir);

// Family chains for the app font ("Suit") and the default family, each followed by the
// CJK and emoji fallbacks.
QStringList appFontFamilies();
QStringList defaultFontFamilies();

} // namespace quorin::ui
