// Answering mail in the started signed-out program, driven by mouse and keys: reply from
// the row's menu and from the open card, Undo of the send and the second send, forward
// with an attachment, a task made from a mail, a draft opened from its label and sent,
// and the folder-wide emptying.

#include "app/features/mail/data/mime/reply_drafts.h"
#include "app/features/mail/ui/compose/compose_overlay.h"
#include "app/features/mail/ui/compose/compose_window.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/task/ui/task_edit_dialog.h"
#include "app/features/task/ui/task_editor_popup.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_tab.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/snack.h"
#include "app/ui/tab_sidebar.h"
#include "app/ui/ui_globals.h"
#include "tests/features/mail/ui/mail_program.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;
namespace steps = mail_test::steps;

namespace {

QString subjectOf(const MailEntity &mail)
{
    return mail.subject().value_or(QString());
}

} // namespace

TEST(MailAnswersProgram, RepliesFromTheMenuAndTheCardStandInTheThreadAndInSent)
{
    mail_test::SignedOutMailProgram program;
    mail_ui::MailTabScreen *tab = program.openMailTab(20);
    ASSERT_TRUE(tab);
    ui::RootHost &window = program.window;
    mail_ui::ComposeOverlay &overlay = mail_ui::ComposeOverlay::instance();
    mail_ui::MailListScreen *list = tab->listScreen();

    // 1. The Gmail demo account's inbox; a right click on a mail from one person offers
    // Reply and Forward, a separator, then the mail's own actions with Create task.
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("INBOX")));
    list = tab->listScreen();
    const MailEntity answered = list->rows().at(0);
    ASSERT_EQ(answered.type, MailEntityType::google);
    QMenu *menu = steps::openRowMenu(list, 0);
    ASSERT_TRUE(menu);
    const QStringList titles = steps::menuTitles(menu);
    ASSERT_GE(titles.size(), 4);
    EXPECT_EQ(titles.mid(0, 3), (QStringList{QStringLiteral("Reply"), QStringLiteral("Forward"), QString()}))
        << titles.join(',').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Create task")));
    steps::grabStep(window, QStringLiteral("context-menu-one-mail"));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !list->contextMenu() || !list->contextMenu()->isVisible(); }, 5s));

    // Three mails selected (Ctrl-clicks): the menu offers what applies to all three, with
    // no Reply, Forward or Create task.
    steps::clickRow(list, 0);
    steps::clickRow(list, 1, Qt::ControlModifier);
    steps::clickRow(list, 2, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return list->multiSelection().size() == 3; }, 5s));
    menu = steps::openRowMenu(list, 1);
    ASSERT_TRUE(menu);
    const QStringList forThree = steps::menuTitles(menu);
    for (const char *single : {"Reply", "Reply All", "Forward", "Create task"})
        EXPECT_FALSE(forThree.contains(QLatin1String(single))) << single;
    EXPECT_TRUE(forThree.contains(QStringLiteral("Archive")));
    steps::grabStep(window, QStringLiteral("context-menu-three-mails"));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !list->contextMenu() || !list->contextMenu()->isVisible(); }, 5s));
    steps::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return list->multiSelection().isEmpty(); }, 5s));

    // A mail begun and put away waits in the drafts dock through what follows.
    steps::clickOn(list->findChild<ui::QuorinButton *>(QStringLiteral("mailCompose")));
    ASSERT_TRUE(test::spinUntil([&] { return overlay.isOpen(); }, 5s));
    steps::clickOn(overlay.window()->findChild<QWidget *>(QStringLiteral("composeSubjectField")));
    auto *draftSubject = overlay.window()->findChild<QLineEdit *>(QStringLiteral("composeSubject"));
    QTest::keyClicks(draftSubject, QStringLiteral("Packing list"));
    QTest::keyClick(draftSubject, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !overlay.isOpen() && overlay.dock() && overlay.dock()->isVisible(); }, 5s));
    menu = steps::openRowMenu(list, 0);
    ASSERT_TRUE(menu);

    // 2. "Reply": the compose window answers the mail's sender under "Re: " its subject.
    steps::chooseMenuItem(menu, QStringLiteral("Reply"));
    mail_ui::ComposeMailWindow *compose = overlay.window();
    ASSERT_TRUE(test::spinUntil([&] { return compose && compose->isVisible(); }, 5s));
    ComposeRequest content = compose->content();
    EXPECT_EQ(content.subject.value_or(QString()), replySubject(subjectOf(answered)));
    ASSERT_EQ(content.to.size(), 1);
    EXPECT_EQ(content.to.first().email, answered.sender()->email);
    EXPECT_EQ(content.from->email, QString::fromLatin1(kDemoGmailAccount));
    EXPECT_EQ(content.threadId, answered.threadId());
    steps::grabStep(window, QStringLiteral("compose-reply-light"));
    const QColor lightFill = compose->palette().color(QPalette::Window);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    test::spin(1s); // the window fades to the new theme
    // The open window follows the theme: a dark fill under its light text.
    EXPECT_LT(compose->palette().color(QPalette::Window).lightness(), lightFill.lightness());
    steps::grabStep(window, QStringLiteral("compose-reply-dark"));
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    test::spin(1s);

    // 3. A second address typed, then Send: "Mail sent" offers Undo above everything, and
    // Undo brings the window back with the address.
    auto *cc = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    ASSERT_TRUE(cc);
    steps::clickOn(cc);
    QTest::keyClicks(cc, QStringLiteral("ines@harbour.example,"));
    ASSERT_EQ(compose->recipients(0).size(), 2);
    steps::clickOn(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeSend")));
    ui::QuorinButton *undo = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (undo = steps::snackAction(window, QStringLiteral("Mail sent"))) != nullptr; }, 5s));
    EXPECT_FALSE(overlay.isOpen());
    // The snack stays while the send can be undone: still there after four seconds.
    test::spin(4s);
    ASSERT_TRUE((undo = steps::snackAction(window, QStringLiteral("Mail sent"))) != nullptr);
    steps::clickWhereShown(window, undo);
    ASSERT_TRUE(test::spinUntil([&] { return overlay.isOpen() && overlay.window()->isVisible(); }, 5s));
    compose = overlay.window();
    EXPECT_EQ(compose->recipients(0).size(), 2);
    EXPECT_EQ(compose->content().subject, content.subject);

    // 4. Sent again and left to go: the reply stands in its thread and in Sent.
    steps::clickOn(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeSend")));
    ASSERT_TRUE(test::spinUntil([&] { return steps::snackAction(window, QStringLiteral("Mail sent")) != nullptr; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return steps::snackAction(window, QStringLiteral("Mail sent")) == nullptr; }, 10s));
    const auto threadSize = [&](const QString &threadId) {
        for (const MailEntity &mail : tab->listScreen()->rows()) {
            if (mail.threadId() == threadId)
                return qsizetype(std::max<qsizetype>(1, mail.threadMessages().value_or(QList<MailEntity>()).size()));
        }
        return qsizetype(0);
    };
    const qsizetype before = std::max<qsizetype>(1, answered.threadMessages().value_or(QList<MailEntity>()).size());
    ASSERT_TRUE(test::spinUntil([&] { return threadSize(*answered.threadId()) == before + 1; }, 10s)) << threadSize(*answered.threadId());
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("SENT")));
    // Sent lists the thread with the reply in it.
    const auto replyInSent = [&] {
        for (const MailEntity &mail : tab->listScreen()->rows()) {
            if (mail.threadId() != answered.threadId())
                continue;
            for (const MailEntity &message : mail.threadMessages().value_or(QList<MailEntity>{mail})) {
                if (subjectOf(message) == replySubject(subjectOf(answered)) && message.isSent())
                    return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(test::spinUntil(replyInSent, 10s)) << steps::listedSubjects(tab->listScreen()).join(QLatin1String(" | ")).toStdString();

    // 5. Back in the inbox, the thread opened and R pressed: the card's reply, the same
    // answer again; the card shows its reply row and its menu.
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("INBOX")));
    list = tab->listScreen();
    const int second = 1;
    const MailEntity other = list->rows().at(second);
    ASSERT_TRUE(other.isUnread());
    steps::clickRow(list, second);
    // Opened, the thread is read: its row loses the unread mark.
    EXPECT_TRUE(test::spinUntil([&] {
        const int at = steps::rowWithSubject(tab->listScreen(), subjectOf(other));
        return at >= 0 && !tab->listScreen()->rows().at(at).isUnread();
    }, 5s));
    mail_ui::MailDetailsScreen *details = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (details = steps::shownDetails(window)) != nullptr; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return details->findChild<QWidget *>(QStringLiteral("mailCardReplyRow")) != nullptr; }, 5s));
    // The pane is rebuilt as the thread is marked read: the menu is looked up once it is.
    test::spin(500ms);
    details = steps::shownDetails(window);
    ASSERT_TRUE(details);
    QPointer<ui::PopupAnchor> replyMenu =
        details->findChild<ui::PopupAnchor *>(QStringLiteral("mailCardReplyMenu_") + other.messageIdOf().value_or(QString()));
    ASSERT_TRUE(replyMenu);
    const qsizetype routes = window.routes().size();
    steps::clickOn(replyMenu->button());
    ASSERT_TRUE(test::spinUntil([&] { return window.routes().size() == routes + 1; }, 5s));
    steps::grabStep(window, QStringLiteral("card-reply-row-and-menu-light"));
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    test::spin(1s);
    steps::grabStep(window, QStringLiteral("card-reply-row-and-menu-dark"));
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    test::spin(1s);
    window.pop();
    ASSERT_TRUE(test::spinUntil([&] { return window.routes().size() == routes; }, 5s));
    ASSERT_TRUE(steps::shownDetails(window));
    steps::pressKey(Qt::Key_R);
    ASSERT_TRUE(test::spinUntil([&] { return overlay.isOpen() && overlay.window()->isVisible(); }, 5s));
    EXPECT_EQ(overlay.window()->content().subject.value_or(QString()), replySubject(subjectOf(other)));
    EXPECT_EQ(overlay.window()->content().threadId, other.threadId());
    overlay.closeComposeWindow(true);
}

TEST(MailAnswersProgram, AForwardKeepsTheAttachmentAndADraftOpensFromItsLabelAndGoes)
{
    mail_test::SignedOutMailProgram program;
    mail_ui::MailTabScreen *tab = program.openMailTab(20);
    ASSERT_TRUE(tab);
    ui::RootHost &window = program.window;
    mail_ui::ComposeOverlay &overlay = mail_ui::ComposeOverlay::instance();
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("INBOX")));
    mail_ui::MailListScreen *list = tab->listScreen();

    // 1. The booking with its ticket, opened; F forwards it with the ticket attached (its
    // sending is the signed-in test's).
    const int booking = steps::rowWithSubject(list, QStringLiteral("Your booking confirmation"));
    ASSERT_GE(booking, 0);
    const MailEntity mail = list->rows().at(booking);
    ASSERT_FALSE(mail.attachments().isEmpty());
    steps::clickRow(list, booking);
    ASSERT_TRUE(test::spinUntil([&] { return steps::shownDetails(window) != nullptr; }, 5s));
    steps::pressKey(Qt::Key_F);
    ASSERT_TRUE(test::spinUntil([&] { return overlay.isOpen() && overlay.window()->isVisible(); }, 5s));
    mail_ui::ComposeMailWindow *compose = overlay.window();
    EXPECT_TRUE(compose->content().subject.value_or(QString()).startsWith(QLatin1String("Fwd: ")));
    ASSERT_EQ(compose->attachments().size(), mail.attachments().size());
    // Signed out the demo files have no bytes to send: the window stays and names the file.
    steps::clickOn(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeSend")));
    test::spin(300ms);
    EXPECT_TRUE(overlay.isOpen());
    overlay.closeComposeWindow(true);
    ASSERT_TRUE(test::spinUntil([&] { return !overlay.isOpen(); }, 5s));

    // 2. Control+N (the Compose button's key), a subject typed, Escape: a draft. The Draft
    // label lists it; a click on it opens the compose window with it (not the thread), and
    // once sent it is no draft.
    steps::pressKey(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return overlay.isOpen(); }, 5s));
    compose = overlay.window();
    auto *subject = compose->findChild<QLineEdit *>(QStringLiteral("composeSubject"));
    auto *to = compose->findChild<QLineEdit *>(QStringLiteral("composeInput_To"));
    steps::clickOn(compose->findChild<QWidget *>(QStringLiteral("composeSubjectField")));
    QTest::keyClicks(subject, QStringLiteral("Ferry times for Saturday"));
    steps::clickOn(to);
    QTest::keyClicks(to, QStringLiteral("jonas@harbour.example,"));
    QTest::keyClick(to, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !overlay.isOpen(); }, 5s));
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("DRAFT")));
    int draft = -1;
    ASSERT_TRUE(test::spinUntil([&] { return (draft = steps::rowWithSubject(tab->listScreen(), QStringLiteral("Ferry times for Saturday"))) >= 0; }, 10s))
        << steps::listedSubjects(tab->listScreen()).join(QLatin1String(" | ")).toStdString() << " from " << compose->content().from->email.toStdString();
    steps::clickRow(tab->listScreen(), draft);
    ASSERT_TRUE(test::spinUntil([&] { return overlay.isOpen() && overlay.window()->isVisible(); }, 5s));
    compose = overlay.window();
    EXPECT_EQ(compose->content().subject.value_or(QString()), QStringLiteral("Ferry times for Saturday"));
    EXPECT_EQ(steps::shownDetails(window), nullptr);
    steps::clickOn(compose->findChild<ui::QuorinButton *>(QStringLiteral("composeSend")));
    ASSERT_TRUE(test::spinUntil([&] { return steps::snackAction(window, QStringLiteral("Mail sent")) != nullptr; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return steps::snackAction(window, QStringLiteral("Mail sent")) == nullptr; }, 10s));
    EXPECT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(tab->listScreen(), QStringLiteral("Ferry times for Saturday")) < 0; }, 10s));
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("SENT")));
    EXPECT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(tab->listScreen(), QStringLiteral("Ferry times for Saturday")) >= 0; }, 10s));

    // 3. A mail deleted from the inbox waits in Trash; "Empty Trash" asks first, and
    // confirmed, the label is empty.
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("INBOX")));
    const MailEntity deleted = tab->listScreen()->rows().at(0);
    QMenu *menu = steps::openRowMenu(tab->listScreen(), 0);
    ASSERT_TRUE(menu);
    steps::chooseMenuItem(menu, QStringLiteral("Delete"));
    ASSERT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(tab->listScreen(), subjectOf(deleted)) < 0; }, 5s));
    ASSERT_TRUE(steps::openAccountLabel(tab, QString(), QStringLiteral("TRASH")));
    ASSERT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(tab->listScreen(), subjectOf(deleted)) >= 0; }, 10s))
        << steps::listedSubjects(tab->listScreen()).join(QLatin1String(" | ")).toStdString();
    steps::clickOn(tab->listScreen()->findChild<ui::QuorinButton *>(QStringLiteral("mailEmptyFolder")));
    ui::ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = window.findChild<ui::ConfirmDialog *>(QStringLiteral("mailEmptyFolderDialog"))) != nullptr; }, 5s));
    EXPECT_FALSE(tab->listScreen()->rows().isEmpty());
    steps::clickOn(dialog->okButton());
    EXPECT_TRUE(test::spinUntil([&] { return tab->listScreen()->rows().isEmpty(); }, 10s)) << tab->listScreen()->rows().size();
}

TEST(MailAnswersProgram, ControlTMakesATaskLinkedToTheMail)
{
    mail_test::SignedOutMailProgram program;
    mail_ui::MailTabScreen *tab = program.openMailTab(20);
    ASSERT_TRUE(tab);
    ui::RootHost &window = program.window;
    ASSERT_TRUE(steps::openAccountLabel(tab, QString::fromLatin1(kDemoGmailAccount), QStringLiteral("INBOX")));
    mail_ui::MailListScreen *list = tab->listScreen();
    const MailEntity mail = list->rows().at(2);
    steps::clickRow(list, 2);
    ASSERT_TRUE(test::spinUntil([&] { return steps::shownDetails(window) != nullptr; }, 5s));

    // Ctrl+T: the task editor, offering the mail's subject as the title; its check mark
    // saves the task with that title.
    steps::pressKey(Qt::Key_T, Qt::ControlModifier);
    task::TaskEditDialog *editor = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (editor = window.findChild<task::TaskEditDialog *>()) != nullptr && editor->isVisible(); }, 5s));
    ASSERT_TRUE(window.findChild<task::TaskEditorPopup *>());
    auto *save = editor->header()->findChild<QWidget *>(QStringLiteral("save"));
    ASSERT_TRUE(save);
    steps::clickOn(save);
    ASSERT_TRUE(test::spinUntil([&] { return !window.findChild<task::TaskEditDialog *>(); }, 5s));

    // Ctrl+2: the Tasks tab lists it, linked to the mail.
    steps::pressKey(Qt::Key_2, Qt::ControlModifier);
    task::TaskTab *tasks = nullptr;
    const auto linked = [&] {
        tasks = window.findChild<task::TaskTab *>();
        if (!tasks || !tasks->isVisible())
            return false;
        for (const task::TaskListRow &row : tasks->listPane()->rows()) {
            if (row.task && row.task->title == subjectOf(mail) && row.task->linkedMails && !row.task->linkedMails->isEmpty()) {
                const LinkedMailEntity &link = row.task->linkedMails->first();
                return link.messageId == mail.messageIdOf().value_or(QString()) && link.hostMail == mail.hostEmail;
            }
        }
        return false;
    };
    EXPECT_TRUE(test::spinUntil(linked, 10s));

    // Back in the mail tab, the thread still open: Shift+3 (read as "#") moves it to the
    // trash, and Shift+1 ("!") reports the next one opened as spam.
    steps::pressKey(Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && steps::shownDetails(window) != nullptr; }, 5s));
    list = tab->listScreen();
    const auto listed = [&](const MailEntity &which) {
        for (const MailEntity &row : list->rows()) {
            if (row.messageIdOf() == which.messageIdOf())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(listed(mail));
    const auto tipGone = [&] { return window.routes().size() == 1; };
    test::spinUntil(tipGone, 1s);
    steps::pressKey(Qt::Key_NumberSign, Qt::ShiftModifier);
    EXPECT_TRUE(test::spinUntil([&] { return !listed(mail); }, 5s));
    // Undo brings it back, and the row that came back opens at a click like any other.
    ui::QuorinButton *undo = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (undo = steps::snackAction(window, QStringLiteral("Mail moved to trash"))) != nullptr; }, 5s));
    steps::clickWhereShown(window, undo);
    ASSERT_TRUE(test::spinUntil([&] { return steps::rowWithSubject(list, subjectOf(mail)) >= 0; }, 5s))
        << steps::listedSubjects(list).join(QLatin1String(" | ")).toStdString() << " / " << subjectOf(mail).toStdString();
    steps::clickRow(list, steps::rowWithSubject(list, subjectOf(mail)));
    EXPECT_TRUE(test::spinUntil([&] { return list->openedItemId() == mail.messageIdOf() && steps::shownDetails(window); }, 5s));
    test::spin(300ms);
    steps::pressKey(Qt::Key_NumberSign, Qt::ShiftModifier);
    EXPECT_TRUE(test::spinUntil([&] { return !listed(mail); }, 5s));
    const MailEntity next = list->rows().at(3);
    steps::clickRow(list, 3);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == next.messageIdOf(); }, 5s));
    test::spin(300ms);
    steps::pressKey(Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_TRUE(test::spinUntil([&] { return !listed(next); }, 5s));
}
