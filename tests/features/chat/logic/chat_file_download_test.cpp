// Files of a workspace downloaded through the repository: the account's credentials go
// to Slack's own address only, never to another host, also not through a redirect.

#include "app/features/chat/data/message_repository.h"
#include "tests/features/chat/logic/chat_logic_fixture.h"

using namespace quorin;
using namespace chat_logic_test;

TEST_F(ChatLogic, FilesDownloadWithCredentialsOnlyFromSlacksOwnAddress)
{
    test::SlackConversationPeer elsewhere(QStringLiteral("xoxp-unused"), kMe);
    peer.setFile(QStringLiteral("F01PLAN.pdf"), QByteArray("%PDF-1.7 plan"));
    elsewhere.setFile(QStringLiteral("F02CDN.png"), QByteArray("\x89PNG cdn"));
    peer.setFileRedirect(QStringLiteral("F03MOVED.png"), elsewhere.fileUrl(QStringLiteral("F02CDN.png")));
    const std::shared_ptr<MessageRepository> repository = container->read(messageRepositoryProvider);

    const Result<QByteArray> own = test::runAsync(repository->downloadFile(peer.fileUrl(QStringLiteral("F01PLAN.pdf")).toString(), kTeam));
    ASSERT_TRUE(own.isValue());
    EXPECT_EQ(own.value(), QByteArray("%PDF-1.7 plan"));
    ASSERT_EQ(peer.fileRequests().size(), 1);
    EXPECT_EQ(peer.fileRequests().front().authorization, QByteArray("Bearer ") + kToken.toUtf8());

    const Result<QByteArray> other = test::runAsync(repository->downloadFile(elsewhere.fileUrl(QStringLiteral("F02CDN.png")).toString(), kTeam));
    ASSERT_TRUE(other.isValue());
    EXPECT_EQ(other.value(), QByteArray("\x89PNG cdn"));
    // A redirect to another host is not followed with the credentials.
    (void)test::runAsync(repository->downloadFile(peer.fileUrl(QStringLiteral("F03MOVED.png")).toString(), kTeam));
    for (const auto &request : elsewhere.fileRequests()) {
        EXPECT_TRUE(request.authorization.isEmpty()) << request.name.toStdString();
        EXPECT_TRUE(request.cookie.isEmpty());
    }

    struct Refused {
        const char *what;
        QString url;
        QString teamId;
    };
    const Refused refused[] = {
        {"missing file", peer.fileUrl(QStringLiteral("F09GONE.txt")).toString(), kTeam},
        {"local path", QStringLiteral("file:///etc/passwd"), kTeam},
        {"no address", QString(), kTeam},
        {"workspace without an account", peer.fileUrl(QStringLiteral("F01PLAN.pdf")).toString(), QStringLiteral("T09OTHER")},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(test::runAsync(repository->downloadFile(r.url, r.teamId)).isFailure());
    }
}
