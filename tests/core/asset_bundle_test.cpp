#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "tests/support/async_test.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// The caller's key may change or go while the file is read: what the read names and caches
// is the key it was given.
TEST(AssetBundleTest, AReadKeepsTheKeyItWasGivenWhileItWaits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &[name, text] : {std::pair{"a.json", "A"}, std::pair{"b.json", "B"}}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    AssetBundle::instance().setRoot(dir.path());

    QString key = QStringLiteral("a.json");
    auto reading = AssetBundle::instance().loadString(key);
    key = QStringLiteral("b.json");
    EXPECT_EQ(test::runAsync(std::move(reading)), QStringLiteral("A"));
    // a.json's text is not cached under the other key.
    EXPECT_EQ(test::runAsync(AssetBundle::instance().loadString(QStringLiteral("b.json"))), QStringLiteral("B"));

    key = QStringLiteral("missing.json");
    auto failing = AssetBundle::instance().loadString(key);
    key = QStringLiteral("a.json");
    try {
        test::runAsync(std::move(failing));
        ADD_FAILURE() << "a missing asset was read";
    } catch (const AssetError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("\"missing.json\""))) << qPrintable(error.message());
    }
    AssetBundle::instance().setRoot(QString());
}

} // namespace
