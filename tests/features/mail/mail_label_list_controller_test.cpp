/*
 * Exercises the label counts shown per mail account: loading them from cache and provider, and
 * changing them locally as mails arrive, move or go. The fixture joins an on-disk database, a
 * scripted provider and two accounts; asking the container for the controller starts the first
 * load, after which tests read the published map. Loads also report through notifiers that live
 * outside the container and keep their value between containers. Negative counts stand for local
 * changes the provider has not caught up with.
 */
#include "mail_fixtures.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/db/app_database.h"
#include "app/features/mail/application/mail_integration_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/core/asset_bundle.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBo = QStringLiteral("bo@example.com");

// A provider whose label answers are scripted: a value, or a failure when none is left.
class LabelSource : public RemoteMailDatasource {
public:
    QCoro::Task<MailPages> fetchMailPages(MailPageQuery) override { co_return MailPages{}; }
    QCoro::Task<MailLabelsByAccount> fetchLabels() override
    {
        ++asked;
        // takeFirst needs a non-empty list, so running out is the scripted way to make a load
        // fail. Such a request is still counted in asked.
        if (answers.isEmpty())
            throw StateError(QStringLiteral("labels unavailable"));
        MailLabelsByAccount answer = answers.takeFirst();
        co_return answer;
    }
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString>, std::optional<QString>, QString) override
    {
        co_return QList<MailEntity>{};
    }
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList, QString, QString) override { co_return MailAttachmentData{}; }
    QCoro::Task<bool> emptyMailFolder(std::optional<QString>, QString) override { co_return false; }
    QCoro::Task<bool> discardDraft(MailEntity) override { co_return false; }

    QList<MailLabelsByAccount> answers;
    int asked = 0;
};

MailLabelEntity gmailLabel(const QString &id, qint64 total, qint64 unread)
{
    GmailLabel label;
    label.id = id;
    label.name = id;
    label.messagesTotal = total;
    label.messagesUnread = unread;
    return MailLabelEntity{label, std::nullopt};
}

// Many expectations are worked out from these numbers: changing DRAFT's total of 3, for instance,
// shifts the cases that expect 2 and 4. Only the INBOX counts can be varied by the caller.
QList<MailLabelEntity> standardLabels(qint64 inboxTotal = 10, qint64 inboxUnread = 4)
{
    return {gmailLabel("INBOX", inboxTotal, inboxUnread), gmailLabel("UNREAD", 4, 4), gmailLabel("STARRED", 2, 0),
            gmailLabel("SPAM", 1, 1), gmailLabel("DRAFT", 3, 0), gmailLabel("TRASH", 5, 1), gmailLabel("Label_7", 6, 2)};
}

// The single message is both head and whole thread. The thread id comes from the message id, a1
// giving ta1, so mails with different ids never share a thread.
MailEntity mailOf(const QString &account, const QString &id, const QStringList &labels)
{
    const GmailMessage message = gmailMessage(id, {}, labels, "t" + id);
    return gmailEntry(message, {message}, account);
}

class MailLabelListTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, which this list relies on: home
    // gives the database its path, and the database must exist before local is built on it.
    MailLabelListTest()
        : database(home.filePath(QStringLiteral("mail.sqlite"))), source(std::make_shared<LabelSource>()),
          local(std::make_shared<DriftMailDatasource>(database)),
          access(std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn), gmailAccount(kBo)}))
    {
    }
    ~MailLabelListTest() override
    {
        if (container)
            container->dispose();
    }
    void start()
    {
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            mailRepositoryProvider.overrideWithValue(std::make_shared<MailRepository>(
                MailRepository::RemoteSources{{DatasourceType::google, source}}, local, access))});
        // The access goes in before the controller is asked for, since that last call sets the
        // first load going and the load may need the accounts.
        container->notifier(accountAccessProvider)->setAccess(access);
        container->notifier(mailLabelListControllerProvider);
    }
    void startLoaded(MailLabelsByAccount labels)
    {
        source->answers = {std::move(labels)};
        // The notifier outlives a container, so true left by an earlier case would end the wait
        // below before this load had published anything.
        labelsLoadedNotifier().setValue(std::nullopt);
        start();
        ASSERT_TRUE(test::spinUntil([&] { return labelsLoadedNotifier().value() == true; }));
    }
    std::shared_ptr<MailLabelListController> controller() { return container->notifier(mailLabelListControllerProvider); }
    MailLabelsByAccount shown() { return container->read(mailLabelListControllerProvider).requireValue(); }
    // A missing account or label is recorded as a failure and answers 0 and 0. The recorded
    // failure keeps a case that expects zeros from passing by accident.
    std::pair<qint64, qint64> counts(const QString &account, const QString &id)
    {
        for (const MailLabelEntity &label : shown().value(account)) {
            if (label.labelId() == id)
                return {labelTotalCount(label), labelUnreadCount(label)};
        }
        ADD_FAILURE() << "no label " << id.toStdString();
        return {};
    }

    // Declared first and so destroyed last: the user stays signed in until container, sources and
    // database are gone.
    SignedIn signedIn;
    test::TempHome home;
    db::AppDatabase database;
    std::shared_ptr<LabelSource> source;
    std::shared_ptr<DriftMailDatasource> local;
    std::shared_ptr<MailAccounts> access;
    std::unique_ptr<state::ProviderContainer> container;
};

} // namespace

TEST_F(MailLabelListTest, CountOperationsChangeTheRightLabelsOfTheRightAccount)
{
    using Operation = std::function<QCoro::Task<>(MailLabelListController &)>;
    // The operations hold these by reference, so both mails must outlive the loop that runs them.
    // One unread and one read mail tell total from unread: removing INBOX from both takes 10 to 8
    // but 4 only to 3.
    const MailEntity unreadInbox = mailOf(kAnn, "a1", {"INBOX", "UNREAD"});
    const MailEntity readInbox = mailOf(kAnn, "a2", {"INBOX"});
    struct Case {
        const char *name;
        Operation operation;
        QString label;
        std::pair<qint64, qint64> expected; // ann's total and unread afterwards
    };
    // Raising spam by both mails gives 1 + 2 = 3 in total and 1 + 1 = 2 unread. Lowering inbox
    // unread by an explicit 4 gives 0 although the mail passed is read, so there the number
    // decides and not the mail's labels.
    const std::vector<Case> cases{
        {"removing INBOX from an unread and a read mail", [&](auto &c) { return c.decreaseCountsForRemovedLabels({unreadInbox, readInbox}, {"INBOX"}); }, "INBOX", {8, 3}},
        {"removing never touches DRAFT", [&](auto &c) { return c.decreaseCountsForRemovedLabels({unreadInbox}, {"DRAFT"}); }, "DRAFT", {3, 0}},
        {"adding INBOX alone leaves its unread count", [&](auto &c) { return c.increaseCountsForAddedLabels({unreadInbox}, {"INBOX"}); }, "INBOX", {11, 4}},
        {"adding INBOX and UNREAD counts the unread mail", [&](auto &c) { return c.increaseCountsForAddedLabels({unreadInbox}, {"INBOX", "UNREAD"}); }, "INBOX", {11, 5}},
        {"adding UNREAD with INBOX raises UNREAD too", [&](auto &c) { return c.increaseCountsForAddedLabels({unreadInbox}, {"INBOX", "UNREAD"}); }, "UNREAD", {5, 5}},
        {"a new unread mail", [&](auto &c) { return c.increaseCountsForNewMails({unreadInbox}); }, "INBOX", {11, 5}},
        {"a new mail leaves labels it does not carry", [&](auto &c) { return c.increaseCountsForNewMails({unreadInbox}); }, "Label_7", {6, 2}},
        {"a removed unread mail", [&](auto &c) { return c.decreaseCountsForRemovedMails({toMailId(unreadInbox)}); }, "UNREAD", {3, 3}},
        {"spam lowered", [&](auto &c) { return c.decreaseSpamCounts({unreadInbox}); }, "SPAM", {0, 0}},
        {"spam raised", [&](auto &c) { return c.increaseSpamCounts({unreadInbox, readInbox}); }, "SPAM", {3, 2}},
        {"inbox unread raised by the unread mails", [&](auto &c) { return c.increaseInboxUnreadCount({unreadInbox, readInbox}); }, "INBOX", {10, 5}},
        {"inbox unread lowered by a given count", [&](auto &c) { return c.decreaseInboxUnreadCount({readInbox}, 4); }, "INBOX", {10, 0}},
        {"pinned lowered", [&](auto &c) { return c.decreasePinnedCount({readInbox}); }, "STARRED", {1, 0}},
        {"pinned raised", [&](auto &c) { return c.increasePinnedCount({readInbox}); }, "STARRED", {3, 0}},
        {"a draft fewer", [&](auto &c) { return c.decreaseDraftCount(kAnn); }, "DRAFT", {2, 0}},
        {"a draft more", [&](auto &c) { return c.increaseDraftCount(kAnn); }, "DRAFT", {4, 0}},
        {"trash cleared for every account", [&](auto &c) { return c.clearLabelCounts(std::nullopt, "TRASH"); }, "TRASH", {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's container goes first, so its controller is not still at work while
        // the next one loads through the same source and database.
        if (container)
            container->dispose();
        startLoaded({{kAnn, standardLabels()}, {kBo, standardLabels()}});
        const MailLabelsByAccount before = shown();
        runAsync(c.operation(*controller()));
        EXPECT_EQ(counts(kAnn, c.label), c.expected);
        // Bo has none of the mails; only clearing every account reaches him.
        if (c.label == QLatin1String("TRASH"))
            EXPECT_EQ(counts(kBo, "TRASH"), (std::pair<qint64, qint64>{0, 0}));
        else
            EXPECT_EQ(shown().value(kBo), before.value(kBo));
        EXPECT_EQ(mailLabelSnapshot(), shown());
    }
    // Runs on the last case's container, where only TRASH was changed, so INBOX still stands at 10
    // and 4 in both accounts.
    runAsync(controller()->clearLabelCounts(kBo, "INBOX"));
    EXPECT_EQ(counts(kBo, "INBOX"), (std::pair<qint64, qint64>{0, 0}));
    EXPECT_EQ(counts(kAnn, "INBOX"), (std::pair<qint64, qint64>{10, 4}));
}

TEST_F(MailLabelListTest, NewMailCountsFromZeroWhereACountWentBelowIt)
{
    startLoaded({{kAnn, {gmailLabel("INBOX", -3, -1)}}});
    // Two read mails on -3 give 2, not -1, because a negative total is lifted to 0 before adding.
    // Unread goes from -1 to 0, as neither mail is unread.
    runAsync(controller()->increaseCountsForNewMails({mailOf(kAnn, "a1", {"INBOX"}), mailOf(kAnn, "a2", {"INBOX"})}));
    EXPECT_EQ(counts(kAnn, "INBOX"), (std::pair<qint64, qint64>{2, 0}));
}

TEST_F(MailLabelListTest, LoadsShowTheCacheWithZeroCountsThenTheProviders)
{
    runAsync(local->saveLabels({{kAnn, standardLabels()}}));
    runAsync(database.flushCacheEntries()); // the cache reads only what is stored
    // The providers fail: the cached labels stay, with zero counts.
    start();
    // No answer is scripted, so this load fails and the cached labels are all there is to show.
    ASSERT_TRUE(test::spinUntil([&] { return labelsLoadedNotifier().value() == false; }));
    EXPECT_FALSE(labelsLoadingNotifier().value());
    // The shell's refresh button reads the same load through its own states.
    EXPECT_EQ(shellNotifiers().loads.mailLabels.result.value(), std::optional<bool>(false));
    EXPECT_EQ(shellNotifiers().loads.mailLabels.loading.value(), std::optional<bool>(false));
    // The cache was saved with 10 and 4, so the zeros show that stored counts are not presented as
    // current.
    EXPECT_EQ(counts(kAnn, "INBOX"), (std::pair<qint64, qint64>{0, 0}));
    EXPECT_EQ(shown().value(kAnn).size(), standardLabels().size());

    // Local changes not yet counted by the provider survive a reload that keeps them.
    source->answers = {{{kAnn, standardLabels(10, 7)}}};
    std::vector<std::optional<bool>> shellLoading;
    const auto watching = shellNotifiers().loads.mailLabels.loading.listen(
        [&] { shellLoading.push_back(shellNotifiers().loads.mailLabels.loading.value()); });
    runAsync(controller()->loadLabels());
    EXPECT_EQ(labelsLoadedNotifier().value(), true);
    EXPECT_EQ(shellNotifiers().loads.mailLabels.result.value(), std::optional<bool>(true));
    EXPECT_EQ(shellLoading, (std::vector<std::optional<bool>>{true, false}));
    EXPECT_EQ(counts(kAnn, "INBOX"), (std::pair<qint64, qint64>{10, 7}));
    // Takes INBOX from 10 and 7 to 9 and 6, which the clearing after it brings to 0 and 0.
    // Removing two more unread mails then leaves -2 and -2.
    runAsync(controller()->decreaseCountsForRemovedLabels({mailOf(kAnn, "a1", {"INBOX", "UNREAD"})}, {"INBOX"}));
    runAsync(controller()->clearLabelCounts(kAnn, "INBOX"));
    runAsync(controller()->decreaseCountsForRemovedLabels({mailOf(kAnn, "a1", {"INBOX", "UNREAD"}),
                                                           mailOf(kAnn, "a2", {"INBOX", "UNREAD"})},
                                                          {"INBOX"}));
    ASSERT_EQ(counts(kAnn, "INBOX"), (std::pair<qint64, qint64>{-2, -2}));
    source->answers = {{{kAnn, standardLabels(10, 7)}}};
    // With true, the load adds the negative counts to the provider's: 10 - 2 = 8 and 7 - 2 = 5.
    runAsync(controller()->loadLabels(true));
    EXPECT_EQ(counts(kAnn, "INBOX"), (std::pair<qint64, qint64>{8, 5}));
    // A count of zero or more is the provider's to give.
    EXPECT_EQ(counts(kAnn, "STARRED"), (std::pair<qint64, qint64>{2, 0}));
    // The cache holds what was published last, once its write is out.
    test::spin(std::chrono::milliseconds(50));
    runAsync(database.flushCacheEntries());
    EXPECT_EQ(runAsync(local->fetchLabels()).value(kAnn), shown().value(kAnn));
}

TEST_F(MailLabelListTest, CountChangesWaitForALoadInProgress)
{
    source->answers = {{{kAnn, standardLabels()}}};
    // start does not wait for the load, so the change below is asked for while it is still open.
    // The expected 3 is the loaded 2 plus one, and waiting must not set off a second request.
    start();
    // Asked before the load has published: it applies to the loaded labels, not before them.
    runAsync(controller()->increasePinnedCount({mailOf(kAnn, "a1", {"INBOX"})}));
    EXPECT_EQ(counts(kAnn, "STARRED"), (std::pair<qint64, qint64>{3, 0}));
    EXPECT_EQ(source->asked, 1);
}

// The labels load again once the preference record brings the accounts, and when one is
// added, as the mail list does.
TEST_F(MailLabelListTest, LabelsLoadAgainWhenTheAccountsArriveOrChange)
{
    // This first load succeeds with no accounts, so labelsLoadedNotifier is already true. The
    // second load is therefore recognised by ann's labels appearing.
    startLoaded(MailLabelsByAccount{});
    ASSERT_EQ(source->asked, 1);
    // Scripted before the accounts are set, because that call brings on the reload, which would
    // fail with no answer ready.
    source->answers = {MailLabelsByAccount{{kAnn, standardLabels()}}};
    container->notifier(mailAccountsProvider)->setAccounts(QList<MailIntegrationAccount>{{kAnn, IntegrationService::google, {}}});
    ASSERT_TRUE(test::spinUntil([&] { return shown().contains(kAnn); }));
    EXPECT_EQ(counts(kAnn, "INBOX"), (std::pair<qint64, qint64>{10, 4}));
    EXPECT_EQ(source->asked, 2);
}

TEST_F(MailLabelListTest, ASignedOutUserSeesTheDemoAccountsLabelsNotTheProviders)
{
    // The asset bundle is one shared instance, so its root is remembered here and put back at the
    // end.
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    // Overrides the fixture's signed-in state until the test returns, and must come before start,
    // whose load depends on it.
    SignedIn signedOut(false);
    start();
    ASSERT_TRUE(test::spinUntil([&] { return container->read(mailLabelListControllerProvider).hasValue(); }));
    const MailLabelsByAccount labels = shown();
    EXPECT_EQ(labels.keys(), (QStringList{QString::fromLatin1(kDemoGmailAccount), QString::fromLatin1(kDemoOutlookAccount)}));
    EXPECT_EQ(labels.value(QString::fromLatin1(kDemoGmailAccount)).first().labelId(), QStringLiteral("INBOX"));
    EXPECT_EQ(labels.value(QString::fromLatin1(kDemoOutlookAccount)).first().outlookFolderLabelId(), QStringLiteral("INBOX"));
    // Gives a late provider request time to show up before the count is checked for zero.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(source->asked, 0);
    AssetBundle::instance().setRoot(previousRoot);
}
