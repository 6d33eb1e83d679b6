// Loading the connected Slack workspaces from a local peer: conversations over several
// pages with their read state and display names, members with guests and group
// participants looked up, and one failing workspace reported alone.

#include "app/core/http_client_factory.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_workspace_loader.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::SlackPeer;
using quorin::test::runAsync;

namespace {

const QString kHarbor = QStringLiteral("xoxp-harbor-7781");
const QString kNorth = QStringLiteral("xoxp-north-5120");

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class Accounts final : public SlackAccountAccess {
public:
    QList<SlackAccount> accounts;
    QList<SlackAccount> slackAccounts() const override { return accounts; }
    QCoro::Task<bool> handleSlackAuthError(SlackAccount, QJsonObject) override { co_return false; }
};

class ReadState final : public ChatReadStateSource {
public:
    QList<MessageUnreadEntity> unread;
    QList<MessageChannelLastEntity> last;
    QStringList askedTeams;

    QCoro::Task<QList<MessageUnreadEntity>> unreadRows(QString, QString teamId, QStringList channelIds) override
    {
        askedTeams.append(teamId);
        QList<MessageUnreadEntity> rows;
        for (const MessageUnreadEntity &row : unread) {
            if (row.teamId == teamId && channelIds.contains(row.channelId))
                rows.append(row);
        }
        co_return rows;
    }
    QCoro::Task<QList<MessageChannelLastEntity>> lastMessageRows(QString teamId, QStringList channelIds) override
    {
        QList<MessageChannelLastEntity> rows;
        for (const MessageChannelLastEntity &row : last) {
            if (row.teamId == teamId && channelIds.contains(row.channelId))
                rows.append(row);
        }
        co_return rows;
    }
};

SlackAccount account(const QString &teamId, const QString &token)
{
    SlackAccount a;
    a.email = QStringLiteral("priya@harbor-labs.example");
    MessageTeamEntity team;
    team.slackTeam.id = teamId;
    a.team = team;
    a.accessToken.insert(QStringLiteral("access_token"), token);
    return a;
}

QDateTime utc(int hour, int minute)
{
    return QDateTime(QDate(2025, 9, 11), QTime(hour, minute), Qt::UTC).toLocalTime();
}

class WorkspaceLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        m_saved = slackApiSettings();
        SlackApiSettings settings;
        settings.apiBase = m_peer.apiUrl();
        settings.retryBaseMs = 1;
        setSlackApiSettings(settings);
        m_peer.addToken(kHarbor);
        m_peer.addToken(kNorth);
        m_accounts = std::make_shared<Accounts>();
        m_readState = std::make_shared<ReadState>();
        m_loader = std::make_unique<SlackWorkspaceLoader>(std::make_shared<SlackRequestFrame>(m_accounts, nullptr),
                                                          m_readState);
        harbor();
    }
    void TearDown() override { setSlackApiSettings(m_saved); }

    void answer(const QString &token, const QString &method, QList<QJsonObject> bodies)
    {
        QList<SlackPeer::Answer> answers;
        for (const QJsonObject &body : bodies)
            answers.append({body});
        m_peer.setAnswers(token, method, answers);
    }

    void harbor()
    {
        answer(kHarbor, QStringLiteral("team.info"),
               {parse(R"({"ok": true, "team": {"id": "T01HARBOR", "name": "Harbor Labs", "domain": "harbor-labs",
                                               "email_domain": "harbor-labs.example"}})")});
        answer(kHarbor, QStringLiteral("users.list"), {parse(R"({"ok": true, "members": [
            {"id": "U01ANN", "name": "ann", "profile": {"display_name": "Ann Okafor", "real_name": "Ann Okafor"}},
            {"id": "U02LKQ7M3", "name": "priya", "profile": {"display_name": "Priya", "real_name": "Priya Nair"}},
            {"id": "U09GUEST", "name": "lena", "is_restricted": true, "profile": {"display_name": "Lena Brandt"}}]})")});
        answer(kHarbor, QStringLiteral("usergroups.list"),
               {parse(R"({"ok": true, "usergroups": [{"id": "S01DESIGN", "handle": "design", "name": "Design"}]})")});
        answer(kHarbor, QStringLiteral("emoji.list"),
               {parse(R"({"ok": true, "emoji": {"shipit": "https://emoji.slack-edge.com/T01HARBOR/shipit/1.png"}})")});
        answer(kHarbor, QStringLiteral("users.profile.get"),
               {parse(R"({"ok": true, "profile": {"display_name": "Priya", "real_name": "Priya Nair"}})")});
        answer(kHarbor, QStringLiteral("auth.test"), {parse(R"({"ok": true, "user_id": "U02LKQ7M3", "user": "priya"})")});
        answer(kHarbor, QStringLiteral("users.conversations"), {
            parse(R"({"ok": true, "channels": [
                {"id": "C03PLAN", "name": "planning", "is_channel": true, "is_member": true},
                {"id": "D04LENA", "is_im": true, "user": "U09GUEST"}],
                "response_metadata": {"next_cursor": "dXNlcjpVMDY="}})"),
            parse(R"({"ok": true, "channels": [
                {"id": "G05TRIO", "name": "mpdm-ann--bob--priya-1", "is_mpim": true, "is_open": true},
                {"id": "G06SHUT", "name": "mpdm-ann--priya-1", "is_mpim": true, "is_open": false},
                {"id": "C07OLD", "name": "q2-offsite", "is_channel": true, "is_archived": true},
                {"id": "D08GONE", "is_im": true, "user": "U66NOBODY"}],
                "response_metadata": {"next_cursor": ""}})")});
        answer(kHarbor, QStringLiteral("conversations.members"),
               {parse(R"({"ok": true, "members": ["U01ANN", "U07BOB", "U02LKQ7M3"]})")});
        m_peer.addUser(QStringLiteral("U09GUEST"), parse(R"({"id": "U09GUEST", "name": "lena", "is_restricted": true,
                                                              "profile": {"display_name": "Lena Brandt"}})"));
        m_peer.addUser(QStringLiteral("U07BOB"), parse(R"({"id": "U07BOB", "name": "bob", "profile": {"real_name": "Bob Reyes"}})"));
        m_readState->unread = {{QStringLiteral("r1"), QStringLiteral("C03PLAN"), QStringLiteral("T01HARBOR"),
                                QStringLiteral("user-1"), utc(9, 0)}};
        m_readState->last = {{QStringLiteral("l1"), QStringLiteral("C03PLAN"), QStringLiteral("T01HARBOR"), utc(9, 30)},
                             {QStringLiteral("l2"), QStringLiteral("D04LENA"), QStringLiteral("T01HARBOR"), utc(8, 0)}};
    }

    SlackPeer m_peer;
    SlackApiSettings m_saved;
    std::shared_ptr<Accounts> m_accounts;
    std::shared_ptr<ReadState> m_readState;
    std::unique_ptr<SlackWorkspaceLoader> m_loader;
};

TEST_F(WorkspaceLoading, AWorkspaceLoadsItsConversationsMembersAndReadState)
{
    m_accounts->accounts = {account(QStringLiteral("T01HARBOR"), kHarbor)};
    const TeamDataLoad load = runAsync(m_loader->fetchTeamData(QStringLiteral("user-1")));
    EXPECT_TRUE(load.failures.isEmpty()) << load.failures.value(QStringLiteral("T01HARBOR")).toStdString();
    ASSERT_TRUE(load.teams.contains(QStringLiteral("T01HARBOR")));
    const MessageTeamDataEntity &team = load.teams[QStringLiteral("T01HARBOR")];
    EXPECT_EQ(team.team.name(), QStringLiteral("Harbor Labs"));
    EXPECT_EQ(team.me.id(), QStringLiteral("U02LKQ7M3"));
    EXPECT_EQ(memberDisplayName(team.me), QStringLiteral("Priya"));

    QStringList listed;
    for (const MessageChannelEntity &channel : team.channels)
        listed.append(channel.id() + QLatin1Char('=') + channel.customName.value_or(QStringLiteral("?")));
    // Both pages, in order; the closed group, the archived channel and the DM with
    // nobody anyone knows are left out; the guest and bob are looked up by id.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("C03PLAN=planning"), QStringLiteral("D04LENA=Lena Brandt"),
                                   QStringLiteral("G05TRIO=Ann Okafor, Bob Reyes, Priya")}));
    EXPECT_EQ(team.channels[0].teamId, QStringLiteral("T01HARBOR"));
    EXPECT_EQ(team.channels[0].meId, QStringLiteral("U02LKQ7M3"));

    // Read after 9:00, newest message at 9:30: unread.
    EXPECT_TRUE(channelHasUnread(team.channels[0]));
    EXPECT_EQ(channelLastReadAt(team.channels[0]), utc(9, 0));
    // No read row: read up to its newest message.
    EXPECT_FALSE(channelHasUnread(team.channels[1]));
    EXPECT_EQ(channelLastReadAt(team.channels[1]), utc(8, 0));

    QStringList members;
    for (const MessageMemberEntity &member : *team.members)
        members.append(member.id());
    EXPECT_EQ(members, (QStringList{QStringLiteral("U01ANN"), QStringLiteral("U02LKQ7M3"), QStringLiteral("U07BOB"),
                                    QStringLiteral("U09GUEST")}));
    EXPECT_EQ(team.groups->size(), 1);
    ASSERT_EQ(team.emojis->size(), 1);
    EXPECT_EQ(team.emojis->first().id(), QStringLiteral("shipit"));

    // Two pages of conversations, the second asked with the first's cursor.
    QStringList cursors;
    for (const SlackPeer::Request &request : m_peer.requests()) {
        if (request.path == QLatin1String("/api/users.conversations"))
            cursors.append(QUrlQuery(request.query).queryItemValue(QStringLiteral("cursor")));
    }
    EXPECT_EQ(cursors, (QStringList{QString(), QStringLiteral("dXNlcjpVMDY=")}));
    // The guest, bob and the partner of the DM nobody knows.
    EXPECT_EQ(m_peer.requestsTo(QStringLiteral("/api/users.info")), 3);
}

TEST_F(WorkspaceLoading, OneFailingWorkspaceIsReportedAloneAndTheOthersLoad)
{
    answer(kNorth, QStringLiteral("team.info"),
           {parse(R"({"ok": true, "team": {"id": "T09NORTH", "name": "North Desk", "domain": "northdesk",
                                           "email_domain": "northdesk.example"}})")});
    answer(kNorth, QStringLiteral("users.conversations"), {parse(R"({"ok": false, "error": "internal_error"})")});
    m_accounts->accounts = {account(QStringLiteral("T09NORTH"), kNorth), account(QStringLiteral("T01HARBOR"), kHarbor)};
    const TeamDataLoad load = runAsync(m_loader->fetchTeamData(QStringLiteral("user-1")));
    EXPECT_EQ(load.teams.keys(), QStringList{QStringLiteral("T01HARBOR")});
    EXPECT_EQ(load.failures.keys(), QStringList{QStringLiteral("T09NORTH")});
    EXPECT_FALSE(load.teams.value(QStringLiteral("T01HARBOR")).channels.isEmpty());
}

TEST_F(WorkspaceLoading, NoSlackAccountsLoadNothingAndSendNothing)
{
    const TeamDataLoad load = runAsync(m_loader->fetchTeamData(QStringLiteral("user-1")));
    EXPECT_TRUE(load.teams.isEmpty());
    EXPECT_TRUE(load.failures.isEmpty());
    EXPECT_TRUE(m_peer.requests().isEmpty());
    EXPECT_THROW((void)runAsync(m_loader->fetchSlackEmojis(QStringLiteral("T01HARBOR"))), Error);
}

TEST_F(WorkspaceLoading, UserLookupsGoFourAtATimeAndKeepTheOrderOfTheIds)
{
    m_accounts->accounts = {account(QStringLiteral("T01HARBOR"), kHarbor)};
    QStringList ids;
    for (int i = 1; i <= 9; ++i) {
        const QString id = QStringLiteral("U%1").arg(i, 2, 10, QLatin1Char('0'));
        ids.append(id);
        if (i != 5)
            m_peer.addUser(id, QJsonObject{{"id", id}, {"name", QStringLiteral("user%1").arg(i)}});
    }
    const QList<MessageMemberEntity> members = runAsync(m_loader->fetchUsersInfo(QStringLiteral("T01HARBOR"), ids));
    QStringList found;
    for (const MessageMemberEntity &member : members)
        found.append(member.id());
    QStringList expected = ids;
    expected.removeAll(QStringLiteral("U05"));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(m_peer.requestsTo(QStringLiteral("/api/users.info")), 9);
}

TEST_F(WorkspaceLoading, EmojiAndGroupListsDropWhatDoesNotRead)
{
    m_accounts->accounts = {account(QStringLiteral("T01HARBOR"), kHarbor)};
    answer(kHarbor, QStringLiteral("emoji.list"), {parse(R"({"ok": true, "emoji": {"shipit": "https://e/s.png", "bad": 3}})")});
    answer(kHarbor, QStringLiteral("usergroups.list"),
           {parse(R"({"ok": true, "usergroups": [{"id": "S1"}, "loose", {"id": 4}, {"id": "S2"}]})")});
    EXPECT_EQ(runAsync(m_loader->fetchSlackEmojis(QStringLiteral("T01HARBOR"))).size(), 1);
    EXPECT_EQ(runAsync(m_loader->fetchSlackUserGroups(QStringLiteral("T01HARBOR"))).size(), 2);
}

TEST_F(WorkspaceLoading, ReadStateIsAskedForInBoundedChunksOfConversations)
{
    QJsonArray channels;
    for (int i = 0; i < 250; ++i)
        channels.append(QJsonObject{{"id", QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'))},
                                    {"name", QStringLiteral("project-%1").arg(i)}, {"is_channel", true}});
    answer(kHarbor, QStringLiteral("users.conversations"), {QJsonObject{{"ok", true}, {"channels", channels}}});
    m_accounts->accounts = {account(QStringLiteral("T01HARBOR"), kHarbor)};
    const TeamDataLoad load = runAsync(m_loader->fetchTeamData(QStringLiteral("user-1")));
    EXPECT_EQ(load.teams.value(QStringLiteral("T01HARBOR")).channels.size(), 250);
    EXPECT_EQ(m_readState->askedTeams.size(), 3);
}

TEST(GroupConversations, ParticipantNamesComeFromTheName)
{
    SlackMessageChannelEntity channel;
    channel.name = QStringLiteral("mpdm-ann--bob--cid-1");
    EXPECT_EQ(groupDmParticipantNames(channel), (QStringList{QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cid")}));
    channel.name.reset();
    EXPECT_TRUE(groupDmParticipantNames(channel).isEmpty());
}

} // namespace
