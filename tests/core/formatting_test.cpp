/*
 * Checks the small helpers that turn values into text and back, such as colours, short numbers,
 * word cases and query entries, along with the notification icon's address, the app version and
 * the HTTP client factory. Most tests run a table of inputs against expected outputs and depend on
 * nothing else. The icon test changes the shared asset root and package query, so it has to clear
 * both at its end.
 */
#include "app/core/asset_bundle.h"
#include "app/core/colors.h"
#include "app/core/desktop_paths.h"
#include "app/core/errors.h"
#include "app/core/formatting.h"
#include "app/core/http_client_factory.h"
#include "app/core/text_case.h"

#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quorin;

TEST(Colors, HexToColorReadsSixOrEightDigits)
{
    struct Case {
        const char *text;
        QRgb argb;
    };
    // Six digits get the alpha ff, eight are taken as alpha, red, green, blue. "#fff" is not
    // widened to white: it is read as the number 0x00000fff, whose alpha is 0.
    const Case cases[] = {
        {"#00FF00", 0xff00ff00}, {"00ff00", 0xff00ff00},   {"#80FF0000", 0x80ff0000},
        {"80ff0000", 0x80ff0000}, {"#fff", 0x00000fff},    {"#0a00ff", 0xff0a00ff},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexToColor(QLatin1String(c.text)).rgba(), c.argb);
    }
    // "12 456" and "-12345" have six characters, so a length check would let them through; a space
    // or a sign must be refused as well.
    for (const char *bad : {"#GG0000", "", "#", "12 456", "#-12345"})
        EXPECT_THROW(hexToColor(QLatin1String(bad)), FormatError) << bad;
}

TEST(Colors, ColorToHexWritesLowerCaseWithoutAlpha)
{
    // The 10 must be padded to "0a", or the text would lose a digit.
    EXPECT_EQ(colorToHex(QColor(10, 0, 255)), QStringLiteral("#0a00ff"));
    // The alpha of 128 is dropped, so a colour does not survive a round trip through this text
    // unless it is opaque.
    EXPECT_EQ(colorToHex(QColor(10, 0, 255, 128)), QStringLiteral("#0a00ff"));
    EXPECT_EQ(colorToHex(hexToColor(QStringLiteral("#ABCDEF"))), QStringLiteral("#abcdef"));
}

TEST(Colors, RgbaStringToColorReadsCssOrGivesTransparentBlack)
{
    struct Case {
        const char *text;
        int red, green, blue;
        double alpha;
    };
    // Channels wrap at 256, so 300 gives 300 - 256 = 44. A fourth value in rgb() is ignored, while
    // rgba() without one is not read at all. The function name must be in lower case, and text
    // that cannot be read gives transparent black without throwing.
    const Case cases[] = {
        {"rgba(255, 0, 0, 0.5)", 255, 0, 0, 0.5}, {"rgb(300, 0, 0)", 44, 0, 0, 1.0},
        {"rgb( 1 ,2, 3 )", 1, 2, 3, 1.0},        {"rgb(1, 2, 3, 0.2)", 1, 2, 3, 1.0},
        {"red", 0, 0, 0, 0.0},                   {"rgba(1, 2, 3)", 0, 0, 0, 0.0},
        {"RGBA(1, 2, 3, 0.5)", 0, 0, 0, 0.0},    {"rgb(1, x, 3)", 0, 0, 0, 0.0},
        {"", 0, 0, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QColor color = rgbaStringToColor(QLatin1String(c.text));
        EXPECT_EQ(color.red(), c.red);
        EXPECT_EQ(color.green(), c.green);
        EXPECT_EQ(color.blue(), c.blue);
        // The tolerance allows for the rounding of alpha to a stored integer, such as 128 / 255 =
        // 0.502 for 0.5.
        EXPECT_NEAR(color.alphaF(), c.alpha, 0.01);
    }
}

TEST(Formatting, DistinctByKeepsTheFirstOfEachKeyInPlace)
{
    QList<QString> items{"a1", "b1", "a2", "c1", "b2"};
    // The key is the first letter, so "a2" and "b2" fall to "a1" and "b1". The list itself is
    // changed.
    distinctBy(items, [](const QString &item) { return item.left(1); });
    EXPECT_EQ(items, (QList<QString>{"a1", "b1", "c1"}));
    QList<int> numbers{3, 1, 3, 2, 1};
    // Without a key function the element is its own key, and the shortened list is also returned.
    EXPECT_EQ(distinctBy(numbers), (QList<int>{3, 1, 2}));
}

TEST(Formatting, CompactNumbers)
{
    struct Case {
        double value;
        const char *text;
    };
    // Below 1000 a whole number has no decimals, but from there on one is kept even if it is zero,
    // as in "1.0K". 42.25 lies halfway and goes up to 42.3. Not-a-number gives "0".
    const Case cases[] = {
        {999.0, "999"}, {999.5, "999.5"}, {1000.0, "1.0K"}, {1500.0, "1.5K"}, {2'500'000, "2.5M"},
        {1'000'000, "1.0M"}, {0, "0"}, {42.25, "42.3"}, {std::nan(""), "0"}, {-3, "-3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatCompactNumber(c.value), QLatin1String(c.text)) << c.value;
}

TEST(TextCase, SnakeAndSentenceCase)
{
    struct Case {
        const char *input;
        const char *snake;
        const char *sentence;
    };
    // A run of capitals ends before the last one if a small letter follows, so "HTMLEditor" splits
    // as html and editor. Digits stay with the word before them, an apostrophe is kept, and a run
    // of other signs becomes one underscore. The sentence form shows that underscore as a space,
    // hence the trailing one in "Hello ".
    const Case cases[] = {
        {"taskTabChange", "task_tab_change", "Task tab change"},
        {"task tab change", "task_tab_change", "Task tab change"},
        {"HTMLEditor", "html_editor", "Html editor"},
        {"lightBlue", "light_blue", "Light blue"},
        {"hello!", "hello_", "Hello "},
        {"mail_sent", "mail_sent", "Mail sent"},
        {"version2Beta", "version2_beta", "Version2 beta"},
        {"don't stop", "don't_stop", "Don't stop"},
        {"a--b", "a_b", "A b"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(toSnakeCase(QString::fromUtf8(c.input)), QString::fromUtf8(c.snake));
        EXPECT_EQ(toSentenceCase(QString::fromUtf8(c.input)), QString::fromUtf8(c.sentence));
    }
}

TEST(QueryEntries, ValuesAreEncodedSoTheyCannotAddEntries)
{
    // A bool must come out as a word and not as the number 1 it would convert to.
    EXPECT_EQ(toQueryEntry(QStringLiteral("flag"), true), (QueryEntry{"flag", "true"}));
    EXPECT_EQ(toQueryEntry(QStringLiteral("n"), 12), (QueryEntry{"n", "12"}));
    EXPECT_EQ(formatQueryEntry({"q", "plain"}), QStringLiteral("q=plain"));

    const QUrl url = withQuery(QUrl(QStringLiteral("https://api.example/v1/items")),
                               {{"q", "a&admin=true"}, {"email", "x+y@z.com"}, {"name", "Zoë"}});
    const QUrlQuery query(url);
    // A raw "&" in the first value would split off a fourth entry, admin.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 3);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a&admin=true"));
    // The plus has to be encoded because form decoding reads a bare one as a space.
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("email=x%2By%40z.com")));
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("name=Zo%C3%AB")));
}

TEST(DesktopPaths, NotificationIconIsAFileUriOrPackageAddress)
{
    AssetBundle::instance().setRoot(QStringLiteral("/opt/quorin/data"));
    setPackageIdentityQuery({});
    EXPECT_EQ(notificationIconUri(), QStringLiteral("file:///opt/quorin/data/assets/app_icon/ic_logo_radius_windows.png"));

    int asked = 0;
    // The lookup above already ran without a package, and that outcome must not stick once a query
    // is set.
    setPackageIdentityQuery([&asked]() -> std::optional<QString> {
        ++asked;
        return QStringLiteral("/opt/quorin");
    });
    // The package root /opt/quorin is cut from the file path and the remaining /data/... follows
    // the scheme.
    EXPECT_EQ(notificationIconUri(), QStringLiteral("ms-appx:///data/assets/app_icon/ic_logo_radius_windows.png"));
    notificationIconUri();
    // Two lookups but one question: the answer is remembered.
    EXPECT_EQ(asked, 1);
    // The query holds a reference to the local counter, so it must be removed before the test
    // returns.
    setPackageIdentityQuery({});
    AssetBundle::instance().setRoot(QString());
}

TEST(DesktopPaths, PackageInfoSplitsTheVersionAtThePlus)
{
    // Both parts are pinned, so raising the app version means changing this test too.
    EXPECT_EQ(packageInfo().version, QStringLiteral("1.0.38"));
    EXPECT_EQ(packageInfo().buildNumber, QStringLiteral("926"));
}

TEST(HttpClientFactory, EveryClientHasABoundedTransferTime)
{
    AppHttpClientFactory::install();
    EXPECT_TRUE(AppHttpClientFactory::isInstalled());
    // The client is a child of this object and is deleted with it at the end of the test.
    QObject owner;
    QNetworkAccessManager *client = AppHttpClientFactory::instance().create(&owner);
    EXPECT_EQ(client->parent(), &owner);
    EXPECT_EQ(client->transferTimeout(), AppHttpClientFactory::instance().transferTimeoutMs());
    // In Qt a timeout of 0 means no limit, so equality with the factory's value would not be
    // enough.
    EXPECT_GT(client->transferTimeout(), 0);
}
