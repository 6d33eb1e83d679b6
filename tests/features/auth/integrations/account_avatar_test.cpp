#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/http_client_factory.h"
#include "app/features/auth/integrations/account_avatar.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/google/google_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorin::test {
namespace {

using namespace quorin::integrations;

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

class AccountAvatarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        ASSERT_TRUE(peer.start());
        peer.addBucket(QString::fromLatin1(kNotificationPictureBucket), true);
        previousRoot = AssetBundle::instance().root();
        QDir(home.path()).mkpath(QStringLiteral("assets/logos"));
        logoBytes = png(solid(64, 64, Qt::blue));
        QFile logo(home.path() + QStringLiteral("/assets/logos/logo_gmail.png"));
        ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
        logo.write(logoBytes);
        logo.close();
        AssetBundle::instance().setRoot(home.path());

        peer.createUser(QStringLiteral("me@x.com"), QStringLiteral("secret-pass-1"));
        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        client = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        auto signingIn = client->auth().signInWithPassword(QStringLiteral("me@x.com"), QStringLiteral("secret-pass-1"));
        runAsync(std::move(signingIn));
    }
    void TearDown() override { AssetBundle::instance().setRoot(previousRoot); }

    // Builds and publishes like a connection does; returns the stored bytes and path.
    std::pair<QByteArray, QString> publish(std::optional<QString> url, std::optional<QByteArray> bytes = std::nullopt)
    {
        auto composing = composeAccountAvatar(url, QString::fromLatin1(kLogoGmail), bytes);
        const QByteArray avatar = runAsync(std::move(composing));
        auto publishing = publishNotificationPicture(*client, QStringLiteral("gmail"), avatar);
        const QUrl address = runAsync(std::move(publishing));
        const QString prefix = QStringLiteral("/storage/v1/object/public/notification_profile/");
        EXPECT_TRUE(address.path().startsWith(prefix)) << address.toString().toStdString();
        const QString path = address.path().mid(prefix.size());
        return {peer.storedObject(QString::fromLatin1(kNotificationPictureBucket), path).value_or(QByteArray()), path};
    }

    TempHome home;
    testpeer::BackendPeer peer;
    std::unique_ptr<backend::BackendClient> client;
    QString previousRoot;
    QByteArray logoBytes;
};

TEST_F(AccountAvatarTest, ComposedPictureIsUploadedAsARoundedSquareWithTheBadge)
{
    // A wide picture whose centre square is red and whose sides are green.
    QImage wide = solid(400, 200, Qt::green);
    {
        QPainter painter(&wide);
        painter.fillRect(100, 0, 200, 200, Qt::red);
    }
    const auto [stored, path] = publish(QStringLiteral("https://pictures.invalid/me.png"), png(wide));
    const QImage image = QImage::fromData(stored, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 1024));
    EXPECT_TRUE(image.hasAlphaChannel());

    // Only the centre square of the picture is used.
    for (const QPoint point : {QPoint(460, 460), QPoint(8, 460), QPoint(460, 8), QPoint(912, 300)})
        EXPECT_EQ(image.pixelColor(point), QColor(Qt::red)) << point.x() << "," << point.y();
    // Rounded corners, and nothing outside the picture and the badge.
    for (const QPoint point : {QPoint(2, 2), QPoint(1020, 10), QPoint(1023, 1023), QPoint(950, 300), QPoint(1015, 560)})
        EXPECT_EQ(image.pixelColor(point).alpha(), 0) << point.x() << "," << point.y();
    // The badge: the logo at its centre on a white disc that touches its square's sides.
    EXPECT_EQ(image.pixelColor(804, 787), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(600, 787), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(804, 1003), QColor(Qt::white));

    EXPECT_TRUE(path.startsWith(client->auth().currentUser()->id() + QStringLiteral("/gmail/"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    EXPECT_FALSE(path.contains(QStringLiteral("me@x.com")));
}

TEST_F(AccountAvatarTest, WithoutAUsablePictureTheLogoIsPublishedAsItIs)
{
    GooglePeer htmlHost(QStringLiteral("c"), QStringLiteral("s"));
    const QList<std::optional<QString>> addresses{
        std::nullopt, QString(), htmlHost.url().toString() + QStringLiteral("/not-a-picture"),
        QStringLiteral("file:///etc/hostname"), QStringLiteral("http://127.0.0.1:1/unreachable.png")};
    for (const auto &address : addresses)
        EXPECT_EQ(publish(address).first, logoBytes) << address.value_or(QStringLiteral("none")).toStdString();
}

TEST_F(AccountAvatarTest, EachPublicationGetsItsOwnName)
{
    const QString first = publish(std::nullopt).second;
    const QString second = publish(std::nullopt).second;
    EXPECT_NE(first, second);
}

TEST_F(AccountAvatarTest, APublicationDeletesOnlyTheAccountsPreviousPictureOfOurs)
{
    const QString bucket = QString::fromLatin1(kNotificationPictureBucket);
    const auto publishReplacing = [&](std::optional<QString> previous, const QString &folder = QStringLiteral("gmail")) {
        auto publishing = publishNotificationPicture(*client, folder, logoBytes, previous);
        return runAsync(std::move(publishing)).toString();
    };
    const QString first = publishReplacing(std::nullopt);
    const QString second = publishReplacing(first);
    const QString prefix = client->publicObjectUrl(bucket, QString()).toString();
    EXPECT_EQ(peer.storedPaths(bucket), QStringList{second.mid(prefix.size())});

    // Addresses that are not this user's file of this folder are left alone.
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    peer.createUser(QStringLiteral("other@x.com"), QStringLiteral("secret-pass-2"));
    backend::BackendClient other(peer.url(), peer.anonKey(), options);
    runAsync(other.auth().signInWithPassword(QStringLiteral("other@x.com"), QStringLiteral("secret-pass-2")));
    auto othersPublishing = publishNotificationPicture(other, QStringLiteral("gmail"), logoBytes);
    const QString others = runAsync(std::move(othersPublishing)).toString();
    const QString calendar = publishReplacing(std::nullopt, QStringLiteral("gcal"));
    const QStringList before = peer.storedPaths(bucket);
    const QStringList notOurs{others, calendar, QString(QStringLiteral("https://elsewhere.example/") + second.mid(prefix.size())),
                              QString(prefix + client->auth().currentUser()->id() + QStringLiteral("/gmail/..%2F..%2Fx.png"))};
    for (const QString &previous : notOurs) {
        const QString published = publishReplacing(previous);
        EXPECT_TRUE(peer.storedObject(bucket, published.mid(prefix.size()))) << published.toStdString();
    }
    for (const QString &path : before)
        EXPECT_TRUE(peer.storedPaths(bucket).contains(path)) << path.toStdString();
}

TEST_F(AccountAvatarTest, MissingLogoFailsAndSignedOutPublishFails)
{
    auto composing = composeAccountAvatar(std::nullopt, QStringLiteral("assets/logos/missing.png"));
    EXPECT_THROW(runAsync(std::move(composing)), AssetError);

    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    backend::BackendClient signedOut(peer.url(), peer.anonKey(), options);
    auto publishing = publishNotificationPicture(signedOut, QStringLiteral("gmail"), logoBytes);
    EXPECT_THROW(runAsync(std::move(publishing)), StateError);
}

} // namespace
} // namespace quorin::test
