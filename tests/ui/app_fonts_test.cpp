// Which shipped fonts are registered, and when: only the files with a face the system
// lacks, the CJK and emoji files after the first frame.

#include "app/ui/app_fonts.h"
#include "tests/support/build_paths.h"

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

} // namespace
