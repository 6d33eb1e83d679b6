// Writes the manifest of the shipped fonts' faces at build time:
//   quorin_font_manifest <fonts folder>

#include "app/ui/shipped_faces.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>

// Exits with 2 on a wrong argument count, 1 when no faces are found or writing fails and 0 once
// the manifest is in place.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fonts folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QList<quorin::ui::ShippedFace> faces = quorin::ui::scanShippedFaces(dir);
    if (faces.isEmpty()) {
        std::fprintf(stderr, "no font faces in %s\n", argv[1]);
        return 1;
    }
    QSaveFile out(QDir(dir).filePath(QLatin1String(quorin::ui::kFaceManifestName)));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed step
    // keeps an earlier manifest.
    if (!out.open(QIODevice::WriteOnly) || out.write(quorin::ui::faceManifest(dir, faces)) < 0 || !out.commit()) {
        std::fprintf(stderr, "cannot write the font manifest in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
