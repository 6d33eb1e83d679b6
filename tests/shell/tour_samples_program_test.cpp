// The guided tour's steps about making tasks from mail and from chat, as the started
// program shows them signed out: the mail step opens the sample thread and points at it,
// the chat step opens the sample conversation with its sample message selected, its
// actions showing, and points at them.
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/sidebar/chat_tab_screen.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/shell/shell_body.h"
#include "app/shell/title_bar.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_showcase.h"
#include "tests/shell/signed_out_program.h"
#include "tests/support/theme_shots.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// Clicks the tour's barrier away from its card and hole until the step `key` shows.
bool walkTourTo(test::SignedOutProgram &program, ui::ShowcaseTour *tour, const QString &key)
{
    ui::RootHost *root = &program.window;
    for (int step = 0; step < 20; ++step) {
        if (!test::spinUntil([&] { return tour->overlay() != nullptr; }, 15s))
            return false;
        if (tour->currentKey() == key)
            return true;
        ui::ShowcaseOverlay *overlay = tour->overlay();
        QPoint away(root->width() - 20, root->height() - 20);
        if (overlay->card()->geometry().contains(away) || overlay->holeRect().contains(away))
            away = QPoint(root->width() - 20, 60);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, away);
        if (!test::spinUntil([&] { return tour->overlay() != overlay; }, 5s))
            return false;
    }
    return false;
}

QRect inRoot(QWidget *widget, QWidget *root)
{
    return QRect(widget->mapTo(root, QPoint()), widget->size());
}

} // namespace

TEST(SignedOutTour, TheCreateTaskStepsShowTheSampleThreadAndConversation)
{
    test::SignedOutProgram program;
    program.start();
    shell::MainShell *shell = program.signedOutShellWithoutDialog();
    ASSERT_TRUE(shell);
    shell::ShellBody *body = shell->body();
    ui::QuorinButton *start = body->titleBar()->tourStartButton();
    ASSERT_TRUE(start);
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    ui::ShowcaseTour *tour = body->tour();
    ASSERT_TRUE(test::spinUntil([&] { return tour->isRunning(); }, 2s));

    // The mail step: the inbox with the sample thread open, the step pointing at it.
    ASSERT_TRUE(walkTourTo(program, tour, QStringLiteral("mailCreateTaskShowcaseKey"))) << "at " << qPrintable(tour->currentKey());
    auto *mailTab = body->page(TabType::mail)->findChild<mail_ui::MailTabScreen *>();
    ASSERT_TRUE(mailTab && mailTab->listScreen());
    mail_ui::MailListScreen *list = mailTab->listScreen();
    EXPECT_EQ(list->labelId(), QStringLiteral("INBOX"));
    EXPECT_EQ(list->openedItemId(), QStringLiteral("m_0120_01"));
    QWidget *details = list->listView()->detailsPane();
    ASSERT_TRUE(test::spinUntil([&] {
        for (ui::TextLabel *label : details->findChildren<ui::TextLabel *>()) {
            if (label->isVisible() && label->text().contains(QLatin1String("Radiator service in the building")))
                return true;
        }
        return false;
    }, 5s)) << "the thread's subject shows";
    for (ui::TextLabel *label : details->findChildren<ui::TextLabel *>())
        EXPECT_FALSE(label->isVisible() && label->text() == QLatin1String("No email selected."));
    ui::ShowcaseOverlay *overlay = tour->overlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->target(), details) << "the step points at the open thread";
    EXPECT_TRUE(inRoot(details, &program.window).contains(overlay->holeRect().toRect()));
    test::grabLightAndDark(&program.window, QStringLiteral("tour-mail-step"));

    // The chat step: the sample conversation, its sample message selected with its
    // actions showing, the step's hole over them.
    ASSERT_TRUE(walkTourTo(program, tour, QStringLiteral("chatCreateTaskShowcaseKey"))) << "at " << qPrintable(tour->currentKey());
    auto *chatTab = body->page(TabType::messages)->findChild<chat_ui::ChatTabScreen *>();
    ASSERT_TRUE(chatTab);
    ASSERT_TRUE(chatTab->channelView());
    chat_ui::ChatChannelView *view = chatTab->channelView();
    EXPECT_EQ(view->conversation().slackChannel->id, QStringLiteral("C1001"));
    chat_ui::ChannelHistoryList *history = view->history();
    const QString sample = QStringLiteral("1757159820.000717");
    EXPECT_EQ(history->selectedTs(), sample);
    const QRect message = history->messageRect(sample);
    EXPECT_FALSE(message.isEmpty()) << "the sample message is in view";
    const QRect task = history->hoverActionRect(sample, QLatin1String(chat_ui::ChannelHistoryList::kActionTask));
    EXPECT_FALSE(task.isEmpty()) << "its actions show";
    overlay = tour->overlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->target(), history->viewport());
    const QRect hole = overlay->holeRect().toRect();
    EXPECT_TRUE(hole.contains(QRect(history->viewport()->mapTo(&program.window, task.topLeft()), task.size())))
        << "the hole is over the message's actions";
    test::grabLightAndDark(&program.window, QStringLiteral("tour-chat-step"));
    tour->finish();
}
