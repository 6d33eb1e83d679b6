/*
 * Exercises the demo mail a signed-out user sees, from the plain label and date helpers up to the
 * list, label and thread controllers. The mail is read from the asset bundle, so the fixture
 * points the bundle's root at the source assets before a test loads anything. Controller tests run
 * in a provider container whose repository has no remote sources: they select a view, spin until
 * the mail has loaded, then act and read the list again. The bundle root, the signed-in state and
 * the date shift outlive a single call, so a test that changes one has to put it back.
 */
#include "mail_fixtures.h"

#include "app/core/asset_bundle.h"
#include "app/features/mail/application/demo_mail_store.h"
#include "app/features/mail/application/mail_actions.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

const QString kGmail = QString::fromLatin1(kDemoGmailAccount);
const QString kOutlook = QString::fromLatin1(kDemoOutlookAccount);

// Swaps the root of the process-wide asset bundle for the duration of one test. A test that reads
// demo mail from the assets needs this fixture, whereas the tests of plain functions use TEST and
// do without it.
class DemoMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    }
    // GoogleTest runs this even after a fatal assertion in the body, so a test may move the root
    // itself and stop halfway without leaving its own root to the next test.
    void TearDown() override { AssetBundle::instance().setRoot(previousRoot); }
    QString previousRoot;
};

} // namespace

// The expected lists are compared with their order: the folder's label first, then UNREAD, then
// STARRED. A flagged, read message in deleteditems gives TRASH, STARRED, while a flagged, unread
// one in drafts gives DRAFT alone.
TEST(DemoOutlookLabels, FolderFirstThenReadStateThenFlag)
{
    struct Case {
        const char *folder;
        bool read;
        bool flagged;
        QStringList labels;
    };
    const Case cases[] = {
        // The user's own drafts and sent mail are never unread or flagged.
        {"drafts", false, true, {"DRAFT"}},
        {"sentitems", true, false, {"SENT"}},
        {"junkemail", false, false, {"SPAM", "UNREAD"}},
        {"deleteditems", true, true, {"TRASH", "STARRED"}},
        {"inbox", false, true, {"INBOX", "UNREAD", "STARRED"}},
        // An archived message is out of the inbox.
        {"archive", true, true, {"ARCHIVE", "STARRED"}},
        {"inbox", true, false, {"INBOX"}},
    };
    for (const Case &c : cases) {
        OutlookMessageEntity message;
        message.parentFolderId = QString::fromLatin1(c.folder);
        message.isRead = c.read;
        // The follow-up flag is a status text rather than a boolean, so the unflagged cases carry
        // "notFlagged" explicitly instead of an absent flag.
        message.flag = OutlookFollowupFlag{c.flagged ? QStringLiteral("flagged") : QStringLiteral("notFlagged"), {}, {}, {}};
        EXPECT_EQ(demoOutlookLabels(message), c.labels) << c.folder;
    }
}

// A view is more than a lookup of its own label. TRASH hides a message from INBOX although it
// still carries INBOX, and SPAM hides it from ALL. ARCHIVE also takes mail without an ARCHIVE
// label, such as one with just CATEGORY_UPDATES, but refuses mail that is in the inbox or sent.
TEST(DemoLabelShows, ViewsHoldTheirLabelAndSpamAndTrashOnlyTheirOwn)
{
    struct Case {
        QStringList labels;
        const char *view;
        bool shows;
    };
    const Case cases[] = {
        {{"INBOX", "UNREAD"}, "INBOX", true},  {{"INBOX", "UNREAD"}, "UNREAD", true},
        {{"INBOX", "TRASH"}, "INBOX", false},  {{"INBOX", "TRASH"}, "TRASH", true},
        {{"INBOX", "SPAM"}, "ALL", false},     {{"SENT"}, "ALL", true},
        {{"CATEGORY_UPDATES"}, "ARCHIVE", true}, {{"SENT"}, "ARCHIVE", false},
        {{"ARCHIVE"}, "ARCHIVE", true},        {{"INBOX"}, "ARCHIVE", false},
        {{"Label_travel"}, "Label_travel", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(demoLabelShows(c.labels, QString::fromLatin1(c.view)), c.shows) << c.labels.join(',').toStdString() << " in " << c.view;
}

// A row stands for a whole thread, and the message heading it depends on the view. Under SENT it
// is the latest message that carries SENT, even if replies came after it.
TEST_F(DemoMailTest, EachViewShowsThreadsHeadedByTheirLastMessageUnderTheLabel)
{
    const MailPages sent = runAsync(demoMailPages(QStringLiteral("SENT")));
    ASSERT_EQ(sent.keys(), (QStringList{kGmail, kOutlook}));
    EXPECT_FALSE(sent.value(kGmail).messages.isEmpty());
    for (const MailEntity &mail : sent.value(kGmail).messages) {
        EXPECT_TRUE(mail.isSent());
        // No later message of the thread is sent.
        const QList<GmailMessagePtr> &thread = *mail.gmailThreads;
        // Finds the heading message's place in its own thread, so that the loop below looks just
        // at the messages after it. In a thread of five headed by index 2, it checks indexes 3 and
        // 4.
        const qsizetype head = std::find(thread.begin(), thread.end(), mail.gmailMessage) - thread.begin();
        for (qsizetype k = head + 1; k < thread.size(); ++k)
            EXPECT_FALSE(thread.at(k)->labelIds->contains("SENT"));
    }
    for (const MailEntity &mail : sent.value(kOutlook).messages)
        EXPECT_EQ(mail.msMessage->parentFolderId, QStringLiteral("sentitems"));
    // The demo folder arrives as one complete page. With neither a further page nor a token, a
    // list has no reason to ask for more.
    EXPECT_FALSE(sent.value(kOutlook).hasMore);
    EXPECT_FALSE(sent.value(kOutlook).nextPageToken);

    const MailPages inbox = runAsync(demoMailPages(QStringLiteral("INBOX")));
    // These gather over both accounts, so one example of each kind anywhere in the two inboxes is
    // enough. Demo mail may be rewritten freely as long as an unread, a pinned, an attachment, an
    // invitation and a thread of six or more messages remain.
    bool unread = false, pinned = false, attachment = false, invitation = false, longChain = false;
    for (const MailFetchResultEntity &page : inbox) {
        EXPECT_GE(page.messages.size(), 15);
        for (const MailEntity &mail : page.messages) {
            EXPECT_EQ(mail.hostEmail, mail.type == MailEntityType::google ? kGmail : kOutlook);
            unread = unread || mail.isUnread();
            pinned = pinned || mail.isPinned();
            attachment = attachment || !mail.attachments().isEmpty();
            invitation = invitation || mail.subject().value_or(QString()).startsWith("Invitation:");
            longChain = longChain || mail.threadMessages()->size() >= 6;
            EXPECT_FALSE(mail.bodyHtml().value_or(QString()).isEmpty()) << mail.subject()->toStdString();
            // Lives for one pass of the loop, so the date and the sender are read signed out,
            // while the body above is read before it takes effect.
            SignedIn demo(false);
            EXPECT_TRUE(mail.threadDate());
            EXPECT_TRUE(mail.sender());
        }
    }
    EXPECT_TRUE(unread && pinned && attachment && invitation && longChain);
}

TEST_F(DemoMailTest, ASignedOutListShowsTheDemoMail)
{
    SignedIn demo(false);
    // With empty remote sources and null for the other two arguments, the repository has no server
    // to ask, so the rows that appear must be demo mail.
    state::ProviderContainer container({mailRepositoryProvider.overrideWithValue(
        std::make_shared<MailRepository>(MailRepository::RemoteSources{}, nullptr, nullptr))});
    // The target is chosen before the list is first read, so the first build is already for
    // STARRED and the wait below cannot be satisfied by rows of another view.
    container.notifier(mailViewTargetProvider)->select({QStringLiteral("STARRED"), std::nullopt});
    container.read(mailListControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return !container.read(mailListControllerProvider).requireValue().isEmpty(); }));
    const MailPages pages = container.read(mailListControllerProvider).requireValue();
    for (const MailFetchResultEntity &page : pages) {
        for (const MailEntity &mail : page.messages)
            EXPECT_TRUE(mail.isPinned());
    }
    // Local changes do not reach the demo mail.
    container.notifier(mailListControllerProvider)->addLabelsToPageMails(pages.value(kGmail).messages, {"TRASH"});
    EXPECT_FALSE(container.read(mailListControllerProvider).requireValue().value(kGmail).messages.first().isInTrash());
    // Built again (as after a sign-out), the list reads its assets at once from the cache
    // and still shows them.
    container.invalidate(mailListControllerProvider);
    container.read(mailListControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return !container.read(mailListControllerProvider).requireValue().isEmpty(); }));
    EXPECT_EQ(container.read(mailListControllerProvider).requireValue().keys(), pages.keys());
    container.dispose();
}

namespace {

// A signed-out container as the program has it: the repository without remote sources
// and the session's demo mail kept alive.
struct DemoSession {
    // Declared first on purpose: members are built in order, so the signed-out state is in place
    // before the subscriptions below start the providers. It is also destroyed last, after the
    // container has been disposed of.
    SignedIn demo{false};
    state::ProviderContainer container{{mailRepositoryProvider.overrideWithValue(
        std::make_shared<MailRepository>(MailRepository::RemoteSources{}, nullptr, nullptr))}};
    state::ProviderSubscription store = container.listen(demoMailStoreProvider, [](const auto *, const auto &) {});
    state::ProviderSubscription list = container.listen(mailListControllerProvider, [](const auto *, const auto &) {});
    state::ProviderSubscription labels = container.listen(mailLabelListControllerProvider, [](const auto *, const auto &) {});

    ~DemoSession() { container.dispose(); }

    // Reads the list straight after the selection so that it is asked for under the new label.
    // Once the demo mail is loaded, callers check rows() after this without waiting again.
    void show(const QString &label)
    {
        container.notifier(mailViewTargetProvider)->select({label, std::nullopt});
        container.read(mailListControllerProvider);
    }
    // Merges the pages of both accounts into the rows of the current view. The result is empty
    // while the list has no value as well as when the view holds nothing, so a test must wait for
    // rows before it takes an absence as meaningful.
    QList<MailEntity> rows()
    {
        const auto *pages = container.read(mailListControllerProvider).valueOrNull();
        return pages ? mergeMailPages(*pages, container.notifier(mailListControllerProvider)->selectedMailLabel(), std::nullopt)
                     : QList<MailEntity>{};
    }
    bool loaded() { return container.notifier(demoMailStoreProvider)->mailbox() != nullptr; }
    // Gives -1 when the labels have no value yet, or when the account lacks the label, so a
    // missing label cannot pass for a real count of 0. Both accounts are matched by the same label
    // names, INBOX for an Outlook folder too.
    qint64 count(const QString &account, const QString &labelId, bool unread)
    {
        const auto *labels = container.read(mailLabelListControllerProvider).valueOrNull();
        if (!labels)
            return -1;
        for (const MailLabelEntity &label : labels->value(account)) {
            if (label.outlookFolderLabelId() == labelId)
                return unread ? labelUnreadCount(label) : labelTotalCount(label);
        }
        return -1;
    }
};

// The thread id of a mail is optional; a mail without one compares unequal to the given id and is
// passed over.
bool holds(const QList<MailEntity> &rows, const QString &threadId)
{
    return std::any_of(rows.begin(), rows.end(), [&](const MailEntity &mail) { return mail.threadId() == threadId; });
}

} // namespace

TEST_F(DemoMailTest, SignedOutBothAccountsListTheirLabelsWithCounts)
{
    DemoSession session;
    // Waiting for the store's mailbox is enough for the labels as well: their value is required on
    // the next line without a second wait.
    ASSERT_TRUE(test::spinUntil([&] { return session.loaded(); }));
    const auto labels = session.container.read(mailLabelListControllerProvider).requireValue();
    ASSERT_EQ(labels.keys(), (QStringList{kGmail, kOutlook}));
    // Seven unread Gmail messages, all in the inbox; five unread Outlook inbox messages.
    EXPECT_EQ(session.count(kGmail, "INBOX", true), 7);
    EXPECT_EQ(session.count(kGmail, "STARRED", false), 4);
    EXPECT_EQ(session.count(kGmail, "Label_travel", false), 3);
    EXPECT_EQ(session.count(kOutlook, "INBOX", true), 5);
    EXPECT_EQ(session.count(kOutlook, "TRASH", false), 1);
    EXPECT_EQ(session.count(kOutlook, "ARCHIVE", false), 1);

    // "All Mail" holds sent and received mail of both accounts, never spam.
    session.show("ALL");
    ASSERT_TRUE(test::spinUntil([&] { return !session.rows().isEmpty(); }));
    bool sent = false, outlook = false;
    for (const MailEntity &mail : session.rows()) {
        sent = sent || mail.isSent();
        outlook = outlook || mail.type == MailEntityType::microsoft;
        EXPECT_FALSE(mail.isInSpam());
    }
    EXPECT_TRUE(sent && outlook);
}

TEST_F(DemoMailTest, SignedOutActionsChangeTheDemoMailForTheSession)
{
    DemoSession session;
    session.show("INBOX");
    ASSERT_TRUE(test::spinUntil([&] { return !session.rows().isEmpty(); }));
    // A copy taken before the actions. The rows change as mail is archived, but the mail picked
    // from this copy keeps its thread's messages for the later unarchive and delete.
    const QList<MailEntity> inbox = session.rows();
    const auto unread = std::find_if(inbox.begin(), inbox.end(),
                                     [](const MailEntity &mail) { return mail.type == MailEntityType::google && mail.isUnread(); });
    ASSERT_NE(unread, inbox.end());
    const MailEntity gmail = *unread;
    const QString thread = *gmail.threadId();
    const qint64 unreadBefore = session.count(kGmail, "INBOX", true);

    MailActions actions(session.container);
    runAsync(actions.archiveMails(*gmail.threadMessages()));
    EXPECT_FALSE(holds(session.rows(), thread));
    // Less than, not exactly one less, because the archived thread may hold several unread
    // messages. Undoing the archive below must bring back the exact earlier number.
    EXPECT_LT(session.count(kGmail, "INBOX", true), unreadBefore);

    // Another view and back: the archived thread stays out of the inbox and is in the archive.
    session.show("ARCHIVE");
    EXPECT_TRUE(holds(session.rows(), thread));
    session.show("INBOX");
    EXPECT_FALSE(holds(session.rows(), thread));

    runAsync(actions.unarchiveMails(*gmail.threadMessages()));
    EXPECT_TRUE(holds(session.rows(), thread));
    EXPECT_EQ(session.count(kGmail, "INBOX", true), unreadBefore);

    // Deleted for ever, it is gone from every view.
    runAsync(session.container.notifier(mailListControllerProvider)->deleteForever(*gmail.threadMessages()));
    session.show("ALL");
    EXPECT_FALSE(holds(session.rows(), thread));
}

TEST_F(DemoMailTest, SignedOutOutlookConversationsOpenWithEveryMessageAndNoAttachmentBytes)
{
    DemoSession session;
    session.show("INBOX");
    ASSERT_TRUE(test::spinUntil([&] { return !session.rows().isEmpty(); }));
    const QList<MailEntity> rows = session.rows();
    // Gmail rows count as length 0, so a six-message Gmail thread loses to a two-message Outlook
    // conversation. The assertion that follows requires a conversation of at least two, since one
    // message would not show that the rest are found.
    const auto longest = std::max_element(rows.begin(), rows.end(), [](const MailEntity &a, const MailEntity &b) {
        return (a.type == MailEntityType::microsoft ? a.threadMessages()->size() : 0)
               < (b.type == MailEntityType::microsoft ? b.threadMessages()->size() : 0);
    });
    ASSERT_GE(longest->threadMessages()->size(), 2);
    MailDetailTarget target;
    target.threadId = longest->threadId();
    target.accountEmail = kOutlook;
    target.type = MailEntityType::microsoft;
    // The target is given just the row that was opened. The thread list must find the remaining
    // messages of the conversation itself.
    target.messages = {*longest};
    session.container.notifier(mailDetailTargetsProvider)->setTarget(TabType::mail, target);
    // Holds the thread provider alive across the calls below. It is declared after the session, so
    // it is released before the container goes.
    auto keep = session.container.listen(mailThreadListControllerProvider(TabType::mail), [](const auto *, const auto &) {});
    const QList<MailEntity> thread = session.container.read(mailThreadListControllerProvider(TabType::mail)).requireValue();
    EXPECT_EQ(thread.size(), longest->threadMessages()->size());

    const auto thread0 = session.container.notifier(mailThreadListControllerProvider(TabType::mail));
    // The attachment id is made up. Signed out, the fetch must still finish normally and hand back
    // empty data rather than throw.
    const MailAttachmentData bytes = runAsync(thread0->fetchMailAttachments({"any"}, thread.first()));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(DemoMailTest, AnUnreadableDemoMailIsAFailureWithARetryNotAnEmptyFolder)
{
    const QString root = AssetBundle::instance().root();
    QTemporaryDir empty;
    // Has to come before the session is built, because its subscriptions start the loading at once
    // and would otherwise find the real assets.
    AssetBundle::instance().setRoot(empty.path());
    DemoSession session;
    session.show("INBOX");
    const auto list = session.container.notifier(mailListControllerProvider);
    // Waits on the view state and not on the rows, which would be empty for a failed load and an
    // empty folder alike. The failure is what lets the two be told apart.
    ASSERT_TRUE(test::spinUntil([&] { return list->viewState().value().failure.has_value(); }));
    EXPECT_FALSE(list->viewState().value().loading);
    EXPECT_TRUE(session.container.read(mailLabelListControllerProvider).hasError());

    AssetBundle::instance().setRoot(root);
    runAsync(list->retry());
    ASSERT_TRUE(test::spinUntil([&] { return !session.rows().isEmpty(); }));
    // Equality with a default state shows that the retry cleared the failure and left nothing else
    // behind, such as a loading mark.
    EXPECT_EQ(list->viewState().value(), MailListViewState{});
}

// Signed out, the demo mail's dates move to the present; the dates its bodies mention must
// move with them or a reply quotes a mail from months before it was received.
TEST(DemoBodyDates, TheDatesABodyMentionsMoveWithTheDemoMail)
{
    // 100 days and 2 hours in milliseconds. The hours matter where a text has a clock time: 09:55
    // on Sep 3 becomes 11:55 on Dec 12. The weekday moves by 100 mod 7 = 2, from Wednesday to
    // Friday. The weekday dates below ignore the 2 hours, so 09:00 stays 09:00, and 3 October plus
    // 100 days is 11 January.
    const qint64 shift = (qint64(100) * 24 + 2) * 3600 * 1000;
    struct Case {
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {"On Wed, Sep 3, 2025 at 09:55 Tom&aacute;s wrote:", "On Fri, Dec 12, 2025 at 11:55 Tom&aacute;s wrote:"},
        // Weekday dates move by whole days, their weekday with them, a year only where one was written.
        {"<p>Friday 3 October, back Sunday 12 October</p>", "<p>Sunday 11 January, back Tuesday 20 January</p>"},
        {"When: Tuesday 16 September 2025 09:00", "When: Thursday 25 December 2025 09:00"},
        {"Monday, 15 September at 09:30", "Wednesday, 24 December at 09:30"},
        {"Thursday Sep 11, 2025 &#8901; 10:00", "Saturday Dec 20, 2025 &#8901; 10:00"},
        // What names no weekday stays as written.
        {"held until 16 September", "held until 16 September"},
        {"Friday 31 September", "Friday 31 September"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(movedDemoBodyDates(QString::fromUtf8(c.before), shift), QString::fromUtf8(c.after)) << c.before;
    // A shift of zero must hand the text back as it was.
    EXPECT_EQ(movedDemoBodyDates(QStringLiteral("Friday 3 October"), 0), QStringLiteral("Friday 3 October"));

    auto message = std::make_shared<OutlookMessageEntity>();
    message->id = QStringLiteral("m1");
    message->body = OutlookItemBody{QStringLiteral("html"), QStringLiteral("<p>See you Friday 3 October</p>")};
    const MailEntity mail = MailEntity::microsoft(QString::fromLatin1(kDemoOutlookAccount), message);
    // Sets a shift that applies beyond this mail, so it is cleared at the end. The checks between
    // are EXPECTs, which do not leave the test early and skip the reset.
    setMailDemoDateShiftForTesting(shift);
    {
        SignedIn demo(false);
        EXPECT_EQ(mail.bodyHtml(), QStringLiteral("<p>See you Sunday 11 January</p>"));
    }
    {
        // The same mail object now gives its original text, so the dates are moved when the body
        // is read and the stored message is left alone. Demo mail shown signed out must not alter
        // what a signed-in user reads.
        SignedIn signedIn;
        EXPECT_EQ(mail.bodyHtml(), QStringLiteral("<p>See you Friday 3 October</p>"));
    }
    setMailDemoDateShiftForTesting(std::nullopt);
}
