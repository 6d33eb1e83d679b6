/*
 * Tests the key-value preferences store against INI files in temporary home folders. Values are
 * written through one store object and read through another opened on the same path, so a pass
 * shows that they went through the file and not just through memory. Two tests plant the file's
 * bytes by hand to see how the store takes text it did not write.
 */
#include "app/core/shared_preferences/shared_preferences.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using quorin::SharedPreferences;

namespace {

// An ASSERT ends only this helper, so after a failed open the calling test carries on with the
// failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(SharedPreferences, LivesInTheApplicationConfigFolder)
{
    quorin::test::TempHome home;
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    EXPECT_TRUE(SharedPreferences::defaultFilePath().startsWith(home.path()));
    EXPECT_EQ(QFileInfo(SharedPreferences::defaultFilePath()).absolutePath(), expected);
}

TEST(SharedPreferences, ValuesSurviveReopening)
{
    quorin::test::TempHome home;
    const QString path = home.filePath(QStringLiteral("prefs.ini"));
    {
        // The inner scope destroys this store before the second one opens the file, so the values
        // must have been saved by then.
        SharedPreferences store(path);
        store.setDouble(QStringLiteral("windowWidth"), 1280.5);
        store.setDouble(QStringLiteral("windowX"), -35);
        store.setBool(QStringLiteral("useDebugDb"), true);
    }
    SharedPreferences store(path);
    EXPECT_EQ(store.getDouble(QStringLiteral("windowWidth")), 1280.5);
    EXPECT_EQ(store.getDouble(QStringLiteral("windowX")), -35.0);
    EXPECT_EQ(store.getBool(QStringLiteral("useDebugDb")), true);
    EXPECT_EQ(store.getDouble(QStringLiteral("windowY")), std::nullopt);
}

TEST(SharedPreferences, ValuesOfTheWrongKindReadAsAbsent)
{
    quorin::test::TempHome home;
    const QString path = home.filePath(QStringLiteral("prefs.ini"));
    // Qt's number parsing accepts nan and inf, so a text that converts is not yet a usable number:
    // values that are not finite must read as absent too.
    writeFile(path, "[General]\nwindowWidth=wide\nwindowHeight=nan\nwindowX=inf\nwindowY=\nuseDebugDb=1200\n");
    SharedPreferences store(path);
    for (const char *key : {"windowWidth", "windowHeight", "windowX", "windowY"})
        EXPECT_EQ(store.getDouble(QString::fromLatin1(key)), std::nullopt) << key;
    EXPECT_EQ(store.getBool(QStringLiteral("useDebugDb")), std::nullopt);

    // The kinds are kept apart the other way round as well: a stored false does not read as 0.0.
    store.setBool(QStringLiteral("useDebugDb"), false);
    EXPECT_EQ(store.getDouble(QStringLiteral("useDebugDb")), std::nullopt);
}

// A damaged or foreign file reads as empty and is replaced by the next write.
TEST(SharedPreferences, DamagedOrForeignFilesNeverBreakTheStore)
{
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    const QByteArray contents[] = {
        QByteArray("\x00\xff\xfe\x01[[[=\n\x80\x81windowWidth\x00=3", 24),
        QByteArray("{\"settings.windowWidth\": 1280.0, \"windowX\": [1, 2]}"),
        QByteArray("[General\nwindowWidth=1280\n"),
        QByteArray(4096, '['),
    };
    for (const QByteArray &bytes : contents) {
        quorin::test::TempHome home;
        const QString path = home.filePath(QStringLiteral("prefs.ini"));
        writeFile(path, bytes);
        {
            SharedPreferences store(path);
            (void)store.getDouble(QStringLiteral("windowWidth"));
            store.setDouble(QStringLiteral("windowHeight"), 700);
            store.sync();
        }
        SharedPreferences reopened(path);
        EXPECT_EQ(reopened.getDouble(QStringLiteral("windowHeight")), 700.0);
    }
}
