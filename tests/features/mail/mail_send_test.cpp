#include "mail_fixtures.h"
#include "mime_fixtures.h"

#include "app/core/errors.h"
#include "app/core/notices/notices.h"
#include "app/db/app_database.h"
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
#include "app/features/mail/data/mime/mail_snippet.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::runAsync;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
constexpr std::chrono::milliseconds kWindow{150};

// A provider that sends and stores drafts, or refuses to while told so.
class SendingSource : public RemoteMailDatasource {
public:
    QCoro::Task<MailPages> fetchMailPages(MailPageQuery) override { co_return MailPages{}; }
    QCoro::Task<MailLabelsByAccount> fetchLabels() override
    {
        GmailLabel draft;
        draft.id = QStringLiteral("DRAFT");
        draft.name = draft.id;
        draft.messagesTotal = 3;
        draft.messagesUnread = 0;
        co_return MailLabelsByAccount{{kAnn, {MailLabelEntity{draft, std::nullopt}}}};
    }
    QCoro::Task<QList<MailEntity>> fetchThread(std::optional<QString>, std::optional<QString>, QString threadId) override
    {
        co_return threads.value(threadId);
    }
    QCoro::Task<MailAttachmentData> fetchAttachments(QStringList, QString, QString) override { co_return MailAttachmentData{}; }
    QCoro::Task<bool> emptyMailFolder(std::optional<QString>, QString) override { co_return true; }
    QCoro::Task<bool> discardDraft(MailEntity) override { co_return true; }
    QCoro::Task<std::optional<MailEntity>> sendMail(MailEntity mail) override
    {
        sent << mail.composedSubject.value_or(QString());
        if (refuse)
            throw StateError(QStringLiteral("the provider refused the mail"));
        co_return mail;
    }
    QCoro::Task<std::optional<MailEntity>> saveMailDraft(MailEntity mail) override
    {
        stored << mail.composedSubject.value_or(QString());
        if (refuse)
            co_return std::nullopt;
        co_return mail.copyMailWith({.draftId = QStringLiteral("r-1")});
    }

    QHash<QString, QList<MailEntity>> threads;
    QStringList sent;
    QStringList stored;
    bool refuse = false;
};

MailEntity threadMessage(const QString &id, const QString &thread)
{
    const GmailMessage message = gmailMessage(id, {{"Subject", "Agenda"}, {"Date", "Tue, 9 Sep 2025 09:00:00 +0000"}},
                                              {"INBOX"}, thread);
    return gmailEntry(message, {message}, kAnn);
}

ComposedMail composedMail(const QString &subject)
{
    ComposedMail mail = test::newMail();
    mail.from = MimeAddress{QStringLiteral("Ann"), kAnn};
    mail.subject = subject;
    mail.html = QStringLiteral("<p>See you at nine.</p><div class=\"gmail_quote\">On Monday Tom wrote: old text</div>");
    return mail;
}

MailEntity composed(const MimeMessage &mime, const QString &subject, const QString &thread,
                    std::optional<QString> draftId = std::nullopt)
{
    const MailUserEntity sender{kAnn, QStringLiteral("Ann"), MailEntityType::google};
    return mailEntityFromMime(draftId, sender, MailEntityType::google, "sent-" + subject, mime, subject, thread);
}

// What the compose window hands over for one Send, under its own send id.
ComposedSend composedSend(const QString &subject, const QString &thread, std::optional<QString> draftId = std::nullopt)
{
    const MimeMessage mime = MimeMessage::compose(composedMail(subject));
    ComposeRequest content;
    content.from = MailUserEntity{kAnn, QStringLiteral("Ann"), MailEntityType::google};
    content.to = {MailUserEntity{QStringLiteral("tom@example.com"), std::nullopt, std::nullopt}};
    content.subject = subject;
    content.html = QStringLiteral("<p>See you at nine.</p>");
    content.attachments = {MailFileEntity{QByteArray("agenda"), QStringLiteral("agenda.txt"), QStringLiteral("f-1"), QString(),
                                          QStringLiteral("text/plain"), std::nullopt}};
    content.threadId = thread;
    content.draftId = draftId;
    return ComposedSend{"send-" + subject, composed(mime, subject, thread, draftId), mime, content};
}

class MailSendTest : public ::testing::Test {
protected:
    MailSendTest()
        : database(home.filePath(QStringLiteral("mail.sqlite"))), source(std::make_shared<SendingSource>()),
          repository(std::make_shared<MailRepository>(MailRepository::RemoteSources{{DatasourceType::google, source}},
                                                      std::make_shared<DriftMailDatasource>(database),
                                                      std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn)}))),
          outbox(std::make_shared<MailOutbox>(database, sendThrough(repository), saveDraftThrough(repository), kWindow)),
          container({mailRepositoryProvider.overrideWithValue(repository), mailOutboxProvider.overrideWithValue(outbox)})
    {
        container.notifier(noticeProvider)->setPresenter([this](const Notice &notice) { notices << notice; });
        container.notifier(mailComposeProvider)->setOpener([this](const ComposeRequest &request) { reopened << request; });
        source->threads.insert("t1", {threadMessage("m1", "t1")});
        container.notifier(mailListControllerProvider);
        openThread(TabType::mail, "t1");
    }
    ~MailSendTest() override { container.dispose(); }

    void openThread(TabType tab, const QString &thread)
    {
        MailDetailTarget target;
        target.threadId = thread;
        target.accountEmail = kAnn;
        target.type = MailEntityType::google;
        container.notifier(mailDetailTargetsProvider)->setTarget(tab, target);
        threadLoadedNotifier().setValue(std::nullopt);
        container.notifier(mailThreadListControllerProvider(tab));
        ASSERT_TRUE(test::spinUntil([] { return threadLoadedNotifier().value() == true; }));
    }
    QList<MailEntity> thread(TabType tab = TabType::mail)
    {
        return container.read(mailThreadListControllerProvider(tab)).requireValue();
    }
    MailSending sending() { return MailSending(container); }

    SignedIn signedIn;
    test::TempHome home;
    db::AppDatabase database;
    std::shared_ptr<SendingSource> source;
    std::shared_ptr<MailRepository> repository;
    std::shared_ptr<MailOutbox> outbox;
    state::ProviderContainer container;
    QList<Notice> notices;
    QList<ComposeRequest> reopened;
};

} // namespace

TEST_F(MailSendTest, ASentMailGoesOutAfterItsWindowAndItsCopyJoinsOnlyTheOpenThreadOfItsThread)
{
    openThread(TabType::home, "t1");
    source->threads.insert("t2", {threadMessage("m2", "t2")});
    openThread(TabType::inbox, "t2");
    const ComposedSend send = composedSend("Agenda", "t1");
    const MimeMessage &mime = send.mime;
    QElapsedTimer clock;
    clock.start();
    runAsync(sending().sendWithUndo(send));
    EXPECT_GE(clock.elapsed(), kWindow.count());
    EXPECT_EQ(source->sent, QStringList{"Agenda"});

    ASSERT_GE(notices.size(), 1);
    EXPECT_EQ(notices.first().text, "Mail sent");
    EXPECT_EQ(notices.first().actions.first().label, "Undo");
    EXPECT_EQ(notices.size(), 1);

    for (const TabType tab : {TabType::mail, TabType::home}) {
        const QList<MailEntity> shown = thread(tab);
        ASSERT_EQ(shown.size(), 2);
        const MailEntity &copy = shown.last();
        EXPECT_EQ(copy.messageIdOf(), "sent-Agenda");
        ASSERT_TRUE(copy.gmailMessage->payload);
        EXPECT_EQ(copy.gmailMessage->payload->mimeType, mime.root().mediaType);
        EXPECT_TRUE(copy.gmailMessage->payload->parts.has_value());
        EXPECT_EQ(copy.gmailMessage->snippet, "See you at nine.");
    }
    EXPECT_EQ(thread(TabType::inbox).size(), 1);
}

TEST_F(MailSendTest, UndoInsideTheWindowSendsNothingShowsNoCopyAndReopensTheWindowWithItsContent)
{
    const ComposedSend send = composedSend("Oops", "t1");
    auto running = sending().sendWithUndo(send);
    ASSERT_EQ(notices.size(), 1);
    notices.first().actions.first().run();
    EXPECT_TRUE(container.notifier(mailListControllerProvider)->cancelledSendIds().contains("send-Oops"));
    ASSERT_EQ(reopened.size(), 1);
    ComposeRequest expected = send.content;
    expected.saveOnClose = true;
    EXPECT_EQ(reopened.first(), expected);
    runAsync(std::move(running));
    EXPECT_TRUE(source->sent.isEmpty());
    EXPECT_EQ(thread().size(), 1);
    EXPECT_EQ(notices.size(), 1);
    // The send is over: its id is not kept.
    EXPECT_TRUE(container.notifier(mailListControllerProvider)->cancelledSendIds().isEmpty());
    // An Undo pressed once the window has ended changes nothing and opens nothing.
    notices.first().actions.first().run();
    EXPECT_EQ(reopened.size(), 1);
    EXPECT_TRUE(container.notifier(mailListControllerProvider)->cancelledSendIds().isEmpty());
}

TEST_F(MailSendTest, UndoOfTheSecondOfTwoWaitingSendsLeavesTheFirstToGoOut)
{
    for (const bool isSignedIn : {true, false}) {
        SCOPED_TRACE(isSignedIn ? "signed in" : "signed out");
        SignedIn session(isSignedIn);
        notices.clear();
        reopened.clear();
        source->sent.clear();
        // Two new mails of one thread, both without a message id of their own yet.
        ComposedSend first = composedSend("First", "t1");
        ComposedSend second = composedSend("Second", "t1");
        auto sendingFirst = sending().sendWithUndo(first);
        test::spin(std::chrono::milliseconds(40));
        auto sendingSecond = sending().sendWithUndo(second);
        ASSERT_EQ(notices.size(), 2);
        notices.at(1).actions.first().run();
        runAsync(std::move(sendingFirst));
        runAsync(std::move(sendingSecond));
        ASSERT_EQ(reopened.size(), 1);
        EXPECT_EQ(reopened.first().subject, "Second");
        if (isSignedIn)
            EXPECT_EQ(source->sent, QStringList{"First"});
        EXPECT_EQ(notices.size(), 2); // no failure
        EXPECT_TRUE(container.notifier(mailListControllerProvider)->cancelledSendIds().isEmpty());
    }
}

TEST(MailListCancelledSends, KeepOnlyTheLatestIdsAndForgetEachWhenTaken)
{
    MailListController list;
    for (int i = 0; i < MailListController::kMaxCancelledSends + 10; ++i)
        list.cancelSend(QString::number(i));
    list.cancelSend(QStringLiteral("70"));
    EXPECT_EQ(list.cancelledSendIds().size(), MailListController::kMaxCancelledSends);
    EXPECT_EQ(list.cancelledSendIds().first(), "10");
    EXPECT_TRUE(list.takeCancelledSend(QStringLiteral("40")));
    EXPECT_FALSE(list.takeCancelledSend(QStringLiteral("40")));
    EXPECT_FALSE(list.takeCancelledSend(QStringLiteral("3")));
}

TEST_F(MailSendTest, AFailedSendOffersToReopenTheComposeWindowWithTheMail)
{
    source->refuse = true;
    const ComposedSend send = composedSend("Budget", "t1", QStringLiteral("r-9"));
    runAsync(sending().sendWithUndo(send));
    EXPECT_EQ(thread().size(), 1);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices.at(1).text, "Failed to send mail");
    ASSERT_EQ(notices.at(1).actions.size(), 1);
    EXPECT_EQ(notices.at(1).actions.first().label, "Retry sending mail");
    EXPECT_TRUE(reopened.isEmpty());
    notices.at(1).actions.first().run();
    ASSERT_EQ(reopened.size(), 1);
    const ComposeRequest &request = reopened.first();
    EXPECT_EQ(request.subject, "Budget");
    EXPECT_EQ(request.threadId, "t1");
    EXPECT_EQ(request.draftId, "r-9");
    ASSERT_TRUE(request.from);
    EXPECT_EQ(request.from->email, kAnn);
    // The window comes back as it was, files included, and is not kept when closed.
    EXPECT_EQ(request, send.content);
    EXPECT_FALSE(request.saveOnClose);
    ASSERT_EQ(request.attachments.size(), 1);
    EXPECT_EQ(request.attachments.first().data, QByteArray("agenda"));
}

// A reply, a reply to all and a forward reach the compose window the screens opened.
TEST_F(MailSendTest, RepliesAndForwardsOpenTheContainersComposeWindow)
{
    const MimeMessage mime = MimeMessage::compose(composedMail("Offsite"));
    const MailEntity answered = composed(mime, "Offsite", "t1");
    const MailUserEntity account{QStringLiteral("team@example.com"), QStringLiteral("Team"), MailEntityType::google};
    openReplyDraft(container, answered, account);
    openReplyAllDraft(container, answered, account);
    openForwardDraft(container, answered, account);
    ASSERT_EQ(reopened.size(), 3);
    EXPECT_EQ(reopened.at(0).subject, "Re: Offsite");
    EXPECT_EQ(reopened.at(0).from, account);
    EXPECT_EQ(reopened.at(0).threadId, "t1");
    EXPECT_EQ(reopened.at(1).subject, "Re: Offsite");
    // Ann answers her own mail: the reply keeps its Bcc, the reply to all has none.
    EXPECT_EQ(reopened.at(0).bcc, answered.bccRecipients());
    EXPECT_FALSE(reopened.at(0).bcc.isEmpty());
    EXPECT_TRUE(reopened.at(1).bcc.isEmpty());
    EXPECT_EQ(reopened.at(2).title, "Forward");
    EXPECT_TRUE(reopened.at(2).to.isEmpty());
}

TEST_F(MailSendTest, ASignedOutUsersMailReachesNoProviderAndCountsAsSent)
{
    SignedIn signedOut(false);
    runAsync(sending().sendWithUndo(composedSend("Demo", "t1")));
    EXPECT_TRUE(source->sent.isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, "Mail sent");
}

TEST_F(MailSendTest, ADraftSaveListsAndCountsTheDraftAtOnceAndTakesBothBackWhenItFails)
{
    struct Case {
        const char *name;
        bool refuse;
        std::optional<QString> draftId;
        QStringList listedAfter; // draft ids, "-" for none
        qint64 draftsAfter;
    };
    const std::vector<Case> cases{
        {"a new draft stored", false, std::nullopt, {"r-1"}, 4},
        {"a new draft refused", true, std::nullopt, {}, 3},
        {"a stored draft saved again", false, QStringLiteral("r-5"), {"r-1"}, 3},
        {"a stored draft refused", true, QStringLiteral("r-5"), {}, 3},
    };
    labelsLoadedNotifier().setValue(std::nullopt);
    container.notifier(mailLabelListControllerProvider);
    ASSERT_TRUE(test::spinUntil([] { return labelsLoadedNotifier().value() == true; }));
    const auto draftCount = [this] {
        return labelTotalCount(container.read(mailLabelListControllerProvider).requireValue().value(kAnn).first());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        container.notifier(mailDraftListControllerProvider)->clearDrafts();
        labelsLoadedNotifier().setValue(std::nullopt);
        runAsync(container.notifier(mailLabelListControllerProvider)->loadLabels());
        source->refuse = c.refuse;
        const MimeMessage mime = MimeMessage::compose(composedMail("Notes"));
        auto saving = sending().saveDraftAfterFrame(composed(mime, "Notes", "t1", c.draftId), true);
        runAsync(std::move(saving));
        EXPECT_EQ(source->stored, QStringList{"Notes"});
        test::spin(std::chrono::milliseconds(50));
        QStringList listed;
        for (const MailEntity &draft : container.read(mailDraftListControllerProvider).requireValue())
            listed << draft.draftId.value_or("-");
        EXPECT_EQ(listed, c.listedAfter);
        EXPECT_EQ(draftCount(), c.draftsAfter);
        source->stored.clear();
    }
}

TEST_F(MailSendTest, TheOutboxSendsAndRestoresMailOfEitherProviderThroughTheRepository)
{
    const MimeMessage mime = MimeMessage::compose(composedMail("Gmail send"));
    EXPECT_EQ(runAsync(outbox->sendAfterWindow("k1", composed(mime, "Gmail send", "t1"))), MailOutbox::Outcome::sent);
    EXPECT_EQ(source->sent, QStringList{"Gmail send"});
    source->refuse = true;
    EXPECT_EQ(runAsync(outbox->sendAfterWindow("k2", composed(mime, "Refused", "t1"))), MailOutbox::Outcome::failed);

    // A mail left inside its window by an earlier run goes back to its account as a draft.
    source->refuse = false;
    EXPECT_TRUE(runAsync(saveDraftThrough(repository)(composed(mime, "Left over", "t1"))));
    EXPECT_EQ(source->stored, QStringList{"Left over"});
    source->refuse = true;
    EXPECT_FALSE(runAsync(saveDraftThrough(repository)(composed(mime, "Refused draft", "t1"))));
}

TEST(MailSendWithoutList, AMailIsSentEvenWhenNoMailListIsOpen)
{
    SignedIn signedIn;
    test::TempHome home;
    db::AppDatabase database(home.filePath(QStringLiteral("mail.sqlite")));
    const auto source = std::make_shared<SendingSource>();
    const auto repository = std::make_shared<MailRepository>(MailRepository::RemoteSources{{DatasourceType::google, source}},
                                                             std::make_shared<DriftMailDatasource>(database), nullptr);
    const auto outbox = std::make_shared<MailOutbox>(database, sendThrough(repository), saveDraftThrough(repository), kWindow);
    state::ProviderContainer container({mailRepositoryProvider.overrideWithValue(repository), mailOutboxProvider.overrideWithValue(outbox)});
    QList<Notice> notices;
    container.notifier(noticeProvider)->setPresenter([&notices](const Notice &notice) { notices << notice; });
    runAsync(MailSending(container).sendWithUndo(composedSend("No list", "t1")));
    EXPECT_EQ(source->sent, QStringList{"No list"});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().text, "Mail sent");
    container.dispose();
}

// The preview of a sent mail's local copy keeps what the user wrote: angle brackets and
// entities typed as text are text, not markup.
TEST(SentCopy, ThePreviewShowsTheTextAsWritten)
{
    const std::pair<const char *, const char *> cases[] = {
        {"<div>Bring a &lt;laptop&gt; please</div>", "Bring a <laptop> please"},
        {"<div>The &lt;b&gt; tag stays</div>", "The <b> tag stays"},
        {"<p>Fish &amp; chips at 12:30</p>", "Fish & chips at 12:30"},
    };
    const MailUserEntity sender{QStringLiteral("maya@northwind.example"), QStringLiteral("Maya"), MailEntityType::google};
    for (const auto &[html, expected] : cases) {
        ComposedMail composedMail = test::newMail();
        composedMail.html = QString::fromUtf8(html);
        const MimeMessage mime = MimeMessage::compose(composedMail);
        const MailEntity outgoing = mailEntityFromMime(std::nullopt, sender, MailEntityType::google, QStringLiteral("s1"),
                                                       mime, composedMail.subject);
        const MailEntity copy = sentCopyOf(outgoing, mime);
        ASSERT_TRUE(copy.gmailMessage && copy.gmailMessage->snippet) << html;
        EXPECT_EQ(copy.gmailMessage->snippet->toStdString(), std::string(expected)) << html;
    }
}

// A file the message carries itself shows as its chip, with its bytes: the local copy of a
// sent mail (its payload read out of the MIME text) and a Gmail part whose data holds the
// whole file (no attachment id).
TEST(SentCopy, FilesCarriedInTheMessageShowWithTheirBytes)
{
    const MimeMessage mime = MimeMessage::compose(test::newMail());
    const MailUserEntity sender{QStringLiteral("maya@northwind.example"), QStringLiteral("Maya"), MailEntityType::google};
    const MailEntity outgoing = mailEntityFromMime(std::nullopt, sender, MailEntityType::google, QStringLiteral("s1"), mime,
                                                   QStringLiteral("Café on Thursday"));
    const QList<MailFileEntity> sent = sentCopyOf(outgoing, mime).attachments();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().name, QStringLiteral("Übersicht Q3.pdf"));
    EXPECT_EQ(sent.first().data, test::newMail().files.first().bytes);

    GmailMessage small = gmailMessage("g1", {{"Subject", "Ticket"}});
    GmailMessagePart html;
    html.mimeType = QStringLiteral("text/html");
    html.body = GmailMessagePartBody{std::nullopt, 4, QStringLiteral("PGI-PC9iPg")};
    GmailMessagePart file;
    file.partId = QStringLiteral("1");
    file.mimeType = QStringLiteral("text/plain");
    file.filename = QStringLiteral("seat.txt");
    file.body = GmailMessagePartBody{std::nullopt, 3, QStringLiteral("MTJB")};
    small.payload->parts = std::vector<GmailMessagePart>{html, file};
    const QList<MailFileEntity> carried = gmailEntry(small).attachments();
    ASSERT_EQ(carried.size(), 1);
    EXPECT_EQ(carried.first().id, QStringLiteral("1"));
    EXPECT_EQ(carried.first().data, QByteArray("12A"));
}
