#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/mail/ui/list/mail_row.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/tab_sidebar.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kWalkGmail = QString::fromLatin1(kDemoGmailAccount);
const QString kWalkOutlook = QString::fromLatin1(kDemoOutlookAccount);

// The sign-in prompt and the other start gates stand over the tab in a signed-out start:
// closed as a click beside them would.
void closeMailStartGates(ui::RootHost &window)
{
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed())
            route->close();
    }
    QCoreApplication::processEvents();
}

void grabMailStep(ui::RootHost &window, const QString &name)
{
    test::spin(200ms);
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QStringList visibleMailSnacks(ui::RootHost &window)
{
    QStringList texts;
    for (const ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>()) {
        if (entry->isVisible())
            texts << entry->snack().message.plainText();
    }
    return texts;
}

QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    for (ui::TextLabel *label : root->findChildren<ui::TextLabel *>()) {
        if (label->isVisible())
            texts << label->text();
    }
    return texts;
}

// The centre of a mail row (row 0 of the view is the multi-select pseudo item).
QPoint rowCentre(mail_ui::MailListScreen *list, int row)
{
    ui::KeyedListArea *area = list->listView()->listArea();
    const double top = area->rowTop(row + 1) * ui::px(1) - area->verticalScrollBar()->value();
    const double height = area->rowHeight(row + 1) * ui::px(1);
    return QPoint(area->viewport()->width() / 2, int(top + height / 2));
}

void clickRow(mail_ui::MailListScreen *list, int row, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *viewport = list->listView()->listArea()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, modifiers, rowCentre(list, row));
}

void key(Qt::Key which, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(target, which, modifiers);
}

QString idOf(const MailEntity &mail)
{
    return mail.messageIdOf().value_or(QString());
}

void clickSidebarEntry(mail_ui::MailTabScreen *tab, const QString &key)
{
    ui::QuorinButton *button = tab->sidebar()->sidebar()->buttonFor(key);
    ASSERT_TRUE(button) << key.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

// The signed-out demonstration workspace's mail tab as a new user walks it: both demo
// mailboxes, a label of one account, a thread opened, the keyboard, Shift and Ctrl
// selection, the row's context menu, archive and Undo.
TEST(MailWalkthrough, ANewUserReadsAndArchivesTheDemoMail)
{
    test::TempHome home;
    test::SourceTreeProgram surroundings;

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    window.resize(1500, 900);
    ASSERT_TRUE(test::spinUntil([&] {
        return test::runningContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty();
    }, 20s)) << qPrintable(gate->splash()->failureText());
    test::spin(300ms);
    closeMailStartGates(window);

    // 1. Ctrl+3: the mail tab with both demo mailboxes, merged in the inbox.
    key(Qt::Key_3, Qt::ControlModifier);
    mail_ui::MailTabScreen *tab = window.findChildren<mail_ui::MailTabScreen *>().first();
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && tab->listScreen()->rows().size() > 20; }, 10s));
    ASSERT_TRUE(test::spinUntil([&] { return tab->sidebar()->sidebar()->buttonFor(kWalkGmail) != nullptr; }, 5s));
    EXPECT_TRUE(tab->sidebar()->sidebar()->buttonFor(kWalkOutlook));
    // The labels come in as both accounts answer: waited for, not read once.
    const QStringList entries{QStringLiteral("Inbox"), QStringLiteral("Unread"), QStringLiteral("Pinned"),
                              QStringLiteral("Draft"), QStringLiteral("Sent"), QStringLiteral("More")};
    test::spinUntil([&] {
        const QStringList shown = shownTexts(tab->sidebar());
        return std::all_of(entries.begin(), entries.end(), [&](const QString &entry) { return shown.contains(entry); });
    }, 10s);
    const QStringList sidebarTexts = shownTexts(tab->sidebar());
    for (const QString &entry : entries)
        EXPECT_TRUE(sidebarTexts.contains(entry)) << entry.toStdString();
    EXPECT_TRUE(sidebarTexts.contains(kWalkGmail) && sidebarTexts.contains(kWalkOutlook));
    bool gmail = false, outlook = false;
    for (const MailEntity &mail : tab->listScreen()->rows()) {
        gmail = gmail || mail.hostEmail == kWalkGmail;
        outlook = outlook || mail.hostEmail == kWalkOutlook;
    }
    EXPECT_TRUE(gmail && outlook);
    EXPECT_TRUE(shownTexts(tab).contains(QStringLiteral("No email selected.")));
    grabMailStep(window, QStringLiteral("01-mail-tab"));

    // 2. The Gmail account's group opened and its "Pinned" label chosen: only its pinned mail.
    clickSidebarEntry(tab, kWalkGmail);
    ASSERT_TRUE(test::spinUntil([&] { return tab->sidebar()->sidebar()->buttonFor(kWalkGmail + "STARRED") != nullptr; }, 5s));
    clickSidebarEntry(tab, kWalkGmail + "STARRED");
    ASSERT_TRUE(test::spinUntil([&] { return tab->listScreen()->labelId() == QLatin1String("STARRED"); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return !tab->listScreen()->rows().isEmpty(); }, 5s));
    for (const MailEntity &mail : tab->listScreen()->rows()) {
        EXPECT_EQ(mail.hostEmail, kWalkGmail);
        EXPECT_TRUE(mail.isPinned());
    }
    grabMailStep(window, QStringLiteral("02-gmail-pinned"));

    // Back to the inbox of both accounts.
    clickSidebarEntry(tab, QStringLiteral("INBOX"));
    ASSERT_TRUE(test::spinUntil([&] {
        return tab->listScreen()->labelId() == QLatin1String("INBOX") && tab->listScreen()->rows().size() > 20;
    }, 5s));
    mail_ui::MailListScreen *list = tab->listScreen();
    const QList<MailEntity> rows = list->rows();

    // 3. A click on the first row opens its thread: the subject and a card per message.
    clickRow(list, 0);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == idOf(rows.at(0)); }, 5s));
    mail_ui::MailDetailsScreen *details = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        const auto screens = window.findChildren<mail_ui::MailDetailsScreen *>();
        details = nullptr;
        for (auto *screen : screens)
            details = screen->isVisible() ? screen : details;
        return details != nullptr;
    }, 5s));
    // The pane is built again as the thread is marked read: its subject is waited for.
    EXPECT_TRUE(test::spinUntil([&] {
        mail_ui::MailDetailsScreen *shown = nullptr;
        for (auto *screen : window.findChildren<mail_ui::MailDetailsScreen *>())
            shown = screen->isVisible() ? screen : shown;
        return shown && shownTexts(shown).contains(rows.at(0).subject().value_or(QString()));
    }, 5s));
    EXPECT_FALSE(details->findChildren<QWidget *>(QStringLiteral("mail_details_screen_expanded:") + idOf(rows.at(0))).isEmpty());
    grabMailStep(window, QStringLiteral("03-thread-open"));

    // 4. Down opens the next row, Up the first again.
    key(Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == idOf(rows.at(1)); }, 5s));
    key(Qt::Key_Up);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == idOf(rows.at(0)); }, 5s));

    // 5. Shift+Down selects the next row with the open one; a Ctrl-click adds a third row.
    key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(test::spinUntil([&] { return list->multiSelection().size() == 2; }, 5s));
    EXPECT_EQ(list->multiSelection(), (QStringList{idOf(rows.at(1)), idOf(rows.at(0))}));
    ASSERT_TRUE(test::spinUntil([&] { return shownTexts(tab).contains(QStringLiteral("2 Selected")); }, 5s));
    clickRow(list, 3, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return list->multiSelection().size() == 3; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return shownTexts(tab).contains(QStringLiteral("3 Selected")); }, 5s));
    grabMailStep(window, QStringLiteral("04-three-selected"));

    // 6. A right click on a selected row offers the actions for all three; Escape closes the
    // menu, and Escape in the list empties the selection.
    QWidget *viewport = list->listView()->listArea()->viewport();
    QContextMenuEvent onSelected(QContextMenuEvent::Mouse, rowCentre(list, 3), viewport->mapToGlobal(rowCentre(list, 3)));
    QApplication::sendEvent(viewport, &onSelected);
    ASSERT_TRUE(test::spinUntil([&] { return list->contextMenu() && list->contextMenu()->isVisible(); }, 5s));
    QStringList titles;
    for (QAction *action : list->contextMenu()->actions())
        titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Archive")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Delete")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Report spam")));
    grabMailStep(window, QStringLiteral("05-context-menu"));
    QTest::keyClick(list->contextMenu(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !list->contextMenu() || !list->contextMenu()->isVisible(); }, 5s));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return list->multiSelection().isEmpty(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] {
        const QStringList texts = shownTexts(tab);
        return texts.contains(QStringLiteral("No email selected.")) && !texts.contains(QStringLiteral("3 Selected"));
    }, 5s));

    // 7. "Archive" from the menu of the second row: it leaves the inbox and "Mail archived"
    // offers Undo.
    const QString archived = idOf(rows.at(1));
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, rowCentre(list, 1), viewport->mapToGlobal(rowCentre(list, 1)));
    QApplication::sendEvent(viewport, &onRow);
    ASSERT_TRUE(test::spinUntil([&] { return list->contextMenu() && list->contextMenu()->isVisible(); }, 5s));
    QMenu *menu = list->contextMenu();
    QAction *archive = nullptr;
    for (QAction *action : menu->actions())
        archive = action->text() == QLatin1String("Archive") ? action : archive;
    ASSERT_TRUE(archive);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(archive).center());
    const auto listed = [&](const QString &id) {
        const QList<MailEntity> now = list->rows();
        return std::any_of(now.begin(), now.end(), [&](const MailEntity &mail) { return idOf(mail) == id; });
    };
    ASSERT_TRUE(test::spinUntil([&] { return !listed(archived); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return visibleMailSnacks(window).contains(QStringLiteral("Mail archived")); }, 5s));
    grabMailStep(window, QStringLiteral("06-archived"));

    // 8. Undo in the snack: the thread is back in the inbox.
    ui::QuorinButton *undo = nullptr;
    for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>()) {
        if (entry->isVisible() && entry->snack().message.plainText() == QLatin1String("Mail archived") && !entry->actionButtons().isEmpty())
            undo = entry->actionButtons().first();
    }
    ASSERT_TRUE(undo);
    QTest::mouseClick(undo, Qt::LeftButton, {}, undo->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return listed(archived); }, 5s));
    grabMailStep(window, QStringLiteral("07-undone"));

    // 9. In the Outlook account's inbox, a conversation opened and its reply expanded: the
    // reply's own text, and the mail it answers folded behind the three-dot toggle until a
    // click shows it.
    clickSidebarEntry(tab, kWalkOutlook);
    ASSERT_TRUE(test::spinUntil([&] { return tab->sidebar()->sidebar()->buttonFor(kWalkOutlook + "INBOX") != nullptr; }, 5s));
    clickSidebarEntry(tab, kWalkOutlook + "INBOX");
    ASSERT_TRUE(test::spinUntil([&] {
        return tab->listScreen() && tab->listScreen()->accountEmail() == kWalkOutlook && !tab->listScreen()->rows().isEmpty();
    }, 5s));
    list = tab->listScreen();
    const QList<MailEntity> outlookRows = list->rows();
    const auto baltic = std::find_if(outlookRows.begin(), outlookRows.end(), [](const MailEntity &mail) {
        return mail.subject().value_or(QString()).contains(QLatin1String("Baltic Hotels rebrand"));
    });
    ASSERT_NE(baltic, outlookRows.end());
    clickRow(list, 0);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == idOf(outlookRows.at(0)); }, 5s));
    for (qsizetype i = 0; i < baltic - outlookRows.begin(); ++i)
        key(Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return list->openedItemId() == idOf(*baltic); }, 5s));
    const QString reply = QStringLiteral("AAMkADNmNzU2Yw-demo-002");
    ui::QuorinButton *replyHeader = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        replyHeader = nullptr;
        for (auto *screen : window.findChildren<mail_ui::MailDetailsScreen *>()) {
            if (screen->isVisible())
                replyHeader = screen->findChild<ui::QuorinButton *>(QStringLiteral("mailCardHeader_") + reply);
        }
        return replyHeader && replyHeader->isVisible();
    }, 5s));
    QTest::mouseClick(replyHeader, Qt::LeftButton, {}, replyHeader->rect().center());
    QWidget *replyCard = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        replyCard = nullptr;
        for (auto *screen : window.findChildren<mail_ui::MailDetailsScreen *>()) {
            if (screen->isVisible())
                replyCard = screen->findChild<QWidget *>(QStringLiteral("mail_details_screen_expanded:") + reply);
        }
        return replyCard && replyCard->findChild<ui::QuorinButton *>(QStringLiteral("mailQuotedToggle"));
    }, 5s));
    const auto replyTexts = [&] { return shownTexts(replyCard).join(QLatin1Char('\n')); };
    EXPECT_TRUE(replyTexts().contains(QLatin1String("Thanks Mikael, looks great.")));
    EXPECT_FALSE(replyTexts().contains(QLatin1String("here is the agenda")));
    grabMailStep(window, QStringLiteral("08-quote-folded"));
    auto *toggle = replyCard->findChild<ui::QuorinButton *>(QStringLiteral("mailQuotedToggle"));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return replyTexts().contains(QLatin1String("here is the agenda")); }, 5s));
    EXPECT_TRUE(replyTexts().contains(QLatin1String("From: Mikael Strand")));
    grabMailStep(window, QStringLiteral("09-quote-shown"));

    // 10. The same tab in the dark theme.
    const ui::ThemeMode themeBefore = ui::UiGlobals::themeMode();
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    clickRow(list, 0);
    grabMailStep(window, QStringLiteral("10-dark"));
    ui::UiGlobals::setThemeMode(themeBefore);

}
