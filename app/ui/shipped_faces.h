#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin::ui {

// One face of a shipped font file, as its name table tells.
struct ShippedFace {
    QString file;
    int index = 0;
    QString family;
    QString postScriptName;

    bool operator==(const ShippedFace &) const = default;
};

// The font files (*.ttf, *.otf, *.ttc) in `dir`, by name.
QStringList shippedFontFiles(const QString &dir);
// The faces of the font files in `dir`, read from the files' headers and name tables with
// FreeType (no glyphs).
QList<ShippedFace> scanShippedFaces(const QString &dir);

// The build writes the faces of the shipped fonts to this file beside them, so the start
// reads one small file instead of opening every font (the CJK and emoji ones are 30 MB).
inline constexpr char kFaceManifestName[] = "faces.json";
// The manifest's text for `faces` of the files in `dir`; each file is named by its base
// name with its size, so a changed or added file shows the manifest is stale.
QByteArray faceManifest(const QString &dir, const QList<ShippedFace> &faces);
// The faces the manifest in `dir` lists, or nothing when it is missing, unreadable or does
// not match the font files there (one missing, added or of another size).
std::optional<QList<ShippedFace>> readFaceManifest(const QString &dir);

} // namespace quorin::ui
