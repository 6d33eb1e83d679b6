/*
 * Runs MicrosoftMailDatasource against a GraphMailPeer and checks how it picks the account,
 * reports failures and keeps push subscriptions alive. Each test sets the one token the peer
 * accepts and gives MailAccounts a token per address, so an account works or fails by whether the
 * two match. The outcome is read from the returned values, from the peer's recorded requests and
 * subscriptions, and from the accounts' reported list.
 */
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "tests/features/mail/graph_accounts.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/features/mail/mime_fixtures.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GraphMailPeer;
using quorin::test::MailAccounts;
using quorin::test::runAsync;

namespace {

const QString kMaya = QStringLiteral("maya@northwind.example");
const QString kTom = QStringLiteral("tom@harbourline.example");

// The host address is the sender of the mail and the key by which the datasource finds the
// account; the display name stays the same whatever the host.
MailEntity composedBy(const QString &host)
{
    const MailUserEntity sender{host, QStringLiteral("Maya Lindqvist"), MailEntityType::microsoft};
    return mailEntityFromMime(std::nullopt, sender, MailEntityType::microsoft, std::nullopt,
                              MimeMessage::compose(test::newMail()), test::newMail().subject);
}

} // namespace

TEST(GraphMailDatasource, AMailOfNoConnectedAccountAsksNothing)
{
    mail_test::SignedIn signedIn;
    GraphMailPeer peer;
    peer.setAccessToken("maya-token");
    auto accounts = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}});
    MicrosoftMailDatasource source(accounts, peer.graphRoot());
    const MailEntity stranger = composedBy(QStringLiteral("someone@else.example"));
    EXPECT_EQ(runAsync(source.saveDraft(stranger)), std::nullopt);
    EXPECT_EQ(runAsync(source.send(stranger)), std::nullopt);
    EXPECT_FALSE(runAsync(source.deleteDraft(stranger)));
    EXPECT_TRUE(peer.requests().isEmpty());

    // The same source then sends for a known address, which shows that the silence above came from
    // the address and not from the setup.
    const std::optional<MailEntity> sent = runAsync(source.send(composedBy(kMaya)));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->hostEmail, kMaya);
    EXPECT_TRUE(accounts->reported.isEmpty());
}

TEST(GraphMailDatasource, AFailedRequestIsReportedForItsAccountAndRaised)
{
    mail_test::SignedIn signedIn;
    GraphMailPeer peer;
    peer.setAccessToken("current-token");
    // This token differs from the one the peer accepts, so the save is answered with 401.
    auto accounts = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "revoked-token"}});
    MicrosoftMailDatasource source(accounts, peer.graphRoot());
    EXPECT_THROW(runAsync(source.saveDraft(composedBy(kMaya))), ServiceRequestError);
    ASSERT_EQ(accounts->reported.size(), 1);
    EXPECT_TRUE(accounts->reported.first().startsWith(kMaya + ": ")) << accounts->reported.first().toStdString();
    EXPECT_TRUE(accounts->reported.first().contains("401")) << accounts->reported.first().toStdString();
}

TEST(GraphMailDatasource, EachAccountGetsItsSubscriptionAndKeepsItRenewed)
{
    GraphMailPeer peer;
    peer.setAccessToken("maya-token");
    // Tom's token is refused: his subscription fails, Maya's stands.
    auto accounts = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}, {kTom, "tom-token"}});
    // The 150 ms here is far shorter than the 1200 ms spin below, so a renewal falls into the
    // wait. The test asks for at least one and not for a fixed count, as timing varies.
    MicrosoftMailDatasource source(accounts, peer.graphRoot(), QUrl("https://hooks.quorin.invalid/graph"),
                                   std::chrono::milliseconds(150));
    const QHash<QString, QString> ids = runAsync(source.setUpPush());
    ASSERT_EQ(ids.keys(), QStringList{kMaya});
    ASSERT_EQ(peer.subscriptions().size(), 1);
    EXPECT_EQ(peer.subscriptions().first().value("id").toString(), ids.value(kMaya));
    ASSERT_EQ(accounts->reported.size(), 1);
    EXPECT_TRUE(accounts->reported.first().startsWith(kTom + ": "));

    const QString firstExpiry = peer.subscriptions().first().value("expirationDateTime").toString();
    // Drops the requests of the setup, so that the PATCH calls counted below come from the wait
    // alone.
    peer.clear();
    test::spin(std::chrono::milliseconds(1200));
    int renewals = 0;
    for (const GraphMailPeer::Request &request : peer.requests())
        renewals += request.method == QLatin1String("PATCH") && request.segments.value(0) == QLatin1String("subscriptions");
    EXPECT_GE(renewals, 1);
    EXPECT_EQ(peer.subscriptions().size(), 1);
    // The expiry times are compared as text, which follows time only while both are written in the
    // same format.
    EXPECT_GT(peer.subscriptions().first().value("expirationDateTime").toString(), firstExpiry);
}
