/*
 * Exercises two readers of the update feeds and the module that starts them. The start check
 * compares the running build with the stable feed and records the answer in a shared flag; the
 * updater reads its channel's feed, downloads a newer build and keeps it only when length and DSA
 * signature hold. A local HTTP peer serves feeds and files and counts requests, and signatures
 * come from a key pair made with openssl during the run. The feed endpoint, the flag, the asset
 * root and the program's checker outlive a single test, so fixtures and helpers put them back
 * afterwards.
 */
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/update/update_checker.h"
#include "app/core/update/update_feed.h"
#include "app/core/update/update_signature.h"
#include "app/core/update/update_module.h"
#include "app/core/asset_bundle.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/appcast/appcast_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::update;
using namespace std::chrono_literals;
using test::AppcastPeer;

namespace {

// A publisher's key pair made for this run, and signatures made the way the publisher
// makes them, with the openssl program.
class Publisher {
public:
    // The steps must run in this order, as each reads the file the one before wrote: parameters,
    // then the private key, then the public key taken from it. A failing step throws out of the
    // constructor, so no test goes on with half a key pair.
    Publisher()
    {
        run({"genpkey", "-genparam", "-algorithm", "DSA", "-pkeyopt", "dsa_paramgen_bits:2048", "-out", path("params.pem")});
        run({"genpkey", "-paramfile", path("params.pem"), "-out", path("private.pem")});
        run({"pkey", "-in", path("private.pem"), "-pubout", "-out", path("public.pem")});
        QFile file(path("public.pem"));
        file.open(QIODevice::ReadOnly);
        publicKeyPem = file.readAll();
    }

    // The payload is hashed with SHA-1 and that binary digest is hashed again while signing, so
    // the signature covers SHA1(SHA1(payload)). A verifier has to repeat both rounds. The result
    // is base64 on one line, the form the feed attribute carries.
    QByteArray sign(const QByteArray &payload)
    {
        QFile file(path("payload"));
        // The same file is reused for each signature; truncating keeps the tail of a longer
        // earlier payload out of this one.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(payload);
        // Closing flushes the bytes before the shell opens the file by its path.
        file.close();
        QProcess shell;
        shell.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("openssl dgst -sha1 -binary < '%1' | openssl dgst -sha1 -sign '%2' | openssl enc -base64 -A")
                                               .arg(path("payload"), path("private.pem"))});
        shell.waitForFinished(30'000);
        return shell.readAllStandardOutput().trimmed();
    }

    QByteArray publicKeyPem;

private:
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Waits for openssl to end, since the next step needs its output file, and turns a non-zero
    // exit into an exception carrying openssl's own error text.
    void run(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        process.waitForFinished(60'000);
        if (process.exitCode() != 0)
            throw std::runtime_error(process.readAllStandardError().toStdString());
    }
    // Holds the key files and the last payload; they are deleted together with this object.
    QTemporaryDir m_dir;
};

// Built on first use, so a run that needs no signature skips the key generation. Sharing one
// instance also keeps the key given to the updater matched to the signatures served.
Publisher &publisher()
{
    static Publisher instance;
    return instance;
}

AppcastPeer::Item platformItem(const QString &version, bool versionFirst = false)
{
    AppcastPeer::Item item;
    item.version = version;
    item.os = QStringLiteral("linux");
    // The .invalid domain is reserved and never resolves, so a test using this item cannot fetch a
    // real file. Items meant for download get their URL in publish().
    item.url = QStringLiteral("https://example.invalid/Quorin.exe");
    item.length = 10;
    item.versionFirst = versionFirst;
    return item;
}

// Points the process-wide endpoint at this test's own peer and clears the flag, then undoes both.
// GoogleTest builds a new fixture for each test, so request counts start at zero.
class UpdateFeedFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpdateFeedEndpoint(peer.baseUrl());
        feedOlderThanBuildNotifier().setValue(false);
    }
    // The flag and endpoint would otherwise carry over into the next test, with the endpoint
    // naming a peer that no longer exists.
    void TearDown() override
    {
        setUpdateFeedEndpoint(QUrl());
        feedOlderThanBuildNotifier().setValue(false);
    }
    AppcastPeer peer;
};

} // namespace

// The start's check reads the same platform item as the updater: the linux one.
TEST(UpdateFeed, ThePlatformBuildIsReadFromEitherAttributeOrder)
{
    struct Case {
        const char *feed;
        std::optional<qint64> build;
    };
    // The build is the number after the plus sign, so 1.0.38+926 gives 926 and 1.0.38-beta gives
    // none. Letter case, quote style, line breaks and spaces around the version do not matter. A
    // higher build for another system, such as 999 for windows, is passed over.
    const Case cases[] = {
        {R"(<enclosure sparkle:os="linux" sparkle:version="1.0.38+926" />)", 926},
        {R"(<enclosure sparkle:version="1.0.38+926" sparkle:os="linux" />)", 926},
        {"<enclosure url=\"x\"\n  SPARKLE:OS='Linux'\n  length=\"3\"\n  Sparkle:Version=' 1.0.40+930 ' />", 930},
        {R"(<a sparkle:os="windows" sparkle:version="1+999"/><b sparkle:os="linux" sparkle:version="1+928"/>)", 928},
        {R"(<a sparkle:os="windows" sparkle:version="1+999"/>)", std::nullopt},
        // The two attributes in different tags do not pair up.
        {R"(<a sparkle:os="linux"/><b sparkle:version="1+5"/>)", std::nullopt},
        {R"(<a sparkle:os="macos" sparkle:version="1+5"/>)", std::nullopt},
        {R"(<a sparkle:os="linux" sparkle:version="1.0.38-beta"/>)", std::nullopt},
        {"not a feed", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platformBuildFromFeed(QByteArray(c.feed)), c.build) << c.feed;
}

TEST_F(UpdateFeedFixture, TheStableFeedDecidesWhetherTheRunningBuildIsNewer)
{
    struct Case {
        QByteArray feed;
        int status;
        const char *running;
        std::optional<bool> older;
    };
    // With 930 running, a feed at 926 is older, while 930 and 931 are not. Spaces around the
    // running build are ignored. An error status, a cut-off feed or a build that is not a number
    // gives no answer at all, which is different from false.
    const Case cases[] = {
        {AppcastPeer::appcast({platformItem("1.0.37+926")}), 200, "930", true},
        {AppcastPeer::appcast({platformItem("1.0.38+930", true)}), 200, "930", false},
        {AppcastPeer::appcast({platformItem("1.0.39+931")}), 200, " 930 ", false},
        {AppcastPeer::appcast({platformItem("1.0.37+926")}), 404, "930", std::nullopt},
        {"<rss><channel><item>", 200, "930", std::nullopt},
        {AppcastPeer::appcast({platformItem("1.0.37+926")}), 200, "9x", std::nullopt},
    };
    for (const Case &c : cases) {
        // A stale true shows the check left the flag alone when it had no answer.
        feedOlderThanBuildNotifier().setValue(true);
        peer.serve(QStringLiteral("/appcast.xml"), c.feed, c.status);
        const std::optional<bool> older = test::runAsync(checkUpdateFeed(QString::fromLatin1(c.running)));
        EXPECT_EQ(older, c.older) << c.running << " " << c.feed.constData();
        // With an answer the flag must equal it; without one, value_or(true) expects the stale
        // value set at the top of the loop.
        EXPECT_EQ(feedOlderThanBuildNotifier().value(), c.older.value_or(true));
    }
    // One request for each of the six cases, the unreadable running build included, and none for
    // the beta feed: this check reads the stable feed alone.
    EXPECT_EQ(peer.requestCount(QStringLiteral("/appcast.xml")), 6);
    EXPECT_EQ(peer.requestCount(QStringLiteral("/appcast-beta.xml")), 0);
}

TEST_F(UpdateFeedFixture, NoEndpointAndNoPeerEndTheCheckQuietly)
{
    setUpdateFeedEndpoint(QUrl());
    EXPECT_EQ(test::runAsync(checkUpdateFeed(QStringLiteral("930"))), std::nullopt);
    // Nothing is expected to listen on port 1, so the connection fails. The check must end with no
    // answer instead of an exception, just as it does with an empty endpoint.
    setUpdateFeedEndpoint(QUrl(QStringLiteral("http://127.0.0.1:1/")));
    EXPECT_EQ(test::runAsync(checkUpdateFeed(QStringLiteral("930"))), std::nullopt);
    EXPECT_FALSE(feedOlderThanBuildNotifier().value());
    EXPECT_TRUE(peer.requests().isEmpty());
}

namespace {

// Adds an updater that runs as build 935, between the 930 and 940 the tests publish, so either
// side of the comparison can be reached. The feed URL is left for each test to choose.
class UpdaterFixture : public UpdateFeedFixture {
protected:
    void SetUp() override
    {
        // The base step goes first because it sets the endpoint from which feedUrl() makes the
        // channel addresses.
        UpdateFeedFixture::SetUp();
        updater.setPublicKeyPem(publisher().publicKeyPem);
        updater.setRunningBuild(935);
        updater.setDownloadFolder(downloads.path());
    }

    // A feed offering `build` for this platform, its file served under /files/.
    void publish(const QString &feedPath, qint64 build, const QByteArray &payload, QByteArray signature = {},
                 qint64 length = -1)
    {
        const QString file = QStringLiteral("/files/Quorin-%1.tar").arg(build);
        peer.serve(file, payload, 200, "application/octet-stream");
        AppcastPeer::Item item;
        // Derives a matching version from the build: 930 gives 1.0.40+930.
        item.version = QStringLiteral("1.0.%1+%2").arg(build - 890).arg(build);
        item.os = QStringLiteral("linux");
        // Dropping the leading slash leaves files/Quorin-930.tar, which the updater has to resolve
        // against the feed's address before it can download.
        item.url = file.mid(1); // relative to the feed
        // A negative length stands for the payload's true size, and an empty signature for a real
        // one. A test can therefore falsify one of the two and leave the other correct.
        item.length = length < 0 ? payload.size() : length;
        item.dsaSignature = QString::fromLatin1(signature.isEmpty() ? publisher().sign(payload) : signature);
        // Placed first and with a higher build than the others, so an updater that ignored the
        // system and took the first or highest item would pick the wrong one.
        AppcastPeer::Item windows = platformItem(QStringLiteral("1.0.99+999"));
        windows.os = QStringLiteral("windows");
        peer.serve(feedPath, AppcastPeer::appcast({windows, item}));
    }

    QStringList downloadedFiles() const { return QDir(downloads.path()).entryList(QDir::Files); }

    // Declared before the updater, so it is destroyed after it and the folder exists for as long
    // as the updater does.
    QTemporaryDir downloads;
    UpdateChecker updater;
};

} // namespace

TEST_F(UpdaterFixture, TheUserChannelChoosesTheFeedAndOnlyANewerBuildIsFetched)
{
    const QByteArray stablePayload = "stable build 930";
    const QByteArray betaPayload = "beta build 940, a little longer";
    publish(QStringLiteral("/appcast.xml"), 930, stablePayload);
    publish(QStringLiteral("/appcast-beta.xml"), 940, betaPayload);

    // Stable: 930 is older than the running 935, so nothing is downloaded.
    updater.setFeedUrl(feedUrl(FeedChannel::stable));
    UpdateChecker::CheckResult result = test::runAsync(updater.checkNow());
    EXPECT_EQ(result.outcome, UpdateChecker::Outcome::upToDate);
    // No request for the file shows that the build was compared before any download, not fetched
    // and then thrown away.
    EXPECT_EQ(peer.requestCount(QStringLiteral("/files/Quorin-930.tar")), 0);

    // Beta: 940 is newer, downloaded and verified.
    updater.setFeedUrl(feedUrl(FeedChannel::beta));
    result = test::runAsync(updater.checkNow());
    // These two are assertions that stop the test, because the lines below dereference the item
    // and open the file.
    ASSERT_EQ(result.outcome, UpdateChecker::Outcome::downloaded) << result.message.toStdString();
    ASSERT_TRUE(result.item);
    EXPECT_EQ(result.item->build, 940);
    QFile file(result.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), betaPayload);
    // Masks out the owner's bits and requires that neither the group nor others can read the
    // downloaded file.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(peer.requestCount(QStringLiteral("/appcast.xml")), 1);
    EXPECT_EQ(peer.requestCount(QStringLiteral("/appcast-beta.xml")), 1);

    // The same build running: nothing newer.
    updater.setRunningBuild(940);
    EXPECT_EQ(test::runAsync(updater.checkNow()).outcome, UpdateChecker::Outcome::upToDate);
}

TEST_F(UpdaterFixture, ABadSignatureOrLengthIsRefusedAndNothingIsKept)
{
    const QByteArray payload = "the real update";
    // Made with the right key but over other bytes, so only a check against the downloaded content
    // can turn it down.
    const QByteArray signatureOfOther = publisher().sign("some other file");
    struct Case {
        const char *what;
        QByteArray signature;
        qint64 length;
    };
    // The last row leaves the signature empty, so publish() signs the payload properly and only
    // the length is wrong: 16 declared for 15 bytes.
    const Case cases[] = {
        {"signature of another file", signatureOfOther, -1},
        {"not base64", "@@not-base64@@", -1},
        {"wrong length", QByteArray(), payload.size() + 1},
    };
    updater.setFeedUrl(feedUrl(FeedChannel::stable));
    for (const Case &c : cases) {
        // Build 950 is above the running 935, so each case gets past the version comparison and
        // the refusal comes from checking the file.
        publish(QStringLiteral("/appcast.xml"), 950, payload, c.signature, c.length);
        const UpdateChecker::CheckResult result = test::runAsync(updater.checkNow());
        EXPECT_EQ(result.outcome, UpdateChecker::Outcome::refused) << c.what;
        EXPECT_TRUE(result.filePath.isEmpty()) << c.what;
        EXPECT_TRUE(downloadedFiles().isEmpty()) << c.what;
    }

    // Without the publisher's key nothing is trusted, not even a good signature.
    publish(QStringLiteral("/appcast.xml"), 950, payload);
    updater.setPublicKeyPem({});
    EXPECT_EQ(test::runAsync(updater.checkNow()).outcome, UpdateChecker::Outcome::refused);
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST_F(UpdaterFixture, AMalformedOrMissingFeedFails)
{
    updater.setFeedUrl(feedUrl(FeedChannel::stable));
    peer.serve(QStringLiteral("/appcast.xml"), "<rss><channel><item><enclosure sparkle:os=\"linux\"");
    EXPECT_EQ(test::runAsync(updater.checkNow()).outcome, UpdateChecker::Outcome::failed);
    // This page is well-formed markup but no feed, so parsing without an error is not enough to
    // count as an answer.
    peer.serve(QStringLiteral("/appcast.xml"), "<html><body>maintenance</body></html>");
    EXPECT_EQ(test::runAsync(updater.checkNow()).outcome, UpdateChecker::Outcome::failed);
    peer.serve(QStringLiteral("/appcast.xml"), "gone", 500);
    EXPECT_EQ(test::runAsync(updater.checkNow()).outcome, UpdateChecker::Outcome::failed);
    // A feed with only other platforms' items has nothing for us.
    AppcastPeer::Item windows = platformItem(QStringLiteral("1.0.99+999"));
    windows.os = QStringLiteral("windows");
    peer.serve(QStringLiteral("/appcast.xml"), AppcastPeer::appcast({windows}));
    // A readable feed without an item for this system means up to date, whereas the three replies
    // above mean failed.
    EXPECT_EQ(test::runAsync(updater.checkNow()).outcome, UpdateChecker::Outcome::upToDate);
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

TEST(UpdateSignature, TheVerifierAcceptsOnlyThePublishersSignatureOfThisFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.bin"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("payload");
    file.close();
    const QByteArray good = publisher().sign("payload");
    // The positive case comes first: without it, a verifier that refused everything would pass the
    // rest. The others change one input at a time: the signed bytes, the key, the signature, then
    // the file.
    EXPECT_TRUE(verifyUpdateSignature(path, good, publisher().publicKeyPem));
    EXPECT_FALSE(verifyUpdateSignature(path, publisher().sign("payload2"), publisher().publicKeyPem));
    EXPECT_FALSE(verifyUpdateSignature(path, good, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
    EXPECT_FALSE(verifyUpdateSignature(path, QByteArray(), publisher().publicKeyPem));
    EXPECT_FALSE(verifyUpdateSignature(dir.filePath(QStringLiteral("missing")), good, publisher().publicKeyPem));
}

TEST(UpdateSignature, TheShippedPublisherKeyIsAUsableKey)
{
    QFile shipped(quorin::test::buildPath("QUORIN_SOURCE_DIR", "/host/resources/update/dsa_pub.pem"));
    // The skip leaves the test at once, so the checks below run only in a tree that has the key
    // file.
    if (!shipped.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the program's key is not in this tree";
    EXPECT_TRUE(isUsablePublicKey(shipped.readAll()));
    EXPECT_TRUE(isUsablePublicKey(publisher().publicKeyPem));
    // The PEM header and footer are right but the body holds no key, so the text's outline alone
    // must not count.
    EXPECT_FALSE(isUsablePublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
    // The test binary carries no key resource, so a new updater trusts nothing.
    EXPECT_TRUE(publisherKeyPem().isEmpty());
}

// Both feeds offer 930, below the running 935, so the checks started here end without a download
// and only the requests matter.
TEST_F(UpdaterFixture, ConfigureFollowsTheChannelAndChecksEveryHour)
{
    publish(QStringLiteral("/appcast.xml"), 930, "stable");
    publish(QStringLiteral("/appcast-beta.xml"), 930, "beta");
    QStringList steps;
    AutoUpdaterHooks hooks;
    std::optional<FeedChannel> channel = FeedChannel::beta;
    // Captures the variable by reference, so resetting it later in the test acts as signing out
    // without building new hooks.
    hooks.signedInChannel = [&] { return channel; };
    hooks.registerMailPushChannels = [&]() -> QCoro::Task<> {
        steps << QStringLiteral("mail");
        // Fails on purpose after recording its step. The chat step is still expected afterwards,
        // so one failing hook must not stop the next or escape from configureAutoUpdater().
        throw StateError(QStringLiteral("no mail accounts"));
        // Never reached, but it makes this lambda a coroutine. Without it the exception would
        // leave the call itself instead of arriving when the task is awaited.
        co_return;
    };
    hooks.connectMessageRealtime = [&] { steps << QStringLiteral("chat"); };

    test::runAsync(configureAutoUpdater(updater, hooks));
    EXPECT_EQ(updater.feedUrl(), peer.baseUrl().resolved(QUrl(QStringLiteral("appcast-beta.xml"))));
    EXPECT_EQ(updater.scheduledCheckInterval(), 3600);
    // The first check may still be running when configuring returns, so the test pumps events
    // until the request arrives.
    EXPECT_TRUE(test::spinUntil([&] { return peer.requestCount(QStringLiteral("/appcast-beta.xml")) == 1; }));
    EXPECT_EQ(steps, QStringList({"mail", "chat"}));

    // Signed out: the updater is left alone, the push channels still start.
    steps.clear();
    channel.reset();
    // A fresh updater, because the first one already has a feed and an interval and could not show
    // that nothing was set.
    UpdateChecker untouched;
    test::runAsync(configureAutoUpdater(untouched, hooks));
    EXPECT_TRUE(untouched.feedUrl().isEmpty());
    EXPECT_EQ(untouched.scheduledCheckInterval(), 0);
    EXPECT_EQ(steps, QStringList({"mail", "chat"}));

    // The schedule checks again on its own.
    updater.setScheduledCheckInterval(1);
    // The beta feed was requested once above, so a second request can only come from the
    // one-second timer.
    EXPECT_TRUE(test::spinUntil([&] { return peer.requestCount(QStringLiteral("/appcast-beta.xml")) >= 2; }, 5s));
}

namespace {

// A bundle whose configuration names the update feed (or none) and its channel.
class ConfiguredBundle {
public:
    // Remembers the current root, writes the configuration into a temporary folder and switches
    // the root last, once the file is closed and complete.
    ConfiguredBundle(const QString &feedUrl, const QString &channel) : m_previous(AssetBundle::instance().root())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("assets/config"));
        QFile config(QDir(m_dir.path()).filePath(QStringLiteral("assets/config/config.json")));
        config.open(QIODevice::WriteOnly);
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("updateFeedUrl"), feedUrl},
                                               {QStringLiteral("updateChannel"), channel}})
                         .toJson());
        config.close();
        AssetBundle::instance().setRoot(m_dir.path());
    }
    // The destructor body runs before the members are destroyed, so the old root is back before
    // the temporary folder is deleted.
    ~ConfiguredBundle() { AssetBundle::instance().setRoot(m_previous); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The registrar, the owner and the start object are gone when this returns, while tests still wait
// for checks begun here. A hook that leaves work running must not hold on to them.
void runStartHooks(const startup::AppModule &module)
{
    engine::PluginRegistrar plugins;
    QObject owner;
    startup::AppStart start{plugins, nullptr, &owner, [] { return nullptr; }};
    for (const auto &hook : module.onStart)
        hook(start);
}

// A Qt message handler is a plain function pointer and its lambda cannot capture, so the lines are
// collected in a function-level static.
QStringList &capturedLines()
{
    static QStringList lines;
    return lines;
}

} // namespace

TEST(UpdateModule, ReadsTheFeedAndChannelFromTheConfiguration)
{
    struct Case {
        QJsonObject config;
        UpdateFeedSettings settings;
    };
    // Address and channel are read separately: an empty address still keeps beta, and a missing
    // channel means stable. Spaces around the address and the channel's letter case are ignored. A
    // file address or plain text counts as no feed.
    const Case cases[] = {
        {{}, {}},
        {{{"updateFeedUrl", ""}, {"updateChannel", "beta"}}, {QUrl(), FeedChannel::beta}},
        {{{"updateFeedUrl", " https://updates.example.com/quorin/ "}}, {QUrl("https://updates.example.com/quorin/"), FeedChannel::stable}},
        {{{"updateFeedUrl", "https://updates.example.com/quorin/"}, {"updateChannel", "Beta"}},
         {QUrl("https://updates.example.com/quorin/"), FeedChannel::beta}},
        {{{"updateFeedUrl", "file:///etc/"}}, {}},
        {{{"updateFeedUrl", "not a url"}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(updateFeedSettingsFromConfig(c.config), c.settings) << QJsonDocument(c.config).toJson().constData();
}

// The program's module: a configured feed is checked at start (the database switch shows
// when the running build is newer) and the updater follows the configured channel hourly.
TEST_F(UpdateFeedFixture, TheProgramChecksAConfiguredFeedAndFollowsItsChannelHourly)
{
    // Builds this low make the running one count as newer, which is what turns the flag on below.
    peer.serve(QStringLiteral("/appcast.xml"), AppcastPeer::appcast({platformItem(QStringLiteral("1.0.1+1"))}));
    peer.serve(QStringLiteral("/appcast-beta.xml"), AppcastPeer::appcast({platformItem(QStringLiteral("1.0.2+2"))}));
    // Clears what SetUp() set, so the endpoint found later can only have come from the
    // configuration.
    setUpdateFeedEndpoint(QUrl());
    ConfiguredBundle bundle(peer.baseUrl().toString(), QStringLiteral("beta"));
    runStartHooks(updateModule());
    ASSERT_TRUE(test::spinUntil([] { return feedOlderThanBuildNotifier().value(); }, 5s));
    EXPECT_EQ(updateFeedEndpoint(), peer.baseUrl());
    EXPECT_EQ(appUpdateChecker().feedUrl(), peer.baseUrl().resolved(QUrl(QStringLiteral("appcast-beta.xml"))));
    EXPECT_EQ(appUpdateChecker().scheduledCheckInterval(), 3600);
    EXPECT_TRUE(test::spinUntil([&] { return peer.requestCount(QStringLiteral("/appcast-beta.xml")) >= 1; }, 5s));
    // The program's checker outlives this test; with its timer left on, it would go on asking a
    // peer that is gone.
    appUpdateChecker().setScheduledCheckInterval(0);
}

TEST(UpdateModule, WithoutAFeedNothingIsCheckedAndTheLogSaysSoOnce)
{
    capturedLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &line) {
        capturedLines() << line;
    });
    setUpdateFeedEndpoint(QUrl());
    ConfiguredBundle bundle{QString(), QString()};
    runStartHooks(updateModule());
    // The second run is what proves the message appears once for the process and not once for each
    // start.
    runStartHooks(updateModule());
    // Gives work queued by the hooks time to run, so a late message or check would still be seen.
    test::spin(std::chrono::milliseconds(200));
    // Restored before the checks, so logging from here on goes to the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(updateFeedEndpoint().isEmpty());
    EXPECT_TRUE(appUpdateChecker().feedUrl().isEmpty());
    // Counts only the lines containing this text, so unrelated logging does not matter, and prints
    // the whole capture on failure.
    EXPECT_EQ(capturedLines().filter(QStringLiteral("no update feed is configured")).size(), 1) << capturedLines().join(u'\n').toStdString();
}
