/*
 * Drives push notices from Gmail and Outlook through the push service and checks what they do to
 * the mail list, the label counts and the local cache. Most tests take the same path: seed a peer,
 * load the view with showInbox, note the current history id, change the mailbox at the peer, then
 * hand over the notice and compare the results. That order matters, because the history listing
 * starts from the noted id. The peers keep the requests they received, so a test can also tell a
 * thread fetched once from one fetched twice. The label rules at the top are checked on their own,
 * without the fixture.
 */
#include "mail_fixtures.h"

#include "app/core/errors.h"
#include "app/core/google/batch_requests.h"
#include "app/core/start_task.h"
#include "app/db/app_database.h"
#include "tests/features/mail/recording_inbox.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_push_service.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <tuple>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::GmailPeer;
using quorin::test::GraphMailPeer;
using quorin::test::gmailPeerPath;
using quorin::test::runAsync;

namespace {

// The Gmail account. The fixture's helpers default to it, so a check on the Outlook account has to
// name kOutlook.
const QString kAnn = QStringLiteral("ann@example.com");
const QString kOutlook = QStringLiteral("olivia@contoso.example");
// Goes into the watch topic. The push channel test spells out the resulting topic name,
// "projects/quorin-tests/topics/...", so the two have to change together.
const QString kProject = QStringLiteral("quorin-tests");
const QString kMailHook = QStringLiteral("https://hooks.example/outlook-mail-notifications");

TEST(MailPushLabelRules, TheSelectedLabelDecidesWhetherAMailJoinsOrLeavesTheList)
{
    // A case fills in either added or removed, not both, because the loop picks the function to
    // call by which one is empty. A selected value of std::nullopt stands for a view without a
    // label.
    struct Case {
        QStringList added;
        QStringList removed;
        std::optional<QString> selected;
        LocalUpdateType expected;
    };
    using T = LocalUpdateType;
    // The same change reads differently by view: adding TRASH removes the mail while INBOX is
    // selected and adds it while TRASH is. Losing the selected label does not always remove the
    // mail, as the last case shows: taking UNREAD away in the UNREAD view is still a plain label
    // update.
    const std::vector<Case> cases{
        {{"STARRED"}, {}, "INBOX", T::updateLabel},
        {{"TRASH"}, {}, "INBOX", T::removeMail},
        {{"TRASH"}, {}, "TRASH", T::addMail},
        {{"SPAM", "TRASH"}, {}, "TRASH", T::removeMail}, // SPAM decides over TRASH
        {{"SPAM", "TRASH"}, {}, "SPAM", T::addMail},
        {{"TRASH"}, {}, std::nullopt, T::removeMail},
        {{}, {"INBOX"}, "INBOX", T::removeMail},
        {{}, {"INBOX"}, "STARRED", T::updateLabel},
        {{}, {"TRASH"}, "TRASH", T::removeMail},
        {{}, {"TRASH"}, "INBOX", T::addMail},
        {{}, {"SPAM", "INBOX"}, "INBOX", T::removeMail}, // INBOX decides over SPAM
        {{}, {"SPAM", "INBOX"}, "SPAM", T::updateLabel},
        {{}, {"SPAM", "TRASH"}, "TRASH", T::addMail},
        {{}, {"UNREAD"}, "UNREAD", T::updateLabel},
    };
    for (const Case &c : cases) {
        // An empty removed list marks a case about added labels. A case with both lists filled
        // would have its added labels left out of the call.
        const LocalUpdateType got = c.removed.isEmpty() ? localUpdateForAddedLabels(c.added, c.selected)
                                                        : localUpdateForRemovedLabels(c.removed, c.selected);
        EXPECT_EQ(got, c.expected) << "added " << c.added.join(',').toStdString() << " removed "
                                   << c.removed.join(',').toStdString() << " selected "
                                   << c.selected.value_or("none").toStdString();
    }
}

// A mail without a message id gives an empty string instead of being skipped, so the result keeps
// the length and order of the list and such a mail shows up in a comparison.
QStringList idsOf(const QList<MailEntity> &mails)
{
    QStringList ids;
    for (const MailEntity &mail : mails)
        ids << mail.messageIdOf().value_or(QString());
    return ids;
}

// Appends one header to the standard message and leaves the existing ones in place. The name is
// stored exactly as given, which lets the draft tests use two spellings of the same header.
QJsonObject messageWithHeader(const QString &id, const QString &threadId, const QStringList &labels, const QString &name,
                              const QString &value)
{
    QJsonObject message = gmailMessageJson(id, threadId, labels);
    QJsonObject payload = message.value("payload").toObject();
    QJsonArray headers = payload.value("headers").toArray();
    headers.append(QJsonObject{{"name", name}, {"value", value}});
    // QJsonObject hands out copies, so the longer array has to be put back into the payload and
    // the payload back into the message. Without both inserts the header would be lost.
    payload.insert("headers", headers);
    message.insert("payload", payload);
    return message;
}

// The mail list, the local cache and the push service of one container, with the
// providers' data sources pointed at local peers.
class MailPushTest : public ::testing::Test {
protected:
    // The two data sources given to the providers are the same objects the repository holds, so a
    // call reaches the same peer whichever way it goes.
    MailPushTest()
        : database(home.filePath(QStringLiteral("mail.sqlite"))), local(std::make_shared<DriftMailDatasource>(database)),
          access(std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn),
                                                                          {kOutlook, IntegrationService::microsoft}})),
          google(std::make_shared<GoogleMailDatasource>(access, gmail.baseUrl(), gmailWatchTopic(kProject))),
          microsoft(std::make_shared<MicrosoftMailDatasource>(access, graph.graphRoot(), QUrl(kMailHook))),
          container({googleMailDatasourceProvider.overrideWithValue(google),
                     microsoftMailDatasourceProvider.overrideWithValue(microsoft),
                     mailRepositoryProvider.overrideWithValue(std::make_shared<MailRepository>(
                         MailRepository::RemoteSources{{DatasourceType::google, google}, {DatasourceType::microsoft, microsoft}},
                         local, access))})
    {
        gmail.setAccessToken(QStringLiteral("ya29.mail"));
        graph.setAccessToken(QStringLiteral("ya29.mail"));
        // The batch address is set through a free function and not through the container, so it
        // outlives this fixture. The destructor has to set it back.
        setGoogleBatchBaseUrl(gmail.batch().baseUrl());
        // The overrides do not cover the account access provider, so the accounts are handed to
        // its notifier here, before a test loads any mail.
        container.notifier(accountAccessProvider)->setAccess(access);
    }
    ~MailPushTest() override
    {
        // The destructor body runs before any member is destroyed, so the providers are torn down
        // while the database, the peers and the data sources still exist.
        container.dispose();
        // Puts the public Gmail host back, so that a later test in the same process does not post
        // its batches to the address of a peer that is gone.
        setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    }

    // The selected view once its load from the providers has been published.
    void showInbox()
    {
        // Cleared first, because a true left over from an earlier load would end the wait below at
        // once.
        mailListLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailListControllerProvider);
        // The flag alone is not enough: the published value must also have an entry for the Gmail
        // account, since shownIds and shown read it without waiting.
        ASSERT_TRUE(test::spinUntil([&] {
            const auto value = container.read(mailListControllerProvider);
            return mailListLoadedNotifier().value() == true && value.valueOrNull() && value.valueOrNull()->contains(kAnn);
        }));
    }
    // The account's labels with their counts, loaded into the label list.
    void showLabels(const QList<std::tuple<QString, int, int>> &labels)
    {
        // A row is id, total and unread, and the id doubles as the name. An empty list adds
        // nothing at the peer and still loads the label list, which is what the Outlook test needs
        // for its folders.
        for (const auto &[id, total, unread] : labels)
            gmail.addLabel(QJsonObject{{"id", id}, {"name", id}, {"messagesTotal", total}, {"messagesUnread", unread}});
        labelsLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailLabelListControllerProvider);
        // A failed ASSERT leaves only this helper, and the calling test goes on. The same holds
        // for showInbox and select.
        ASSERT_TRUE(test::spinUntil([&] { return labelsLoadedNotifier().value() == true; }));
    }
    // Returns the total first and the unread count second. The label list must have been loaded by
    // showLabels, because requireValue is asked for right away.
    std::pair<qint64, qint64> counts(const QString &id)
    {
        for (const MailLabelEntity &label : container.read(mailLabelListControllerProvider).requireValue().value(kAnn)) {
            if (label.labelId() == id)
                return {labelTotalCount(label), labelUnreadCount(label)};
        }
        // An unknown label is recorded as a failure and then reads as {0, 0}, so the calling test
        // continues and still reports its other checks.
        ADD_FAILURE() << "no label " << id.toStdString();
        return {};
    }
    void select(const QString &label)
    {
        // Reset before the label changes, so that the end of the previous view's load cannot be
        // taken for the end of the new one.
        mailListLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailViewTargetProvider)->select({label, std::nullopt});
        container.read(mailListControllerProvider);
        // Both conditions are needed: the controller has to be on the new label, and a load has to
        // have finished since the reset.
        ASSERT_TRUE(test::spinUntil([&] {
            return container.notifier(mailListControllerProvider)->selectedMailLabel() == label
                   && mailListLoadedNotifier().value() == true;
        }));
    }
    // Tests that send a second notice depend on what the service remembers from the first, so both
    // calls go through the container and no service is built by hand.
    std::shared_ptr<MailPushService> push() { return container.read(mailPushServiceProvider); }
    // Reads what the controller holds at this moment and does not wait, so the view must have been
    // loaded before. An account without an entry reads as an empty list.
    QStringList shownIds(const QString &account = kAnn)
    {
        return idsOf(container.read(mailListControllerProvider).requireValue().value(account).messages);
    }
    QList<MailEntity> shown(const QString &account = kAnn)
    {
        return container.read(mailListControllerProvider).requireValue().value(account).messages;
    }
    // Asks the local data source directly and not the controller. A change that reached the screen
    // but was not stored would therefore still be noticed.
    QStringList cachedIds(const QString &view, const QString &account = kAnn)
    {
        const CachedMailViews views = runAsync(local->readCachedPages({view}));
        return idsOf(views.value(view).value(account).messages);
    }
    // Counts the requests for this thread on its own. A thread that came as part of a batch is not
    // counted, as the long history test shows with t8.
    qsizetype threadReads(const QString &threadId) { return gmail.requestsTo(gmailPeerPath({"threads", threadId})).size(); }

    // Members are built in this order, whatever order the constructor lists them in, and each
    // needs the ones before it: the database a path inside home, the data sources the peers'
    // addresses and the accounts, the container all of them. Moving one above what it uses would
    // read an object that is not built yet.
    SignedIn signedIn;
    test::TempHome home;
    db::AppDatabase database;
    GmailPeer gmail;
    GraphMailPeer graph;
    std::shared_ptr<DriftMailDatasource> local;
    std::shared_ptr<MailAccounts> access;
    std::shared_ptr<GoogleMailDatasource> google;
    std::shared_ptr<MicrosoftMailDatasource> microsoft;
    state::ProviderContainer container;
};

} // namespace

TEST_F(MailPushTest, GmailHistoryAppliesAddsLabelChangesAndDeletesOnceEach)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX", "UNREAD"}, "Quarterly plan")}));
    gmail.addThread(gmailThreadJson("t2", {gmailMessageJson("m2", "t2", {"INBOX"}, "Lunch on Friday?")}));
    showInbox();
    showLabels({{"INBOX", 2, 1}, {"STARRED", 0, 0}, {"TRASH", 0, 0}});
    ASSERT_EQ(shownIds(), (QStringList{"m1", "m2"}));
    // Taken after the load and before the changes, so the history from this id holds what follows
    // and not the seeded threads. The notice carries the id as text.
    const QString start = QString::number(gmail.historyId());

    gmail.addMessage(gmailMessageJson("m3", "t3", {"INBOX", "UNREAD"}, "Your invoice"));
    // The second argument lists the labels added and the third those removed: m1 is starred and
    // marked as read in a single change.
    gmail.changeLabels("m1", {"STARRED"}, {"UNREAD"});
    gmail.changeLabels("m2", {"TRASH"}, {"INBOX"});
    // Added and deleted before the notice was read: it never shows, and nobody fetches it.
    gmail.addMessage(gmailMessageJson("m4", "t4", {"INBOX"}, "Oops, wrong list"));
    gmail.deleteMessage("m4");

    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    EXPECT_EQ(shownIds(), (QStringList{"m1", "m3"}));
    EXPECT_TRUE(shown().first().isPinned());
    EXPECT_FALSE(shown().first().isUnread());
    // The later deletion of m4 is in the same history, so its thread need not be read at all.
    EXPECT_EQ(threadReads("t4"), 0);
    EXPECT_EQ(shown().last().threadMessages()->size(), 1);
    // The cache has to follow the screen: m3 is stored and m2, now in the trash, is gone from the
    // stored inbox view.
    EXPECT_TRUE(cachedIds("INBOX_null").contains("m3"));
    EXPECT_FALSE(cachedIds("INBOX_null").contains("m2"));
    // The applied id moves up to the newest record, even though that record is the deletion of m4,
    // which changed nothing on screen.
    EXPECT_EQ(push()->appliedGmailHistoryId(kAnn), gmail.historyId());
    // m3 arrived unread, m2 left the inbox for the trash, m1 was starred.
    EXPECT_EQ(counts("INBOX"), (std::pair<qint64, qint64>{2, 2}));
    EXPECT_EQ(counts("TRASH"), (std::pair<qint64, qint64>{1, 0}));
    EXPECT_EQ(counts("STARRED"), (std::pair<qint64, qint64>{1, 0}));

    // A later notice lists the same history again from the older id: nothing is fetched or
    // applied twice.
    const qsizetype reads = gmail.requests().size();
    // The start id is the old one again, so skipping has to rest on the applied id the service
    // kept and not on the id in the notice.
    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    EXPECT_EQ(gmail.requests().size(), reads + 1); // the history listing only
    EXPECT_EQ(shownIds(), (QStringList{"m1", "m3"}));
    EXPECT_EQ(counts("INBOX"), (std::pair<qint64, qint64>{2, 2}));
}

TEST_F(MailPushTest, GmailNoticesOfOneAccountRunOneAfterTheOtherWithoutRepeats)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Board agenda")}));
    showInbox();
    showLabels({{"INBOX", 1, 0}, {"STARRED", 0, 0}});
    // This id lies before the arrival of m2, and the second one after it. The first notice thus
    // lists m2, its star and m3, while the second lists the star and m3.
    const QString first = QString::number(gmail.historyId());
    gmail.addMessage(gmailMessageJson("m2", "t2", {"INBOX"}, "Re: Board agenda"));
    const QString second = QString::number(gmail.historyId());
    gmail.changeLabels("m2", {"STARRED"}, {});
    gmail.addMessage(gmailMessageJson("m3", "t3", {"INBOX"}, "Flight confirmation"));

    // Both notices list m3's arrival; started together, it is still fetched once.
    int done = 0;
    for (const QString &from : {first, second}) {
        // The lambda captures nothing and takes all it needs as parameters, because a coroutine
        // keeps copies of its parameters, while captures would die with the temporary lambda at
        // the end of the statement. The counter is passed by address, so done has to outlive both
        // tasks.
        startTask([](std::shared_ptr<MailPushService> service, QString id, int *finished) -> QCoro::Task<> {
            auto handling = service->handleGmailHistoryNotification(id, kAnn);
            co_await handling;
            // Reached only when the handling ended without an exception. A notice that failed
            // would leave the count below 2 and make the wait fail.
            ++*finished;
        }(push(), from, &done), "push notice");
    }
    ASSERT_TRUE(test::spinUntil([&] { return done == 2; }));
    // Had the two runs overlapped, each could have found m3 not yet applied and fetched its
    // thread.
    EXPECT_EQ(threadReads("t3"), 1);
    EXPECT_EQ(threadReads("t2"), 2); // its arrival and its star, once each
    EXPECT_EQ(shownIds(), (QStringList{"m1", "m2", "m3"}));
    // One seeded mail plus m2 and m3 makes 3. Applying an arrival twice would push the total above
    // that.
    EXPECT_EQ(counts("INBOX"), (std::pair<qint64, qint64>{3, 0}));
    EXPECT_EQ(counts("STARRED"), (std::pair<qint64, qint64>{1, 0}));
}

TEST_F(MailPushTest, PushedArrivalsAndDeletionsReachTheInbox)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Board agenda")}));
    showInbox();
    // Installed after the list was loaded, so the recording inbox has seen nothing yet. Handing it
    // the shown mails puts m1 in it, which gives the later deletion something to remove.
    const std::shared_ptr<test::RecordingInbox> inbox = test::RecordingInbox::installIn(container);
    inbox->addIncomingMails(shown());
    const QString start = QString::number(gmail.historyId());
    gmail.addMessage(gmailMessageJson("m2", "t2", {"INBOX", "UNREAD"}, "Re: Board agenda"));
    // Dated well before the other mail, which must not keep it from being handed over.
    gmail.addMessage(gmailMessageJson("m3", "t3", {"INBOX"}, "Last week", "Tue, 2 Sep 2025 10:00:00 +0000"));
    gmail.deleteMessage("m1");

    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    // The inbox decides by its own day and filters what it keeps; mail hands it every arrival.
    EXPECT_EQ(inbox->ids(), (QStringList{"m2", "m3"}));
}

TEST_F(MailPushTest, AGmailMessageGoneBeforeItsFetchDoesNotStopTheRun)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Weekly digest")}));
    gmail.addThread(gmailThreadJson("t2", {gmailMessageJson("m2", "t2", {"INBOX"}, "Coffee?")}));
    showInbox();
    const QString start = QString::number(gmail.historyId());
    gmail.changeLabels("m1", {"STARRED"}, {});
    gmail.deleteMessage("m1"); // its thread is gone with it: the star's fetch finds nothing
    // Listed after the failed lookup of m1, so its effect shows that the run went on.
    gmail.changeLabels("m2", {}, {"INBOX"});
    // A draft whose draft was sent or discarded before the lookup.
    gmail.addMessage(messageWithHeader("d1", "t5", {"DRAFT"}, "Message-ID", "<gone@mail.example>"));
    gmail.addMessage(gmailMessageJson("m3", "t3", {"INBOX"}, "Team offsite"));

    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    // m1 was deleted, m2 lost its INBOX label and d1 is a draft, which leaves only the last
    // arrival in the inbox.
    EXPECT_EQ(shownIds(), QStringList{"m3"});
    EXPECT_FALSE(cachedIds("INBOX_null").contains("m1"));
    // An ASSERT, because the next check takes the first request and an empty list has none.
    ASSERT_EQ(gmail.requestsTo(gmailPeerPath({"drafts"})).size(), 1);
    // The draft is looked up by its Message-ID header with Gmail's rfc822msgid search. The value
    // is compared decoded, since the angle brackets may travel percent-encoded.
    EXPECT_EQ(gmail.requestsTo(gmailPeerPath({"drafts"})).first().query.queryItemValue("q", QUrl::FullyDecoded),
              QStringLiteral("rfc822msgid:<gone@mail.example>"));
}

TEST_F(MailPushTest, AGmailDraftFromAnotherClientGetsItsDraftId)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Hello")}));
    showInbox();
    // The arriving message carries only the DRAFT label, so it would not show up in the inbox
    // view.
    select(QStringLiteral("DRAFT"));
    const QString start = QString::number(gmail.historyId());
    // The header name is in lower case here and "Message-ID" in the test before. Header names do
    // not depend on case, and the lookup has to work with both.
    const QJsonObject draftMessage = messageWithHeader("d1", "t9", {"DRAFT"}, "message-id", "<draft-1@mail.example>");
    // The draft ties the message to the id r-77, and adding the message puts its arrival into the
    // history. The lookup needs the first and the notice needs the second.
    gmail.addDraft(QJsonObject{{"id", "r-77"}, {"message", draftMessage}});
    gmail.addMessage(draftMessage);

    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    ASSERT_EQ(shownIds(), QStringList{"d1"});
    EXPECT_EQ(shown().first().draftId, QStringLiteral("r-77"));
}

TEST_F(MailPushTest, AGmailHistoryOfSeveralPagesIsAppliedInPageOrder)
{
    // Two records to a page split the five changes below into pages of 2, 2 and 1, hence the three
    // requests expected further down.
    gmail.setHistoryPageSize(2);
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Kickoff")}));
    showInbox();
    const QString start = QString::number(gmail.historyId());
    gmail.changeLabels("m1", {"STARRED"}, {});
    gmail.addMessage(gmailMessageJson("m2", "t2", {"INBOX"}, "Notes"));
    // This is the first record of the second page. If that page were applied after the third, m1
    // would end up without its star.
    gmail.changeLabels("m1", {}, {"STARRED"});
    gmail.addMessage(gmailMessageJson("m3", "t3", {"INBOX"}, "Follow-up"));
    gmail.changeLabels("m1", {"STARRED"}, {});

    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    const QList<GmailPeer::Request> pages = gmail.requestsTo(gmailPeerPath({"history"}));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages.at(0).query.queryItemValue("startHistoryId"), start);
    // The first request carries only the start id. Later pages are asked for by token, and the
    // third one's token, "history/4", comes after the four records of the first two pages.
    EXPECT_FALSE(pages.at(0).query.hasQueryItem("pageToken"));
    EXPECT_EQ(pages.at(2).query.queryItemValue("pageToken", QUrl::FullyDecoded), QStringLiteral("history/4"));
    EXPECT_EQ(shownIds(), (QStringList{"m1", "m2", "m3"}));
    // The last change to m1 was a star: applied last, it stands.
    EXPECT_TRUE(shown().first().isPinned());
}

TEST_F(MailPushTest, TheOpenThreadsOfTheMailHomeAndInboxTabsFollowGmailHistory)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m0", "t1", {"INBOX"}, "Quarterly plan"),
                                           gmailMessageJson("m1", "t1", {"INBOX", "UNREAD"}, "Re: Quarterly plan")}));
    showInbox();
    // Points one tab at thread t1 and waits for its messages. It returns the result instead of
    // asserting, because ASSERT macros can be used only in functions that return void.
    const auto openThread = [&](TabType tab) {
        MailDetailTarget target;
        target.threadId = QStringLiteral("t1");
        target.accountEmail = kAnn;
        target.type = MailEntityType::google;
        // Both tabs report through this one flag, so they are opened one after the other and the
        // flag is cleared for each.
        threadLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailDetailTargetsProvider)->setTarget(tab, target);
        container.notifier(mailThreadListControllerProvider(tab));
        return test::spinUntil([] { return threadLoadedNotifier().value() == true; });
    };
    for (const TabType tab : {TabType::home, TabType::global})
        ASSERT_TRUE(openThread(tab));
    const auto shownThread = [&](TabType tab) {
        return idsOf(container.read(mailThreadListControllerProvider(tab)).requireValue());
    };
    const QString start = QString::number(gmail.historyId());
    gmail.addMessage(gmailMessageJson("m2", "t1", {"INBOX"}, "Re: Quarterly plan"));
    // Belongs to another thread. It must not turn up in the open one, although it arrives in the
    // same history.
    gmail.addMessage(gmailMessageJson("x1", "t8", {"INBOX"}, "Elsewhere"));
    gmail.changeLabels("m1", {"STARRED"}, {"UNREAD"});
    gmail.deleteMessage("m0");

    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    // m0 was deleted and m2 joined the thread, while m1 kept its place and only changed its
    // labels.
    ASSERT_EQ(shownThread(TabType::home), (QStringList{"m1", "m2"}));
    const QList<MailEntity> home = container.read(mailThreadListControllerProvider(TabType::home)).requireValue();
    EXPECT_TRUE(home.first().hasLabel("STARRED"));
    EXPECT_FALSE(home.first().hasLabel("UNREAD"));
    // The global view's open thread never follows a push.
    EXPECT_EQ(shownThread(TabType::global), (QStringList{"m0", "m1"}));
}

TEST_F(MailPushTest, AFailedGmailThreadFetchEndsTheRunAfterTheRecordsBeforeIt)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Kickoff")}));
    showInbox();
    const QString start = QString::number(gmail.historyId());
    // addMessage returns the history id of its own record. It is compared below with the last id
    // applied before the failure.
    const quint64 first = gmail.addMessage(gmailMessageJson("m2", "t2", {"INBOX"}, "Notes"));
    gmail.addMessage(gmailMessageJson("m3", "t3", {"INBOX"}, "Agenda"));
    gmail.addMessage(gmailMessageJson("m4", "t4", {"INBOX"}, "Minutes"));
    gmail.changeLabels("m1", {"STARRED"}, {});
    gmail.failThreadReads("t3", 500, "Backend Error");

    // The error of the t3 fetch reaches the caller, but only after m2, which comes before it, was
    // applied and stored. The arrival of m4 and the star on m1 come later in the history and are
    // left for the next run.
    EXPECT_THROW(runAsync(push()->handleGmailHistoryNotification(start, kAnn)), ServiceRequestError);
    EXPECT_EQ(shownIds(), (QStringList{"m1", "m2"}));
    EXPECT_FALSE(shown().first().isPinned());
    EXPECT_EQ(push()->appliedGmailHistoryId(kAnn), first);
    EXPECT_TRUE(cachedIds("INBOX_null").contains("m2"));
    EXPECT_FALSE(cachedIds("INBOX_null").contains("m4"));

    // The next notice goes on from the failed record; what was applied is not fetched again.
    gmail.failThreadReads("t3", 0, QString());
    const qsizetype t2Reads = threadReads("t2");
    // The same start id lists m2 again as well, so the unchanged number of reads of t2 shows that
    // the service skipped it.
    runAsync(push()->handleGmailHistoryNotification(start, kAnn));
    EXPECT_EQ(shownIds(), (QStringList{"m1", "m2", "m3", "m4"}));
    EXPECT_TRUE(shown().first().isPinned());
    EXPECT_EQ(threadReads("t2"), t2Reads);
    EXPECT_EQ(push()->appliedGmailHistoryId(kAnn), gmail.historyId());
}

// A long history fetches its threads through the batch endpoint, at most 100 to a POST;
// a thread a batch does not bring is fetched on its own, which finds it gone here.
TEST_F(MailPushTest, ALongGmailHistoryFetchesItsThreadsInBatchesAndTheRestOnTheirOwn)
{
    gmail.addThread(gmailThreadJson("t0", {gmailMessageJson("m0", "t0", {"INBOX"}, "Kickoff")}));
    showInbox();
    const QString start = QString::number(gmail.historyId());
    QStringList expected{"m0"};
    // Three more than fit into one batch: with a limit of 100 that is 103 threads, sent as one
    // full POST and one with 3 parts.
    const int arrivals = kBatchMaxParts + 3;
    for (int i = 1; i <= arrivals; ++i) {
        const QString id = QString::number(i);
        gmail.addMessage(gmailMessageJson("m" + id, "t" + id, {"INBOX", "UNREAD"}, "Update " + id));
        // m7 is left out of the expected list, because its thread is set to answer 404 below.
        if (i != 7)
            expected << "m" + id;
    }
    // Gone by the time it is read: its batch part answers 404, and so does its own read.
    gmail.failThreadReads("t7", 404, "Requested entity was not found.");
    // Loading the inbox may already have posted batches, so only the posts after this point are
    // counted.
    const qsizetype postsBefore = gmail.batch().posts().size();

    runAsync(push()->handleGmailHistoryNotification(start, kAnn), std::chrono::seconds(60));
    EXPECT_EQ(shownIds(), expected);
    QList<qsizetype> parts;
    for (qsizetype i = postsBefore; i < gmail.batch().posts().size(); ++i)
        parts << gmail.batch().posts().at(i).parts.size();
    // The thread t7 still takes up a part, since that it is gone becomes known only from the
    // answer.
    EXPECT_EQ(parts, (QList<qsizetype>{kBatchMaxParts, 3}));
    EXPECT_EQ(threadReads("t7"), 1);
    // t8 stands for the threads that came with their batch: it is shown without a read of its own.
    EXPECT_EQ(threadReads("t8"), 0);
    // Unlike the status 500 in the test before, a 404 does not hold the run back, and the applied
    // id reaches the newest record.
    EXPECT_EQ(push()->appliedGmailHistoryId(kAnn), gmail.historyId());
}

TEST_F(MailPushTest, AFailedGmailHistoryListingChangesNothingAndEndsWithItsError)
{
    gmail.addThread(gmailThreadJson("t1", {gmailMessageJson("m1", "t1", {"INBOX"}, "Kickoff")}));
    showInbox();
    const QString start = QString::number(gmail.historyId());
    gmail.addMessage(gmailMessageJson("m2", "t2", {"INBOX"}, "Notes"));
    gmail.failHistory(500, "Backend Error");
    EXPECT_THROW(runAsync(push()->handleGmailHistoryNotification(start, kAnn)), ServiceRequestError);
    EXPECT_EQ(shownIds(), QStringList{"m1"});
    // No id has been recorded at all, because not a single record was applied.
    EXPECT_FALSE(push()->appliedGmailHistoryId(kAnn));
    // A notice for an address that is not connected reaches nobody.
    runAsync(push()->handleGmailHistoryNotification(start, QStringLiteral("stranger@example.com")));
    // The one request is the listing that failed. The notice for the unknown address did not lead
    // to another.
    EXPECT_EQ(gmail.requestsTo(gmailPeerPath({"history"})).size(), 1);
}

namespace {

// Builds a message as Graph returns it. secondsBetween is the gap from creation to last change, by
// which a new mail is told from a changed one: 3 gives 13:40:00 and 13:40:03, which counts as new,
// while 600 does not.
QJsonObject outlookMessage(const QString &id, const QString &folder, bool isRead, bool flagged, int secondsBetween)
{
    const QDateTime created(QDate(2025, 9, 9), QTime(13, 40), QTimeZone::utc());
    return QJsonObject{{"id", id},
                       {"conversationId", QString("conv-" + id)},
                       {"subject", "Budget review"},
                       {"parentFolderId", folder},
                       {"isRead", isRead},
                       {"flag", QJsonObject{{"flagStatus", QString::fromLatin1(flagged ? "flagged" : "notFlagged")}}},
                       {"receivedDateTime", created.toString(Qt::ISODate)},
                       {"createdDateTime", created.toString(Qt::ISODate)},
                       {"lastModifiedDateTime", created.addSecs(secondsBetween).toString(Qt::ISODate)}};
}

} // namespace

TEST_F(MailPushTest, OutlookNoticesFollowTheMessageAsGraphHoldsIt)
{
    graph.setFolders(QJsonArray{QJsonObject{{"id", "inbox"}, {"wellKnownName", "inbox"}},
                                QJsonObject{{"id", "deleteditems"}, {"wellKnownName", "deleteditems"}}});
    showInbox();
    // The folders, as the label list publishes them, tell a message's folder label.
    showLabels({});
    // Checked here because shownIds reads a missing account as an empty list, so a missing entry
    // would otherwise go unnoticed until later.
    ASSERT_TRUE(container.read(mailListControllerProvider).requireValue().contains(kOutlook));

    // Created and modified within five seconds: a new mail.
    graph.setMessages(QJsonArray{outlookMessage("o1", "inbox", false, false, 3)});
    // The notice brings only an id, an account and a kind of change. The content comes from the
    // peer, which is why setMessages replaces the message before each notice.
    runAsync(push()->handleOutlookMailNotification("o1", kOutlook, "created"));
    ASSERT_EQ(shownIds(kOutlook), QStringList{"o1"});
    EXPECT_TRUE(shown(kOutlook).first().isUnread());
    EXPECT_TRUE(cachedIds("INBOX_null", kOutlook).contains("o1"));

    // Read on another device and flagged: STARRED added, UNREAD removed.
    graph.setMessages(QJsonArray{outlookMessage("o1", "inbox", true, true, 600)});
    // The times now lie ten minutes apart, so this is handled as a change to a known mail and not
    // as an arrival.
    runAsync(push()->handleOutlookMailNotification("o1", kOutlook, "updated"));
    ASSERT_EQ(shownIds(kOutlook), QStringList{"o1"});
    EXPECT_TRUE(shown(kOutlook).first().isPinned());
    EXPECT_FALSE(shown(kOutlook).first().isUnread());

    // Moved to the deleted items: "deleted" for the inbox subscription; the selected
    // label is removed, so it leaves the shown inbox.
    graph.setMessages(QJsonArray{outlookMessage("o1", "deleteditems", true, true, 900)});
    // The message still exists, in another folder, so the state that was fetched decides here and
    // not the word "deleted" by itself.
    runAsync(push()->handleOutlookMailNotification("o1", kOutlook, "deleted"));
    EXPECT_TRUE(shownIds(kOutlook).isEmpty());

    // Gone for good: the fetch finds nothing, and the deletion still removes it by id.
    graph.setMessages(QJsonArray{outlookMessage("o2", "inbox", false, false, 2)});
    runAsync(push()->handleOutlookMailNotification("o2", kOutlook, "created"));
    ASSERT_EQ(shownIds(kOutlook), QStringList{"o2"});
    graph.setMessages(QJsonArray{});
    runAsync(push()->handleOutlookMailNotification("o2", kOutlook, "deleted"));
    EXPECT_TRUE(shownIds(kOutlook).isEmpty());
    // The message id stays one path segment.
    runAsync(push()->handleOutlookMailNotification("a/../b", kOutlook, "deleted"));
    // If the slashes were not escaped, this id would spread over several segments and its ".."
    // could lead to a different path.
    EXPECT_EQ(graph.requests().last().segments.mid(0, 3), (QStringList{"me", "messages", "a/../b"}));
}

TEST_F(MailPushTest, WithoutTheirDeploymentSettingsNoMailboxIsWatchedNorSubscribed)
{
    // The configuration of the tests names no project and no webhook: a watch of a topic
    // that does not exist and a subscription to a webhook that does not answer would only
    // be refused, so neither is asked for.
    GoogleMailDatasource unsetGoogle(access, gmail.baseUrl());
    // Built without the topic and the webhook that the fixture passes, and used directly, so the
    // container's own data sources are not involved.
    MicrosoftMailDatasource unsetGraph(access, graph.graphRoot());
    EXPECT_TRUE(runAsync(unsetGoogle.setUpPushChannels()).isEmpty());
    EXPECT_TRUE(runAsync(unsetGraph.setUpPush()).isEmpty());
    EXPECT_TRUE(gmail.requestsTo(gmailPeerPath({"watch"})).isEmpty());
    EXPECT_TRUE(graph.subscriptions().isEmpty());
    // Nothing was loaded in this test, so a single request of any kind to Graph would come from
    // the setup itself.
    EXPECT_TRUE(graph.requests().isEmpty());
}

TEST_F(MailPushTest, PushChannelsAreSetUpForEveryMailAccount)
{
    gmail.addMessage(gmailMessageJson("m1", "t1", {"INBOX"}, "Welcome"));
    const auto labels = container.notifier(mailLabelListControllerProvider);
    const std::optional<QMap<QString, QString>> ids = runAsync(labels->registerMailPushChannels());
    ASSERT_TRUE(ids);
    // QMap returns its keys in ascending order, so ann comes before olivia whichever provider
    // answered first.
    ASSERT_EQ(ids->keys(), (QStringList{kAnn, kOutlook}));
    EXPECT_EQ(ids->value(kAnn), QString::number(gmail.historyId()));
    ASSERT_EQ(graph.subscriptions().size(), 1);
    EXPECT_EQ(ids->value(kOutlook), graph.subscriptions().first().value("id").toString());
    const QList<GmailPeer::Request> watches = gmail.requestsTo(gmailPeerPath({"watch"}));
    ASSERT_EQ(watches.size(), 1);
    // Compares the whole body, so an additional key in the watch request would fail as well.
    EXPECT_EQ(QJsonDocument::fromJson(watches.first().body).object(),
              (QJsonObject{{"topicName", "projects/quorin-tests/topics/quorin-gmail-pubsub"}}));
    EXPECT_EQ(graph.subscriptions().first().value("notificationUrl").toString(), kMailHook);

    // A refused watch leaves its account out and goes to the accounts feature; the other
    // provider's channel is still set up.
    gmail.failWatch(401, "invalid_grant");
    const std::optional<QMap<QString, QString>> again = runAsync(labels->registerMailPushChannels());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->keys(), QStringList{kOutlook});
    // An ASSERT, because the next line takes the last entry, which an empty list does not have.
    ASSERT_FALSE(access->reportedFailures.isEmpty());
    EXPECT_TRUE(access->reportedFailures.last().startsWith(kAnn));

    SignedIn signedOut(false);
    // Makes the provider build its controller anew in the signed-out state. The notifier is
    // therefore asked for again instead of being used through labels.
    container.invalidate(mailLabelListControllerProvider);
    // Signed out, the call returns no map at all, which differs from an empty map that would mean
    // no channel was set up.
    EXPECT_FALSE(runAsync(container.notifier(mailLabelListControllerProvider)->registerMailPushChannels()));
}
