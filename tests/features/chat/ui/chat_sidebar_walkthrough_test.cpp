// "Read All" in the started program's messages tab, signed out: two quick presses mark
// every conversation of the sample workspace read.

#include "app/features/chat/data/demo_message_datasource.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/thread/thread_view.h"

#include <QJsonObject>
#include <QLineEdit>
#include "tests/features/chat/ui/chat_walkthrough.h"


using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

QStringList unreadIds(chat_ui::ConversationList *list)
{
    QStringList ids;
    for (const MessageChannelEntity &conversation : list->lists().channels + list->lists().dms) {
        if (channelHasUnread(conversation))
            ids << conversation.slackChannel->id.value_or(QString());
    }
    return ids;
}

} // namespace

TEST_F(ChatWalkthrough, TwoQuickPressesOfReadAllMarkEveryConversationRead)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ConversationSidebar *sidebar = program.screen->sidebar();
    chat_ui::ChatButton *readAll = sidebar->readAllButton();
    ASSERT_FALSE(unreadIds(sidebar->list()).isEmpty());
    ASSERT_TRUE(readAll->isVisible());
    grabStep(program.window, QStringLiteral("sidebar-01-unread"));

    // Two presses in a row.
    click(readAll, readAll->rect());
    click(readAll, readAll->rect());
    ASSERT_TRUE(test::spinUntil([&] { return unreadIds(sidebar->list()).isEmpty() && !readAll->isVisible(); }, 10s))
        << qPrintable(unreadIds(sidebar->list()).join(", ")) << readAll->isVisible();
    grabStep(program.window, QStringLiteral("sidebar-02-read"));
}

// Messages that arrive while the user reads another conversation mark theirs unread, and
// opening it reads it; the user's own message from elsewhere and one in the open
// conversation mark nothing.
TEST_F(ChatWalkthrough, AMessageArrivingInAnotherConversationMarksItUnreadUntilItIsOpened)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ConversationSidebar *sidebar = program.screen->sidebar();
    chat_ui::ConversationList *conversations = sidebar->list();
    click(sidebar->readAllButton(), sidebar->readAllButton()->rect());
    ASSERT_TRUE(test::spinUntil([&] { return unreadIds(conversations).isEmpty(); }, 10s));

    click(conversations->viewport(), conversations->rowRect(QStringLiteral("C1001")));
    chat_ui::ChatChannelView *view = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        view = program.screen->channelView();
        return view && view->isVisible() && !view->history()->entries().empty();
    }, 10s));

    const auto deliver = [&](const QString &channel, const QString &user, const QString &text) {
        program.container()->providers().read(chatRealtimeDispatcherProvider)->handleSlackRealtimePayload(QJsonObject{
            {"messageEventType", "slack"},
            {"_messageEvent", QJsonObject{{"type", "message"}, {"channel", channel}, {"user", user}, {"team", "T0DEMO"},
                                          {"text", text}, {"ts", demoTsForNow()}}}});
        return test::spinUntil([&] {
            return program.container()->providers().read(chatRealtimeDispatcherProvider)->pendingEvents() == 0;
        }, 10s);
    };
    struct Arrival {
        const char *channel;
        const char *user;
        QStringList unreadAfter;
    };
    const Arrival arrivals[] = {
        {"C1002", "U1001", {"C1002"}},          // #design, not open: unread
        {"C1002", "U1004", {"C1002"}},          // a second one changes nothing more
        {"C1003", "U0ME", {"C1002"}},           // the user's own message from another device
        {"C1001", "U1004", {"C1002"}},          // the open conversation, its newest end on screen
    };
    for (const Arrival &arrival : arrivals) {
        ASSERT_TRUE(deliver(QString::fromLatin1(arrival.channel), QString::fromLatin1(arrival.user),
                            QStringLiteral("Stand-up moved to 10:15")));
        ASSERT_TRUE(test::spinUntil([&] { return unreadIds(conversations) == arrival.unreadAfter; }, 5s))
            << arrival.channel << " " << arrival.user << ": " << qPrintable(unreadIds(conversations).join(", "));
    }
    EXPECT_TRUE(shownMessage(view->history(), QStringLiteral("Stand-up moved")).has_value());
    grabStep(program.window, QStringLiteral("sidebar-03-arrived"));

    click(conversations->viewport(), conversations->rowRect(QStringLiteral("C1002")));
    ASSERT_TRUE(test::spinUntil([&] {
        return program.screen->channelView() && program.screen->channelView()->conversation().slackChannel->id == "C1002"
               && unreadIds(conversations).isEmpty();
    }, 10s)) << qPrintable(unreadIds(conversations).join(", "));
    grabStep(program.window, QStringLiteral("sidebar-04-opened"));
}

// The tab's keys as a person uses them: Ctrl+F and R in the sidebar, Alt+Down and Alt+Up
// from the composer, and Ctrl+E, Ctrl+D, Ctrl+S and Ctrl+A on the hovered message.
TEST_F(ChatWalkthrough, TheTabsKeysSearchReadMoveEditDeleteReactAndReply)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    ui::RootHost &window = program.window;
    chat_ui::ConversationSidebar *sidebar = program.screen->sidebar();
    chat_ui::ConversationList *conversations = sidebar->list();

    // Ctrl+F searches; Escape ends the search; R reads everything.
    pressKey(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return sidebar->searchField()->isVisible() && sidebar->searchField()->hasFocus(); }, 5s));
    QTest::keyClicks(sidebar->searchField(), QStringLiteral("ran"));
    ASSERT_TRUE(test::spinUntil([&] { return conversations->lists().channels.size() == 1; }, 5s));
    EXPECT_EQ(conversations->lists().channels.first().customName, "random");
    QTest::keyClick(sidebar->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return conversations->lists().channels.size() == 3; }, 5s));
    ASSERT_FALSE(unreadIds(conversations).isEmpty());
    pressKey(window, Qt::Key_R);
    ASSERT_TRUE(test::spinUntil([&] { return unreadIds(conversations).isEmpty(); }, 10s));

    // Alt+Down and Alt+Up from the composer walk the conversations in the sidebar's order.
    click(conversations->viewport(), conversations->rowRect(QStringLiteral("C1002")));
    const auto openId = [&] {
        chat_ui::ChatChannelView *view = program.screen->channelView();
        return view ? view->conversation().slackChannel->id.value_or(QString()) : QString();
    };
    ASSERT_TRUE(test::spinUntil([&] { return openId() == "C1002"; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return program.screen->channelView()->composer()->editor()->hasFocus(); }, 5s));
    // The channels, then the direct messages.
    for (const auto &[key, expected] : {std::pair{Qt::Key_Down, "C1001"}, std::pair{Qt::Key_Down, "C1003"},
                                        std::pair{Qt::Key_Down, "D2001"}, std::pair{Qt::Key_Up, "C1003"},
                                        std::pair{Qt::Key_Up, "C1001"}}) {
        pressKey(window, key, Qt::AltModifier);
        ASSERT_TRUE(test::spinUntil([&, expected = expected] { return openId() == QLatin1String(expected); }, 5s))
            << expected << " " << qPrintable(openId());
    }
    chat_ui::ChatChannelView *view = program.screen->channelView();
    chat_ui::ChannelHistoryList *history = view->history();
    chat_ui::MessageComposer *composer = view->composer();
    ASSERT_TRUE(test::spinUntil([&] { return shownMessage(history, QStringLiteral("Works for me.")).has_value(); }, 10s));
    grabStep(window, QStringLiteral("keys-01-general"));

    // Ctrl+E on one's own message while typing: the text waits aside and comes back after
    // Escape. Ctrl+D while typing deletes nothing.
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(composer->editor(), QStringLiteral("draft words"));
    const QString mineTs = shownMessage(history, QStringLiteral("Works for me."))->slackMessage.ts.value();
    ASSERT_NO_FATAL_FAILURE(hoverMessage(history, mineTs));
    pressKey(window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return composer->editingTs == mineTs; }, 5s));
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("Works for me."));
    QTest::keyClick(composer->editor(), Qt::Key_Escape);
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("draft words"));
    ASSERT_NO_FATAL_FAILURE(hoverMessage(history, mineTs));
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(composer->editor()->hasFocus());
    pressKey(window, Qt::Key_D, Qt::ControlModifier);
    test::spin(200ms);
    EXPECT_TRUE(shownMessage(history, QStringLiteral("Works for me.")).has_value()) << "Ctrl+D deleted while typing";

    // Out of the composer (Escape takes the keys from it), Ctrl+D deletes the hovered
    // message of one's own, with its Undo.
    QTest::keyClick(composer->editor(), Qt::Key_Escape);
    ASSERT_FALSE(composer->editor()->hasFocus());
    ASSERT_NO_FATAL_FAILURE(hoverMessage(history, mineTs));
    pressKey(window, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return !shownMessage(history, QStringLiteral("Works for me.")); }, 5s));
    grabStep(window, QStringLiteral("keys-02-deleted"));
    // Another's message has no Ctrl+D or Ctrl+E.
    const QString othersTs = shownMessage(history, QStringLiteral("Deploy to staging"))->slackMessage.ts.value();
    ASSERT_NO_FATAL_FAILURE(hoverMessage(history, othersTs));
    pressKey(window, Qt::Key_D, Qt::ControlModifier);
    pressKey(window, Qt::Key_E, Qt::ControlModifier);
    test::spin(200ms);
    EXPECT_TRUE(shownMessage(history, QStringLiteral("Deploy to staging")).has_value());
    EXPECT_FALSE(composer->editingTs.has_value());

    // Ctrl+S opens the reaction picker for the hovered message; Ctrl+A its thread, which
    // Escape closes.
    ASSERT_NO_FATAL_FAILURE(hoverMessage(history, othersTs));
    pressKey(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return view->reactionPicker() && view->reactionPicker()->isVisible(); }, 5s));
    QTest::keyClicks(view->reactionPicker()->searchField(), QStringLiteral("rocket"));
    click(view->reactionPicker()->grid()->viewport(), view->reactionPicker()->emojiRect(QStringLiteral("rocket")));
    ASSERT_TRUE(test::spinUntil([&] {
        for (const MessageReactionEntity &reaction : messageReactions(*shownMessage(history, QStringLiteral("Deploy to staging"))))
            if (reaction.slackMessageReaction.name == "rocket")
                return true;
        return false;
    }, 10s));
    const QString questionTs = shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.ts.value();
    ASSERT_NO_FATAL_FAILURE(hoverMessage(history, questionTs));
    pressKey(window, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return view->threadView() && view->threadView()->isVisible(); }, 5s));
    grabStep(window, QStringLiteral("keys-03-thread"));
    view->threadView()->composer()->editor()->clearFocus();
    pressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return view->threadView() == nullptr; }, 5s));
}
