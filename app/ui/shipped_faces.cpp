/*
 * Lists the font files of a directory, reads their faces with FreeType, and converts the result to
 * and from a JSON manifest. scanShippedFaces() collects the faces, faceManifest() turns them into
 * text for the caller to store, and readFaceManifest() gives them back only while the files still
 * match. All three take their files from shippedFontFiles(), so they agree on which ones count.
 */
#include "app/ui/shipped_faces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quorin::ui {

QStringList shippedFontFiles(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")}, QDir::Files,
                               QDir::Name);
}

QList<ShippedFace> scanShippedFaces(const QString &dir)
{
    QList<ShippedFace> faces;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return faces;
    for (const QString &name : shippedFontFiles(dir)) {
        const QString file = QDir(dir).filePath(name);
        const QByteArray path = QFile::encodeName(file);
        // The number of faces is known only once one is open, so the loop starts with a count of
        // one and then takes the file's own: a collection of four runs through indexes 0 to 3. A
        // file that cannot be opened is passed over and the scan goes on.
        FT_Long count = 1;
        for (FT_Long index = 0; index < count; ++index) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, path.constData(), index, &face) != 0)
                break;
            count = face->num_faces;
            // FreeType owns both names and either may be null, so they are copied into strings,
            // empty for null, before the face is released.
            const char *postScriptName = FT_Get_Postscript_Name(face);
            faces.append({file, int(index), QString::fromUtf8(face->family_name ? face->family_name : ""),
                          QString::fromUtf8(postScriptName ? postScriptName : "")});
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(library);
    return faces;
}

QByteArray faceManifest(const QString &dir, const QList<ShippedFace> &faces)
{
    QJsonArray files;
    for (const QString &name : shippedFontFiles(dir))
        files.append(QJsonObject{{"name", name}, {"size", QFileInfo(QDir(dir).filePath(name)).size()}});
    QJsonArray listed;
    for (const ShippedFace &face : faces) {
        listed.append(QJsonObject{{"file", QFileInfo(face.file).fileName()},
                                  {"index", face.index},
                                  {"family", face.family},
                                  {"postScriptName", face.postScriptName}});
    }
    return QJsonDocument(QJsonObject{{"files", files}, {"faces", listed}}).toJson();
}

std::optional<QList<ShippedFace>> readFaceManifest(const QString &dir)
{
    QFile file(QDir(dir).filePath(QLatin1String(kFaceManifestName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    // Text that does not parse gives an empty object and so no files, which cannot match a
    // directory that has fonts.
    const QJsonArray files = manifest.value(QLatin1String("files")).toArray();
    const QStringList present = shippedFontFiles(dir);
    if (files.size() != present.size())
        return std::nullopt;
    QSet<QString> names;
    for (const QJsonValue &value : files) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QLatin1String("name")).toString();
        const QFileInfo info(QDir(dir).filePath(name));
        // A real size is never -1, so an entry without a numeric size is turned down as well.
        if (!present.contains(name) || info.size() != entry.value(QLatin1String("size")).toInteger(-1))
            return std::nullopt;
        names << name;
    }
    QList<ShippedFace> faces;
    for (const QJsonValue &value : manifest.value(QLatin1String("faces")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QLatin1String("file")).toString();
        // A face may refer only to a file whose name and size were checked above.
        if (!names.contains(name))
            return std::nullopt;
        faces.append({QDir(dir).filePath(name), entry.value(QLatin1String("index")).toInt(),
                      entry.value(QLatin1String("family")).toString(),
                      entry.value(QLatin1String("postScriptName")).toString()});
    }
    return faces;
}

} // namespace quorin::ui
