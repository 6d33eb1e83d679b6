// A thread of the sample workspace as a person changes their own replies in it: an edit
// from the hover bar and one by Ctrl+E, each seen where the reply stood, with the unsent
// text put aside and given back; a delete undone, then made with Ctrl+D.

#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/message_reply_list_controller.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/thread/thread_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/snack.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "tests/features/chat/ui/chat_walkthrough.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

// The thread's shown texts, oldest first (the parent first).
QStringList threadTexts(chat_ui::ThreadView *thread)
{
    return shownTexts(thread->replies());
}

ui::QuorinButton *visibleUndo(ui::RootHost &window)
{
    for (ui::TextLabel *label : window.findChildren<ui::TextLabel *>()) {
        if (label->text() == QLatin1String("Undo") && label->isVisible())
            return qobject_cast<ui::QuorinButton *>(label->parentWidget());
    }
    return nullptr;
}

} // namespace

TEST_F(ChatWalkthrough, OwnRepliesAreEditedInPlaceTwiceAndDeletedWithUndoInTheSampleThread)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    ui::RootHost &window = program.window;
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1001"));
    ASSERT_TRUE(view);
    chat_ui::ChannelHistoryList *history = view->history();

    // The thread of Priya's question, and two replies of the user's.
    const QString questionTs = shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.ts.value();
    const auto replyCount = [&] { return shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.replyCount; };
    const std::optional<qint64> countBefore = replyCount();
    // The thread opens from the question's replies button once it shows `count` messages.
    const auto openThread = [&](qsizetype count) {
        history->scrollToMessage(questionTs);
        history->viewport()->repaint();
        click(history->viewport(), history->repliesRect(questionTs));
        const bool shown = test::spinUntil([&] {
            return view->threadView() && view->threadView()->isVisible() && threadTexts(view->threadView()).size() == count;
        }, 10s);
        return shown ? view->threadView() : nullptr;
    };
    chat_ui::ThreadView *thread = openThread(3);
    ASSERT_TRUE(thread);
    chat_ui::ChannelHistoryList *replies = thread->replies();
    chat_ui::MessageComposer *composer = thread->composer();
    QStringList expected = threadTexts(thread);
    for (const QString &text : {QStringLiteral("Fixed the typo"), QStringLiteral("I can take the intro")}) {
        QTest::keyClicks(composer->editor(), text);
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        expected << text;
        ASSERT_TRUE(test::spinUntil([&] { return threadTexts(thread) == expected; }, 10s)) << threadTexts(thread).join(u'|').toStdString();
    }
    const auto tsOf = [&](const QString &textStart) { return shownMessage(replies, textStart)->slackMessage.ts.value(); };
    const QString typoTs = tsOf(QStringLiteral("Fixed the typo"));
    const QString introTs = tsOf(QStringLiteral("I can take the intro"));
    ASSERT_TRUE(test::spinUntil([&] { return replyCount() == countBefore.value_or(0) + 2; }, 10s));

    // Half a reply is typed when the user edits the first one from its hover bar: the
    // composer holds the reply, the reply is tinted, and Escape gives the half reply back.
    QTest::keyClicks(composer->editor(), QStringLiteral("half a thought"));
    ASSERT_NO_FATAL_FAILURE(clickHoverAction(replies, typoTs, chat_ui::ChannelHistoryList::kActionEdit));
    ASSERT_TRUE(test::spinUntil([&] { return composer->editingTs == typoTs; }, 5s));
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("Fixed the typo"));
    const auto tinted = [&](const QString &ts) {
        for (const chat_ui::HistoryEntry &entry : replies->entries()) {
            if (entry.message.slackMessage.ts == ts)
                return entry.highlighted;
        }
        return false;
    };
    EXPECT_TRUE(tinted(typoTs));
    QTest::keyClick(composer->editor(), Qt::Key_Escape);
    EXPECT_TRUE(thread->isVisible()) << "Escape leaves the edit, not the thread";
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("half a thought"));
    EXPECT_FALSE(composer->editingTs.has_value());
    EXPECT_FALSE(tinted(typoTs));

    // Two edits in a row, from the hover bar and by Ctrl+E while typing: each shows where
    // the reply stood, and the half reply comes back after each.
    const auto editWith = [&](const std::function<void()> &begin, const QString &text, const QString &picture) {
        begin();
        ASSERT_TRUE(test::spinUntil([&] { return composer->editingTs == typoTs; }, 5s));
        if (!picture.isEmpty()) {
            grabStep(window, picture + QStringLiteral("-light"));
            const ui::ThemeMode before = ui::UiGlobals::themeMode();
            ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
            // Once the change of theme has faded in.
            test::spin(1s);
            grabStep(window, picture + QStringLiteral("-dark"));
            ui::UiGlobals::setThemeMode(before);
        }
        composer->editor()->selectAll();
        QTest::keyClicks(composer->editor(), text);
        QTest::keyClick(composer->editor(), Qt::Key_Return);
        expected[3] = text;
        ASSERT_TRUE(test::spinUntil([&] { return threadTexts(thread) == expected; }, 10s))
            << threadTexts(thread).join(u'|').toStdString();
        EXPECT_EQ(tsOf(text), typoTs);
        EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("half a thought"));
        EXPECT_FALSE(composer->editingTs.has_value());
    };
    ASSERT_NO_FATAL_FAILURE(editWith([&] { clickHoverAction(replies, typoTs, chat_ui::ChannelHistoryList::kActionEdit); },
                                     QStringLiteral("Fixed the typo in the intro"), QStringLiteral("thread-editing")));
    ASSERT_NO_FATAL_FAILURE(editWith([&] {
        hoverMessage(replies, typoTs);
        pressKey(window, Qt::Key_E, Qt::ControlModifier);
    }, QStringLiteral("Fixed the typo in the intro and the outro"), QString()));
    EXPECT_EQ(replyCount(), countBefore.value_or(0) + 2) << "an edit is no new reply";

    // Deleting the other reply asks nothing and offers Undo; undone, it is back in its place.
    ASSERT_NO_FATAL_FAILURE(clickHoverAction(replies, introTs, chat_ui::ChannelHistoryList::kActionDelete));
    ASSERT_TRUE(test::spinUntil([&] { return threadTexts(thread) == expected.mid(0, 4); }, 5s));
    ui::QuorinButton *undo = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (undo = visibleUndo(window)) != nullptr; }, 5s));
    QTest::mouseClick(undo, Qt::LeftButton, Qt::NoModifier, undo->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return threadTexts(thread) == expected; }, 5s));
    test::spin(std::chrono::milliseconds(ui::SnackOverlay::kRestMs + 800));
    EXPECT_EQ(threadTexts(thread), expected) << "an undone delete stays undone";

    // Ctrl+D does nothing while the user types; from the selected replies it deletes, and
    // once the Undo is gone the reply is gone for good and the parent counts one less.
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(composer->editor()->hasFocus());
    ASSERT_NO_FATAL_FAILURE(hoverMessage(replies, introTs));
    pressKey(window, Qt::Key_D, Qt::ControlModifier);
    test::spin(200ms);
    EXPECT_EQ(threadTexts(thread), expected) << "Ctrl+D deleted while typing";
    pressKey(window, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return replies->selectedTs() == introTs; }, 5s));
    ASSERT_NO_FATAL_FAILURE(hoverMessage(replies, introTs));
    pressKey(window, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return threadTexts(thread) == expected.mid(0, 4); }, 5s));
    const auto thread_list = test::runningContainer(program.gate)->providers().notifier(
        messageReplyListControllerProvider(TabType::messages));
    ASSERT_TRUE(test::spinUntil([&] {
        return std::none_of(thread_list->messages().cbegin(), thread_list->messages().cend(),
                            [&](const MessageEntity &m) { return m.slackMessage.ts == introTs; });
    }, 15s));
    ASSERT_TRUE(test::spinUntil([&] { return replyCount() == countBefore.value_or(0) + 1; }, 5s));
    EXPECT_EQ(threadTexts(thread), expected.mid(0, 4));

    // Opened again, the thread shows what the session kept.
    QTest::mouseClick(thread->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return view->threadView() == nullptr; }, 5s));
    chat_ui::ThreadView *again = openThread(4);
    ASSERT_TRUE(again);
    EXPECT_EQ(threadTexts(again), expected.mid(0, 4));
}
