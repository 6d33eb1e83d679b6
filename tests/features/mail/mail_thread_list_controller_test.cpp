/*
 * Drives the thread controller of a mail tab against a scripted provider and a database in a
 * temporary home. A test sets the tab's target with open() and asks for the controller with
 * thread() or shown(); the load then goes through the repository to ThreadSource::fetchThread, and
 * its outcome appears in the message list and in the loading and loaded notifiers. Those notifiers
 * lie outside the fixture, so a test that waits for a result clears the old one first. Waits run
 * the event loop, and ThreadSource logs what was asked and answered so that races can be put in
 * order.
 */
#include "mail_fixtures.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/core/asset_bundle.h"
#include "app/db/app_database.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QHash>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

// The repository's one account. The messages and the targets carry it too, so a request for an
// open thread is logged with this address.
const QString kAnn = QStringLiteral("ann@example.com");

// A provider whose threads are scripted by id; an unknown thread fails. A delayed thread
// answers only after the delay.
class ThreadSource : public RemoteMailDatasource {
public:
    // The calls no test here depends on give empty or false answers.
    QCoro::Task<MailPages> fetchMailPages(MailPageQuery) override { co_return MailPages{}; }
    QCoro::Task<MailLabelsByAccount> fetchLabels() override { co_return MailLabelsByAccount{}; }
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString> account, std::optional<QString> label, QString threadId) override
    {
        asked << threadId + "/" + account.value_or("-") + "/" + label.value_or("-");
        if (delays.contains(threadId)) {
            auto waiting = QCoro::sleepFor(delays.value(threadId));
            co_await waiting;
        }
        // Logged after the delay but before the throw, so a failing thread counts as answered too.
        answered << threadId;
        if (!threads.contains(threadId))
            throw StateError(QStringLiteral("no such thread"));
        co_return threads.value(threadId);
    }
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList ids, QString, QString messageId) override
    {
        // The message id "broken" is the scripted failure. Other ids get bytes made from the
        // attachment id, "bytes of a1" for "a1".
        if (messageId == QLatin1String("broken"))
            throw StateError(QStringLiteral("attachments unavailable"));
        MailAttachmentData data;
        for (const QString &id : ids)
            data.insert(id, QByteArray("bytes of " + id.toUtf8()));
        co_return data;
    }
    QCoro::Task<bool> emptyMailFolder(std::optional<QString>, QString) override { co_return false; }
    QCoro::Task<bool> discardDraft(MailEntity) override { co_return false; }

    QHash<QString, QList<MailEntity>> threads;
    // A thread without an entry here is answered without waiting.
    QHash<QString, std::chrono::milliseconds> delays;
    QStringList asked;
    QStringList answered;
};

// A message of thread `threadId`, received at that hour of 9 Sep 2025 (none: undated).
MailEntity message(const QString &id, const QString &threadId, std::optional<int> hour, const QStringList &labels = {"INBOX"})
{
    Headers headers;
    // The hour is padded to two digits, so 9 gives "Tue, 9 Sep 2025 09:00:00 +0000". Without an
    // hour the message has no Date header at all.
    if (hour)
        headers << std::pair{QStringLiteral("Date"), QStringLiteral("Tue, 9 Sep 2025 %1:00:00 +0000").arg(*hour, 2, 10, QLatin1Char('0'))};
    const GmailMessage head = gmailMessage(id, headers, labels, threadId);
    return gmailEntry(head, {head}, kAnn);
}

QStringList idsOf(const QList<MailEntity> &mails)
{
    // A message without an id is listed as "?", so the length and the order still match the mails.
    QStringList ids;
    for (const MailEntity &mail : mails)
        ids << mail.messageIdOf().value_or(QStringLiteral("?"));
    return ids;
}

// Members are built in the order of their declaration, and that order matters: the database file
// lies in `home`, and the container's repository uses both `database` and `source`. `source` is
// shared with the repository, so a test can script threads after the container is made.
class MailThreadListTest : public ::testing::Test {
protected:
    MailThreadListTest()
        : database(home.filePath(QStringLiteral("mail.sqlite"))), source(std::make_shared<ThreadSource>()),
          container({mailRepositoryProvider.overrideWithValue(std::make_shared<MailRepository>(
              MailRepository::RemoteSources{{DatasourceType::google, source}}, std::make_shared<DriftMailDatasource>(database),
              std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn)})))})
    {
    }
    // The container is disposed in the destructor's body, while the source, the database and the
    // home still exist. The members are destroyed after it.
    ~MailThreadListTest() override { container.dispose(); }

    // Changes the tab's target and nothing more. The tests then call thread() or shown(), so that
    // the controller is asked for with the new target in place. `rowMessages` are what the mail
    // list's row already knows of the thread.
    void open(const QString &threadId, QList<MailEntity> rowMessages = {}, TabType tab = TabType::mail)
    {
        MailDetailTarget target;
        // This label comes back as the last part of the logged request.
        target.labelId = QStringLiteral("STARRED");
        target.threadId = threadId;
        target.accountEmail = kAnn;
        target.type = MailEntityType::google;
        target.messages = std::move(rowMessages);
        container.notifier(mailDetailTargetsProvider)->setTarget(tab, target);
    }
    std::shared_ptr<MailThreadListController> thread(TabType tab = TabType::mail)
    {
        // The provider is keyed by tab, so each tab has a controller and a message list of its
        // own.
        return container.notifier(mailThreadListControllerProvider(tab));
    }
    QList<MailEntity> shown(TabType tab = TabType::mail)
    {
        return container.read(mailThreadListControllerProvider(tab)).requireValue();
    }
    // Opens the thread and waits for its load to end.
    void openLoaded(const QString &threadId, QList<MailEntity> rowMessages = {})
    {
        open(threadId, std::move(rowMessages));
        // A result left by an earlier load would end the wait below at once, so it is cleared
        // before the controller is asked for.
        threadLoadedNotifier().setValue(std::nullopt);
        thread();
        // Any result ends the wait, failure included, so the helper also serves threads that are
        // not scripted. A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(test::spinUntil([] { return threadLoadedNotifier().value().has_value(); }));
    }

    SignedIn signedIn;
    test::TempHome home;
    db::AppDatabase database;
    std::shared_ptr<ThreadSource> source;
    state::ProviderContainer container;
};

} // namespace

// The row's one message fills the list first, then the fetched list takes its place: five messages
// come in and four remain, sorted by time.
TEST_F(MailThreadListTest, AnOpenedThreadShowsTheRowsMessagesThenTheFetchedOnesOncePerIdOldestFirst)
{
    // Out of order on purpose, with m3 twice (11:00 and 12:00) and m0 undated, so that sorting,
    // dropping repeats and placing a message without a date are all put to work.
    source->threads.insert("t1", {message("m3", "t1", 11), message("m1", "t1", 9), message("m3", "t1", 12), message("m0", "t1", std::nullopt),
                                  message("m2", "t1", 10)});
    threadLoadedNotifier().setValue(std::nullopt);
    open("t1", {message("m3", "t1", 11)});
    EXPECT_EQ(idsOf(shown()), QStringList{"m3"}); // before the answer
    // An empty result does not equal true, so this waits through the load. A failed load would run
    // into the time limit.
    ASSERT_TRUE(test::spinUntil([&] { return threadLoadedNotifier().value() == true; }));
    EXPECT_FALSE(threadLoadingNotifier().value());
    // The first m3 is kept; the undated message counts as now, after every dated one.
    ASSERT_EQ(idsOf(shown()), (QStringList{"m1", "m2", "m3", "m0"}));
    // The hour tells which m3 survived: 11 is the first one, 12 would be the repeat.
    EXPECT_EQ(shown().at(2).receivedAt()->toUTC().time().hour(), 11);
    // One entry in the whole log: opening the thread asked the provider once.
    EXPECT_EQ(source->asked, QStringList{"t1/ann@example.com/STARRED"});
}

// No thread is scripted as "missing", so fetchThread throws. The failure must end the loading
// marks and leave the list as the row gave it.
TEST_F(MailThreadListTest, AFailedFetchKeepsTheRowsMessagesAndReportsTheFailure)
{
    openLoaded("missing", {message("m1", "missing", 9)});
    EXPECT_EQ(threadLoadedNotifier().value(), false);
    EXPECT_FALSE(threadLoadingNotifier().value());
    // The outcome also goes to the shell's notifiers. They hold optionals, and an empty one does
    // not equal false, so the failure has to be stated there.
    EXPECT_EQ(shellNotifiers().loads.mailThread.result.value(), std::optional<bool>(false));
    EXPECT_EQ(shellNotifiers().loads.mailThread.loading.value(), std::optional<bool>(false));
    EXPECT_EQ(idsOf(shown()), QStringList{"m1"});
}

// Two loads overlap: the slow one starts first and answers last. What counts is the thread that is
// open when an answer comes, not which answer is newest.
TEST_F(MailThreadListTest, AnAnswerForAThreadNoLongerOpenIsDropped)
{
    source->threads.insert("slow", {message("s1", "slow", 9)});
    source->delays.insert("slow", std::chrono::milliseconds(150));
    source->threads.insert("fast", {message("f1", "fast", 9), message("f2", "fast", 10)});
    open("slow");
    thread();
    // The slow request must be under way before the target changes, else there would be no late
    // answer to drop.
    ASSERT_TRUE(test::spinUntil([&] { return source->asked.size() == 1; }));
    open("fast");
    // shown() inside the wait also asks for the controller again after the change of target.
    ASSERT_TRUE(test::spinUntil([&] { return idsOf(shown()).size() == 2 && source->asked.size() == 2; }));
    // Long enough for the slow answer to have arrived.
    runAsync(QCoro::sleepFor(std::chrono::milliseconds(300)));
    EXPECT_EQ(idsOf(shown()), (QStringList{"f1", "f2"}));
}

// The loading mark is shared by successive loads. A load whose thread is no longer open has to
// clear the mark when nothing else is loading, but must leave it alone while a later load still
// needs it.
TEST_F(MailThreadListTest, AThreadLoadLeftBehindEndsItsLoadingUnlessALaterLoadRuns)
{
    struct Case {
        const char *name;
        // Opened while the slow thread loads; none closes the thread.
        std::optional<QString> next;
        // The loading marks once the slow answer has come, and after the next one's.
        bool loadingAfterSlow;
        // Empty when the thread was closed, since the dropped load reports no result; true when
        // the later thread has loaded.
        std::optional<bool> resultAtEnd;
    };
    const Case cases[] = {
        {"closed", std::nullopt, false, std::nullopt},
        {"another opened, answered later", QStringLiteral("later"), true, true},
    };
    source->threads.insert("slow", {message("s1", "slow", 9)});
    source->delays.insert("slow", std::chrono::milliseconds(100));
    source->threads.insert("later", {message("l1", "later", 9)});
    // 100 ms against 1500 ms leaves a wide gap in which the slow answer is in and the later one is
    // not. The checks of the middle state need it.
    source->delays.insert("later", std::chrono::milliseconds(1500));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one source and one controller, so the logs start empty and the counts
        // below hold for the current case.
        source->asked.clear();
        source->answered.clear();
        open("slow");
        thread();
        ASSERT_TRUE(test::spinUntil([&] { return source->asked.size() == 1; }));
        EXPECT_EQ(shellNotifiers().loads.mailThread.loading.value(), std::optional<bool>(true));
        if (c.next) {
            open(*c.next);
            thread();
            ASSERT_TRUE(test::spinUntil([&] { return source->asked.size() == 2; }));
        } else {
            // A target without a thread closes the one that was open.
            container.notifier(mailDetailTargetsProvider)->setTarget(TabType::mail, MailDetailTarget{});
            thread();
        }
        // The slow answer came and was left behind; the later one has not come yet.
        ASSERT_TRUE(test::spinUntil([&] { return source->answered.contains(QStringLiteral("slow")); }));
        // `answered` is written before fetchThread returns, so the event loop gets a turn for the
        // controller to take in the answer before the marks are checked.
        QCoreApplication::processEvents();
        // Guards the timing: with the later answer already in, the next two checks would say
        // nothing about the slow load.
        ASSERT_FALSE(source->answered.contains(QStringLiteral("later")));
        EXPECT_EQ(shellNotifiers().loads.mailThread.loading.value(), std::optional<bool>(c.loadingAfterSlow));
        EXPECT_EQ(threadLoadingNotifier().value(), c.loadingAfterSlow);
        // Holds at once for the closed thread. For the other case it waits out the rest of the
        // later thread's delay.
        EXPECT_TRUE(test::spinUntil([] { return shellNotifiers().loads.mailThread.loading.value() == false; }));
        EXPECT_EQ(shellNotifiers().loads.mailThread.result.value(), c.resultAtEnd);
    }
}

// Both targets are opened without row messages, so a list of size 1 can only come from that tab's
// own fetch.
TEST_F(MailThreadListTest, EachTabFollowsItsOwnTarget)
{
    source->threads.insert("t1", {message("m1", "t1", 9)});
    source->threads.insert("t2", {message("n1", "t2", 9)});
    open("t1", {}, TabType::mail);
    open("t2", {}, TabType::inbox);
    ASSERT_TRUE(test::spinUntil([&] { return shown(TabType::mail).size() == 1 && shown(TabType::inbox).size() == 1; }));
    EXPECT_EQ(idsOf(shown(TabType::mail)), QStringList{"m1"});
    EXPECT_EQ(idsOf(shown(TabType::inbox)), QStringList{"n1"});
    // Another thread opened in the inbox tab reloads nothing of the mail tab's.
    open("t1", {}, TabType::inbox);
    // Both tabs are read on each turn, so a reload of the mail tab would start and be counted too.
    // The third request is t1 for the inbox tab, after t1 and t2.
    ASSERT_TRUE(test::spinUntil([&] {
        shown(TabType::mail);
        shown(TabType::inbox);
        return source->asked.size() == 3;
    }));
    // Time for an unwanted fourth request to show up before the count is checked again.
    runAsync(QCoro::sleepFor(std::chrono::milliseconds(50)));
    EXPECT_EQ(idsOf(shown(TabType::mail)), QStringList{"m1"});
    EXPECT_EQ(source->asked.size(), 3);
    EXPECT_EQ(idsOf(shown(TabType::inbox)), QStringList{"m1"});
}

// Each case applies one change to a thread of two messages and compares the labels of both, order
// included. Touched labels come out sorted; those of a thread that is not open keep their order,
// as in "UNREAD", "INBOX" of the first case.
TEST_F(MailThreadListTest, LabelChangesReachOnlyTheOpenThread)
{
    source->threads.insert("t1", {message("m1", "t1", 9, {"UNREAD", "INBOX"}), message("m2", "t1", 10, {"STARRED"})});
    openLoaded("t1");
    using Change = std::function<void(MailThreadListController &)>;
    struct Case {
        const char *name;
        // Called with the tab's controller. The `auto &` lambdas below take their parameter type
        // from this.
        Change change;
        QList<QStringList> labels; // of m1 and m2 afterwards
    };
    // Adding does not look for a label already present: m1 has UNREAD, so marking it unread gives
    // INBOX, UNREAD, UNREAD. Removing a label that a message lacks does nothing to it, as with
    // STARRED on m1.
    const QList<Case> cases{
        {"another thread's change", [](auto &c) { c.addLabelsToOpenThread({"t9"}, {"TRASH"}); }, {{"UNREAD", "INBOX"}, {"STARRED"}}},
        {"added, sorted", [](auto &c) { c.addLabelsToOpenThread({"t9", "t1"}, {"TRASH"}); }, {{"INBOX", "TRASH", "UNREAD"}, {"STARRED", "TRASH"}}},
        {"added twice stays twice", [](auto &c) { c.markOpenThreadUnread(); }, {{"INBOX", "UNREAD", "UNREAD"}, {"STARRED", "UNREAD"}}},
        {"removed", [](auto &c) { c.removeLabelsFromOpenThread({"t1"}, {"UNREAD", "STARRED"}); }, {{"INBOX"}, {}}},
        {"unpinned", [](auto &c) { c.unpinOpenThread(); }, {{"INBOX", "UNREAD"}, {}}},
        {"to the trash", [](auto &c) { c.addTrashToOpenThread(); }, {{"INBOX", "TRASH", "UNREAD"}, {"STARRED", "TRASH"}}},
        {"out of the inbox", [](auto &c) { c.removeInboxFromOpenThread(); }, {{"UNREAD"}, {"STARRED"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the scripted labels back, so no case sees the changes of the one before it.
        thread()->setThreadMessages(source->threads.value("t1"));
        c.change(*thread());
        const QList<MailEntity> messages = shown();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages.at(0).headLabelIds(), c.labels.at(0));
        EXPECT_EQ(messages.at(1).headLabelIds(), c.labels.at(1));
    }
}

// x1 belongs to t7 and is not taken in, so removing it later changes nothing. m0 is from 08:00 and
// lands before m1, though it was added last.
TEST_F(MailThreadListTest, ArrivalsJoinAndRemovalsLeaveOnlyTheOpenThread)
{
    source->threads.insert("t1", {message("m1", "t1", 9), message("m2", "t1", 10)});
    openLoaded("t1");
    thread()->appendToOpenThread(message("x1", "t7", 8));
    thread()->appendToOpenThread(message("m0", "t1", 8));
    EXPECT_EQ(idsOf(shown()), (QStringList{"m0", "m1", "m2"}));
    thread()->removeFromOpenThread("x1");
    thread()->removeFromOpenThread("m1");
    EXPECT_EQ(idsOf(shown()), (QStringList{"m0", "m2"}));
}

// The open thread is empty because its load failed: attachments are asked for by message and need
// no loaded thread. The second call uses the message id that the source fails on, and the
// controller turns that error into an empty answer.
TEST_F(MailThreadListTest, AttachmentsComeFromTheRepositoryAndAFailureGivesNone)
{
    openLoaded("missing");
    const MailAttachmentData data = runAsync(thread()->fetchMailAttachments({"a1"}, message("m1", "t1", 9)));
    EXPECT_EQ(data.value("a1"), QByteArray("bytes of a1"));
    EXPECT_TRUE(runAsync(thread()->fetchMailAttachments({"a1"}, message("broken", "t1", 9))).isEmpty());
}

// The thread is opened while the fixture's user is still signed in, so the refusals come from the
// missing user and not from a missing thread.
TEST_F(MailThreadListTest, WithoutASignedInUserTheOperationsThatNeedOneRefuse)
{
    openLoaded("missing");
    // A second guard over the fixture's `signedIn`. It ends with the test body, before the
    // fixture's own is destroyed.
    SignedIn signedOut(false);
    // Pinning throws in the call itself, while loadThread is a task whose error comes out of
    // runAsync.
    EXPECT_THROW(thread()->pinOpenThread(), StateError);
    EXPECT_THROW(runAsync(thread()->loadThread()), StateError);
    // The demo mail has no attachment bytes to give: an empty answer, never an error.
    EXPECT_TRUE(runAsync(thread()->fetchMailAttachments({"a1"}, message("m1", "t1", 9))).isEmpty());
}

// Checks the order in which the pane picks its messages and that drafts are filtered from both the
// open thread and the pane's own list.
TEST_F(MailThreadListTest, ADetailPaneShowsTheOpenThreadElseTheListedThreadElseItsOwnWithoutDrafts)
{
    const QList<MailEntity> own{message("o1", "t5", 9), message("d1", "t5", 10, {"DRAFT"})};
    // Nothing open and no mail list: the pane's own messages, without the draft.
    EXPECT_EQ(idsOf(*findThreadForDetails(container, TabType::mail, QStringLiteral("t5"), own)), QStringList{"o1"});
    // With no messages of its own to fall back on, the result is an empty optional rather than an
    // empty list.
    EXPECT_FALSE(findThreadForDetails(container, TabType::mail, QStringLiteral("t5"), std::nullopt));
    source->threads.insert("t1", {message("m1", "t1", 9), message("d2", "t1", 10, {"DRAFT"})});
    openLoaded("t1");
    // The open t1 wins although t5 was asked for and its messages were handed over. Its draft d2
    // is left out.
    EXPECT_EQ(idsOf(*findThreadForDetails(container, TabType::mail, QStringLiteral("t5"), own)), QStringList{"m1"});
}

// Signed out, the thread is read from the bundled assets, so the asset root is set for this test
// and the scripted provider must stay unasked to the end.
TEST_F(MailThreadListTest, ASignedOutUserSeesTheDemoThreadOfASafeId)
{
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    SignedIn signedOut(false);
    open("19929e1c47b30d58");
    ASSERT_TRUE(test::spinUntil([&] { return !shown().isEmpty(); }));
    EXPECT_EQ(idsOf(shown()), (QStringList{"19929e1c47m027", "19929e1c47m028"}));
    EXPECT_EQ(shown().first().hostEmail, QString::fromLatin1(kDemoGmailAccount));
    // Opened again, the session's demo mail shows it at once.
    open("19929e1c47b30d5a");
    // The list has to be seen empty first. Otherwise the next wait could pass on the messages
    // still shown from the first opening.
    ASSERT_TRUE(test::spinUntil([&] { return shown().isEmpty(); }));
    open("19929e1c47b30d58");
    ASSERT_TRUE(test::spinUntil([&] { return !shown().isEmpty(); }));
    EXPECT_EQ(idsOf(shown()), (QStringList{"19929e1c47m027", "19929e1c47m028"}));
    // An id that would leave the threads folder names no asset: the row's messages stay.
    open("../index", {message("r1", "../index", 9)});
    // Time for a load to replace the row's message, if one were to happen.
    runAsync(QCoro::sleepFor(std::chrono::milliseconds(50)));
    EXPECT_EQ(idsOf(shown()), QStringList{"r1"});
    EXPECT_TRUE(source->asked.isEmpty());
    AssetBundle::instance().setRoot(previousRoot);
}
