// Asking the chat relay for realtime connections of web sign-in accounts, against a
// local relay peer.

#include "app/core/errors.h"
#include "app/core/http_client_factory.h"
#include "app/features/chat/data/chat_relay.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/peers/slack/chat_relay_peer.h"
#include "tests/support/async_test.h"

#include <QtGlobal>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::ChatRelayPeer;
using quorin::test::runAsync;

namespace {

const QString kUser = QStringLiteral("5b0e9c1a-7d2f-4f3e-9a61-2c8d4e7f1b30");

QStringList g_log;

void keepLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log.append(text);
}

class ChatRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        m_saved = chatRelaySettings();
        setChatRelaySettings(ChatRelaySettings{m_relay.url()});
        m_relay.addCredentials(QStringLiteral("xoxc-harbor-web-118"), QStringLiteral("xoxd-harbor%2Fsess"));
        m_relay.addCredentials(QStringLiteral("xoxc-fern-web-204"), QStringLiteral("xoxd-fern%2Fsess"));
        g_log.clear();
        m_previous = qInstallMessageHandler(keepLog);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        setChatRelaySettings(m_saved);
    }

    QStringList sentWorkspaces() const
    {
        QStringList ids;
        for (const ChatRelayPeer::Request &request : m_relay.requests())
            ids.append(request.body.value(QStringLiteral("workspaceId")).toString());
        return ids;
    }

    ChatRelayPeer m_relay;
    ChatRelaySettings m_saved;
    QtMessageHandler m_previous = nullptr;
    const SlackAccount m_harborWeb = chat_test::slackAccount(QStringLiteral("T01HARBOR"), QStringLiteral("xoxc-harbor-web-118"),
                                                             QStringLiteral("xoxd-harbor%2Fsess"));
    const SlackAccount m_fernWeb = chat_test::slackAccount(QStringLiteral("T07FERNWAY"), QStringLiteral("xoxc-fern-web-204"),
                                                           QStringLiteral("xoxd-fern%2Fsess"));
    const SlackAccount m_appSignIn = chat_test::slackAccount(QStringLiteral("T03ORCHARD"), QStringLiteral("xoxp-orchard-55"));
};

TEST_F(ChatRelay, OnlyWebSignInAccountsAreSentAndAHeldConnectionCountsAsDone)
{
    m_relay.setStatus(QStringLiteral("T01HARBOR"), 409);
    runAsync(requestRtmConnection({m_harborWeb, m_appSignIn, m_fernWeb}, kUser));

    EXPECT_EQ(sentWorkspaces(), (QStringList{QStringLiteral("T01HARBOR"), QStringLiteral("T07FERNWAY")}));
    const ChatRelayPeer::Request &fern = m_relay.requests().at(1);
    EXPECT_EQ(fern.path, QStringLiteral("/connect"));
    EXPECT_EQ(fern.contentType, QByteArray("application/json"));
    EXPECT_EQ(fern.body, (QJsonObject{{"userId", kUser},
                                      {"workspaceId", "T07FERNWAY"},
                                      {"authorizationHeaders", QJsonObject{{"Authorization", "Bearer xoxc-fern-web-204"},
                                                                           {"cookie", "d=xoxd-fern%2Fsess"}}}}));
    // Asking again is harmless: the relay says it holds them.
    runAsync(requestRtmConnection({m_harborWeb, m_fernWeb}, kUser));
    EXPECT_EQ(m_relay.requests().size(), 4);
}

TEST_F(ChatRelay, ARefusalStopsBeforeTheNextAccount)
{
    for (int status : {500, 401, 302}) {
        SCOPED_TRACE(status);
        ChatRelayPeer relay;
        setChatRelaySettings(ChatRelaySettings{relay.url()});
        relay.addCredentials(QStringLiteral("xoxc-harbor-web-118"), QStringLiteral("xoxd-harbor%2Fsess"));
        relay.setStatus(QStringLiteral("T01HARBOR"), status);
        try {
            runAsync(requestRtmConnection({m_harborWeb, m_fernWeb}, kUser));
            ADD_FAILURE() << "the refusal was not reported";
        } catch (const Error &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Failed to request Slack RTM connection"));
        }
        EXPECT_EQ(relay.requests().size(), 1);
    }
}

TEST_F(ChatRelay, CredentialsGoOnlyToASafeRelayAndNeverIntoTheLog)
{
    struct Case {
        const char *address;
        bool allowed;
    };
    const QList<Case> cases{
        {"https://relay.quorin.app/", true},  {"http://127.0.0.1:8123/", true},
        {"http://localhost:8123/", true},     {"http://[::1]:8123/", true},
        {"http://relay.quorin.app/", false},  {"http://10.0.0.8/", false},
        {"ftp://relay.quorin.app/", false},   {"https://ann:pw@relay.quorin.app/", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mayCarryRelayCredentials(QUrl(QString::fromLatin1(c.address))), c.allowed) << c.address;

    setChatRelaySettings(ChatRelaySettings{QUrl(QStringLiteral("http://relay.quorin.app/"))});
    // Refused before anything is sent, not by a failed connection.
    try {
        runAsync(requestRtmConnection({m_harborWeb}, kUser));
        ADD_FAILURE() << "credentials were offered to a plain-http relay";
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The chat relay address must be https"))) << error.message().toStdString();
    }
    // An account without web session is never sent anywhere, so no address matters.
    runAsync(requestRtmConnection({m_appSignIn}, kUser));

    setChatRelaySettings(ChatRelaySettings{m_relay.url()});
    runAsync(requestRtmConnection({m_harborWeb}, kUser));
    const QString log = g_log.join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Slack RTM 서버 연결 요청 성공: connected T01HARBOR for ***"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("xoxc-harbor-web-118"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("xoxd-harbor"))) << log.toStdString();
}

} // namespace
