// The composer of the started program, signed out, as a user meets its failures and
// leaves it half-written: a message the workspace refuses comes back, and unsent text
// waits in its conversation and its thread while the user goes elsewhere.

#include "app/features/chat/data/demo_message_datasource.h"
#include "app/features/chat/logic/chat_draft_controller.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/thread/thread_view.h"
#include "app/ui/app_theme.h"
#include "tests/features/chat/ui/chat_walkthrough.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

// Whether the send button is painted in the failure colour now.
bool sendButtonShowsFailure(chat_ui::MessageComposer *composer)
{
    QWidget *button = composer->sendButton();
    const QColor painted = button->grab().toImage().pixelColor(button->width() / 2, 2);
    const QColor failure = ui::destructiveActionColor();
    return qAbs(painted.red() - failure.red()) < 12 && qAbs(painted.green() - failure.green()) < 12
           && qAbs(painted.blue() - failure.blue()) < 12;
}

} // namespace

// A text over Slack's length is refused: the history keeps nothing of it, the text comes
// back into the composer and the send button turns red for a second; a shorter text then
// goes as usual.
TEST_F(ChatWalkthrough, ARefusedMessageComesBackToTheComposerAndTheSendButtonFlashes)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1003"));
    ASSERT_TRUE(view);
    chat_ui::MessageComposer *composer = view->composer();
    const int shownBefore = static_cast<int>(shownTexts(view->history()).size());

    const QString tooLong = QStringLiteral("Minutes: ") + QString(DemoMessageDatasource::kMaxTextLength, QLatin1Char('x'));
    QGuiApplication::clipboard()->setText(tooLong);
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClick(composer->editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(composer->editor()->toPlainText(), tooLong);
    EXPECT_FALSE(sendButtonShowsFailure(composer));
    click(composer->sendButton(), composer->sendButton()->rect());
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->toPlainText() == tooLong; }, 10s));
    EXPECT_TRUE(sendButtonShowsFailure(composer));
    grabStep(program.window, QStringLiteral("composer-01-refused"));
    ASSERT_TRUE(test::spinUntil([&] { return shownTexts(view->history()).size() == shownBefore; }, 10s));
    EXPECT_FALSE(shownMessage(view->history(), QStringLiteral("Minutes:")));
    // The red goes after its second; the text stays.
    ASSERT_TRUE(test::spinUntil([&] { return !sendButtonShowsFailure(composer); }, 10s));
    EXPECT_EQ(composer->editor()->toPlainText(), tooLong);

    composer->editor()->selectAll();
    QTest::keyClicks(composer->editor(), QStringLiteral("Minutes are in the doc."));
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<MessageEntity> sent = shownMessage(view->history(), QStringLiteral("Minutes are in the doc."));
        return sent && !sent->slackMessage.isLocalTempMessage.value_or(false);
    }, 10s));
    EXPECT_TRUE(composer->editor()->toPlainText().isEmpty());
    EXPECT_FALSE(sendButtonShowsFailure(composer));
}

// Unsent text waits in its conversation: going to another conversation at once (before
// the save's second is over), to another tab and back keeps it; a thread keeps its own
// beside it; a send empties it for good.
TEST_F(ChatWalkthrough, UnsentTextWaitsInItsConversationAndItsThread)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatTabScreen *screen = program.screen;
    chat_ui::ChatChannelView *general = openConversation(screen, QStringLiteral("C1001"));
    ASSERT_TRUE(general);
    QTest::mouseClick(general->composer()->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(general->composer()->editor(), QStringLiteral("Half a plan"));

    // Straight to #random: its composer is empty, and #general's text is back on return.
    chat_ui::ChatChannelView *random = openConversation(screen, QStringLiteral("C1003"));
    ASSERT_TRUE(random);
    EXPECT_TRUE(random->composer()->editor()->toPlainText().isEmpty());
    general = openConversation(screen, QStringLiteral("C1001"));
    ASSERT_TRUE(general);
    ASSERT_TRUE(test::spinUntil([&] { return general->composer()->editor()->toPlainText() == "Half a plan"; }, 5s));
    grabStep(program.window, QStringLiteral("composer-02-draft-back"));

    // Another tab and back.
    QTest::keyClick(general->composer()->editor(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return !screen->isVisible(); }, 10s));
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : &program.window;
    QTest::keyClick(focused, Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto screens = program.window.findChildren<chat_ui::ChatTabScreen *>();
        screen = screens.isEmpty() ? nullptr : screens.first();
        return screen && screen->isVisible() && screen->channelView()
               && screen->channelView()->composer()->editor()->toPlainText() == "Half a plan";
    }, 10s));
    general = screen->channelView();

    // The thread of Priya's question keeps its own text beside the conversation's.
    chat_ui::ChannelHistoryList *history = general->history();
    const QString questionTs = shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.ts.value();
    const auto openThread = [&] {
        history->scrollToMessage(questionTs);
        history->viewport()->repaint();
        click(history->viewport(), history->repliesRect(questionTs));
        return test::spinUntil([&] { return general->threadView() && general->threadView()->isVisible(); }, 10s);
    };
    ASSERT_TRUE(openThread());
    QTest::keyClicks(general->threadView()->composer()->editor(), QStringLiteral("Reading it now"));
    QTest::mouseClick(general->threadView()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return general->threadView() == nullptr; }, 5s));
    ASSERT_TRUE(openThread());
    ASSERT_TRUE(test::spinUntil([&] {
        return general->threadView()->composer()->editor()->toPlainText() == "Reading it now";
    }, 5s));
    EXPECT_EQ(general->composer()->editor()->toPlainText(), "Half a plan");
    grabStep(program.window, QStringLiteral("composer-03-thread-draft"));
    QTest::mouseClick(general->threadView()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return general->threadView() == nullptr; }, 5s));

    // Sent, the conversation's draft is gone: back from #random the composer is empty.
    QTest::mouseClick(general->composer()->editor()->viewport(), Qt::LeftButton);
    QTest::keyClick(general->composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return shownMessage(history, QStringLiteral("Half a plan")).has_value(); }, 10s));
    ASSERT_TRUE(openConversation(screen, QStringLiteral("C1003")));
    general = openConversation(screen, QStringLiteral("C1001"));
    ASSERT_TRUE(general);
    const auto draft = program.container()->providers().notifier(
        chatDraftControllerProvider(ChatDraftKey{DemoMessageDatasource::kTeamId, QStringLiteral("C1001")}));
    ASSERT_TRUE(test::spinUntil([&] { return draft->draft() && draft->draft()->content.isEmpty(); }, 5s));
    EXPECT_TRUE(general->composer()->editor()->toPlainText().isEmpty());
}
