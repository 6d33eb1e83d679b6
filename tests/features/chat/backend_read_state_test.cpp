// The read state of conversations in the backend, against the local backend peer.

#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/features/chat/data/chat_providers.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::runAsync;

namespace {

TEST(BackendReadState, AReadTimeIsStoredOnceAndReadBackForItsWorkspaceAndConversations)
{
    test::TempHome home;
    testpeer::BackendPeer peer;
    peer.addTable({QStringLiteral("message_unread"),
                   {QStringLiteral("id"), QStringLiteral("channel_id"), QStringLiteral("team_id"), QStringLiteral("user_id"),
                    QStringLiteral("last_message_user_read_at")},
                   QStringLiteral("id"),
                   QStringLiteral("user_id")});
    ASSERT_TRUE(peer.start());
    const QString password = QStringLiteral("correct horse 42");
    const QString userId = peer.createUser(QStringLiteral("priya@harbor-labs.example"), password);
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    options.requestTimeoutMs = 2'000;
    backend::BackendClient client(peer.url(), peer.anonKey(), options);
    runAsync(client.auth().signInWithPassword(QStringLiteral("priya@harbor-labs.example"), password));

    BackendReadStateSource source(&client);
    const QDateTime nine = QDateTime(QDate(2025, 9, 11), QTime(9, 0), Qt::UTC).toLocalTime();
    const auto row = [&](const QString &team, const QString &channel, const QDateTime &at) {
        return MessageUnreadEntity{messageUnreadRowId(userId, team, channel), channel, team, userId, at};
    };
    runAsync(source.upsertUnread(row(QStringLiteral("T01HARBOR"), QStringLiteral("C03PLAN"), nine)));
    // A later read of the same conversation replaces the row.
    runAsync(source.upsertUnread(row(QStringLiteral("T01HARBOR"), QStringLiteral("C03PLAN"), nine.addSecs(600))));
    runAsync(source.upsertUnread(row(QStringLiteral("T01HARBOR"), QStringLiteral("C04DESIGN"), nine)));
    runAsync(source.upsertUnread(row(QStringLiteral("T09NORTH"), QStringLiteral("C03PLAN"), nine)));
    EXPECT_EQ(peer.tableRows(QStringLiteral("message_unread")).size(), 3);

    const QList<MessageUnreadEntity> read = runAsync(
        source.unreadRows(userId, QStringLiteral("T01HARBOR"), {QStringLiteral("C03PLAN"), QStringLiteral("C99NONE")}));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().channelId, QStringLiteral("C03PLAN"));
    EXPECT_EQ(read.first().lastMessageUserReadAt, nine.addSecs(600));
}

} // namespace
