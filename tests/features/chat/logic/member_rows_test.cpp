// The backend's membership rows as the conversation list's loads write them, against the
// local backend peer, which refuses what the backend refuses: unknown columns, rows of one
// write that name different columns, one id twice in a write, and writes longer than the
// table takes.

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/session_store.h"
#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/logic/chat_member_rows.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/module/chat_module.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/backend_tables.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromUtf8(s); }

MessageMemberEntity member(const QString &id, const QString &displayName)
{
    MessageMemberEntity entity;
    entity.slackMember.id = id;
    entity.slackMember.name = id.toLower();
    entity.slackMember.profile = SlackMessageMemberProfileEntity{};
    entity.slackMember.profile->displayName = displayName;
    return entity;
}

MessageGroupEntity group(const QString &id, const QString &handle, std::optional<QStringList> users)
{
    MessageGroupEntity entity;
    entity.slackGroup.id = id;
    entity.slackGroup.handle = handle;
    entity.slackGroup.users = std::move(users);
    return entity;
}

MessageChannelEntity conversation(const QString &team, const QString &id, const QString &name, bool im = false)
{
    MessageChannelEntity channel;
    channel.slackChannel = SlackMessageChannelEntity{};
    channel.slackChannel->id = id;
    channel.slackChannel->isMember = true;
    channel.slackChannel->isIm = im;
    channel.teamId = team;
    channel.meId = text("U02PRIYA");
    channel.customName = name;
    return channel;
}

// Slack as the list loads it: whatever the test put in `teams`.
class GivenWorkspaces final : public MessageDatasource {
public:
    QMap<QString, MessageTeamDataEntity> teams;
    QCoro::Task<TeamDataLoad> loadTeamData(QString, QList<MessageChannelEntity>) override
    {
        TeamDataLoad load;
        load.teams = teams;
        co_return load;
    }
};

class NothingStored final : public MessageDatasource {
public:
    QCoro::Task<TeamDataLoad> loadTeamData(QString, QList<MessageChannelEntity>) override { co_return TeamDataLoad{}; }
    QCoro::Task<> cacheTeamData(TeamDataToCache) override { co_return; }
};

// The container's backend client is the test's, signed in to the peer.
class GivenClient final : public backend::InitSupabaseController {
public:
    explicit GivenClient(QPointer<backend::BackendClient> client) : m_given(std::move(client)) {}

protected:
    QCoro::Task<QPointer<backend::BackendClient>> buildAsync() override { co_return m_given; }

private:
    QPointer<backend::BackendClient> m_given;
};

class MemberRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.addTable(testpeer::memberInfoTable());
        ASSERT_TRUE(peer.start());
        userId = peer.createUser(text("priya@harbor-labs.example"), text("tide-lantern-42"));
        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.requestTimeoutMs = 5'000;
        client = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        test::runAsync(client->auth().signInWithPassword(text("priya@harbor-labs.example"), text("tide-lantern-42")));

        signedInNotifier().setValue(true);
        channelListLoadedNotifier().setValue(std::nullopt);
        accounts->accounts = {chat_test::slackAccount(text("T01HARBOR"), text("xoxp-1")),
                              chat_test::slackAccount(text("T02NORTH"), text("xoxp-2"))};
        QPointer<backend::BackendClient> given = client.get();
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            backend::initSupabase.overrideWith([given] { return std::make_shared<GivenClient>(given); }),
            messageRepositoryProvider.overrideWithValue(std::make_shared<MessageRepository>(MessageRepository::Sources{
                {DatasourceType::slack, slack}, {DatasourceType::drift, std::make_shared<NothingStored>()}}))});
        test::runAsync(container->notifier(backend::initSupabase)->future());
        container->notifier(slackAccountAccessProvider)->setAccess(accounts);
        for (const auto &keep : chatModule().warmUp.keptAlive)
            kept.push_back(keep(*container));
    }

    void TearDown() override
    {
        kept.clear();
        container.reset();
        client->dispose();
        signedInNotifier().setValue(false);
    }

    // Harbor Labs: #planning, #launch (listed twice), a direct message; 700 members, the
    // user among them, and two user groups. North: one channel, its members and no groups.
    void harborAndNorth()
    {
        MessageTeamDataEntity harbor;
        harbor.team.slackTeam.id = text("T01HARBOR");
        harbor.team.slackTeam.name = text("Harbor Labs");
        harbor.channels = {conversation(text("T01HARBOR"), text("C01PLAN"), text("planning")),
                           conversation(text("T01HARBOR"), text("C02LAUNCH"), text("launch")),
                           conversation(text("T01HARBOR"), text("C02LAUNCH"), text("launch")),
                           conversation(text("T01HARBOR"), text("D03ARI"), text("Ari"), true)};
        QList<MessageMemberEntity> members;
        for (int n = 0; n < 699; ++n)
            members << member(QStringLiteral("U9%1").arg(n, 4, 10, QLatin1Char('0')), QStringLiteral("Member %1").arg(n));
        members << member(text("U02PRIYA"), text("Priya"));
        // A name the JSON must carry as it is.
        members[7] = member(members[7].slackMember.id.value(), text("Zoë \"Z\" Ng\\ops\n🌊"));
        harbor.members = members;
        harbor.me = member(text("U02PRIYA"), text("Priya"));
        harbor.groups = QList<MessageGroupEntity>{group(text("S01DESIGN"), text("design"), QStringList{text("U90001"), text("U02PRIYA")}),
                                                  group(text("S02EMPTY"), text("nobody"), std::nullopt)};
        MessageTeamDataEntity north;
        north.team.slackTeam.id = text("T02NORTH");
        north.channels = {conversation(text("T02NORTH"), text("C09NORTH"), text("north"))};
        north.members = QList<MessageMemberEntity>{member(text("U08OLA"), text("Ola"))};
        north.me = member(text("U07ME"), text("Me"));
        slack->teams = {{text("T01HARBOR"), harbor}, {text("T02NORTH"), north}};
    }

    std::shared_ptr<MessageChannelListController> list()
    {
        return container->notifier(messageChannelListControllerProvider);
    }

    bool uploadsIdle() { return container->read(memberRowUploadsProvider)->idle(); }

    // The list's own first load, as a signed-in start makes it, until its rows went out.
    void start()
    {
        kept.push_back(container->listen(messageChannelListControllerProvider, [](const auto *, const auto &) {}));
        ASSERT_TRUE(test::spinUntil([&] { return channelListLoadedNotifier().value() == true && uploadsIdle(); }, 20s));
    }

    // A load again (the messages tab's refresh), until its rows went out.
    void load()
    {
        test::runAsync(list()->loadChannels());
        ASSERT_TRUE(test::spinUntil([&] { return uploadsIdle(); }, 20s));
    }

    QHash<QString, QJsonObject> stored() const
    {
        QHash<QString, QJsonObject> rows;
        for (const QJsonValue &row : peer.tableRows(text("message_member_info")))
            rows.insert(row.toObject().value(text("id")).toString(), row.toObject());
        return rows;
    }

    // The rows each write to the table carried, and what the peer answered.
    struct Write {
        qsizetype rows;
        QByteArray prefer;
    };
    QList<Write> writes() const
    {
        QList<Write> found;
        for (const testpeer::PeerRequest &request : peer.requests()) {
            if (request.method == "POST" && request.path == u"/rest/v1/message_member_info")
                found.append({QJsonDocument::fromJson(request.body).array().size(), request.headers.value("prefer")});
        }
        return found;
    }

    test::TempHome home;
    testpeer::BackendPeer peer;
    QString userId;
    std::unique_ptr<backend::BackendClient> client;
    std::shared_ptr<chat_test::FakeSlackAccounts> accounts = std::make_shared<chat_test::FakeSlackAccounts>();
    std::shared_ptr<GivenWorkspaces> slack = std::make_shared<GivenWorkspaces>();
    std::unique_ptr<state::ProviderContainer> container;
    std::vector<state::ProviderSubscription> kept;
};

// Every conversation with every member and user group of its workspace, each id once,
// in writes of at most 1,000 rows; a later load sends only the rows that changed, and a
// change of read state sends nothing.
TEST_F(MemberRows, ALoadSendsEachPairingOnceAndLaterLoadsOnlyWhatChanged)
{
    harborAndNorth();
    ASSERT_NO_FATAL_FAILURE(start());
    // Harbor: three conversations × (700 members + 2 groups); North: one × (Ola + the user).
    QHash<QString, QJsonObject> rows = stored();
    EXPECT_EQ(rows.size(), 3 * 702 + 2);
    const QList<Write> first = writes();
    ASSERT_FALSE(first.isEmpty());
    qsizetype sent = 0;
    for (const Write &write : first) {
        EXPECT_LE(write.rows, 1000);
        sent += write.rows;
    }
    EXPECT_EQ(sent, rows.size()) << "each row once";

    const QJsonObject ari = rows.value(text("member-T01HARBOR-D03ARI-U90001"));
    EXPECT_EQ(ari, (QJsonObject{{"id", "member-T01HARBOR-D03ARI-U90001"}, {"team_id", "T01HARBOR"}, {"channel_id", "D03ARI"},
                                {"member_id", "U90001"}, {"member_name", "Member 1"}, {"channel_name", "Ari"},
                                {"team_name", "Harbor Labs"}, {"is_channel", false}, {"is_dm", true}, {"user_id", userId},
                                {"member_ids", QJsonValue::Null}}));
    EXPECT_EQ(rows.value(text("member-T01HARBOR-C01PLAN-U90007")).value("member_name"), text("Zoë \"Z\" Ng\\ops\n🌊"));
    const QJsonObject design = rows.value(text("group-T01HARBOR-C02LAUNCH-S01DESIGN"));
    EXPECT_EQ(design.value("member_name"), "design");
    EXPECT_EQ(design.value("member_ids"), (QJsonArray{"U90001", "U02PRIYA"}));
    EXPECT_EQ(design.value("is_channel"), true);
    EXPECT_EQ(design.value("channel_name"), "launch");
    EXPECT_TRUE(rows.value(text("group-T01HARBOR-C01PLAN-S02EMPTY")).value("member_ids").isNull());
    const QJsonObject north = rows.value(text("member-T02NORTH-C09NORTH-U07ME"));
    EXPECT_EQ(north.value("member_name"), "Me") << "the user's own member has rows too";
    EXPECT_TRUE(north.value("team_name").isNull()) << "a workspace without a known name";

    // 2. Nothing changed: nothing is sent.
    peer.clearRequests();
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_TRUE(writes().isEmpty());

    // 3. Reading a conversation changes the list's read state alone: nothing is sent.
    startTask(list()->setReadCursor(text("C01PLAN"), text("1726023600.123456")), "reading #planning");
    test::spin(100ms);
    EXPECT_TRUE(container->read(memberRowUploadsProvider)->idle());
    EXPECT_TRUE(writes().isEmpty());

    // 4. A member renamed, a group lost a member, a conversation joined: only their rows go.
    QList<MessageMemberEntity> members = *slack->teams[text("T01HARBOR")].members;
    members[3] = member(members[3].slackMember.id.value(), text("Member Three"));
    slack->teams[text("T01HARBOR")].members = members;
    slack->teams[text("T01HARBOR")].groups->first().slackGroup.users = QStringList{text("U02PRIYA")};
    slack->teams[text("T01HARBOR")].channels << conversation(text("T01HARBOR"), text("C04NEWS"), text("news"));
    ASSERT_NO_FATAL_FAILURE(load());
    sent = 0;
    for (const Write &write : writes())
        sent += write.rows;
    EXPECT_EQ(sent, 3 + 3 + 702) << "renamed member and changed group in three conversations, the new one whole";
    rows = stored();
    EXPECT_EQ(rows.size(), 4 * 702 + 2);
    EXPECT_EQ(rows.value(text("member-T01HARBOR-C02LAUNCH-U90003")).value("member_name"), "Member Three");
    EXPECT_EQ(rows.value(text("group-T01HARBOR-D03ARI-S01DESIGN")).value("member_ids"), QJsonArray{"U02PRIYA"});
}

// A write the backend did not take leaves its rows, and those after it, for the next load.
TEST_F(MemberRows, RowsTheBackendDidNotTakeGoWithTheNextLoad)
{
    harborAndNorth();
    peer.injectFault(text("/rest/v1/message_member_info"), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 503, "{}", 1});
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(writes().size(), 1) << "the upload ends at the refused write";
    EXPECT_TRUE(stored().isEmpty());

    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(stored().size(), 3 * 702 + 2);
    // A third load finds nothing left to send.
    peer.clearRequests();
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_TRUE(writes().isEmpty());
}

} // namespace
