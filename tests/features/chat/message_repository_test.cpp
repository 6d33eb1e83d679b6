// The chat repository: which source answers each call, how errors and missing answers
// become results, how remote answers are merged, and the same over the real local store
// and the Slack client.

#include "app/core/left_from_error.h"
#include "app/core/state/provider.h"
#include "app/db/app_database.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/drift_message_datasource.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/data/slack_message_datasource.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/support/async_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::runAsync;

namespace {

// The workspace can be chosen because the merge test needs the same conversation in two of them.
// The name stays unset here; teamData fills it in.
MessageChannelEntity planning(const QString &teamId = QStringLiteral("T01HARBOR"))
{
    MessageChannelEntity channel;
    channel.slackChannel = SlackMessageChannelEntity{};
    channel.slackChannel->id = QStringLiteral("C03PLAN");
    channel.teamId = teamId;
    channel.meId = QStringLiteral("U02LKQ7M3");
    return channel;
}

// The text is the same for each message, so two messages built with one ts compare equal. The
// merge test relies on this when it compares whole lists.
MessageEntity message(const QString &ts)
{
    MessageEntity m;
    m.slackMessage.ts = ts;
    m.slackMessage.text = QStringLiteral("Standup moved to 9:30");
    return m;
}

// The channel name serves as a mark of origin: two sources can answer for one workspace, and the
// name shows whose answer survived the merge.
MessageTeamDataEntity teamData(const QString &teamId, const QString &channelName)
{
    MessageTeamDataEntity data;
    MessageChannelEntity channel = planning(teamId);
    channel.slackChannel->name = channelName;
    data.channels = {channel};
    data.team.slackTeam.id = teamId;
    return data;
}

// A source that says who called it, and fails or answers nothing on demand.
class FakeSource final : public MessageDatasource {
public:
    // The name is put before each logged call and into the error text, so a test can see which
    // source was reached.
    explicit FakeSource(QString name) : m_name(std::move(name)) {}

    // Holds a call even if it failed, because note() logs before it throws.
    QStringList calls;
    bool fail = false;
    // Affects the methods that answer through answer(): emojis, cached members, posting and
    // uploading. The others ignore it, as their return types have no room for a missing answer.
    bool answerNothing = false;
    // The tests fill in these two answers before the call; left alone, they are an empty load and
    // an empty page.
    TeamDataLoad teams;
    MessageFetchResultEntity searchPage;

    // The parameters are taken by value because a coroutine may outlive the expression that called
    // it, and a reference could then point at a temporary that is gone.
    QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity, std::optional<QString> cursor,
                                                        std::optional<QString> anchorTs) override
    {
        // An unset cursor or anchor is logged as "-". This is how the tests see that the anchor
        // was held back from the local store.
        note(QStringLiteral("fetchMessages ") + cursor.value_or("-") + u' ' + anchorTs.value_or("-"));
        co_return MessageFetchResultEntity{{message(QStringLiteral("1726023600.000100"))}, true};
    }
    QCoro::Task<> cacheMessages(MessageChannelEntity, MessageFetchResultEntity) override
    {
        note(QStringLiteral("cacheMessages"));
        co_return;
    }
    QCoro::Task<MessageFetchResultEntity> fetchReplies(MessageChannelEntity, std::optional<QString> cursor,
                                                       QString threadTs) override
    {
        note(QStringLiteral("fetchReplies ") + cursor.value_or("-") + u' ' + threadTs);
        co_return MessageFetchResultEntity{};
    }
    QCoro::Task<> cacheReplies(MessageChannelEntity, MessageFetchResultEntity, QString) override
    {
        note(QStringLiteral("cacheReplies"));
        co_return;
    }
    QCoro::Task<MessageFetchResultEntity> searchMessages(InboxSearch search) override
    {
        note(QStringLiteral("searchMessages ") + search.searchText);
        // Answers with a copy, so the prepared page is still there for a second call.
        MessageFetchResultEntity page = searchPage;
        co_return page;
    }
    QCoro::Task<TeamDataLoad> loadTeamData(QString userId, QList<MessageChannelEntity>) override
    {
        note(QStringLiteral("loadTeamData ") + userId);
        TeamDataLoad answer = teams;
        co_return answer;
    }
    QCoro::Task<std::optional<QList<MessageEmojiEntity>>> fetchEmojis(QStringList, QString teamId) override
    {
        note(QStringLiteral("fetchEmojis ") + teamId);
        co_return answer<QList<MessageEmojiEntity>>({MessageEmojiEntity{{QStringLiteral("shipit"), QStringLiteral("https://e.example/s.png")}}});
    }
    QCoro::Task<> saveEmojis(QList<MessageEmojiEntity>, QString) override
    {
        note(QStringLiteral("saveEmojis"));
        co_return;
    }
    QCoro::Task<std::optional<QList<MessageMemberEntity>>> loadCachedMembers(QString query, QString) override
    {
        note(QStringLiteral("loadCachedMembers ") + query);
        co_return answer<QList<MessageMemberEntity>>({});
    }
    QCoro::Task<> storeDraft(ChatDraftEntity) override
    {
        note(QStringLiteral("storeDraft"));
        co_return;
    }
    QCoro::Task<std::optional<MessageEntity>> postMessage(MessageChannelEntity, bool edit, MessageEntity m,
                                                          std::optional<QString>) override
    {
        note(QStringLiteral("postMessage ") + (edit ? "edit" : "new"));
        // Echoes the message it was given, so a successful post has a value to return without a
        // server.
        co_return answer<MessageEntity>(m);
    }
    QCoro::Task<std::optional<SlackUploadedFile>> uploadFile(QString name, QByteArray, QString) override
    {
        note(QStringLiteral("uploadFile ") + name);
        co_return answer<SlackUploadedFile>(SlackUploadedFile{QStringLiteral("F07ROADMAP"), name});
    }
    QCoro::Task<bool> deleteMessage(QString, QString ts, QString) override
    {
        note(QStringLiteral("deleteMessage ") + ts);
        co_return true;
    }
    QCoro::Task<> connectRealtime(QString userId) override
    {
        note(QStringLiteral("connectRealtime ") + userId);
        co_return;
    }

private:
    // The methods call this first, so a failing source stops before it answers. As the throw
    // happens inside a coroutine, the error is kept in the task and reaches the caller when the
    // task is awaited.
    void note(const QString &call)
    {
        calls.append(m_name + u' ' + call);
        if (fail)
            throw Error(m_name + QStringLiteral(" is unreachable"));
    }
    // A missing answer is an empty optional and not an error, which lets the tests set the two
    // cases apart.
    template<typename T>
    std::optional<T> answer(T value) const
    {
        return answerNothing ? std::nullopt : std::optional<T>(std::move(value));
    }

    QString m_name;
};

// Each test gets a new fixture from the test framework and with it two new fakes, so logs and
// flags do not carry over between tests.
class ChatRepository : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink keeps a pointer to this fixture. TearDown has to clear it, or a later report
        // would write into a destroyed object.
        setErrorReportSink([this](const QString &report) { m_reports.append(report); });
    }
    void TearDown() override { setErrorReportSink({}); }

    // The repository shares the fakes with the fixture, so a test can change a fake's flags after
    // building the repository and still affect it. The drift kind is the local store.
    MessageRepository repository() const
    {
        return MessageRepository({{DatasourceType::slack, m_slack}, {DatasourceType::drift, m_local}});
    }
    // Lists the Slack calls first and the local ones after them, whatever their order in time.
    // This is enough where a single call is expected, and it also shows a call that went to the
    // wrong source.
    QStringList calls() const { return m_slack->calls + m_local->calls; }

    std::shared_ptr<FakeSource> m_slack = std::make_shared<FakeSource>(QStringLiteral("slack"));
    std::shared_ptr<FakeSource> m_local = std::make_shared<FakeSource>(QStringLiteral("local"));
    QStringList m_reports;
};

// Runs the calls one at a time and compares the joined log with one expected line, so a call that
// reached both sources would fail as well.
TEST_F(ChatRepository, TheLocalFlagPicksTheStoreAndOnlySlackSeesTheAnchor)
{
    MessageRepository chat = repository();
    struct Case {
        // Stored as a function and not as a task, so that the call starts inside the loop, after
        // the logs have been cleared.
        std::function<QCoro::Task<bool>()> call;
        QString expected;
    };
    // Brings the different result types down to one bool, so the calls fit into one table. The
    // task is taken by value and so lives in this coroutine until it is awaited.
    const auto ok = [](auto task) -> QCoro::Task<bool> {
        const auto result = co_await task;
        co_return result.isValue();
    };
    // The first two cases differ in the local flag alone: the store gets "c2 -", Slack gets the
    // cursor and the anchor. Left out, the flag means Slack for replies and team data. Cached
    // members and drafts have no flag and go to the store, while posting and deleting go to Slack.
    const QList<Case> cases{
        {[&] { return ok(chat.fetchMessages(planning(), QStringLiteral("1726020000.000100"), true, QStringLiteral("c2"))); },
         "local fetchMessages c2 -"},
        {[&] { return ok(chat.fetchMessages(planning(), QStringLiteral("1726020000.000100"), false, QStringLiteral("c2"))); },
         "slack fetchMessages c2 1726020000.000100"},
        {[&] { return ok(chat.fetchReplies(planning(), QStringLiteral("1726023600.000100"), true)); },
         "local fetchReplies - 1726023600.000100"},
        {[&] { return ok(chat.fetchReplies(planning(), QStringLiteral("1726023600.000100"))); },
         "slack fetchReplies - 1726023600.000100"},
        {[&] { return ok(chat.fetchEmojis({QStringLiteral("shipit")}, true, QStringLiteral("T01HARBOR"))); },
         "local fetchEmojis T01HARBOR"},
        {[&] { return ok(chat.fetchEmojis({QStringLiteral("shipit")}, false, QStringLiteral("T01HARBOR"))); },
         "slack fetchEmojis T01HARBOR"},
        {[&] { return ok(chat.loadTeamData(QStringLiteral("user-1"), true)); }, "local loadTeamData user-1"},
        {[&] { return ok(chat.loadTeamData(QStringLiteral("user-1"))); }, "slack loadTeamData user-1"},
        {[&] { return ok(chat.loadCachedMembers(QStringLiteral("pri"), QStringLiteral("T01HARBOR"))); },
         "local loadCachedMembers pri"},
        {[&] { return ok(chat.storeDraft(newChatDraft("T01HARBOR", "C03PLAN", std::nullopt, "<p>hi</p>", std::nullopt))); },
         "local storeDraft"},
        {[&] { return ok(chat.postMessage(planning(), true, message(QStringLiteral("1726023600.000100")))); },
         "slack postMessage edit"},
        {[&] { return ok(chat.deleteMessage("C03PLAN", "1726023600.000100", "T01HARBOR")); },
         "slack deleteMessage 1726023600.000100"},
        {[&] { return ok(chat.connectAccount(DatasourceType::slack)); }, "slack connectAccount"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Both logs are emptied so that calls() holds the calls of this round and nothing else.
        m_slack->calls.clear();
        m_local->calls.clear();
        const bool succeeded = runAsync(c.call());
        // The fakes do not implement connectAccount: the interface's default refuses it.
        EXPECT_EQ(succeeded, c.expected != QLatin1String("slack connectAccount"));
        // The connect call is refused before anything is logged, so its log cannot be compared and
        // its failure is the whole check.
        if (c.expected != QLatin1String("slack connectAccount"))
            EXPECT_EQ(calls(), QStringList{c.expected});
    }
}

// A source that throws and a source without an answer are different inputs, and what a missing
// answer becomes depends on the operation: a valid "none" for posting and emojis, a failure for an
// upload.
TEST_F(ChatRepository, ErrorsAndMissingAnswersBecomeResultsByOperation)
{
    struct Case {
        const char *what;
        bool sourceFails;
        bool sourceAnswersNothing;
        // Takes the repository as an argument because each round builds a new one. The cases
        // without a source ignore it and make their own.
        std::function<QCoro::Task<QString>(MessageRepository &)> call;
        QString expected; // "failure", or the value's short form
    };
    // Turns results of different types into one short word for the table.
    const auto shape = [](auto task) -> QCoro::Task<QString> {
        const auto result = co_await task;
        if (result.isFailure()) {
            // A non-fatal check is needed here: the ASSERT macros leave by a plain return, which a
            // coroutine does not allow.
            EXPECT_EQ(result.failure().kind(), Failure::Kind::badRequest);
            co_return QStringLiteral("failure");
        }
        using V = std::decay_t<decltype(result.value())>;
        // The order of the branches matters. Unit and the file list are handled first by their
        // exact types; then whatever converts to bool, such as an optional, is split into "value"
        // and "none". An empty optional from postMessage thus reads "none", and an empty file list
        // "0 files".
        if constexpr (std::is_same_v<V, Unit>)
            co_return QStringLiteral("ok");
        else if constexpr (std::is_same_v<V, QList<MessageFileEntity>>)
            co_return QStringLiteral("%1 files").arg(result.value().size());
        else if constexpr (std::is_constructible_v<bool, V>)
            co_return result.value() ? QStringLiteral("value") : QStringLiteral("none");
        else
            co_return QStringLiteral("value");
    };
    const QList<Case> cases{
        {"post, failing", true, false, [&](auto &r) { return shape(r.postMessage(planning(), false, message("1"))); }, "failure"},
        {"post, no answer", false, true, [&](auto &r) { return shape(r.postMessage(planning(), false, message("1"))); }, "none"},
        {"upload, no answer", false, true, [&](auto &r) -> QCoro::Task<QString> {
             // An upload gives a plain SlackUploadedFile, not an optional, so a source without an
             // answer cannot be passed on as an empty value and becomes a failure. On success this
             // case would return the file id, which makes a wrong success easy to see.
             auto running = r.uploadFile("roadmap.pdf", "%PDF", "T01HARBOR");
             const Result<SlackUploadedFile> result = co_await running;
             co_return result.isFailure() ? QStringLiteral("failure") : result.value().fileId;
         }, "failure"},
        {"emoji, failing", true, false, [&](auto &r) { return shape(r.fetchEmojis({}, false, "T01HARBOR")); }, "failure"},
        {"emoji, no answer", false, true, [&](auto &r) { return shape(r.fetchEmojis({}, false, "T01HARBOR")); }, "none"},
        {"draft, failing", true, false, [&](auto &r) {
             return shape(r.storeDraft(newChatDraft("T01HARBOR", "C03PLAN", std::nullopt, "", std::nullopt)));
         }, "failure"},
        {"send files, no source", false, false, [&](auto &) {
             // With an empty set of sources, sending files gives a successful result with no files
             // in it.
             MessageRepository none({});
             return shape(none.sendFiles("C03PLAN", {}, message("1"), "T01HARBOR"));
         }, "0 files"},
        {"post, no source", false, false, [&](auto &) {
             MessageRepository none({});
             return shape(none.postMessage(planning(), false, message("1")));
         }, "none"},
        {"history, no source", false, false, [&](auto &) -> QCoro::Task<QString> {
             // Reading history without a source is a failure, unlike posting, which gives "none"
             // in the same situation. An empty page would look like a conversation without
             // messages.
             MessageRepository none({});
             auto running = none.fetchMessages(planning());
             const auto result = co_await running;
             co_return result.isFailure() ? QStringLiteral("failure") : QStringLiteral("value");
         }, "failure"},
        {"connect a Google account", false, false, [&](auto &r) { return shape(r.connectAccount(DatasourceType::google)); },
         "failure"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Sets both fakes, so the expectation does not depend on which source the operation picks,
        // and resets what the round before left behind.
        m_slack->fail = m_local->fail = c.sourceFails;
        m_slack->answerNothing = m_local->answerNothing = c.sourceAnswersNothing;
        MessageRepository chat = repository();
        EXPECT_EQ(runAsync(c.call(chat)), c.expected);
    }
    // The reports are gathered over the whole loop, so the first one comes from the failing post
    // that opens the table.
    EXPECT_TRUE(m_reports.first().startsWith(QStringLiteral("debugLeft: "))) << m_reports.join('\n').toStdString();
}

// The cache writes treat a failing store in three ways: pages and team data pass the error on,
// replies drop it without a report, and emojis report it and carry on. A caller of the first two
// must therefore handle the throw.
TEST_F(ChatRepository, CacheWritesFailEachTheirOwnWay)
{
    m_local->fail = true;
    MessageRepository chat = repository();
    EXPECT_THROW(runAsync(chat.cacheMessages(planning(), {})), Error);
    EXPECT_THROW(runAsync(chat.cacheTeamData({})), Error);

    // Drops what the calls above may have reported, so the counts below belong to the replies and
    // the emojis.
    m_reports.clear();
    // There is no explicit check for a throw here: an error that escaped from this call would fail
    // the test by itself.
    runAsync(chat.cacheReplies(planning(), {}, QStringLiteral("1726023600.000100")));
    EXPECT_TRUE(m_reports.isEmpty());
    runAsync(chat.saveEmojis({}, QStringLiteral("T01HARBOR")));
    // Fatal on purpose, because first() must not be called on an empty list.
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_TRUE(m_reports.first().startsWith(QStringLiteral("debugLeft: "))) << m_reports.first().toStdString();
    EXPECT_TRUE(m_reports.first().contains(QStringLiteral("local is unreachable")));
}

// Calls without the local flag go to the remote sources together, and where two answers share a
// key, the later kind wins.
TEST_F(ChatRepository, RemoteAnswersAreMergedInKindOrder)
{
    // A second remote kind, to see the merge: discord comes after slack.
    auto discord = std::make_shared<FakeSource>(QStringLiteral("discord"));
    // The data covers the three cases of the merge: T01HARBOR is loaded by both sources,
    // T07FERNWAY is loaded by Slack but fails in discord, and T09NORTH fails in Slack alone.
    m_slack->teams.teams = {{"T01HARBOR", teamData("T01HARBOR", "slack-copy")}, {"T07FERNWAY", teamData("T07FERNWAY", "design")}};
    m_slack->teams.failures = {{"T09NORTH", "ratelimited"}};
    discord->teams.teams = {{"T01HARBOR", teamData("T01HARBOR", "discord-copy")}};
    discord->teams.failures = {{"T07FERNWAY", "token_revoked"}};
    m_slack->searchPage.messages = {message("1726023600.000100")};
    // The token keys overlap in "cmT01HARBOR" with different values, while "dmT01HARBOR" exists on
    // Slack's side alone.
    m_slack->searchPage.nextPageTokens = QMap<QString, std::optional<QString>>{{"cmT01HARBOR", "2"}, {"dmT01HARBOR", "3"}};
    m_slack->searchPage.hasMore = true;
    discord->searchPage.messages = {message("1726023700.000200")};
    discord->searchPage.nextPageTokens = QMap<QString, std::optional<QString>>{{"cmT01HARBOR", "5"}};
    MessageRepository chat({{DatasourceType::slack, m_slack}, {DatasourceType::drift, m_local}, {DatasourceType::discord, discord}});

    const Result<TeamDataLoad> loaded = runAsync(chat.loadTeamData(QStringLiteral("user-1")));
    ASSERT_TRUE(loaded.isValue());
    // T07FERNWAY is gone although Slack loaded it, because the later source reported a failure for
    // it. In the merged answer a workspace is either loaded or failed, not both.
    EXPECT_EQ(loaded.value().teams.keys(), QStringList{QStringLiteral("T01HARBOR")});
    EXPECT_EQ(loaded.value().teams.value("T01HARBOR").channels.first().slackChannel->name, QStringLiteral("discord-copy"));
    // The failures of both sources are joined. They leave the result as a whole a success, so
    // callers must look at this map to learn that a workspace is missing.
    EXPECT_EQ(loaded.value().failures, (QMap<QString, QString>{{"T07FERNWAY", "token_revoked"}, {"T09NORTH", "ratelimited"}}));
    // The store is not asked, although the repository was given it together with the two remote
    // sources.
    EXPECT_TRUE(m_local->calls.isEmpty());

    const Result<MessageFetchResultEntity> found = runAsync(chat.searchMessages(InboxSearch{.searchText = "budget"}));
    ASSERT_TRUE(found.isValue());
    // The pages are joined with Slack's message first, which here is also the order of their
    // timestamps.
    EXPECT_EQ(found.value().messages, (QList<MessageEntity>{message("1726023600.000100"), message("1726023700.000200")}));
    // Slack's page says there is more, yet the merged page does not. What is left to fetch shows
    // in the tokens below.
    EXPECT_FALSE(found.value().hasMore);
    // The tokens are joined by key: "cmT01HARBOR" was "2" from Slack and becomes "5" from discord,
    // while "dmT01HARBOR" keeps its "3".
    EXPECT_EQ(found.value().nextPageTokens,
              (QMap<QString, std::optional<QString>>{{"cmT01HARBOR", "5"}, {"dmT01HARBOR", "3"}}));

    // Realtime is started on both remote sources by a single call, with the same user id.
    runAsync(chat.connectRealtime(QStringLiteral("user-1")));
    EXPECT_EQ(m_slack->calls.last(), QStringLiteral("slack connectRealtime user-1"));
    EXPECT_EQ(discord->calls.last(), QStringLiteral("discord connectRealtime user-1"));

    // One remote source failing as a whole fails the call, after every source ended.
    discord->fail = true;
    // Emptied so that the size checked below counts the calls of the failing load alone.
    discord->calls.clear();
    // The source itself throws this time, instead of listing failed workspaces, and so Slack's
    // good answer is not returned either.
    const Result<TeamDataLoad> failed = runAsync(chat.loadTeamData(QStringLiteral("user-1")));
    EXPECT_TRUE(failed.isFailure());
    EXPECT_EQ(discord->calls.size(), 1);
}

// ---- over the real store and Slack client -------------------------------------------

TEST(ChatRepositoryOverRealSources, EmptyStoreAndMissingAccountsGiveResultsNotErrors)
{
    // Declared before the database and so destroyed after it: the file is closed before its
    // directory is removed.
    QTemporaryDir home;
    db::AppDatabase database(home.filePath(QStringLiteral("chat.sqlite")));
    // The accounts are a fake without any account in it. The Slack calls of this test end at that
    // missing account.
    auto frame = std::make_shared<SlackRequestFrame>(std::make_shared<chat_test::FakeSlackAccounts>(), nullptr);
    auto slack = std::make_shared<SlackMessageDatasource>(
        frame, std::make_shared<SlackWorkspaceLoader>(frame, nullptr), std::make_shared<SlackMessagePageReader>(frame),
        std::make_shared<SlackMessageWriter>(frame, nullptr));
    MessageRepository chat({{DatasourceType::slack, slack},
                            {DatasourceType::drift, std::make_shared<DriftMessageDatasource>(database)}});

    // A conversation that was not stored before gives an empty page as a success, equal to a
    // default-built one, so the caller needs no special case for a first start.
    const Result<MessageFetchResultEntity> never = runAsync(chat.fetchMessages(planning(), std::nullopt, true));
    ASSERT_TRUE(never.isValue());
    EXPECT_EQ(never.value(), MessageFetchResultEntity{});
    const Result<TeamDataLoad> stored = runAsync(chat.loadTeamData(QStringLiteral("user-1"), true));
    ASSERT_TRUE(stored.isValue());
    EXPECT_TRUE(stored.value().teams.isEmpty());

    // A conversation without its Slack record has no channel id to store replies under.
    MessageChannelEntity noRecord = planning();
    noRecord.slackChannel.reset();
    MessageFetchResultEntity page;
    page.messages = {message("1726023600.000100")};
    // cacheReplies drops errors without a report, so its quiet return proves nothing. The look
    // into the table below is the real check.
    runAsync(chat.cacheReplies(noRecord, page, QStringLiteral("1726023600.000100")));
    // Pending writes have to reach the database first; otherwise the table could be empty just
    // because nothing had been written yet.
    runAsync(database.flushCacheEntries());
    EXPECT_TRUE(runAsync(database.select(QStringLiteral("SELECT key FROM drift_model"))).isEmpty());

    // No Slack account for the workspace: a failure, not a thrown error.
    for (auto call : {+[](MessageRepository &r) { return runAsync(r.fetchEmojis({}, false, "T01HARBOR")).isFailure(); },
                      +[](MessageRepository &r) { return runAsync(r.fetchGroups(false, {}, "T01HARBOR")).isFailure(); },
                      +[](MessageRepository &r) { return runAsync(r.fetchMembers(false, "T01HARBOR", {"U1"})).isFailure(); }})
        EXPECT_TRUE(call(chat));
}

TEST(ChatRepositoryOverRealSources, ConnectingASlackAccountRunsTheAccountsSignInAndGivesItsAccount)
{
    QTemporaryDir home;
    db::AppDatabase database(home.filePath(QStringLiteral("chat.sqlite")));
    // Builds a new container on each call, with the store replaced by one in the temporary
    // directory. The repository and its Slack source come from their own providers, so the test
    // covers how these are put together.
    const auto container = [&database] {
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            driftMessageDatasourceProvider.overrideWithValue(std::make_shared<DriftMessageDatasource>(database))});
    };

    // Until the accounts feature hands over its access, there is no sign-in to run.
    EXPECT_TRUE(runAsync(container()->read(messageRepositoryProvider)->connectAccount(DatasourceType::slack)).isFailure());

    // A separate container from the one used above, so it starts with its own state. This one is
    // given the accounts before its repository is read.
    const auto program = container();
    auto accounts = std::make_shared<chat_test::FakeSlackAccounts>();
    program->notifier(slackAccountAccessProvider)->setAccess(accounts);
    const std::shared_ptr<MessageRepository> chat = program->read(messageRepositoryProvider);

    // The notification address is set as well, so the comparison of whole accounts below also
    // covers a field beyond the workspace and its credentials.
    SlackAccount fernway = chat_test::slackAccount(QStringLiteral("T07FERNWAY"), QStringLiteral("xoxc-fern-web-204"),
                                                   QStringLiteral("xoxd-fern"));
    fernway.notificationUrl = QStringLiteral("https://project.example/storage/v1/object/public/notification/slack.png");
    struct Case {
        const char *what;
        // The two levels have different meanings: an empty outer value is a sign-in that failed,
        // an outer value with an empty inner one is a sign-in the user ended, and both filled is a
        // connected account.
        std::optional<std::optional<SlackAccount>> signIn;
        QString failure;
    };
    // The inner optional is spelled out in the second case because a bare nullopt would leave the
    // outer value empty and turn "ended by the user" into "failed".
    const QList<Case> cases{
        {"connected", std::optional<SlackAccount>(fernway), {}},
        {"ended by the user", std::optional<SlackAccount>(), QStringLiteral("No Slack account was connected")},
        {"failed", std::nullopt, QStringLiteral("The Slack sign-in failed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        accounts->signIn = c.signIn;
        const Result<SlackAccount> connected = runAsync(chat->connectAccount(DatasourceType::slack));
        // The first test asks whether the sign-in finished, the second whether it gave an account.
        // Ending it and failing are both failures for the caller and differ in their message.
        if (c.signIn && *c.signIn) {
            ASSERT_TRUE(connected.isValue());
            EXPECT_EQ(connected.value(), fernway);
        } else {
            ASSERT_TRUE(connected.isFailure());
            EXPECT_EQ(connected.failure().kind(), Failure::Kind::badRequest);
            // Looks for the text inside the message, so the message may say more around it. A
            // missing message becomes empty text and fails the check.
            EXPECT_TRUE(connected.failure().message().value_or(QString()).contains(c.failure));
        }
    }
    // One sign-in for each of the three cases. The attempt made before the accounts were handed
    // over is not among them.
    EXPECT_EQ(accounts->signIns, 3);
    // Another kind never reaches the Slack sign-in.
    EXPECT_TRUE(runAsync(chat->connectAccount(DatasourceType::google)).isFailure());
    // The count stays at 3, which shows that the refusal came from the kind and not from a Slack
    // sign-in that was started and failed.
    EXPECT_EQ(accounts->signIns, 3);
}

} // namespace
