/*
 * Checks that a mail action shows at once in the list, label counts, open thread and inbox,
 * reaches the provider, and is put back when the provider refuses. Tests go through MailActions,
 * MailListController or MailRepository, over an ActionSource that plays the provider: its scripted
 * pages flow through the repository into the container, and the changes asked of it end in its
 * log. show() loads the views first, since an action without a mail list is put back before any
 * provider call. Loading is asynchronous, so tests wait on the loaded notifiers.
 */
#include "mail_fixtures.h"
#include "mime_fixtures.h"

#include "app/core/errors.h"
#include "app/core/notices/notices.h"
#include "app/db/app_database.h"
#include "tests/features/mail/recording_inbox.h"
#include "app/features/mail/application/mail_actions.h"
#include "app/features/mail/application/mail_detail_targets.h"
#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_send.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mail_outbox.h"
#include "app/features/mail/data/outlook_message_entity.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
constexpr std::chrono::milliseconds kWindow{200};

QString actionName(MailAction action)
{
    // The enum's value is the index, so the names must stand in the order in which MailAction
    // declares its values. The same names start the log entries and are the keys looked up in
    // `failing`.
    static const char *names[] = {"markAsRead", "markAsUnread", "star", "unstar", "trash", "untrash",
                                  "markAsSpam", "markAsNotSpam", "archive", "unarchive"};
    return QString::fromLatin1(names[static_cast<int>(action)]);
}

// A provider that lists scripted pages, labels and threads and logs every change asked
// of it; each change fails while `failing` holds its action.
class ActionSource : public RemoteMailDatasource {
public:
    QCoro::Task<MailPages> fetchMailPages(MailPageQuery query) override
    {
        // Only the label of the query counts here: a query without one is taken as INBOX, and a
        // label with no script gives empty pages. Reads are not logged, so the log holds changes
        // alone.
        co_return pages.value(query.labelId.value_or(QStringLiteral("INBOX")));
    }
    QCoro::Task<MailLabelsByAccount> fetchLabels() override { co_return labels; }
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString>, std::optional<QString>, QString threadId) override
    {
        co_return threads.value(threadId);
    }
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList, QString, QString) override { co_return MailAttachmentData{}; }
    QCoro::Task<bool> emptyMailFolder(std::optional<QString>, QString) override { co_return true; }
    QCoro::Task<bool> discardDraft(MailEntity) override { co_return true; }
    QCoro::Task<> applyMailAction(MailAction action, QList<MailEntity> mails) override
    {
        QStringList ids;
        for (const MailEntity &mail : mails)
            ids << mail.messageIdOf().value_or(QString());
        // Logged before the refusal, so a test can tell a call that was refused from one that was
        // never made. Two mails give an entry like "archive:g1,g2".
        log << actionName(action) + ":" + ids.join(',');
        if (failing.contains(actionName(action)))
            throw StateError(QStringLiteral("the provider refused the change"));
        co_return;
    }
    QCoro::Task<bool> deleteMailsForever(QList<MailEntity> mails) override
    {
        log << QStringLiteral("deleteForever:%1").arg(mails.size());
        if (failing.contains(QStringLiteral("deleteForever")))
            throw StateError(QStringLiteral("the provider refused the deletion"));
        // An answer of false is the quiet way to fail: the provider replies without an error but
        // has not deleted, and callers must treat it like the exception above.
        co_return deleteAnswer;
    }
    QCoro::Task<std::optional<MailEntity>> sendMail(MailEntity mail) override
    {
        log << QStringLiteral("send:") + mail.composedSubject.value_or(QString());
        // A refused send is an empty optional, not an exception as in applyMailAction, so the
        // caller has to look at the result.
        if (failing.contains(QStringLiteral("send")))
            co_return std::nullopt;
        co_return mail;
    }
    QCoro::Task<std::optional<MailEntity>> saveMailDraft(MailEntity mail) override
    {
        log << QStringLiteral("saveDraft");
        if (failing.contains(QStringLiteral("saveDraft")))
            throw StateError(QStringLiteral("drafts unavailable"));
        co_return mail.copyMailWith({.draftId = QStringLiteral("r-saved")});
    }

    QHash<QString, MailPages> pages;
    MailLabelsByAccount labels;
    QHash<QString, QList<MailEntity>> threads;
    QStringList log;
    QStringList failing;
    bool deleteAnswer = true;
};

MailEntity mailIn(const QString &id, const QString &thread, const QStringList &labels, const QString &subject = "Hello",
                  const QDateTime &at = QDateTime::currentDateTime())
{
    // The date passes through an RFC 2822 header, which holds whole seconds only, so mails made
    // within the same second carry equal dates. Tests that care about order set `at` well apart.
    const GmailMessage message = gmailMessage(id, {{"Subject", subject}, {"From", "Tom <tom@example.com>"},
                                                   {"Date", at.toString(Qt::RFC2822Date)}},
                                              labels, thread);
    return gmailEntry(message, {message}, kAnn);
}

MailFetchResultEntity pageOf(QList<MailEntity> mails)
{
    MailFetchResultEntity page;
    page.messages = std::move(mails);
    return page;
}

QStringList idsOf(const QList<MailEntity> &mails)
{
    QStringList ids;
    for (const MailEntity &mail : mails)
        ids << mail.messageIdOf().value_or(QString());
    return ids;
}

MailLabelEntity gmailLabel(const QString &id, qint64 total, qint64 unread)
{
    GmailLabel label;
    label.id = id;
    label.name = id;
    label.messagesTotal = total;
    label.messagesUnread = unread;
    return MailLabelEntity{label, std::nullopt};
}

// The mail list, labels, the mail tab's open thread, the inbox list and the snacks of one
// container, over a scripted provider.
class MailActionsTest : public ::testing::Test {
protected:
    // Each of these builds on earlier ones: the database file lies in the temporary home, the
    // local source uses the database, and the repository takes the source, the local store and the
    // accounts. C++ initialises members in the order of their declaration, so the fields below
    // must keep that order.
    MailActionsTest()
        : database(home.filePath(QStringLiteral("mail.sqlite"))), source(std::make_shared<ActionSource>()),
          local(std::make_shared<DriftMailDatasource>(database)),
          access(std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn)})),
          repository(std::make_shared<MailRepository>(MailRepository::RemoteSources{{DatasourceType::google, source}}, local, access)),
          container({mailRepositoryProvider.overrideWithValue(repository)})
    {
        container.notifier(accountAccessProvider)->setAccess(access);
        container.notifier(noticeProvider)->setPresenter([this](const Notice &notice) { notices << notice; });
        // The counts are total, then unread, and the tests reckon from them: an unread mail that
        // leaves INBOX turns 4 into 3, and one more star turns 2 into 3.
        source->labels = {{kAnn, {gmailLabel("INBOX", 10, 4), gmailLabel("SPAM", 1, 1), gmailLabel("TRASH", 5, 0),
                                  gmailLabel("STARRED", 2, 0)}}};
    }
    // Disposing in the body lets the container shut down while the repository, database and
    // temporary home still exist; the members are destroyed only after it.
    ~MailActionsTest() override { container.dispose(); }

    // The label's view loaded from the provider, the labels with their counts, the mail
    // tab showing `thread` and the inbox listing today's items.
    void show(const QString &label, const QList<MailEntity> &mails, const QString &thread = "t1", bool withInbox = true)
    {
        // The script must be filled before the target is selected and read, because that starts
        // the fetch. Threads are appended to, so showing the same mail twice would put it into its
        // thread twice.
        source->pages.insert(label, MailPages{{kAnn, pageOf(mails)}});
        for (const MailEntity &mail : mails)
            source->threads[mail.threadId().value_or(QString())] << mail;
        // Clearing the notifier first ties the wait below to this load; a true left by an earlier
        // one would end the wait at once. The labels and the thread are handled the same way.
        mailListLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailViewTargetProvider)->select({label, std::nullopt});
        container.read(mailListControllerProvider);
        // A failed ASSERT_TRUE returns from this function, not from the test, and needs the
        // function to be void.
        ASSERT_TRUE(test::spinUntil([&] { return mailListLoadedNotifier().value() == true; }));
        labelsLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailLabelListControllerProvider);
        ASSERT_TRUE(test::spinUntil([&] { return labelsLoadedNotifier().value() == true; }));

        MailDetailTarget target;
        target.labelId = label;
        target.threadId = thread;
        target.accountEmail = kAnn;
        target.type = MailEntityType::google;
        container.notifier(mailDetailTargetsProvider)->setTarget(TabType::mail, target);
        threadLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailThreadListControllerProvider(TabType::mail));
        ASSERT_TRUE(test::spinUntil([] { return threadLoadedNotifier().value() == true; }));

        // Without an inbox the pointer stays null, and inboxIds() then gives an empty list.
        if (withInbox) {
            inbox = test::RecordingInbox::installIn(container);
            inbox->addIncomingMails(mails);
        }
    }
    MailActions actions() { return MailActions(container); }
    QStringList shownIds() { return idsOf(container.read(mailListControllerProvider).requireValue().value(kAnn).messages); }
    QStringList threadLabels()
    {
        // One entry for each mail of the open thread, its labels joined with "+", as in
        // INBOX+UNREAD. A thread with no mails left gives an empty list.
        QStringList labels;
        for (const MailEntity &mail : container.read(mailThreadListControllerProvider(TabType::mail)).requireValue())
            labels << mail.headLabelIds().value_or(QStringList()).join('+');
        return labels;
    }
    // The recording inbox marks a pinned item with a star after its id, so m2 once pinned reads
    // "m2*".
    QStringList inboxIds() { return inbox ? inbox->ids() : QStringList(); }
    qint64 unread(const QString &label)
    {
        // The -100 at the end stands for a label that is not listed, so a missing label cannot
        // pass for a count of 0. total() does the same.
        for (const MailLabelEntity &entry : container.read(mailLabelListControllerProvider).requireValue().value(kAnn)) {
            if (entry.labelId() == label)
                return labelUnreadCount(entry);
        }
        return -100;
    }
    qint64 total(const QString &label)
    {
        for (const MailLabelEntity &entry : container.read(mailLabelListControllerProvider).requireValue().value(kAnn)) {
            if (entry.labelId() == label)
                return labelTotalCount(entry);
        }
        return -100;
    }
    // Lets the label list's queued count changes run.
    void settle() { test::spin(std::chrono::milliseconds(50)); }

    SignedIn signedIn;
    test::TempHome home;
    db::AppDatabase database;
    std::shared_ptr<ActionSource> source;
    std::shared_ptr<DriftMailDatasource> local;
    std::shared_ptr<MailAccounts> access;
    std::shared_ptr<MailRepository> repository;
    state::ProviderContainer container;
    std::shared_ptr<test::RecordingInbox> inbox;
    QList<Notice> notices;
};

} // namespace

TEST_F(MailActionsTest, TrashingShowsEverywhereAtOnceReachesTheProviderAndOffersUndo)
{
    // m1 is unread, in the open thread t1 and in the inbox, so this one mail touches all the
    // places that have to change.
    show("INBOX", {mailIn("m1", "t1", {"INBOX", "UNREAD"}), mailIn("m2", "t2", {"INBOX"})});
    ASSERT_EQ(inboxIds(), (QStringList{"m1", "m2"}));
    const MailEntity chosen = container.read(mailListControllerProvider).requireValue().value(kAnn).messages.first();

    runAsync(actions().trashMails({chosen}));
    // The counts are changed through a queue, so they are read only after it has had time to run.
    settle();
    EXPECT_EQ(source->log, QStringList{"trash:m1"});
    EXPECT_EQ(shownIds(), QStringList{"m2"});
    // In the thread the mail gains TRASH and keeps INBOX, while the list that shows INBOX loses
    // it.
    EXPECT_EQ(threadLabels(), QStringList{"INBOX+TRASH+UNREAD"});
    EXPECT_EQ(inboxIds(), QStringList{"m2"});
    EXPECT_EQ(unread("INBOX"), 3);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, "Mail moved to trash");
    ASSERT_EQ(notices.first().actions.size(), 1);
    EXPECT_EQ(notices.first().actions.first().label, "Undo");

    // Undo moves it back at the provider and in the counts and thread; its inbox item
    // stays gone, and the way back shows no snack of its own.
    notices.first().actions.first().run();
    // Running the undo only starts it, so the test waits for the second provider call before it
    // lets the counts settle.
    ASSERT_TRUE(test::spinUntil([&] { return source->log.size() == 2; }));
    settle();
    EXPECT_EQ(source->log.last(), "untrash:m1");
    EXPECT_EQ(threadLabels(), QStringList{"INBOX+UNREAD"});
    EXPECT_EQ(unread("INBOX"), 4);
    EXPECT_EQ(inboxIds(), QStringList{"m2"});
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(MailActionsTest, AFailedProviderCallPutsBackCountsThreadsInboxAndListWithoutASnack)
{
    struct Case {
        const char *name;
        QString failing;
        std::function<QCoro::Task<>(MailActions, QList<MailEntity>)> act;
    };
    const std::vector<Case> cases{
        {"trash", "trash", [](MailActions a, QList<MailEntity> m) { return a.trashMails(m); }},
        {"spam", "markAsSpam", [](MailActions a, QList<MailEntity> m) { return a.reportSpamMails(m); }},
        {"archive", "archive", [](MailActions a, QList<MailEntity> m) { return a.archiveMails(m); }},
        {"pin", "star", [](MailActions a, QList<MailEntity> m) { return a.pinMails(m); }},
    };
    show("INBOX", {mailIn("m1", "t1", {"INBOX", "UNREAD"}), mailIn("m2", "t2", {"INBOX"})});
    const MailEntity chosen = container.read(mailListControllerProvider).requireValue().value(kAnn).messages.first();
    // The cases share one show(), so each starts from what the one before put back, and a leftover
    // from one would upset the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source->failing = {c.failing};
        runAsync(c.act(actions(), {chosen}));
        settle();
        // The log grows over the cases, hence last(). That the refused call is still the last
        // entry also shows that putting back asked nothing more of the provider.
        EXPECT_EQ(source->log.last(), c.failing + ":m1");
        // Sorted, because the point is that the mail is back and not at which place it returns.
        QStringList back = shownIds();
        back.sort();
        EXPECT_EQ(back, (QStringList{"m1", "m2"}));
        EXPECT_EQ(threadLabels(), QStringList{"INBOX+UNREAD"});
        EXPECT_TRUE(inboxIds().contains("m1")) << inboxIds().join(',').toStdString();
        // A star left on m1 would show here as "m1*" after the failed pin.
        EXPECT_FALSE(inboxIds().contains("m1*"));
        EXPECT_EQ(unread("INBOX"), 4);
        // SPAM guards the failed spam report and STARRED the failed pin, whose changes would
        // otherwise remain in these counts.
        EXPECT_EQ(unread("SPAM"), 1);
        EXPECT_EQ(total("STARRED"), 2);
        EXPECT_TRUE(notices.isEmpty());
    }
}

TEST_F(MailActionsTest, SnackTextsAndWhichActionsOfferUndo)
{
    struct Case {
        const char *name;
        int count;
        std::function<QCoro::Task<>(MailActions, QList<MailEntity>)> act;
        QString text; // empty: no snack
    };
    // Of these texts only the one for trash gives a number, and only above one mail: three give "3
    // mails moved to trash", while five reported as spam still read "Mail marked as spam". Pinning
    // and the four ways back stay silent.
    const std::vector<Case> cases{
        {"one trashed", 1, [](MailActions a, QList<MailEntity> m) { return a.trashMails(m); }, "Mail moved to trash"},
        {"three trashed", 3, [](MailActions a, QList<MailEntity> m) { return a.trashMails(m); }, "3 mails moved to trash"},
        {"five spam", 5, [](MailActions a, QList<MailEntity> m) { return a.reportSpamMails(m); }, "Mail marked as spam"},
        {"two archived", 2, [](MailActions a, QList<MailEntity> m) { return a.archiveMails(m); }, "Mail archived"},
        {"pinned", 2, [](MailActions a, QList<MailEntity> m) { return a.pinMails(m); }, ""},
        {"untrashed", 2, [](MailActions a, QList<MailEntity> m) { return a.untrashMails(m); }, ""},
        {"unspammed", 2, [](MailActions a, QList<MailEntity> m) { return a.unspamMails(m); }, ""},
        {"unarchived", 2, [](MailActions a, QList<MailEntity> m) { return a.unarchiveMails(m); }, ""},
    };
    QList<MailEntity> mails;
    for (int i = 1; i <= 5; ++i)
        mails << mailIn(QStringLiteral("m%1").arg(i), QStringLiteral("t%1").arg(i), {"INBOX"});
    show("INBOX", mails);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        runAsync(c.act(actions(), mails.mid(0, c.count)));
        // The case ends here, since first() below needs a notice to exist.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty());
            continue;
        }
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().text, c.text);
        EXPECT_EQ(notices.first().actions.first().label, "Undo");
    }
}

TEST_F(MailActionsTest, AnActionChangesOnlyTheOpenThreadsOfItsMails)
{
    // The open thread is t1, so pinning m2 of t2 must leave its labels alone, although the inbox
    // item of m2 does change.
    show("INBOX", {mailIn("m1", "t1", {"INBOX"}), mailIn("m2", "t2", {"INBOX"})});
    const MailEntity other = container.read(mailListControllerProvider).requireValue().value(kAnn).messages.at(1);
    runAsync(actions().pinMails({other}));
    EXPECT_EQ(threadLabels(), QStringList{"INBOX"});
    EXPECT_EQ(inboxIds(), (QStringList{"m1", "m2*"}));
    EXPECT_EQ(source->log, QStringList{"star:m2"});
}

TEST_F(MailActionsTest, PinningWithoutAnInboxListChangesCountsThreadsAndTheListAndMakesNoInboxList)
{
    // The false leaves the inbox out. The other places must change all the same, the starred total
    // from 2 to 3, and the last check makes sure that pinning did not create an inbox on the way.
    show("INBOX", {mailIn("m1", "t1", {"INBOX"})}, "t1", false);
    runAsync(actions().pinMails(container.read(mailListControllerProvider).requireValue().value(kAnn).messages));
    settle();
    EXPECT_EQ(source->log, QStringList{"star:m1"});
    EXPECT_EQ(threadLabels(), QStringList{"INBOX+STARRED"});
    EXPECT_EQ(total("STARRED"), 3);
    EXPECT_TRUE(container.read(mailListControllerProvider).requireValue().value(kAnn).messages.first().isPinned());
    EXPECT_FALSE(existingMailInbox(container));
}

TEST_F(MailActionsTest, AFailedUnspamReportsTheMailsAsSpamOnceMore)
{
    show("SPAM", {mailIn("m1", "t1", {"SPAM"})});
    // Only markAsNotSpam is refused, so the markAsSpam that follows goes through and the log ends
    // at two entries. Here, unlike in the failed trash, spam, archive and pin above, putting back
    // does call the provider.
    source->failing = {"markAsNotSpam"};
    runAsync(actions().unspamMails(container.read(mailListControllerProvider).requireValue().value(kAnn).messages));
    // The second call may still be under way when the action returns, so the test waits for it.
    ASSERT_TRUE(test::spinUntil([&] { return source->log.size() == 2; }));
    EXPECT_EQ(source->log, (QStringList{"markAsNotSpam:m1", "markAsSpam:m1"}));
    EXPECT_EQ(threadLabels(), QStringList{"SPAM"});
}

TEST_F(MailActionsTest, WithoutAMailListEveryActionIsPutBackAtOnce)
{
    // Only the labels are loaded and no mail list. The action then stops before the provider: the
    // log stays empty, the unread count of INBOX ends at 4 as it began, and no snack appears.
    labelsLoadedNotifier().setValue(std::nullopt);
    container.notifier(mailLabelListControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return labelsLoadedNotifier().value() == true; }));
    runAsync(actions().trashMails({mailIn("m1", "t1", {"INBOX", "UNREAD"})}));
    settle();
    EXPECT_TRUE(source->log.isEmpty());
    EXPECT_EQ(unread("INBOX"), 4);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(MailActionsTest, TheSelectedLabelDecidesWhetherActedMailsJoinOrLeaveTheList)
{
    struct Case {
        const char *name;
        QString selected;
        QStringList listed;   // of m1 (thread t1) and m2 (thread t2)
        QStringList labelsOfM3; // m3 is acted on
        bool listedM3;
        std::function<QCoro::Task<bool>(MailListController &, QList<MailEntity>)> act;
        QStringList expected;
    };
    // These give the controller's methods one common shape, a controller and its mails, so that
    // the table can hold them.
    const auto archive = [](MailListController &c, QList<MailEntity> m) { return c.archive(m); };
    const auto unarchive = [](MailListController &c, QList<MailEntity> m) { return c.unarchive(m); };
    const auto trash = [](MailListController &c, QList<MailEntity> m) { return c.trash(m); };
    const auto untrash = [](MailListController &c, QList<MailEntity> m) { return c.untrash(m); };
    const auto star = [](MailListController &c, QList<MailEntity> m) { return c.star(m); };
    // Whether m3 ends up listed depends on the action and the selected label together. Archiving
    // adds it under ALL, and only once if it is there already, removes it under INBOX and leaves
    // it in place under Label_1. Trashing adds it under TRASH and removes it under INBOX, and
    // starring moves nothing.
    const std::vector<Case> cases{
        {"archived under all mail joins where missing", "ALL", {"m1"}, {"INBOX"}, false, archive, {"m1", "m3"}},
        {"archived under all mail already there stays once", "ALL", {"m1"}, {"INBOX"}, true, archive, {"m1", "m3"}},
        {"unarchived under all mail leaves", "ALL", {"m1"}, {}, true, unarchive, {"m1"}},
        {"archived under the inbox leaves", "INBOX", {"m1"}, {"INBOX"}, true, archive, {"m1"}},
        {"archived under a label stays", "Label_1", {"m1"}, {"INBOX", "Label_1"}, true, archive, {"m1", "m3"}},
        {"trashed under the trash joins", "TRASH", {"m1"}, {"INBOX"}, false, trash, {"m1", "m3"}},
        {"trashed under the inbox leaves", "INBOX", {"m1"}, {"INBOX"}, true, trash, {"m1"}},
        {"untrashed under the trash leaves", "TRASH", {"m1"}, {"TRASH"}, true, untrash, {"m1"}},
        {"starred stays where it is", "INBOX", {"m1"}, {"INBOX"}, true, star, {"m1", "m3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime now = QDateTime::currentDateTime();
        QList<MailEntity> listed;
        // m1 gets thread t1 and a date one minute newer than m3's, so the expected order m1, m3 is
        // newest first, whether m3 was listed from the start or joined later.
        for (const QString &id : c.listed)
            listed << mailIn(id, "t" + id.mid(1), {c.selected}, "Hello", now.addSecs(-60));
        const MailEntity acted = mailIn("m3", "t3", c.labelsOfM3, "Hello", now.addSecs(-120));
        if (c.listedM3)
            listed << acted;
        source->pages.insert(c.selected, MailPages{{kAnn, pageOf(listed)}});
        mailListLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailViewTargetProvider)->select({c.selected, std::nullopt});
        container.read(mailListControllerProvider);
        ASSERT_TRUE(test::spinUntil([&] { return mailListLoadedNotifier().value() == true; }));
        const std::shared_ptr<MailListController> list = container.notifier(mailListControllerProvider);
        EXPECT_TRUE(runAsync(c.act(*list, {acted})));
        EXPECT_EQ(shownIds(), c.expected);
        // Neighbouring cases can use the same label, such as ALL twice in a row. Passing through a
        // label with no scripted page makes the next selection a real change of target, and the
        // wait keeps this load from being taken for that of the next case.
        mailListLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailViewTargetProvider)->select({"none", std::nullopt});
        container.read(mailListControllerProvider);
        ASSERT_TRUE(test::spinUntil([&] { return mailListLoadedNotifier().value() == true; }));
    }
}

TEST_F(MailActionsTest, DeletingForGoodComesBackUnlessEveryProviderDeletedItsMails)
{
    struct Case {
        const char *name;
        QString id;
        bool fails;
        bool answer;
        bool expected;
    };
    // The provider can confirm, throw, or answer false without an error. Only the first counts as
    // deleted; in the other two the mail returns. Each case takes a mail of its own, as m1 is gone
    // after the first.
    const std::vector<Case> cases{
        {"deleted", "m1", false, true, true},
        {"refused", "m2", true, true, false},
        {"kept by the provider", "m3", false, false, false},
    };
    show("INBOX", {mailIn("m1", "t1", {"INBOX"}), mailIn("m2", "t2", {"INBOX"}), mailIn("m3", "t3", {"INBOX"})});
    const std::shared_ptr<MailListController> list = container.notifier(mailListControllerProvider);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source->failing = c.fails ? QStringList{"deleteForever"} : QStringList();
        source->deleteAnswer = c.answer;
        const QList<MailEntity> shown = container.read(mailListControllerProvider).requireValue().value(kAnn).messages;
        // The mail is looked up by id in the list as it stands now, since the earlier cases have
        // changed it.
        const auto chosen = std::find_if(shown.cbegin(), shown.cend(), [&c](const MailEntity &m) { return m.messageIdOf() == c.id; });
        ASSERT_NE(chosen, shown.cend());
        EXPECT_EQ(runAsync(list->deleteForever({*chosen})), c.expected);
        EXPECT_EQ(shownIds().contains(c.id), !c.expected);
        // Flushing first makes the stored pages reflect this deletion before they are read back.
        // The mail must be gone from, or back in, the cache just as in the shown list; INBOX_null
        // is the key of the INBOX view selected without a second value.
        runAsync(repository->flushCachedPages());
        const CachedMailViews views = runAsync(local->readCachedPages({"INBOX_null"}));
        EXPECT_EQ(idsOf(views.value("INBOX_null").value(kAnn).messages).contains(c.id), !c.expected);
    }
}

TEST(MailRepositoryActions, EachProviderGetsOnlyItsOwnMailsAndDeletionIsTrueOnlyWhenAllDeleted)
{
    auto gmail = std::make_shared<ActionSource>();
    auto graph = std::make_shared<ActionSource>();
    // With no local store and no accounts, only the sharing out among providers is at work. The
    // kind of mail decides it and not the address: the Outlook mail belongs to Ann like the Gmail
    // ones.
    MailRepository repository({{DatasourceType::google, gmail}, {DatasourceType::microsoft, graph}}, nullptr, nullptr);
    auto message = std::make_shared<OutlookMessageEntity>();
    message->id = QStringLiteral("o1");
    const MailEntity outlook = MailEntity::microsoft(kAnn, message);
    const QList<MailEntity> mails{mailIn("g1", "t1", {"INBOX"}), outlook, mailIn("g2", "t2", {"INBOX"})};

    // Each provider gets a single call with its own mails in their given order: g1 and g2 arrive
    // together although o1 stood between them.
    EXPECT_TRUE(runAsync(repository.applyMailAction(MailAction::archive, mails)).isValue());
    EXPECT_EQ(gmail->log, QStringList{"archive:g1,g2"});
    EXPECT_EQ(graph->log, QStringList{"archive:o1"});
    graph->failing = {"archive"};
    // One provider's refusal makes the whole result a failure, even though the other refuses
    // nothing.
    EXPECT_TRUE(runAsync(repository.applyMailAction(MailAction::archive, mails)).isFailure());

    struct Case {
        bool gmailAnswer;
        bool graphAnswer;
        bool expected;
    };
    for (const Case &c : std::vector<Case>{{true, true, true}, {true, false, false}, {false, true, false}}) {
        gmail->deleteAnswer = c.gmailAnswer;
        graph->deleteAnswer = c.graphAnswer;
        const Result<bool> deleted = runAsync(repository.deleteForever(mails));
        // A provider that keeps its mails yields a value of false, not a failure, so callers have
        // to check both. The refusal still set for "archive" does not touch deletion.
        ASSERT_TRUE(deleted.isValue());
        EXPECT_EQ(deleted.value(), c.expected) << c.gmailAnswer << c.graphAnswer;
    }
    EXPECT_TRUE(runAsync(repository.sendMail(outlook)).isValue());
    // The provider answers a refused send with an empty optional, and the repository has to turn
    // that into a failure.
    graph->failing = {"send"};
    EXPECT_TRUE(runAsync(repository.sendMail(outlook)).isFailure());
}

TEST_F(MailActionsTest, ARefusedDeleteForeverPutsTheThreadAndCountsBackAndSaysSo)
{
    show("TRASH", {mailIn("m1", "t1", {"TRASH", "UNREAD"}), mailIn("m2", "t2", {"TRASH"})});
    // Read before the deletion, because the count has to return to just this value once the
    // provider has refused.
    const qint64 trashBefore = total("TRASH");
    const MailEntity chosen = container.read(mailListControllerProvider).requireValue().value(kAnn).messages.first();
    source->failing = {"deleteForever"};
    runAsync(actions().deleteMailsForever({chosen}));
    settle();
    QStringList back = shownIds();
    back.sort();
    EXPECT_EQ(back, (QStringList{"m1", "m2"}));
    EXPECT_EQ(threadLabels(), QStringList{"TRASH+UNREAD"});
    EXPECT_EQ(total("TRASH"), trashBefore);
    // A refused final deletion is announced, while a refused trash, spam report, archive or pin is
    // put back without a word.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, QString::fromLatin1(kMailDeleteFailedText));

    // Deleted for good, it stays gone and nothing is said.
    notices.clear();
    // With the refusal lifted, the same mail is deleted again. It was the only one in t1, so the
    // open thread ends up with no mails.
    source->failing.clear();
    runAsync(actions().deleteMailsForever({chosen}));
    settle();
    EXPECT_EQ(shownIds(), QStringList{"m2"});
    EXPECT_TRUE(threadLabels().isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}
