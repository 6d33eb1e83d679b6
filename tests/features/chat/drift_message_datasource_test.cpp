// The local chat store against a real database file: cached pages, workspace rows,
// reads by id, mention searches and drafts.

#include "app/db/app_database.h"
#include "app/features/chat/data/drift_message_datasource.h"
#include "tests/support/async_test.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::runAsync;

namespace {

const QString kHarbor = QStringLiteral("T01HARBOR");
const QString kFernway = QStringLiteral("T07FERNWAY");

MessageChannelEntity conversation(const QString &teamId, const QString &id, const QString &name,
                                  const QString &meId = QStringLiteral("U02LKQ7M3"))
{
    MessageChannelEntity channel;
    channel.slackChannel = SlackMessageChannelEntity{};
    channel.slackChannel->id = id;
    channel.slackChannel->name = name;
    channel.slackChannel->isChannel = true;
    channel.teamId = teamId;
    channel.meId = meId;
    return channel;
}

MessageTeamEntity workspace(const QString &id, const QString &name)
{
    MessageTeamEntity team;
    team.slackTeam.id = id;
    team.slackTeam.name = name;
    return team;
}

MessageMemberEntity member(const QString &id, std::optional<QString> displayName, std::optional<QString> realName = {},
                           std::optional<QString> userName = {})
{
    MessageMemberEntity m;
    m.slackMember.id = id;
    m.slackMember.name = userName;
    SlackMessageMemberProfileEntity profile;
    profile.displayName = displayName;
    profile.realName = realName;
    m.slackMember.profile = profile;
    return m;
}

MessageGroupEntity group(const QString &id, std::optional<QString> handle)
{
    MessageGroupEntity g;
    g.slackGroup.id = id;
    g.slackGroup.handle = handle;
    g.slackGroup.name = handle;
    return g;
}

MessageEmojiEntity emoji(const QString &name)
{
    return MessageEmojiEntity{SlackMessagEmojiEntity{name, QStringLiteral("https://emoji.slack-edge.com/") + name + ".png"}};
}

MessageEntity message(const QString &ts, const QString &text)
{
    MessageEntity m;
    m.slackMessage.ts = ts;
    m.slackMessage.text = text;
    m.slackMessage.user = QStringLiteral("U04DANA");
    m.slackMessage.type = QStringLiteral("message");
    return m;
}

QStringList memberNames(const QList<MessageMemberEntity> &members)
{
    QStringList names;
    for (const MessageMemberEntity &m : members)
        names.append(m.id());
    return names;
}

class LocalChatStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_database = std::make_unique<db::AppDatabase>(m_home.filePath(QStringLiteral("chat.sqlite")));
        m_store = std::make_unique<DriftMessageDatasource>(*m_database);
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return runAsync(std::move(task));
    }
    void run(QCoro::Task<> task) { runAsync(std::move(task)); }

    QList<db::SqlRow> rows(const QString &sql, QList<db::SqlValue> parameters = {})
    {
        return run(m_database->select(sql, std::move(parameters)));
    }

    void saveMembers(const QString &teamId, QList<MessageMemberEntity> members)
    {
        run(m_store->writeMembers(std::move(members), teamId));
    }

    QTemporaryDir m_home;
    std::unique_ptr<db::AppDatabase> m_database;
    std::unique_ptr<DriftMessageDatasource> m_store;
};

// ---- cached pages ----------------------------------------------------------------------

TEST_F(LocalChatStore, PagesComeBackWholeAndNeverCachedOnesAreEmpty)
{
    const MessageChannelEntity design = conversation(kHarbor, QStringLiteral("C05DESIGN"), QStringLiteral("design-reviews"));
    const MessageFetchResultEntity empty = run(m_store->readCachedMessages(design));
    EXPECT_EQ(empty, MessageFetchResultEntity{});
    EXPECT_FALSE(empty.hasMore);

    MessageFetchResultEntity page;
    page.messages = {message(QStringLiteral("1726023600.123400"), QStringLiteral("Can we move the review to 3?")),
                     message(QStringLiteral("1726023540.000100"), QStringLiteral("Mockups are in the folder"))};
    page.hasMore = true;
    page.channel = design;
    page.nextCursor = QStringLiteral("bmV4dF90czoxNzI2MDIzNTQw");
    page.nextPageTokens = QMap<QString, std::optional<QString>>{{QStringLiteral("cmT01HARBOR"), QStringLiteral("2")},
                                                                {QStringLiteral("dmT01HARBOR"), std::nullopt}};
    MessageFetchResultEntity replies;
    replies.messages = {message(QStringLiteral("1726023700.000200"), QStringLiteral("3 works for me"))};

    run(m_store->writeCachedMessages(design, page));
    run(m_store->writeCachedReplies(design, replies, QStringLiteral("1726023600.123400")));
    run(m_database->flushCacheEntries());

    EXPECT_EQ(run(m_store->readCachedMessages(design)), page);
    EXPECT_EQ(run(m_store->readCachedReplies(design, QStringLiteral("1726023600.123400"))), replies);
    EXPECT_EQ(run(m_store->readCachedReplies(design, QStringLiteral("1726023540.000100"))), MessageFetchResultEntity{});
    const auto keys = rows(QStringLiteral("SELECT key FROM drift_model ORDER BY key"));
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(std::get<QString>(keys[0].values()[0]), QStringLiteral("message_list_C05DESIGN___0"));
    EXPECT_EQ(std::get<QString>(keys[1].values()[0]),
              QStringLiteral("message_list_reply_C05DESIGN_1726023600.123400___0"));
}

TEST_F(LocalChatStore, APageOfAConversationWithoutSlackRecordFails)
{
    MessageChannelEntity broken = conversation(kHarbor, QStringLiteral("C1"), QStringLiteral("x"));
    broken.slackChannel->id.reset();
    EXPECT_ANY_THROW(run(m_store->readCachedMessages(broken)));
    EXPECT_ANY_THROW(run(m_store->writeCachedMessages(broken, MessageFetchResultEntity{})));
}

// ---- workspace rows --------------------------------------------------------------------

TEST_F(LocalChatStore, WorkspaceDataReadsBackPerWorkspace)
{
    const MessageChannelEntity general = conversation(kHarbor, QStringLiteral("C01GENERAL"), QStringLiteral("general"));
    const MessageChannelEntity launch = conversation(kHarbor, QStringLiteral("C02LAUNCH"), QStringLiteral("launch-q3"));
    // The same shared conversation seen from two workspaces, by two different members.
    const MessageChannelEntity sharedHere = conversation(kHarbor, QStringLiteral("C09VENDORS"), QStringLiteral("harbor-fernway"));
    const MessageChannelEntity sharedThere =
        conversation(kFernway, QStringLiteral("C09VENDORS"), QStringLiteral("harbor-fernway"), QStringLiteral("U7TOMAS"));
    // A workspace whose team row is missing, and one with a team row but no conversations.
    const MessageChannelEntity orphan = conversation(QStringLiteral("T00GONE"), QStringLiteral("C00OLD"), QStringLiteral("old"));

    run(m_store->saveTeamData({{kHarbor, {general, launch, sharedHere}}, {kFernway, {sharedThere}},
                               {QStringLiteral("T00GONE"), {orphan}}},
                              std::nullopt, std::nullopt, std::nullopt,
                              {{kHarbor, workspace(kHarbor, QStringLiteral("Harbor Labs"))},
                               {kFernway, workspace(kFernway, QStringLiteral("Fernway Studio"))},
                               {QStringLiteral("T05QUIET"), workspace(QStringLiteral("T05QUIET"), QStringLiteral("Quiet Co"))}}));

    const QMap<QString, MessageTeamDataEntity> teams = run(m_store->readTeamData());
    EXPECT_EQ(teams.keys(), (QStringList{kHarbor, kFernway}));
    const MessageTeamDataEntity harbor = teams.value(kHarbor);
    EXPECT_EQ(harbor.channels, (QList<MessageChannelEntity>{general, launch, sharedHere}));
    EXPECT_EQ(harbor.team, workspace(kHarbor, QStringLiteral("Harbor Labs")));
    EXPECT_EQ(harbor.me.slackMember, SlackMessageMemberEntity{.id = QStringLiteral("U02LKQ7M3")});
    EXPECT_FALSE(harbor.members || harbor.groups || harbor.emojis);
    EXPECT_EQ(teams.value(kFernway).channels, QList<MessageChannelEntity>{sharedThere});
    EXPECT_EQ(teams.value(kFernway).me.slackMember.id, QStringLiteral("U7TOMAS"));

    // Saving again replaces rows instead of adding them.
    MessageChannelEntity renamed = general;
    renamed.customName = QStringLiteral("All hands");
    run(m_store->saveTeamData({{kHarbor, {renamed}}}, std::nullopt, std::nullopt, std::nullopt,
                              {{kHarbor, workspace(kHarbor, QStringLiteral("Harbor Labs"))}}));
    EXPECT_EQ(run(m_store->readTeamData()).value(kHarbor).channels.first(), renamed);
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM message_channel_model")).size(), 5);
}

TEST_F(LocalChatStore, RowsHoldCompactUnionJsonAndTheirNames)
{
    const MessageChannelEntity general = conversation(kHarbor, QStringLiteral("C01GENERAL"), QStringLiteral("general"));
    run(m_store->saveTeamData(
        {{kHarbor, {general}}}, QMap<QString, QList<MessageEmojiEntity>>{{kHarbor, {emoji(QStringLiteral("shipit"))}}},
        QMap<QString, QList<MessageGroupEntity>>{{kHarbor, {group(QStringLiteral("S01DESIGN"), QStringLiteral("design")),
                                                            group(QStringLiteral("S02NOHANDLE"), std::nullopt)}}},
        QMap<QString, QList<MessageMemberEntity>>{
            {kHarbor, {member(QStringLiteral("U04DANA"), QStringLiteral(""), QStringLiteral("Dana Whitfield")),
                       member(QStringLiteral("U05BOT"), std::nullopt, std::nullopt, std::nullopt)}}},
        {{kHarbor, workspace(kHarbor, QStringLiteral("Harbor Labs"))}}));

    struct Case {
        QString table;
        QString id;
        QString teamId; // empty: the table has no team_id column
        std::optional<QString> name;
        QJsonObject value;
    };
    const QList<Case> cases{
        {"message_team_model", kHarbor, {}, {}, messageTeamEntityToJson(workspace(kHarbor, QStringLiteral("Harbor Labs")))},
        {"message_channel_model", "T01HARBOR-C01GENERAL", kHarbor, {}, messageChannelEntityToJson(general)},
        {"message_member_model", "T01HARBOR-U04DANA", kHarbor, QStringLiteral("Dana Whitfield"),
         messageMemberEntityToJson(member(QStringLiteral("U04DANA"), QStringLiteral(""), QStringLiteral("Dana Whitfield")))},
        {"message_member_model", "T01HARBOR-U05BOT", kHarbor, std::nullopt,
         messageMemberEntityToJson(member(QStringLiteral("U05BOT"), std::nullopt))},
        {"message_group_model", "T01HARBOR-S01DESIGN", kHarbor, QStringLiteral("design"),
         messageGroupEntityToJson(group(QStringLiteral("S01DESIGN"), QStringLiteral("design")))},
        {"message_group_model", "T01HARBOR-S02NOHANDLE", kHarbor, std::nullopt,
         messageGroupEntityToJson(group(QStringLiteral("S02NOHANDLE"), std::nullopt))},
        {"message_emoji_model", "T01HARBOR-shipit", kHarbor, QStringLiteral("shipit"),
         messageEmojiEntityToJson(emoji(QStringLiteral("shipit")))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto found = rows(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(c.table), {c.id});
        ASSERT_EQ(found.size(), 1);
        const db::SqlRow &row = found.first();
        const QString value = std::get<QString>(*row.find(QStringLiteral("value")));
        EXPECT_EQ(value, QString::fromUtf8(QJsonDocument(c.value).toJson(QJsonDocument::Compact)));
        if (!c.teamId.isEmpty())
            EXPECT_EQ(std::get<QString>(*row.find(QStringLiteral("team_id"))), c.teamId);
        if (const db::SqlValue *name = row.find(QStringLiteral("name"))) {
            if (c.name)
                EXPECT_EQ(std::get<QString>(*name), *c.name);
            else
                EXPECT_TRUE(db::isNull(*name));
        }
    }
}

TEST_F(LocalChatStore, NothingIsWrittenWhenARowCannotBeBuilt)
{
    MessageMemberEntity nameless = member(QStringLiteral("U1"), QStringLiteral("Ghost"));
    nameless.slackMember.id.reset();
    MessageChannelEntity noRecord = conversation(kHarbor, QStringLiteral("C1"), QStringLiteral("x"));
    noRecord.slackChannel.reset();
    const MessageChannelEntity general = conversation(kHarbor, QStringLiteral("C01GENERAL"), QStringLiteral("general"));
    const QMap<QString, MessageTeamEntity> teams{{kHarbor, workspace(kHarbor, QStringLiteral("Harbor Labs"))}};

    EXPECT_ANY_THROW(run(m_store->saveTeamData({{kHarbor, {general}}}, std::nullopt, std::nullopt,
                                               QMap<QString, QList<MessageMemberEntity>>{{kHarbor, {nameless}}}, teams)));
    EXPECT_ANY_THROW(run(m_store->saveTeamData({{kHarbor, {general, noRecord}}}, std::nullopt, std::nullopt,
                                               std::nullopt, teams)));
    for (const char *table : {"message_team_model", "message_channel_model", "message_member_model"})
        EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM \"%1\"").arg(QLatin1String(table))).isEmpty()) << table;

    // An empty conversation map still writes the workspaces.
    run(m_store->saveTeamData({}, std::nullopt, std::nullopt, std::nullopt, teams));
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM message_team_model")).size(), 1);
    EXPECT_TRUE(run(m_store->readTeamData()).isEmpty());
}

TEST_F(LocalChatStore, AConversationRowKeyedByItsIdAloneGivesWayToTheWorkspaceKeyedOne)
{
    // Files written before rows were keyed by workspace hold "C01GENERAL" alone.
    const MessageChannelEntity before = conversation(kHarbor, QStringLiteral("C01GENERAL"), QStringLiteral("general"));
    const QString json = QString::fromUtf8(QJsonDocument(messageChannelEntityToJson(before)).toJson(QJsonDocument::Compact));
    run(m_database->execute(QStringLiteral("INSERT INTO message_channel_model (id, team_id, value) VALUES (?, ?, ?)"),
                            {QStringLiteral("C01GENERAL"), kHarbor, json}));
    MessageChannelEntity after = before;
    after.customName = QStringLiteral("everyone");
    run(m_store->saveTeamData({{kHarbor, {after}}}, std::nullopt, std::nullopt, std::nullopt,
                              {{kHarbor, workspace(kHarbor, QStringLiteral("Harbor Labs"))}}));
    EXPECT_EQ(run(m_store->readTeamData()).value(kHarbor).channels, QList<MessageChannelEntity>{after});
}

// ---- reads by id -----------------------------------------------------------------------

TEST_F(LocalChatStore, ReadsByIdStayInTheirWorkspaceAndTakeAnyNumberOfIds)
{
    saveMembers(kHarbor, {member(QStringLiteral("U04DANA"), QStringLiteral("dana")),
                          member(QStringLiteral("U06RAFI"), QStringLiteral("rafi"))});
    saveMembers(kFernway, {member(QStringLiteral("U04DANA"), QStringLiteral("dana.k"))});
    run(m_store->writeGroups({group(QStringLiteral("S01DESIGN"), QStringLiteral("design"))}, kHarbor));
    run(m_store->writeEmojis({emoji(QStringLiteral("shipit")), emoji(QStringLiteral("partyparrot"))}, kHarbor));
    run(m_store->writeEmojis({emoji(QStringLiteral("fern"))}, kFernway));

    const QList<MessageMemberEntity> fernway = run(m_store->readMembersByIds(kFernway, {QStringLiteral("U04DANA"), QStringLiteral("U06RAFI")}));
    ASSERT_EQ(fernway.size(), 1);
    EXPECT_EQ(fernway.first().slackMember.profile->displayName, QStringLiteral("dana.k"));
    EXPECT_EQ(run(m_store->readGroupsByIds({QStringLiteral("S01DESIGN")}, kFernway)), QList<MessageGroupEntity>{});
    EXPECT_EQ(run(m_store->readEmojisByIds({QStringLiteral("fern"), QStringLiteral("shipit")}, kHarbor)),
              QList<MessageEmojiEntity>{emoji(QStringLiteral("shipit"))});
    EXPECT_EQ(run(m_store->readTeamEmojis(kHarbor)).size(), 2);

    // More ids than SQLite binds in one statement (250,000 in Debian's build).
    QStringList many;
    for (int i = 0; i < 260'000; ++i)
        many.append(QStringLiteral("U%1").arg(i, 6, 10, QLatin1Char('0')));
    many.insert(130'000, QStringLiteral("U06RAFI"));
    many.append(QStringLiteral("U04DANA"));
    QStringList found = memberNames(run(m_store->readMembersByIds(kHarbor, many)));
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("U04DANA"), QStringLiteral("U06RAFI")}));
    EXPECT_TRUE(run(m_store->readMembersByIds(kHarbor, {})).isEmpty());
}

// ---- mention searches ------------------------------------------------------------------

TEST_F(LocalChatStore, SearchesMatchTheTypedPrefixLiterally)
{
    saveMembers(kHarbor, {member(QStringLiteral("U1"), QStringLiteral("Priya Raman")),
                          member(QStringLiteral("U2"), QStringLiteral(""), QStringLiteral("pritam.s")),
                          member(QStringLiteral("U3"), std::nullopt, std::nullopt, QStringLiteral("ops_bot")),
                          member(QStringLiteral("U4"), QStringLiteral("opsXbot")),
                          member(QStringLiteral("U5"), QStringLiteral("100% Dana")),
                          member(QStringLiteral("U6"), QStringLiteral("1000 Dan")),
                          member(QStringLiteral("U7"), QStringLiteral("back\\slash")),
                          member(QStringLiteral("U8"), std::nullopt)});
    saveMembers(kFernway, {member(QStringLiteral("U9"), QStringLiteral("Priscilla Fern"))});

    struct Case {
        const char *query;
        QStringList ids;
    };
    const QList<Case> cases{
        {"pri", {"U1", "U2"}},
        {"PRI", {"U1", "U2"}},
        {"Priya R", {"U1"}},
        {"ops_", {"U3"}},
        {"_", {}},
        {"100%", {"U5"}},
        {"%", {}},
        {"back\\", {"U7"}},
        {"", {"U1", "U2", "U3", "U4", "U5", "U6", "U7"}},
        {"zed", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(memberNames(run(m_store->searchCachedMembers(QString::fromUtf8(c.query), kHarbor))), c.ids);
    }

    run(m_store->writeGroups({group(QStringLiteral("S1"), QStringLiteral("design_leads")),
                              group(QStringLiteral("S2"), QStringLiteral("designXleads")),
                              group(QStringLiteral("S3"), std::nullopt)},
                             kHarbor));
    QStringList groups;
    for (const MessageGroupEntity &g : run(m_store->searchCachedGroups(QStringLiteral("design_"), kHarbor)))
        groups.append(*g.id());
    EXPECT_EQ(groups, QStringList{QStringLiteral("S1")});
    EXPECT_EQ(run(m_store->searchCachedGroups(QString(), kHarbor)).size(), 2);
}

// ---- drafts ----------------------------------------------------------------------------

TEST_F(LocalChatStore, DraftsAreOnePerConversationOrThreadAndKeepNothingOfTheOldOne)
{
    const QString thread = QStringLiteral("1726023600.123400");
    run(m_store->saveDraft(newChatDraft(kHarbor, QStringLiteral("C02LAUNCH"), std::nullopt,
                                        QStringLiteral("<p>Fixed the typo</p>"), QStringLiteral("1726020000.000500"))));
    run(m_store->saveDraft(newChatDraft(kHarbor, QStringLiteral("C02LAUNCH"), thread, QStringLiteral("<p>On it</p>"), std::nullopt)));

    const auto conversationDraft = run(m_store->readDraft(kHarbor, QStringLiteral("C02LAUNCH"), std::nullopt));
    ASSERT_TRUE(conversationDraft);
    EXPECT_EQ(*conversationDraft, newChatDraft(kHarbor, QStringLiteral("C02LAUNCH"), std::nullopt,
                                               QStringLiteral("<p>Fixed the typo</p>"), QStringLiteral("1726020000.000500")));
    EXPECT_EQ(conversationDraft->id, QStringLiteral("T01HARBOR-C02LAUNCH-null"));
    const auto threadDraft = run(m_store->readDraft(kHarbor, QStringLiteral("C02LAUNCH"), thread));
    ASSERT_TRUE(threadDraft);
    EXPECT_EQ(threadDraft->content, QStringLiteral("<p>On it</p>"));
    EXPECT_EQ(threadDraft->threadId, thread);
    EXPECT_FALSE(run(m_store->readDraft(kFernway, QStringLiteral("C02LAUNCH"), std::nullopt)));

    // The edit was sent; the user types a new message. The next send must post it, not
    // edit the old message again.
    run(m_store->saveDraft(newChatDraft(kHarbor, QStringLiteral("C02LAUNCH"), std::nullopt,
                                        QStringLiteral("<p>Next: the release notes</p>"), std::nullopt)));
    const auto next = run(m_store->readDraft(kHarbor, QStringLiteral("C02LAUNCH"), std::nullopt));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->content, QStringLiteral("<p>Next: the release notes</p>"));
    EXPECT_EQ(next->editingMessageId, std::nullopt);
}

} // namespace
