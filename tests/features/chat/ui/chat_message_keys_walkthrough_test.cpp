// The message keys of the messages tab as a person uses them: Ctrl+Up from the composer
// selects the newest message, the arrows walk the history, Ctrl+T makes a task of the
// selected or hovered message (also while typing), and Ctrl+Down, Tab and Escape go back.

#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/task/ui/create_event_or_task_popup.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "tests/features/chat/ui/chat_walkthrough.h"

#include <QPlainTextEdit>

using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

// The shown messages' ts, newest first.
QStringList newestFirst(chat_ui::ChannelHistoryList *history)
{
    QStringList ts;
    for (const chat_ui::HistoryEntry &entry : history->entries()) {
        if (entry.kind == chat_ui::HistoryEntry::Kind::message)
            ts.prepend(entry.message.slackMessage.ts.value_or(QString()));
    }
    return ts;
}

task::CreateEventOrTaskPopup *openTaskPopup(ui::RootHost &window)
{
    for (task::CreateEventOrTaskPopup *popup : window.findChildren<task::CreateEventOrTaskPopup *>()) {
        if (popup->isVisible())
            return popup;
    }
    return nullptr;
}

QString suggestedTitle(task::CreateEventOrTaskPopup *popup)
{
    return popup && popup->taskSide() ? popup->taskSide()->titleField()->placeholderText() : QString();
}

} // namespace

TEST_F(ChatWalkthrough, CtrlUpSelectsTheNewestMessageTheArrowsWalkAndCtrlTMakesATaskOfIt)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    ui::RootHost &window = program.window;
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1001"));
    ASSERT_TRUE(view);
    chat_ui::ChannelHistoryList *history = view->history();
    chat_ui::MessageComposer *composer = view->composer();
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->hasFocus(); }, 5s));
    QTest::keyClicks(composer->editor(), QStringLiteral("half a thought"));
    const QStringList ts = newestFirst(history);
    ASSERT_GE(ts.size(), 4);

    // Ctrl+Up: the newest message is selected and shows its actions; the text stays.
    pressKey(window, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return history->selectedTs() == ts.at(0); }, 5s));
    EXPECT_FALSE(composer->editor()->hasFocus());
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("half a thought"));
    ASSERT_TRUE(history->hoveredMessage());
    EXPECT_EQ(history->hoveredMessage()->slackMessage.ts, ts.at(0));
    history->viewport()->repaint();
    EXPECT_FALSE(history->hoverActionRect(ts.at(0), QString::fromLatin1(chat_ui::ChannelHistoryList::kActionTask)).isEmpty());
    grabStep(window, QStringLiteral("message-keys-01-newest-selected"));

    // Up walks to older messages, Down back; Down at the newest stays there.
    for (const auto &[key, expected] : {std::pair{Qt::Key_Up, 1}, std::pair{Qt::Key_Up, 2}, std::pair{Qt::Key_Up, 3},
                                        std::pair{Qt::Key_Down, 2}, std::pair{Qt::Key_Down, 1}}) {
        pressKey(window, key);
        ASSERT_TRUE(test::spinUntil([&, expected = expected] { return history->selectedTs() == ts.at(expected); }, 5s))
            << expected << " " << qPrintable(history->selectedTs());
    }

    // Ctrl+T: the create-task popup for the selected message, its text the task's title.
    const MessageEntity selected = *history->hoveredMessage();
    pressKey(window, Qt::Key_T, Qt::ControlModifier);
    task::CreateEventOrTaskPopup *popup = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (popup = openTaskPopup(window)) != nullptr; }, 5s));
    ASSERT_TRUE(popup->showsTask());
    EXPECT_EQ(suggestedTitle(popup), selected.slackMessage.text.value_or(QString()).trimmed());
    grabStep(window, QStringLiteral("message-keys-02-task-popup"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return openTaskPopup(window) == nullptr; }, 5s));

    // Escape drops the selection; Tab goes back to typing.
    ASSERT_TRUE(test::spinUntil([&] { return !composer->editor()->hasFocus(); }, 2s));
    pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return history->selectedTs().isEmpty(); }, 5s));
    pressKey(window, Qt::Key_Tab);
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->hasFocus(); }, 5s));

    // Ctrl+Shift+Up counts as Ctrl+Up; Ctrl+Down on the newest goes back to typing.
    pressKey(window, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::spinUntil([&] { return history->selectedTs() == ts.at(0); }, 5s));
    pressKey(window, Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->hasFocus() && history->selectedTs().isEmpty(); }, 5s));
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("half a thought"));

    // While typing, Ctrl+T takes the message under the pointer.
    const QString pointed = ts.at(2);
    ASSERT_NO_FATAL_FAILURE(hoverMessage(history, pointed));
    const MessageEntity underPointer = *history->hoveredMessage();
    ASSERT_TRUE(composer->editor()->hasFocus());
    pressKey(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return (popup = openTaskPopup(window)) != nullptr; }, 5s));
    EXPECT_EQ(suggestedTitle(popup), underPointer.slackMessage.text.value_or(QString()).trimmed());
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("half a thought"));
    grabStep(window, QStringLiteral("message-keys-03-task-while-typing"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return openTaskPopup(window) == nullptr; }, 5s));
}
