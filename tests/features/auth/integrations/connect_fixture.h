/*
 * Puts the account connection code into a closed environment: a local backend peer with a
 * signed-in client, assets in a temporary home, and fakes for the link stream and the browser.
 * SetUp installs these through global setters, and TearDown has to take them out again, since the
 * installed callbacks capture the fixture. A test starts a connection, waits with openedQuery for
 * the page the fake browser records, and answers through FakeLinks.
 */
#pragma once

#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/features/auth/integrations/account_avatar.h"
#include "app/features/auth/integrations/authorization_flow.h"
#include "tests/features/auth/integrations/integrations_fixture.h"
#include "tests/peers/backend/backend_peer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace quorin::test {

// The incoming-link stream as the deep-link plug-in offers it.
class FakeLinks {
public:
    // The caller gets the only strong reference and the list keeps a weak one, so dropping the
    // returned subscription is what unsubscribes.
    integrations::LinkSubscription listen(integrations::LinkHandler handler)
    {
        auto subscription = std::make_shared<integrations::LinkHandler>(std::move(handler));
        m_handlers.append(subscription);
        return subscription;
    }
    void send(const QString &link)
    {
        // Works on a copy because a handler may start another flow, whose listen call appends to
        // the list during the loop. Locking keeps a handler alive while it runs, even if it ends
        // its own subscription.
        const auto handlers = m_handlers;
        for (const auto &weak : handlers) {
            if (auto handler = weak.lock())
                (*handler)(link);
        }
    }
    // Ended subscriptions stay in the list as expired entries, so they are counted out: two
    // listens with one dropped give 1.
    int activeSubscriptions() const
    {
        int count = 0;
        for (const auto &weak : m_handlers)
            count += weak.expired() ? 0 : 1;
        return count;
    }

private:
    QList<std::weak_ptr<integrations::LinkHandler>> m_handlers;
};

// Makes a single-coloured PNG in memory. The buffer writes straight into bytes and must be open
// before the image is saved.
inline QByteArray pngOf(QColor color, int w = 32, int h = 32)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Peers of Google, Microsoft and the backend, a signed-in backend client, the assets
// (configuration, logos), the link stream and a browser that records what it opens.
class ConnectFixture : public IntegrationsFixture {
protected:
    void SetUp() override
    {
        IntegrationsFixture::SetUp();
        ASSERT_TRUE(backendPeer.start());
        backendPeer.addBucket(QString::fromLatin1(integrations::kNotificationPictureBucket), true);
        writeAssets();
        // Reads the current endpoints first, so that only the project address changes. Redirect
        // and default logo addresses build on it, while the client below talks to the peer's own
        // address.
        integrations::ServiceEndpoints endpoints = integrations::serviceEndpoints();
        endpoints.backendProject = QUrl(QStringLiteral("https://project.example"));
        integrations::setServiceEndpoints(endpoints);

        // The user has to exist before the sign-in, which is awaited so that each test begins with
        // a session.
        backendPeer.createUser(QStringLiteral("me@x.com"), QStringLiteral("secret-pass-1"));
        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        client = std::make_unique<backend::BackendClient>(backendPeer.url(), backendPeer.anonKey(), options);
        auto signingIn = client->auth().signInWithPassword(QStringLiteral("me@x.com"), QStringLiteral("secret-pass-1"));
        runAsync(std::move(signingIn));
        // Asked for the client at each use. The QPointer turns null once the client is destroyed,
        // so no dangling pointer is left.
        integrations::setBackendClientSource([this] { return QPointer<backend::BackendClient>(client.get()); });

        integrations::setLinkListener([this](integrations::LinkHandler handler) { return links.listen(std::move(handler)); });
        integrations::setBrowserOpener([this](const QUrl &url) { opened.append(url); });
        // Far longer than the 5 seconds openedQuery waits, so a slow test does not end in a
        // timeout it did not ask for.
        integrations::setAuthorizationTimeout(std::chrono::seconds(20));
    }

    // Cancels first and removes the callbacks afterwards, because cancelled flows still finish in
    // the event loop and may use them.
    void TearDown() override
    {
        integrations::cancelAuthorization(integrations::AuthProvider::google);
        integrations::cancelAuthorization(integrations::AuthProvider::microsoft);
        integrations::cancelAuthorization(integrations::AuthProvider::slack);
        // Let the cancelled flows report while the fixture still exists.
        spin(std::chrono::milliseconds(20));
        integrations::setLinkListener({});
        integrations::setBrowserOpener({});
        integrations::setBackendClientSource({});
        AssetBundle::instance().setRoot(previousRoot);
        AssetBundle::instance().clearCache();
        IntegrationsFixture::TearDown();
    }

    // Remembers the old asset root, writes logos and configuration below the temporary home, and
    // only then switches the root.
    void writeAssets()
    {
        previousRoot = AssetBundle::instance().root();
        QDir root(home.path());
        root.mkpath(QStringLiteral("assets/logos"));
        root.mkpath(QStringLiteral("assets/config"));
        for (const char *logo : {integrations::kLogoGmail, integrations::kLogoGcal, integrations::kLogoOutlook, integrations::kLogoSlack}) {
            QFile file(root.filePath(QString::fromLatin1(logo)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(pngOf(Qt::blue));
        }
        QJsonObject config;
        for (const char *key : {"supabaseUrl", "supabaseAnonKey", "googleClientIdDesktop", "googleCliendSecretDesktop",
                                "googleClientCallbackUrlDesktop", "googleClientIdIOS", "googleClientIdAndroid", "googleAPiWeb",
                                "googleCalendarWebhookUrl", "encryptAESKey", "fcmWebVapidKey", "mixpanelToken", "openAiApiKey",
                                "microsoftTenantId"})
            config.insert(QString::fromLatin1(key), QString());
        config.insert(QStringLiteral("googleClientIdWeb"), kGoogleClient.identifier);
        config.insert(QStringLiteral("googleCliendSecretWeb"), kGoogleClient.secret);
        config.insert(QStringLiteral("microsoftClientId"), kMicrosoftClient.identifier);
        // Present in the configuration so that the log test can search the collected messages for
        // it.
        config.insert(QStringLiteral("microsoftClientSecret"), QStringLiteral("ms-secret-not-to-send"));
        config.insert(QStringLiteral("slackClientId"), QStringLiteral("slack-client"));
        QFile file(root.filePath(QStringLiteral("assets/config/config.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        // Closing flushes the file, so that the bundle reads the complete JSON.
        file.close();
        AssetBundle::instance().setRoot(home.path());
        // Drops whatever was cached from the former root, which would otherwise hide the new
        // files.
        AssetBundle::instance().clearCache();
    }

    // Waits until the browser has been asked to open `count` pages; returns the last one's query.
    QUrlQuery openedQuery(int count)
    {
        // Counts all pages recorded so far, not just new ones. With two pages open, a count of 1
        // returns at once with the second page's query; if no page opens within 5 seconds, the
        // query is empty.
        spinUntil([this, count] { return opened.size() >= count; }, std::chrono::seconds(5));
        return opened.isEmpty() ? QUrlQuery() : QUrlQuery(opened.last());
    }

    // Decodes fully, so "%2F" comes back as "/". A missing key gives an empty string.
    static QString value(const QUrlQuery &query, const char *key)
    {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    }

    // Declared before the client, so it is destroyed after it and outlives the client's
    // connections.
    testpeer::BackendPeer backendPeer;
    std::unique_ptr<backend::BackendClient> client;
    FakeLinks links;
    // Grows with each opened page and is not cleared by the fixture's helpers, so a test that
    // wants to count from 1 again clears it itself.
    QList<QUrl> opened;
    QString previousRoot;
};

} // namespace quorin::test
