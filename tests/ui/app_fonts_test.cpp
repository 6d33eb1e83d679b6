// Which shipped fonts are registered, and when: only the files with a face the system
// lacks, the CJK and emoji files after the first frame.

#include "app/ui/app_fonts.h"
#include "tests/support/build_paths.h"

#include <QFile>
#include <QTemporaryDir>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

using namespace quorin::ui;

namespace {

const QList<ShippedFace> kFaces = {
    {QStringLiteral("/f/NotoSans-Regular.ttf"), 0, QStringLiteral("Noto Sans"), QStringLiteral("NotoSans-Regular")},
    {QStringLiteral("/f/NotoSans-Black.ttf"), 0, QStringLiteral("Noto Sans"), QStringLiteral("NotoSans-Black")},
    {QStringLiteral("/f/MaterialIcons-Regular.ttf"), 0, QStringLiteral("Material Icons"), QStringLiteral("MaterialIcons-Regular")},
    {QStringLiteral("/f/NotoSansCJK-Regular.ttc"), 0, QStringLiteral("Noto Sans CJK JP"), QStringLiteral("NotoSansCJKjp-Regular")},
    {QStringLiteral("/f/NotoSansCJK-Regular.ttc"), 1, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("NotoSansCJKsc-Regular")},
    {QStringLiteral("/f/NotoColorEmoji.ttf"), 0, QStringLiteral("Noto Color Emoji"), QStringLiteral("NotoColorEmoji")},
};

QSet<QString> allNames()
{
    QSet<QString> names;
    for (const ShippedFace &face : kFaces)
        names << face.postScriptName;
    return names;
}

QSet<QString> allBut(const QString &name)
{
    QSet<QString> names = allNames();
    names.remove(name);
    return names;
}

struct PlanCase {
    const char *name;
    QSet<QString> systemHas;
    bool deferFallbacks;
    QStringList now;
    QStringList afterFirstPaint;
};

TEST(AppFontPlan, RegistersOnlyWhatTheSystemLacksAndTheFallbacksLast)
{
    const QString black = QStringLiteral("/f/NotoSans-Black.ttf");
    const QString cjk = QStringLiteral("/f/NotoSansCJK-Regular.ttc");
    const QString emoji = QStringLiteral("/f/NotoColorEmoji.ttf");
    const QStringList latinAndIcons = {QStringLiteral("/f/NotoSans-Regular.ttf"), black,
                                       QStringLiteral("/f/MaterialIcons-Regular.ttf")};
    const PlanCase cases[] = {
        {"the system has every face", allNames(), true, {}, {}},
        {"the system lacks one weight", allBut(QStringLiteral("NotoSans-Black")), true, {black}, {}},
        {"one face of a collection missing registers the collection, after the first frame",
         allBut(QStringLiteral("NotoSansCJKsc-Regular")), true, {}, {cjk}},
        {"without deferring, the collection now", allBut(QStringLiteral("NotoSansCJKsc-Regular")), false, {cjk}, {}},
        {"the system has none of them", {}, true, latinAndIcons, {cjk, emoji}},
        {"the system has none, nothing deferred", {}, false, latinAndIcons + QStringList{cjk, emoji}, {}},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        const AppFontPlan plan = planAppFonts(
            kFaces, [&c](const ShippedFace &face) { return c.systemHas.contains(face.postScriptName); }, c.deferFallbacks);
        EXPECT_EQ(plan.now, c.now);
        EXPECT_EQ(plan.afterFirstPaint, c.afterFirstPaint);
        EXPECT_EQ(plan.usable, 5) << "every shipped file can be used, the system's copy or ours";
    }
}

// The faces come from the files themselves: every face of the CJK collection, the
// fallbacks told apart from the faces the first frame needs.
TEST(AppFontPlan, ReadsTheShippedFilesFacesAndKnowsTheSystemsOwn)
{
    const QList<ShippedFace> faces = shippedFaces(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    auto find = [&faces](const QString &family) {
        return std::find_if(faces.cbegin(), faces.cend(), [&family](const ShippedFace &face) { return face.family == family; });
    };
    const auto sc = find(QStringLiteral("Noto Sans CJK SC"));
    ASSERT_NE(sc, faces.cend());
    EXPECT_EQ(QFileInfo(sc->file).fileName(), QStringLiteral("NotoSansCJK-Regular.ttc"));
    EXPECT_GT(sc->index, 0) << "a face after the first of the collection";
    EXPECT_TRUE(isFallbackFace(*sc));
    const auto emoji = find(QStringLiteral("Noto Color Emoji"));
    ASSERT_NE(emoji, faces.cend());
    EXPECT_TRUE(isFallbackFace(*emoji));
    for (const QString &family : {QStringLiteral("Noto Sans"), QStringLiteral("Material Icons")}) {
        const auto face = find(family);
        ASSERT_NE(face, faces.cend()) << family.toStdString();
        EXPECT_FALSE(isFallbackFace(*face)) << family.toStdString();
        EXPECT_FALSE(face->postScriptName.isEmpty());
    }

    // The build copies the shipped fonts from the system's, so the system has them.
    const auto regular = std::find_if(faces.cbegin(), faces.cend(), [](const ShippedFace &face) {
        return face.postScriptName == QLatin1String("NotoSans-Regular");
    });
    ASSERT_NE(regular, faces.cend());
    EXPECT_TRUE(systemHasFace(*regular));
    ShippedFace unknown = *regular;
    unknown.postScriptName = QStringLiteral("QuorinNoSuchFace-Regular");
    EXPECT_FALSE(systemHasFace(unknown));
}


// The start reads the faces from the manifest the build wrote, and it lists what the files
// themselves say.
TEST(ShippedFaceManifest, TheBuildsManifestListsWhatTheFilesSay)
{
    const QString dir = quorin::test::buildPath("QUORIN_FONTS_DIR");
    const std::optional<QList<ShippedFace>> listed = readFaceManifest(dir);
    ASSERT_TRUE(listed) << "the build writes a manifest that matches its fonts";
    EXPECT_EQ(*listed, scanShippedFaces(dir));
    EXPECT_EQ(shippedFaces(dir), *listed);
}

// A manifest that no longer matches the files beside it is not believed: the faces are
// read from the files. Its faces are marked, so the test sees which source was used.
TEST(ShippedFaceManifest, AStaleManifestGivesWayToTheFiles)
{
    const QString fonts = quorin::test::buildPath("QUORIN_FONTS_DIR");
    const QStringList copied = {QStringLiteral("MaterialIcons-Regular.ttf"), QStringLiteral("NotoSans-Regular.ttf")};
    struct Case {
        const char *name;
        std::function<void(const QString &dir)> change; // applied after the manifest is written
        bool believed;
    };
    const auto append = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    };
    const Case cases[] = {
        {"the files as listed", [](const QString &) {}, true},
        {"no manifest", [](const QString &dir) { QFile::remove(QDir(dir).filePath(kFaceManifestName)); }, false},
        {"a file of another size",
         [&](const QString &dir) { append(QDir(dir).filePath(QStringLiteral("NotoSans-Regular.ttf")), "x"); }, false},
        {"a file added",
         [&](const QString &dir) {
             QFile::copy(QDir(fonts).filePath(QStringLiteral("NotoSans-Bold.ttf")), QDir(dir).filePath(QStringLiteral("NotoSans-Bold.ttf")));
         },
         false},
        {"a file gone", [](const QString &dir) { QFile::remove(QDir(dir).filePath(QStringLiteral("MaterialIcons-Regular.ttf"))); }, false},
        {"an unreadable manifest",
         [](const QString &dir) {
             QFile file(QDir(dir).filePath(kFaceManifestName));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("{\"files\": [");
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString &name : copied)
            ASSERT_TRUE(QFile::copy(QDir(fonts).filePath(name), dir.filePath(name)));
        QList<ShippedFace> marked = scanShippedFaces(dir.path());
        ASSERT_EQ(marked.size(), 2);
        for (ShippedFace &face : marked)
            face.family += QStringLiteral(" (listed)");
        {
            QFile manifest(dir.filePath(kFaceManifestName));
            ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
            manifest.write(faceManifest(dir.path(), marked));
        }
        c.change(dir.path());
        const QList<ShippedFace> faces = shippedFaces(dir.path());
        EXPECT_EQ(faces, c.believed ? marked : scanShippedFaces(dir.path()));
        EXPECT_FALSE(faces.isEmpty());
    }
}

} // namespace
