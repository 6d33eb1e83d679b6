/*
 * Drives the mail list controller against a remote source with scripted answers and a local store
 * in a SQLite file, then checks what the list shows, what the cached views keep and which queries
 * went out. The fixture puts source, store and accounts into a real MailRepository and overrides
 * its provider with it. A test queues answers on the source, asks for the controller, which starts
 * the first load, and runs the event loop until the result shows. An answer therefore has to be
 * queued before the step that triggers its load. The job queue test stands apart and needs no
 * fixture.
 */
#include "mail_fixtures.h"

#include "app/core/errors.h"
#include "app/core/start_task.h"
#include "app/db/app_database.h"
#include "app/features/mail/application/mail_integration_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QTimeZone>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBo = QStringLiteral("bo@example.com");

// A provider whose next listing answers are scripted.
class ScriptedSource : public RemoteMailDatasource {
public:
    // The query is recorded before an answer is taken, so the tests count loads by the size of
    // queries. With no answer left the load succeeds with a map that holds no accounts, so an
    // unplanned load shows up as one query too many and not as an error.
    QCoro::Task<MailPages> fetchMailPages(MailPageQuery query) override
    {
        queries << query;
        MailPages answer = answers.isEmpty() ? MailPages{} : answers.takeFirst();
        co_return answer;
    }
    QCoro::Task<MailLabelsByAccount> fetchLabels() override { co_return MailLabelsByAccount{}; }
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString>, std::optional<QString>, QString) override
    {
        co_return QList<MailEntity>{};
    }
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList, QString, QString) override { co_return MailAttachmentData{}; }
    // Records what it was asked to empty and then returns emptyAnswer, where false means that the
    // provider did not empty all of it.
    QCoro::Task<bool> emptyMailFolder(std::optional<QString> account, QString label) override
    {
        emptied << std::pair{account, label};
        co_return emptyAnswer;
    }
    QCoro::Task<bool> discardDraft(MailEntity draft) override
    {
        // Noted before the failure below, so an attempt that throws is recorded too.
        discarded << draft.draftId.value_or(QString());
        // A failure wins over discardAnswer: with both set, the caller gets the exception and no
        // answer.
        if (discardFails)
            throw StateError(QStringLiteral("draft service unavailable"));
        co_return discardAnswer;
    }

    // Used up from the front, one entry for each listing call. Assigning a new list also drops
    // what was left of the old one.
    QList<MailPages> answers;
    QList<MailPageQuery> queries;
    QList<std::pair<std::optional<QString>, QString>> emptied;
    bool emptyAnswer = true;
    QStringList discarded;
    bool discardAnswer = true;
    bool discardFails = false;
};

// Builds a thread of a single message. The time is passed on as a Date header in RFC 2822 form,
// which has no fractions of a second, so mails whose order matters must lie at least a second
// apart.
MailEntity mailAt(const QString &account, const QString &id, const QString &thread, const QDateTime &at,
                  const QStringList &labels = {QStringLiteral("INBOX")}, std::optional<QString> pageToken = std::nullopt)
{
    GmailMessage message = gmailMessage(id, {{QStringLiteral("Date"), at.toString(Qt::RFC2822Date)}}, labels, thread);
    MailEntity mail = gmailEntry(message, {message}, account);
    mail.pageToken = pageToken;
    return mail;
}

// Derives hasMore from the token, so the two cannot disagree: given "next/1" the page has more to
// load, given no token it is the last one.
MailFetchResultEntity pageOf(QList<MailEntity> mails, std::optional<QString> next = std::nullopt)
{
    MailFetchResultEntity page;
    page.messages = std::move(mails);
    page.nextPageToken = next;
    page.hasMore = next.has_value();
    return page;
}

// A mail without a message id gives an empty string and is not skipped, so length and positions
// still match the mails.
QStringList idsOf(const QList<MailEntity> &mails)
{
    QStringList ids;
    for (const MailEntity &mail : mails)
        ids << mail.messageIdOf().value_or(QString());
    return ids;
}

class MailListTest : public ::testing::Test {
protected:
    // Both accounts are Gmail accounts and the scripted source is registered for Google, so one
    // query covers both of them.
    MailListTest()
        : database(home.filePath(QStringLiteral("mail.sqlite"))), source(std::make_shared<ScriptedSource>()),
          local(std::make_shared<DriftMailDatasource>(database)),
          access(std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn), gmailAccount(kBo)})),
          container({mailRepositoryProvider.overrideWithValue(std::make_shared<MailRepository>(
              MailRepository::RemoteSources{{DatasourceType::google, source}}, local, access))})
    {
    }
    // The destructor body runs before the members are destroyed, so the container lets go of its
    // controllers while the database and the temporary home still exist.
    ~MailListTest() override { container.dispose(); }

    // The first call builds the controller and so starts the first load, which is why tests call
    // this without using the result.
    std::shared_ptr<MailListController> controller() { return container.notifier(mailListControllerProvider); }
    MailPages shown() { return container.read(mailListControllerProvider).requireValue(); }
    MailPages cached(const QString &view)
    {
        const CachedMailViews views = runAsync(local->readCachedPages({view}));
        return views.value(view);
    }

    // Members are built in this order whatever the initialiser list says. The database needs the
    // path from home, the local store needs the database, and the container needs source, local
    // and access, so these declarations must not be reordered freely.
    SignedIn signedIn;
    test::TempHome home;
    db::AppDatabase database;
    std::shared_ptr<ScriptedSource> source;
    std::shared_ptr<DriftMailDatasource> local;
    std::shared_ptr<MailAccounts> access;
    state::ProviderContainer container;
    // A fixed UTC time keeps dates and sorting independent of the clock and time zone of the
    // machine.
    const QDateTime nine{QDate(2025, 9, 9), QTime(9, 0), QTimeZone::utc()};
};

} // namespace

TEST_F(MailListTest, AFailedAccountKeepsItsShownPageAndItsCache)
{
    source->answers = {MailPages{{kAnn, pageOf({mailAt(kAnn, "a1", "ta1", nine)})}, {kBo, pageOf({mailAt(kBo, "b1", "tb1", nine)})}}};
    controller();
    ASSERT_TRUE(test::spinUntil([&] { return shown().value(kBo).messages.size() == 1; }));

    // This page has no messages, just like that of an empty mailbox. Only the flag tells the
    // controller to keep what it had.
    MailFetchResultEntity failed;
    failed.isRateLimited = true;
    source->answers = {MailPages{{kAnn, pageOf({mailAt(kAnn, "a2", "ta2", nine)})}, {kBo, failed}}};
    runAsync(controller()->refreshCurrentLabel());
    EXPECT_EQ(idsOf(shown().value(kAnn).messages), QStringList{"a2"});
    EXPECT_EQ(idsOf(shown().value(kBo).messages), QStringList{"b1"});
    // One failed account does not keep the list as a whole from counting as loaded.
    EXPECT_EQ(mailListLoadedNotifier().value(), true);
    // The store may be written after the refresh has returned, so it is polled. Bo's page lies in
    // the same view, so b1 must survive the very write that brings a2.
    ASSERT_TRUE(test::spinUntil([&] { return idsOf(cached("INBOX_null").value(kAnn).messages) == QStringList{"a2"}; }));
    EXPECT_EQ(idsOf(cached("INBOX_null").value(kBo).messages), QStringList{"b1"});
}

// At a signed-in start the list may load before the preference record brings the
// accounts: it loads again when they arrive and when one comes or goes, never when only an
// account's stored tokens change.
TEST_F(MailListTest, TheViewLoadsAgainWhenTheAccountsArriveOrChange)
{
    // No answer is queued, so this load brings no accounts, yet it counts as the first query.
    controller();
    ASSERT_TRUE(test::spinUntil([&] { return source->queries.size() == 1; }));
    const auto accounts = container.notifier(mailAccountsProvider);
    const MailIntegrationAccount ann{kAnn, IntegrationService::google, QJsonObject{{"access_token", "t1"}}};
    const MailIntegrationAccount bo{kBo, IntegrationService::google, QJsonObject{}};

    source->answers = {MailPages{{kAnn, pageOf({mailAt(kAnn, "a1", "ta1", nine)})}}};
    accounts->setAccounts(QList<MailIntegrationAccount>{ann});
    ASSERT_TRUE(test::spinUntil([&] { return idsOf(shown().value(kAnn).messages) == QStringList{"a1"}; }));
    EXPECT_EQ(source->queries.size(), 2);

    // A renewed token is no other account.
    MailIntegrationAccount renewed = ann;
    // Same address and service, different record: a comparison of whole accounts would see a
    // change here and load again.
    renewed.record.insert("access_token", "t2");
    accounts->setAccounts(QList<MailIntegrationAccount>{renewed});
    // That nothing happens cannot be waited for, so the event loop runs for 50 ms and the count
    // must still be 2.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(source->queries.size(), 2);

    // The token stays "t2", so the added account is the one reason for a third load. The spin
    // afterwards would reveal a fourth.
    accounts->setAccounts(QList<MailIntegrationAccount>{renewed, bo});
    EXPECT_TRUE(test::spinUntil([&] { return source->queries.size() == 3; }));
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(source->queries.size(), 3);
}

TEST_F(MailListTest, PublishingKeepsLaterLocalChangesAndTheInboxOnly)
{
    controller();
    // Lets the empty first load finish, as its result could otherwise replace the pages that
    // showPages sets by hand.
    test::spin(std::chrono::milliseconds(20));
    // Stands for the moment the fetch began. Local changes after it are newer than the fetched
    // copy, those before it are older.
    const QDateTime started = QDateTime::currentDateTime();
    MailEntity relabelled = mailAt(kAnn, "m1", "t1", nine, {"INBOX"}).copyMailWith({.labelIds = QStringList{"INBOX", "STARRED"},
                                                                                     .localChangedAt = started.addSecs(5)});
    MailEntity stale = mailAt(kAnn, "m2", "t2", nine, {"INBOX", "UNREAD"}).copyMailWith({.localChangedAt = started.addSecs(-5)});
    controller()->showPages(MailPages{{kAnn, pageOf({relabelled, stale})}});

    const MailPages fetched{{kAnn, pageOf({mailAt(kAnn, "m1", "t1", nine, {"INBOX"}), mailAt(kAnn, "m2", "t2", nine, {"INBOX"}),
                                           mailAt(kAnn, "m3", "t3", nine, {"SENT"})})}};
    // Three outcomes in one call: m1 was changed 5 s after the start and keeps STARRED though the
    // fetched copy lacks it; m2 was changed 5 s before, so the fetched labels win and UNREAD goes;
    // m3 carries only SENT and is left out of the inbox.
    controller()->publishMailPages(fetched, "INBOX", std::nullopt, started);
    const QList<MailEntity> mails = shown().value(kAnn).messages;
    ASSERT_EQ(idsOf(mails), (QStringList{"m1", "m2"}));
    EXPECT_TRUE(mails[0].isPinned());
    EXPECT_FALSE(mails[1].isUnread());
    EXPECT_EQ(controller()->inboxPagesSnapshot().value(kAnn).messages.size(), 2);
}

TEST_F(MailListTest, MergedListWaitsForAccountsWithMorePages)
{
    controller();
    const QDateTime ten(QDate(2025, 9, 9), QTime(10, 0), QTimeZone::utc());
    const QDateTime noon(QDate(2025, 9, 9), QTime(12, 0), QTimeZone::utc());
    // Ann's page reaches back to 10:00 and bo's to 12:00, and both have more to load. Bo's next
    // page could still bring mail from before 12:00, so only 14:00 and 13:00 are settled. The
    // mails b12, c11 and a10 wait, even though cy's account is complete.
    const MailPages pages{
        {kAnn, pageOf({mailAt(kAnn, "a13", "ta13", noon.addSecs(3600), {"INBOX"}, "p2"), mailAt(kAnn, "a10", "ta10", ten, {"INBOX"}, "p2")}, "p2")},
        {kBo, pageOf({mailAt(kBo, "b14", "tb14", noon.addSecs(7200), {"INBOX"}, "q2"), mailAt(kBo, "b12", "tb12", noon, {"INBOX"}, "q2")}, "q2")},
        {QStringLiteral("cy@example.com"), pageOf({mailAt("cy@example.com", "c11", "tc11", ten.addSecs(3600))})},
    };
    EXPECT_EQ(idsOf(controller()->mergedMailList(pages)), (QStringList{"b14", "a13"}));

    // Without page tokens every eligible mail shows; repeated threads show once.
    MailPages last = pages;
    // The token is held by the page and by each mail, so both are cleared to make every account
    // complete.
    for (auto it = last.begin(); it != last.end(); ++it) {
        it.value().nextPageToken.reset();
        for (MailEntity &mail : it.value().messages)
            mail.pageToken.reset();
    }
    // Two mails that must not show: a09 belongs to thread ta10, which a10 already stands for with
    // a later time, and s1 has no INBOX label.
    last[kAnn].messages << mailAt(kAnn, "a09", "ta10", ten.addSecs(-3600));
    last[kAnn].messages << mailAt(kAnn, "s1", "ts1", noon, {"SENT"});
    EXPECT_EQ(idsOf(controller()->mergedMailList(last)), (QStringList{"b14", "a13", "b12", "c11", "a10"}));
}

TEST_F(MailListTest, NextPagesAppendPerAccountAndThreadsComeFromTheSnapshot)
{
    // Only ann's page has a token, which is enough for canLoadMore to be true.
    source->answers = {MailPages{{kAnn, pageOf({mailAt(kAnn, "a1", "ta1", nine)}, "next/1")}, {kBo, pageOf({mailAt(kBo, "b1", "tb1", nine)})}}};
    controller();
    ASSERT_TRUE(test::spinUntil([&] { return shown().value(kAnn).messages.size() == 1; }));
    EXPECT_TRUE(controller()->canLoadMore());

    source->answers = {MailPages{{kAnn, pageOf({mailAt(kAnn, "a2", "ta2", nine.addSecs(-60))})}, {kBo, pageOf({})}}};
    runAsync(controller()->loadMoreMailPages());
    ASSERT_EQ(source->queries.size(), 2);
    ASSERT_TRUE(source->queries.last().pageTokens);
    // The token goes out under the account it came from, since each account pages on its own.
    EXPECT_EQ(source->queries.last().pageTokens->value(kAnn), QStringLiteral("next/1"));
    EXPECT_EQ(idsOf(shown().value(kAnn).messages), (QStringList{"a1", "a2"}));
    EXPECT_FALSE(controller()->canLoadMore());

    container.notifier(mailViewTargetProvider)->select({QStringLiteral("SENT"), std::nullopt});
    container.read(mailListControllerProvider);
    // The scripted answers are used up, so the SENT view brings no mail. Thread ta1 can only come
    // from the inbox pages kept from before the switch.
    ASSERT_TRUE(controller()->threadMessagesFor("ta1"));
    EXPECT_EQ(controller()->threadMessagesFor("ta1")->first().messageIdOf(), QStringLiteral("a1"));
    EXPECT_FALSE(controller()->threadMessagesFor("nowhere"));
}

TEST_F(MailListTest, LocalUpdatesReachEveryCachedViewAndOverlapWithoutLosingWrites)
{
    const MailEntity a = mailAt(kAnn, "a1", "ta1", nine, {"INBOX"});
    const MailEntity b = mailAt(kBo, "b1", "tb1", nine, {"INBOX"});
    source->answers = {MailPages{{kAnn, pageOf({a})}, {kBo, pageOf({b})}}};
    controller();
    ASSERT_TRUE(test::spinUntil([&] { return shown().value(kBo).messages.size() == 1; }));
    const MailPages emptyViews{{kAnn, pageOf({})}, {kBo, pageOf({})}};
    // Plants three stored views: a starred one without mails, ann's own inbox and the shared
    // inbox. A label change has to find and update each of them, though the controller shows only
    // one.
    runAsync(local->writeCachedPages({{"STARRED_null", emptyViews}, {"INBOX_" + kAnn, {{kAnn, pageOf({a})}}},
                                      {"INBOX_null", {{kAnn, pageOf({a})}, {kBo, pageOf({b})}}}}));

    // Both accounts' changes touch the view of all accounts at once.
    bool firstDone = false;
    bool secondDone = false;
    // The lambda captures nothing and takes its data as parameters, because these are copied into
    // the coroutine's frame. Captures would be lost with the temporary lambda at the first
    // suspension.
    startTask([](std::shared_ptr<MailListController> c, MailEntity mail, bool *done) -> QCoro::Task<> {
        auto adding = c->addLabelsLocally({"STARRED"}, LocalUpdateType::updateLabel, {mail});
        co_await adding;
        *done = true;
    }(controller(), a, &firstDone), "first");
    startTask([](std::shared_ptr<MailListController> c, MailEntity mail, bool *done) -> QCoro::Task<> {
        auto adding = c->addLabelsLocally({"STARRED"}, LocalUpdateType::updateLabel, {mail});
        co_await adding;
        *done = true;
    }(controller(), b, &secondDone), "second");
    // Neither task is waited for before the other is started, so their updates of the shared views
    // can overlap.
    ASSERT_TRUE(test::spinUntil([&] { return firstDone && secondDone; }));

    EXPECT_TRUE(shown().value(kAnn).messages.first().isPinned());
    // This is the time that publishMailPages weighs against the start of a fetch, so a fetch begun
    // earlier does not take the star away again.
    EXPECT_TRUE(shown().value(kAnn).messages.first().localChangedAt);
    // Had one update written back a copy it read before the other's write, a1 or b1 would be
    // missing here.
    const MailPages starred = cached("STARRED_null");
    EXPECT_EQ(idsOf(starred.value(kAnn).messages), QStringList{"a1"});
    EXPECT_EQ(idsOf(starred.value(kBo).messages), QStringList{"b1"});
    EXPECT_TRUE(cached("INBOX_" + kAnn).value(kAnn).messages.first().isPinned());

    // Removing INBOX drops the whole thread from the inbox views.
    const MailEntity starredA = shown().value(kAnn).messages.first();
    runAsync(controller()->removeLabelsLocally({"INBOX"}, LocalUpdateType::removeMail, {starredA}));
    EXPECT_TRUE(shown().value(kAnn).messages.isEmpty());
    EXPECT_TRUE(cached("INBOX_null").value(kAnn).messages.isEmpty());
    EXPECT_EQ(idsOf(cached("INBOX_null").value(kBo).messages), QStringList{"b1"});
    // The starred view keeps the mail, but its stored labels must follow the change as well.
    EXPECT_FALSE(cached("STARRED_null").value(kAnn).messages.first().hasLabel("INBOX"));

    // The id is made from a copy with the labels the mail has by now, as b itself still lists only
    // INBOX.
    runAsync(controller()->removeMailsLocally({toMailId(b.copyMailWith({.labelIds = QStringList{"INBOX", "STARRED"}}))}));
    EXPECT_TRUE(cached("STARRED_null").value(kBo).messages.isEmpty());
    EXPECT_TRUE(cached("INBOX_null").value(kBo).messages.isEmpty());
}

TEST(SerialJobQueue, RunsOneJobAtATimeInOrderAndPassesErrorsBack)
{
    SerialJobQueue queue;
    int running = 0;
    // The highest number of jobs found inside their bodies at the same moment.
    int mostAtOnce = 0;
    QStringList order;
    const auto job = [&](QString name, int ms) {
        // Copies name and ms, which end with the outer call, and refers to the counters, which
        // outlive the jobs.
        return [&, name, ms]() -> QCoro::Task<> {
            ++running;
            mostAtOnce = std::max(mostAtOnce, running);
            // The sleep suspends the job, giving another one the chance to start. Without it each
            // body would run through in one go and mostAtOnce would prove nothing.
            auto waiting = QCoro::sleepFor(std::chrono::milliseconds(ms));
            co_await waiting;
            order << name;
            --running;
        };
    };
    int finished = 0;
    // The slowest comes first on purpose: side by side they would end as last, quick, slow after
    // 1, 5 and 60 ms, so the expected order can only come from queueing.
    for (const auto &[name, ms] : {std::pair{"slow", 60}, std::pair{"quick", 5}, std::pair{"last", 1}}) {
        startTask([](SerialJobQueue *q, std::function<QCoro::Task<>()> work, int *done) -> QCoro::Task<> {
            auto queued = q->run(std::move(work));
            co_await queued;
            ++*done;
        }(&queue, job(QString::fromLatin1(name), ms), &finished), "queued job");
    }
    ASSERT_TRUE(test::spinUntil([&] { return finished == 3; }));
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_EQ(order, (QStringList{"slow", "quick", "last"}));

    EXPECT_THROW(runAsync(queue.run([]() -> QCoro::Task<> {
                     throw StateError(QStringLiteral("cache unavailable"));
                     // Never reached, but it makes the lambda a coroutine, so the exception
                     // travels through the task to whoever awaits it.
                     co_return;
                 })),
                 StateError);
    // A failed job does not hold the queue.
    bool ran = false;
    runAsync(queue.run([&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    }));
    EXPECT_TRUE(ran);
}

TEST_F(MailListTest, EmptyingAFolderReachesOnlyTheSelectedAccountAndComesBackUnlessAllWasEmptied)
{
    // Selected before the controller is first asked for, so that the first load is already for
    // ann's trash.
    container.notifier(mailViewTargetProvider)->select({QStringLiteral("TRASH"), kAnn});
    source->answers = {MailPages{{kAnn, pageOf({mailAt(kAnn, "a1", "ta1", nine, {"TRASH"})})}}};
    controller();
    ASSERT_TRUE(test::spinUntil([&] { return shown().value(kAnn).messages.size() == 1; }));

    // The provider kept some of it: what was shown comes back.
    source->emptyAnswer = false;
    runAsync(controller()->emptyFolder(QStringLiteral("TRASH")));
    ASSERT_EQ(source->emptied.size(), 1);
    // The view names ann, so bo's trash must not be touched although his account is connected.
    EXPECT_EQ(source->emptied.first(), (std::pair<std::optional<QString>, QString>{kAnn, QStringLiteral("TRASH")}));
    EXPECT_EQ(idsOf(shown().value(kAnn).messages), QStringList{"a1"});

    source->emptyAnswer = true;
    runAsync(controller()->emptyFolder(QStringLiteral("TRASH")));
    EXPECT_TRUE(shown().value(kAnn).messages.isEmpty());
}

TEST_F(MailListTest, ADiscardedDraftComesBackUnlessItsProviderDeletedIt)
{
    container.notifier(mailViewTargetProvider)->select({QStringLiteral("DRAFT"), std::nullopt});
    // A draft kept only here has no message id: it goes by its draft id.
    GmailMessage unsent = gmailMessage(QString(), {{QStringLiteral("Date"), nine.toString(Qt::RFC2822Date)}}, {"DRAFT"}, "td1");
    // An empty id is still an id, so it is removed to make the draft one that has none.
    unsent.id.reset();
    const MailEntity local = gmailEntry(unsent, {unsent}, kAnn).copyMailWith({.draftId = QStringLiteral("r-local")});
    const MailEntity stored = mailAt(kAnn, "d2", "td2", nine, {"DRAFT"}).copyMailWith({.draftId = QStringLiteral("r-2")});
    source->answers = {MailPages{{kAnn, pageOf({local, stored})}, {kBo, pageOf({})}}};
    controller();
    ASSERT_TRUE(test::spinUntil([&] { return shown().value(kAnn).messages.size() == 2; }));

    struct Case {
        const char *name;
        bool answer;
        bool fails;
        bool gone;
    };
    // The deleting case has to come last, since the first two need the draft back in the list. The
    // failing case sets answer to true, so the thrown error alone must bring the draft back.
    for (const Case &c : {Case{"the provider kept it", false, false, false}, Case{"the provider failed", true, true, false},
                          Case{"deleted", true, false, true}}) {
        SCOPED_TRACE(c.name);
        source->discardAnswer = c.answer;
        source->discardFails = c.fails;
        // A provider error ends here as false and does not reach the caller as an exception.
        EXPECT_EQ(runAsync(controller()->discardDraft(stored)), c.gone);
        // The count goes 2, 2, 1 over the three cases.
        EXPECT_EQ(shown().value(kAnn).messages.size(), c.gone ? 1 : 2);
    }
    source->discardFails = false;
    EXPECT_TRUE(runAsync(controller()->discardDraft(local)));
    EXPECT_TRUE(shown().value(kAnn).messages.isEmpty());
    // The provider was asked with the draft id, the one id this draft has.
    EXPECT_EQ(source->discarded.last(), QStringLiteral("r-local"));
}
