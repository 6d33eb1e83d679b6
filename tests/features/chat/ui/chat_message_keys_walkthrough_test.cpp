// The message keys of the messages tab as a person uses them: Ctrl+Up from the composer
// selects the newest message, the arrows walk the history, Ctrl+T makes a task of the
// selected or hovered message (also while typing), and Ctrl+Down, Tab and Escape go back.

#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/thread/thread_view.h"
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

// The thread's keys: Ctrl+Up from its composer selects the last reply, the arrows walk the
// replies (never onto the parent), held arrows walk on, Ctrl+Down on the last reply goes
// back to typing, Escape drops the selection and then closes the thread, Tab types.
// Ctrl+S on the selected reply reacts to it in the thread.
TEST_F(ChatWalkthrough, TheThreadsKeysWalkItsRepliesAndGoBackToTyping)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    ui::RootHost &window = program.window;
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1001"));
    ASSERT_TRUE(view);
    chat_ui::ChannelHistoryList *history = view->history();
    const QString parentTs = QStringLiteral("1757545920.000100");
    const QString firstReply = QStringLiteral("1757546280.000100");
    const QString lastReply = QStringLiteral("1757546400.000100");

    // From the history's selection (Ctrl+Up, then Up to the question), Ctrl+A opens the thread.
    ASSERT_TRUE(test::spinUntil([&] { return view->composer()->editor()->hasFocus(); }, 5s));
    pressKey(window, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return !history->selectedTs().isEmpty(); }, 5s));
    for (int step = 0; step < 20 && history->selectedTs() != parentTs; ++step)
        pressKey(window, Qt::Key_Up);
    ASSERT_EQ(history->selectedTs(), parentTs);
    pressKey(window, Qt::Key_A, Qt::ControlModifier);
    chat_ui::ThreadView *thread = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        thread = view->threadView();
        return thread && thread->isVisible() && newestFirst(thread->replies()) == QStringList({lastReply, firstReply, parentTs});
    }, 5s));
    chat_ui::ChannelHistoryList *replies = thread->replies();
    chat_ui::MessageComposer *composer = thread->composer();
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->hasFocus(); }, 5s));
    QTest::keyClicks(composer->editor(), QStringLiteral("a reply in the works"));

    // Ctrl+Up: the last reply, and the history's selection is let go.
    pressKey(window, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return replies->selectedTs() == lastReply; }, 5s)) << qPrintable(replies->selectedTs());
    EXPECT_TRUE(history->selectedTs().isEmpty());
    EXPECT_FALSE(composer->editor()->hasFocus());
    grabStep(window, QStringLiteral("thread-keys-01-last-reply"));

    // Up to the first reply and no further (the parent is no reply); Down back; Down on
    // the last stays.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString selected;
    };
    for (const Step &step : {Step{Qt::Key_Up, Qt::NoModifier, firstReply}, Step{Qt::Key_Up, Qt::NoModifier, firstReply},
                             Step{Qt::Key_Down, Qt::NoModifier, lastReply}, Step{Qt::Key_Down, Qt::NoModifier, lastReply},
                             Step{Qt::Key_Up, Qt::ShiftModifier, firstReply}}) {
        pressKey(window, step.key, step.modifiers);
        test::spin(50ms);
        ASSERT_EQ(replies->selectedTs(), step.selected) << step.key;
        ASSERT_TRUE(view->threadView());
    }
    // A held Down walks on to the last reply.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(target, Qt::Key_Down);
    QTest::keyEvent(QTest::KeyAction::Press, target, Qt::Key_Down, Qt::NoModifier, -1);
    {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(target, &repeat);
    }
    QTest::keyRelease(target, Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return replies->selectedTs() == lastReply; }, 5s)) << qPrintable(replies->selectedTs());

    // Ctrl+S reacts to the selected reply.
    pressKey(window, Qt::Key_S, Qt::ControlModifier);
    chat_ui::EmojiPicker *picker = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (chat_ui::EmojiPicker *shown : window.findChildren<chat_ui::EmojiPicker *>())
            if (shown->isVisible())
                picker = shown;
        return picker != nullptr;
    }, 5s));
    QTest::keyClicks(picker->searchField(), QStringLiteral("eyes"));
    ASSERT_TRUE(test::spinUntil([&] { return !picker->emojiRect(QStringLiteral("eyes")).isEmpty(); }, 5s));
    click(picker->grid()->viewport(), picker->emojiRect(QStringLiteral("eyes")));
    ASSERT_TRUE(test::spinUntil([&] {
        for (const chat_ui::HistoryEntry &entry : replies->entries())
            if (entry.message.slackMessage.ts == lastReply)
                for (const MessageReactionEntity &reaction : messageReactions(entry.message))
                    if (reaction.slackMessageReaction.name == "eyes")
                        return true;
        return false;
    }, 10s));
    grabStep(window, QStringLiteral("thread-keys-02-reacted"));

    // Ctrl+Down on the last reply: typing again, the text where it was.
    if (replies->selectedTs() != lastReply) {
        replies->setFocus();
        pressKey(window, Qt::Key_Up, Qt::ControlModifier);
    }
    pressKey(window, Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->hasFocus() && replies->selectedTs().isEmpty(); }, 5s));
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("a reply in the works"));

    // Escape with a selection drops it and keeps the thread; Tab types again; Escape with
    // nothing selected closes the thread.
    test::spin(100ms);
    pressKey(window, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return replies->selectedTs() == lastReply && replies->hasFocus(); }, 5s));
    pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return replies->selectedTs().isEmpty(); }, 5s));
    test::spin(100ms);
    ASSERT_EQ(view->threadView(), thread);
    pressKey(window, Qt::Key_Tab);
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->hasFocus(); }, 5s));
    test::spin(100ms);
    pressKey(window, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return replies->selectedTs() == lastReply && replies->hasFocus(); }, 5s));
    pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return replies->selectedTs().isEmpty(); }, 5s));
    pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return view->threadView() == nullptr; }, 5s));
}
