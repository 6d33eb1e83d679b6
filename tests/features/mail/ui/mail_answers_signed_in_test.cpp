// Answering mail in the started program of a signed-in user with a Gmail and an Outlook
// account, against the project's Gmail and Graph peers, which refuse what the services
// refuse: replies join their threads, a forward carries its file, a sent draft leaves no
// draft, the list loads its next page, and emptying Trash asks the accounts in scope only.

#include "app/core/flags/app_flags.h"
#include "app/core/google/batch_requests.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mime/reply_drafts.h"
#include "app/features/mail/ui/compose/compose_overlay.h"
#include "app/features/mail/ui/compose/compose_window.h"
#include "app/ui/dialogs.h"
#include "app/ui/tutorial_tip.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/features/mail/ui/mail_program.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/stored_pref_record.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;
namespace steps = mail_test::steps;

namespace {

const QString kGmailAccount = QStringLiteral("noor.haddad@gmail.example");
const QString kOutlookAccount = QStringLiteral("noor.haddad@outlook.example");

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A Gmail message from someone (Jonas, unless named) to the account, `minutesAgo` old, with its Message-ID.
QJsonObject gmailMail(const QString &id, const QString &thread, const QStringList &labels, const QString &subject, int minutesAgo,
                      const QJsonArray &files = {}, const QString &from = QStringLiteral("Jonas Berg <jonas@harbour.example>"))
{
    const QString date = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::RFC2822Date);
    const QJsonArray headers{QJsonObject{{"name", "Subject"}, {"value", subject}},
                             QJsonObject{{"name", "From"}, {"value", from}},
                             QJsonObject{{"name", "To"}, {"value", kGmailAccount}},
                             QJsonObject{{"name", "Date"}, {"value", date}},
                             QJsonObject{{"name", "Message-ID"}, {"value", QString(QStringLiteral("<") + id + QStringLiteral("@harbour.example>"))}}};
    const QJsonObject html{{"mimeType", "text/html"}, {"body", QJsonObject{{"data", base64Url("<p>" + subject.toUtf8() + "</p>")}}}};
    QJsonObject payload{{"mimeType", "text/html"}, {"headers", headers}, {"body", html.value("body")}};
    if (!files.isEmpty()) {
        QJsonArray parts{html};
        for (const QJsonValue &file : files)
            parts.append(file);
        payload = QJsonObject{{"mimeType", "multipart/mixed"}, {"headers", headers}, {"parts", parts}};
    }
    QJsonArray labelIds;
    for (const QString &label : labels)
        labelIds.append(label);
    return QJsonObject{{"id", id},
                       {"threadId", thread},
                       {"labelIds", labelIds},
                       {"internalDate", QString::number(QDateTime::currentMSecsSinceEpoch() - 60'000LL * minutesAgo)},
                       {"payload", payload}};
}

QJsonObject graphMail(const QString &id, const QString &folder, const QString &subject, int minutesAgo)
{
    const QString at = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODate);
    const QJsonObject sender{{"emailAddress", QJsonObject{{"name", "Harbour Office"}, {"address", "office@harbour.example"}}}};
    return QJsonObject{{"id", id},
                       {"conversationId", QString(QStringLiteral("conversation-") + id)},
                       {"subject", subject},
                       {"from", sender},
                       {"toRecipients", QJsonArray{QJsonObject{{"emailAddress", QJsonObject{{"address", kOutlookAccount}}}}}},
                       {"body", QJsonObject{{"contentType", "html"}, {"content", QString(QStringLiteral("<p>") + subject + QStringLiteral("</p>"))}}},
                       {"parentFolderId", folder},
                       {"isRead", true},
                       {"isDraft", false},
                       {"receivedDateTime", at},
                       {"createdDateTime", at},
                       {"lastModifiedDateTime", at}};
}

// Send pressed, and the Undo window over: the mail went to the service.
void sendAndLetGo(ui::RootHost &window, mail_ui::ComposeMailWindow *compose)
{
    steps::clickOn(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeSend")));
    test::spinUntil([&] { return steps::snackAction(window, QStringLiteral("Mail sent")) != nullptr; }, 5s);
    test::spinUntil([&] { return steps::snackAction(window, QStringLiteral("Mail sent")) == nullptr; }, 10s);
}

} // namespace

TEST(MailAnswersSignedIn, RepliesForwardsDraftsPagesAndTrashAgainstTheServices)
{
    test::TempHome home;
    test::SourceTreeProgram tree;
    test::storeSignedInSession(QStringLiteral("noor.haddad@example.com"));

    test::GmailPeer gmail;
    gmail.setAccessToken(QStringLiteral("ya29.first"));
    for (const char *label : {"INBOX", "SENT", "DRAFT", "TRASH", "SPAM"})
        gmail.addLabel(QJsonObject{{"id", label}, {"name", label}, {"type", "system"}});
    gmail.addThread(mail_test::gmailThreadJson("g1", {gmailMail("g1", "g1", {"INBOX"}, "Ferry timetable for the coast trip", 1)}));
    const QJsonObject ticket{{"mimeType", "application/pdf"},
                             {"filename", "ticket.pdf"},
                             {"headers", QJsonArray{QJsonObject{{"name", "Content-Disposition"}, {"value", "attachment; filename=\"ticket.pdf\""}}}},
                             {"body", QJsonObject{{"attachmentId", "att-1"}, {"size", 9}}}};
    gmail.addThread(mail_test::gmailThreadJson("g2", {gmailMail("g2", "g2", {"INBOX"}, "Your boarding pass", 2, {ticket})}));
    gmail.setAttachment(QStringLiteral("g2"), QStringLiteral("att-1"), QByteArrayLiteral("%PDF-1.4\n"));
    // A first page of 40 threads and more behind it.
    for (int i = 0; i < 44; ++i) {
        const QString id = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
        gmail.addThread(mail_test::gmailThreadJson(id, {gmailMail(id, id, {"INBOX"}, QStringLiteral("Newsletter %1").arg(i), 10 + i)}));
    }
    gmail.addDraft(QJsonObject{{"id", "r-1"}, {"message", gmailMail("d1", "d1", {"DRAFT"}, "Notes for the harbour meeting", 5, {}, kGmailAccount)}});
    gmail.addThread(mail_test::gmailThreadJson("t1", {gmailMail("t1", "t1", {"TRASH"}, "Old coupon", 300)}));
    setGmailApiRoot(gmail.baseUrl());
    setGoogleBatchBaseUrl(gmail.batch().baseUrl());

    test::GraphMailPeer graph;
    graph.setAccessToken(QStringLiteral("EwB.first"));
    graph.setFolders(QJsonArray{QJsonObject{{"id", "inbox"}, {"wellKnownName", "inbox"}},
                                QJsonObject{{"id", "drafts"}, {"wellKnownName", "drafts"}},
                                QJsonObject{{"id", "sentitems"}, {"wellKnownName", "sentitems"}},
                                QJsonObject{{"id", "deleteditems"}, {"wellKnownName", "deleteditems"}}});
    graph.setMessages(QJsonArray{graphMail("o1", "inbox", "Berth booking confirmed", 3), graphMail("o9", "deleteditems", "Expired offer", 400)});
    setGraphMailApiRoot(graph.graphRoot());
    mail_test::storeGmailAndOutlookAccounts(kGmailAccount, kOutlookAccount);

    signedInNotifier().setValue(false);
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    const auto cleanUp = qScopeGuard([&] {
        mail_ui::ComposeOverlay::instance().closeComposeWindow(true);
        test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gate;
        mail_test::restoreMailServices();
    });
    window.resize(1500, 900);
    ASSERT_TRUE(test::spinUntil([&] { return test::signedInContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty(); }, 20s))
        << qPrintable(gate->splash()->failureText());
    test::spin(300ms);
    while (window.routes().size() > 1)
        window.pop();
    QCoreApplication::processEvents();
    steps::pressKey(Qt::Key_3, Qt::ControlModifier);
    mail_ui::MailTabScreen *tab = window.findChildren<mail_ui::MailTabScreen *>().first();
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && tab->listScreen()->rows().size() > 20; }, 15s));
    mail_ui::ComposeOverlay &overlay = mail_ui::ComposeOverlay::instance();
    const auto composeShown = [&] { return overlay.isOpen() && overlay.window() && overlay.window()->isVisible(); };

    // 1. The Gmail inbox: its first page. The newest mail opened and R: the reply goes into
    // the answered thread (Gmail files it there only with its headers and subject).
    ASSERT_TRUE(steps::openAccountLabel(tab, kGmailAccount, QStringLiteral("INBOX")));
    mail_ui::MailListScreen *list = tab->listScreen();
    ASSERT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(list, QStringLiteral("Ferry timetable for the coast trip")) == 0; }, 10s))
        << steps::listedSubjects(list).join(" | ").toStdString();
    const qsizetype firstPage = list->rows().size();
    EXPECT_LT(firstPage, 47);
    steps::clickRow(list, 0);
    ASSERT_TRUE(test::spinUntil([&] {
        mail_ui::MailDetailsScreen *details = steps::shownDetails(window);
        return details && details->findChild<QWidget *>(QStringLiteral("mailCardReplyMenu_g1"));
    }, 5s));
    // A new user is shown the Create task tip first; its button puts it away for good.
    ui::TutorialTip *tip = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (tip = window.findChild<ui::TutorialTip *>(QStringLiteral("mailCreateTaskTip"))) != nullptr; }, 5s));
    steps::clickOn(tip->button());
    ASSERT_TRUE(test::spinUntil([&] { return !window.findChild<ui::TutorialTip *>(QStringLiteral("mailCreateTaskTip")); }, 5s));
    steps::pressKey(Qt::Key_R);
    ASSERT_TRUE(test::spinUntil(composeShown, 5s));
    EXPECT_EQ(overlay.window()->content().subject, QStringLiteral("Re: Ferry timetable for the coast trip"));
    sendAndLetGo(window, overlay.window());
    EXPECT_TRUE(test::spinUntil([&] { return gmail.threadMessageIds(QStringLiteral("g1")).size() == 2; }, 10s))
        << gmail.refusals().join("; ").toStdString();

    // 2. The boarding pass forwarded with F: the sent mail carries the file.
    const int pass = steps::rowWithSubject(list, QStringLiteral("Your boarding pass"));
    ASSERT_GE(pass, 0);
    steps::clickRow(list, pass);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == QLatin1String("g2"); }, 5s));
    test::spin(300ms);
    steps::pressKey(Qt::Key_F);
    ASSERT_TRUE(test::spinUntil(composeShown, 5s));
    mail_ui::ComposeMailWindow *compose = overlay.window();
    ASSERT_EQ(compose->attachments().size(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return compose->attachments().first().data.has_value(); }, 5s));
    auto *to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    steps::clickOn(to);
    QTest::keyClicks(to, QStringLiteral("ines@harbour.example,"));
    const int sentBefore = gmail.sentCount();
    sendAndLetGo(window, compose);
    ASSERT_TRUE(test::spinUntil([&] { return gmail.sentCount() == sentBefore + 1; }, 10s)) << gmail.refusals().join("; ").toStdString();
    bool fileSent = false;
    for (const test::GmailPeer::Request &request : gmail.requests())
        fileSent = fileSent || (request.rawPath.endsWith("messages/send") && request.body.contains("ticket.pdf"));
    EXPECT_TRUE(fileSent);

    // 3. The draft opened from the Draft label and sent: Gmail sends that draft, and no
    // draft is left.
    ASSERT_TRUE(steps::openAccountLabel(tab, kGmailAccount, QStringLiteral("DRAFT")));
    list = tab->listScreen();
    int draft = -1;
    ASSERT_TRUE(test::spinUntil([&] { return (draft = steps::rowWithSubject(list, QStringLiteral("Notes for the harbour meeting"))) >= 0; }, 10s))
        << steps::listedSubjects(list).join(" | ").toStdString();
    steps::clickRow(list, draft);
    ASSERT_TRUE(test::spinUntil(composeShown, 5s));
    compose = overlay.window();
    EXPECT_EQ(compose->content().draftId, QStringLiteral("r-1"));
    to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    steps::clickOn(to);
    QTest::keyClicks(to, QStringLiteral("jonas@harbour.example,"));
    sendAndLetGo(window, compose);
    EXPECT_TRUE(test::spinUntil([&] { return !gmail.requestsTo(QStringLiteral("drafts/send")).isEmpty(); }, 10s)) << [&] {
        QStringList paths;
        for (const test::GmailPeer::Request &request : gmail.requests())
            if (request.method != QLatin1String("GET"))
                paths << request.method + QLatin1Char(' ') + request.rawPath;
        return paths.join(QLatin1String(", ")).toStdString();
    }();
    EXPECT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(list, QStringLiteral("Notes for the harbour meeting")) < 0; }, 10s))
        << steps::listedSubjects(list).join(" | ").toStdString();
    EXPECT_TRUE(gmail.refusals().isEmpty()) << gmail.refusals().join("; ").toStdString();

    // 4. Back in the inbox, Down from the first row to the last loaded one: the next page
    // comes in.
    ASSERT_TRUE(steps::openAccountLabel(tab, kGmailAccount, QStringLiteral("INBOX")));
    ASSERT_TRUE(test::spinUntil([&] { return tab->listScreen()->rows().size() >= firstPage; }, 20s));
    list = tab->listScreen();
    steps::clickRow(list, 0);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId().has_value(); }, 5s));
    for (qsizetype i = 0; i < firstPage + 2 && list->rows().size() <= firstPage; ++i) {
        steps::pressKey(Qt::Key_Down);
        test::spin(30ms);
    }
    EXPECT_TRUE(test::spinUntil([&] { return list->rows().size() > firstPage; }, 10s)) << list->rows().size();

    // 5. The Outlook mail answered with R: Graph makes the reply on it, in its conversation,
    // and sends that draft.
    ASSERT_TRUE(steps::openAccountLabel(tab, kOutlookAccount, QStringLiteral("INBOX")));
    list = tab->listScreen();
    int berth = -1;
    ASSERT_TRUE(test::spinUntil([&] { return (berth = steps::rowWithSubject(list, QStringLiteral("Berth booking confirmed"))) >= 0; }, 10s))
        << steps::listedSubjects(list).join(" | ").toStdString();
    steps::clickRow(list, berth);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == QLatin1String("o1"); }, 5s));
    test::spin(300ms);
    steps::pressKey(Qt::Key_R);
    ASSERT_TRUE(test::spinUntil(composeShown, 5s));
    sendAndLetGo(window, overlay.window());
    const auto replySent = [&] {
        for (const QJsonValue &value : graph.messages()) {
            const QJsonObject message = value.toObject();
            if (message.value("conversationId") == QLatin1String("conversation-o1") && message.value("id") != QLatin1String("o1")
                && !message.value("isDraft").toBool() && message.value("parentFolderId") == QLatin1String("sentitems"))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(test::spinUntil(replySent, 10s)) << graph.refusals().join("; ").toStdString();
    EXPECT_TRUE(graph.refusals().isEmpty()) << graph.refusals().join("; ").toStdString();

    // 6. The Gmail account's Trash: "Empty Trash" asks; confirmed, Gmail deletes its mail
    // and Outlook is not asked at all.
    ASSERT_TRUE(steps::openAccountLabel(tab, kGmailAccount, QStringLiteral("TRASH")));
    list = tab->listScreen();
    ASSERT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(list, QStringLiteral("Old coupon")) >= 0; }, 10s))
        << steps::listedSubjects(list).join(" | ").toStdString();
    steps::clickOn(list->findChild<ui::QuorinButton *>(QStringLiteral("mailEmptyFolder")));
    ui::ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = window.findChild<ui::ConfirmDialog *>(QStringLiteral("mailEmptyFolderDialog"))) != nullptr; }, 5s));
    const qsizetype graphAsked = graph.requests().size();
    steps::clickOn(dialog->okButton());
    EXPECT_TRUE(test::spinUntil([&] { return gmail.threadMessageIds(QStringLiteral("t1")).isEmpty(); }, 10s));
    EXPECT_TRUE(test::spinUntil([&] { return list->rows().isEmpty(); }, 10s)) << steps::listedSubjects(list).join(" | ").toStdString();
    for (qsizetype i = graphAsked; i < graph.requests().size(); ++i)
        EXPECT_EQ(graph.requests().at(i).method, QStringLiteral("GET")) << graph.requests().at(i).segments.join('/').toStdString();
    EXPECT_TRUE(gmail.refusals().isEmpty()) << gmail.refusals().join("; ").toStdString();
}
