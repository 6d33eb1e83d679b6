// The messages tab of the started program, signed out, as a new user walks it: the
// sample workspace's sidebar, a channel's history, a message with a mention, bold text and
// an emoji sent from the composer, a reaction, a thread and its reply, and the new-message
// pill when a message arrives while older ones are read.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/state/provider.h"
#include "app/features/chat/data/demo_message_datasource.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/channel/new_message_pill.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/sidebar/chat_tab_screen.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/features/chat/ui/thread/thread_view.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/app_theme.h"
#include "app/ui/design_system.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/features/chat/ui/chat_walkthrough.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

using namespace chat_walkthrough;

std::optional<qint64> reactionCount(const MessageEntity &message, const QString &name, bool *mine, const QString &me)
{
    for (const MessageReactionEntity &reaction : messageReactions(message)) {
        if (reaction.slackMessageReaction.name == name) {
            *mine = reaction.slackMessageReaction.users.value_or(QStringList()).contains(me);
            return reaction.slackMessageReaction.count;
        }
    }
    return std::nullopt;
}

void walk(const QString &prefix)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;

    // 1. Ctrl+4: the messages tab with the sample workspace's conversations.
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatTabScreen *screen = program.screen;
    chat_ui::ConversationList *conversations = screen->sidebar()->list();
    QStringList channelNames;
    for (const MessageChannelEntity &channel : conversations->lists().channels)
        channelNames << channel.customName.value_or(QString());
    EXPECT_EQ(channelNames, (QStringList{"design", "general", "random"}));
    EXPECT_TRUE(screen->sidebar()->readAllButton()->isVisible());
    grabStep(window, prefix + QStringLiteral("01-sidebar"));

    // 2. The search narrows the list as it is typed; Escape brings every conversation back.
    QTest::mouseClick(screen->sidebar()->searchButton(), Qt::LeftButton);
    QTest::keyClicks(screen->sidebar()->searchField(), QStringLiteral("ki"));
    ASSERT_TRUE(test::spinUntil([&] {
        return conversations->lists().channels.isEmpty() && conversations->lists().dms.size() == 1;
    }, 5s));
    EXPECT_EQ(conversations->lists().dms.first().customName, "Kim Tanaka");
    grabStep(window, prefix + QStringLiteral("02-search"));
    QTest::keyClick(screen->sidebar()->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return conversations->lists().channels.size() == 3; }, 5s));

    // 3. #general: its history with authors, reactions, a thread and the "New" marker; it
    // is read once its newest message is on screen.
    click(conversations->viewport(), conversations->rowRect(QStringLiteral("C1001")));
    chat_ui::ChatChannelView *view = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        view = screen->channelView();
        return view && view->isVisible() && shownTexts(view->history()).size() == 13;
    }, 10s));
    chat_ui::ChannelHistoryList *history = view->history();
    EXPECT_EQ(view->title()->text(), "# general");
    EXPECT_EQ(shownTexts(history).last(), "Lunch at the noodle place at 12:30? Reply here if you join.");
    bool newMarker = false;
    for (const chat_ui::HistoryEntry &entry : history->entries())
        newMarker = newMarker || (entry.showsNew && entry.message.slackMessage.text == "Retro notes are up, thanks everyone for the input.");
    EXPECT_TRUE(newMarker);
    EXPECT_LT(history->paintedRowCount(), static_cast<int>(history->entries().size()));
    const auto channels = test::runningContainer(gate)->providers().notifier(messageChannelListControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return !channelHasUnread(*channels->findChannel("C1001")); }, 5s));
    grabStep(window, prefix + QStringLiteral("03-general"));

    // 4. A message with a mention ("@ki", Enter), bold text and an emoji from the picker.
    chat_ui::MessageComposer *composer = view->composer();
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(composer->editor(), QStringLiteral("Count me in @ki"));
    ASSERT_TRUE(test::spinUntil([&] { return composer->mentionPopup()->isVisible(); }, 5s));
    ASSERT_FALSE(composer->mentionPopup()->candidates().isEmpty());
    EXPECT_EQ(composer->mentionPopup()->candidates().first().label, "Kim");
    grabStep(window, prefix + QStringLiteral("04-mention-popup"));
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    EXPECT_FALSE(composer->mentionPopup()->isVisible());
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("Count me in \u200B@Kim\u200B "));
    QTest::keyClick(composer->editor(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(composer->editor(), QStringLiteral("for sure"));
    QTest::keyClick(composer->editor(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(composer->editor(), QStringLiteral(" "));
    QTest::mouseClick(composer->emojiButton(), Qt::LeftButton);
    chat_ui::EmojiPicker *picker = composer->emojiPicker();
    ASSERT_TRUE(picker && picker->isVisible());
    // The search reads the emoji's names ("party popper"), not its short codes.
    QTest::keyClicks(picker->searchField(), QStringLiteral("party"));
    const QRect tada = picker->emojiRect(QStringLiteral("tada"));
    grabStep(window, prefix + QStringLiteral("05-emoji-picker"));
    click(picker->grid()->viewport(), tada);
    ASSERT_FALSE(picker->isVisible());
    EXPECT_TRUE(composer->editor()->toPlainText().endsWith(QStringLiteral("🎉")));
    EXPECT_TRUE(composer->html().contains(QStringLiteral("<strong>for sure</strong>")));
    grabStep(window, prefix + QStringLiteral("06-composed"));
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<MessageEntity> sent = shownMessage(history, QStringLiteral("Count me in"));
        return sent && !sent->slackMessage.isLocalTempMessage.value_or(false);
    }, 10s));
    EXPECT_TRUE(composer->editor()->toPlainText().isEmpty());
    const MessageEntity sent = *shownMessage(history, QStringLiteral("Count me in"));
    EXPECT_EQ(shownTexts(history).last(), sent.slackMessage.text);
    EXPECT_EQ(sent.slackMessage.user, "U0ME");
    // The mention went as a mention of Kim, the bold text as bold, the emoji as text.
    const QString blocksText = QString::fromUtf8(
        QJsonDocument(messageEntityToJson(sent).value("_slackMessage").toObject().value("blocks").toArray()).toJson());
    EXPECT_TRUE(blocksText.contains(QStringLiteral("\"user_id\": \"U1001\""))) << qPrintable(blocksText);
    EXPECT_TRUE(blocksText.contains(QStringLiteral("\"bold\": true"))) << qPrintable(blocksText);
    EXPECT_TRUE(blocksText.contains(QStringLiteral("🎉")));
    EXPECT_LT(qAbs(messageDateTime(sent)->secsTo(QDateTime::currentDateTime())), 120);
    grabStep(window, prefix + QStringLiteral("07-sent"));

    // 5. A reaction: the "tada" chip of Kim's deploy message counts the user too.
    const QString deployTs = shownMessage(history, QStringLiteral("Deploy to staging"))->slackMessage.ts.value();
    history->scrollToMessage(deployTs);
    test::spin(100ms);
    history->viewport()->repaint();
    click(history->viewport(), history->reactionRect(deployTs, QStringLiteral("tada")));
    ASSERT_TRUE(test::spinUntil([&] {
        bool mine = false;
        return reactionCount(*shownMessage(history, QStringLiteral("Deploy to staging")), "tada", &mine, "U0ME") == 4 && mine;
    }, 10s));
    // And one from the hover bar's picker: "+1" on the wifi notice.
    const QString wifiTs = shownMessage(history, QStringLiteral("Heads up"))->slackMessage.ts.value();
    QTest::mouseMove(history->viewport(), history->messageRect(wifiTs).center());
    history->viewport()->repaint();
    click(history->viewport(), history->hoverActionRect(wifiTs, QString::fromLatin1(chat_ui::ChannelHistoryList::kActionReact)));
    ASSERT_TRUE(view->reactionPicker() && view->reactionPicker()->isVisible());
    QTest::keyClicks(view->reactionPicker()->searchField(), QStringLiteral("thumbs up"));
    click(view->reactionPicker()->grid()->viewport(), view->reactionPicker()->emojiRect(QStringLiteral("+1")));
    ASSERT_TRUE(test::spinUntil([&] {
        bool mine = false;
        return reactionCount(*shownMessage(history, QStringLiteral("Heads up")), "+1", &mine, "U0ME") == 1 && mine;
    }, 10s));
    history->viewport()->repaint();
    grabStep(window, prefix + QStringLiteral("08-reacted"));

    // 6. The thread of Priya's question, and a reply to it.
    const QString questionTs = shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.ts.value();
    history->scrollToMessage(questionTs);
    history->viewport()->repaint();
    click(history->viewport(), history->repliesRect(questionTs));
    chat_ui::ThreadView *thread = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        thread = view->threadView();
        return thread && thread->isVisible() && shownTexts(thread->replies()).size() == 3;
    }, 10s));
    EXPECT_EQ(shownTexts(thread->replies()).first(), "Can someone review the onboarding copy before lunch?");
    grabStep(window, prefix + QStringLiteral("09-thread"));
    QTest::keyClicks(thread->composer()->editor(), QStringLiteral("Fixed the typo, thanks!"));
    QTest::keyClick(thread->composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] {
        return shownTexts(thread->replies()).size() == 4
               && shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.replyCount == 3;
    }, 10s));
    EXPECT_EQ(shownTexts(thread->replies()).last(), "Fixed the typo, thanks!");
    grabStep(window, prefix + QStringLiteral("10-replied"));
    QTest::mouseClick(thread->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return view->threadView() == nullptr; }, 5s));

    // 7. Scrolled up to older messages, a message arrives: the pill says so, and takes
    // the user back to the newest end.
    history->scrollToNewest();
    for (int i = 0; i < 20 && history->offsetFromNewest() < 200; ++i) {
        QWheelEvent wheel(QPointF(100, 100), history->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(history->viewport(), &wheel);
    }
    ASSERT_GE(history->offsetFromNewest(), 200);
    EXPECT_FALSE(view->pill()->isVisible());
    const QString arrivingTs = demoTsForNow();
    test::runningContainer(gate)->providers().read(chatRealtimeDispatcherProvider)->handleSlackRealtimePayload(QJsonObject{
        {"messageEventType", "slack"},
        {"_messageEvent", QJsonObject{{"type", "message"}, {"channel", "C1001"}, {"user", "U1004"}, {"team", "T0DEMO"},
                                      {"text", "Pizza is here, kitchen on the 3rd floor!"}, {"ts", arrivingTs}}}});
    ASSERT_TRUE(test::spinUntil([&] { return view->pill()->isVisible(); }, 10s));
    EXPECT_EQ(view->pill()->text(), "New Message");
    EXPECT_NEAR(view->pill()->geometry().center().x(), history->width() / 2, 2);
    EXPECT_GE(history->offsetFromNewest(), 200);
    grabStep(window, prefix + QStringLiteral("11-pill"));
    click(view->pill(), view->pill()->rect());
    ASSERT_TRUE(test::spinUntil([&] { return history->isAtNewestEnd() && !view->pill()->isVisible(); }, 5s));
    EXPECT_EQ(shownTexts(history).last(), "Pizza is here, kitchen on the 3rd floor!");
    grabStep(window, prefix + QStringLiteral("12-newest"));

    // 8. Editing a message of the user's own puts unsent text aside and gives it back:
    // after Escape, and after the edit went.
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(composer->editor(), QStringLiteral("half a thought"));
    const QString sentTs = sent.slackMessage.ts.value();
    history->scrollToMessage(sentTs);
    QTest::mouseMove(history->viewport(), history->messageRect(sentTs).center());
    history->viewport()->repaint();
    click(history->viewport(), history->hoverActionRect(sentTs, QString::fromLatin1(chat_ui::ChannelHistoryList::kActionEdit)));
    ASSERT_TRUE(test::spinUntil([&] { return composer->editor()->toPlainText().startsWith(QStringLiteral("Count me in")); }, 5s));
    EXPECT_EQ(composer->editingTs, sentTs);
    grabStep(window, prefix + QStringLiteral("13-editing"));
    QTest::keyClick(composer->editor(), Qt::Key_Escape);
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("half a thought"));
    EXPECT_FALSE(composer->editingTs.has_value());
    click(history->viewport(), history->hoverActionRect(sentTs, QString::fromLatin1(chat_ui::ChannelHistoryList::kActionEdit)));
    ASSERT_TRUE(test::spinUntil([&] { return composer->editingTs == sentTs; }, 5s));
    composer->editor()->selectAll();
    QTest::keyClicks(composer->editor(), QStringLiteral("Count me in, see you there"));
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] {
        const std::optional<MessageEntity> edited = shownMessage(history, QStringLiteral("Count me in"));
        return edited && edited->slackMessage.text == "Count me in, see you there";
    }, 10s));
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("half a thought"));
    EXPECT_EQ(shownMessage(history, QStringLiteral("Count me in"))->slackMessage.ts, sentTs);

    // 9. Deleting asks for nothing but offers Undo; the message goes for good once the
    // Undo is no longer offered.
    const QString mineTs = shownMessage(history, QStringLiteral("Works for me."))->slackMessage.ts.value();
    const auto deleteMine = [&] {
        history->scrollToMessage(mineTs);
        QTest::mouseMove(history->viewport(), history->messageRect(mineTs).center());
        history->viewport()->repaint();
        click(history->viewport(), history->hoverActionRect(mineTs, QString::fromLatin1(chat_ui::ChannelHistoryList::kActionDelete)));
    };
    deleteMine();
    ASSERT_TRUE(test::spinUntil([&] { return !shownMessage(history, QStringLiteral("Works for me.")); }, 5s));
    ui::QuorinButton *undo = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (ui::TextLabel *label : window.findChildren<ui::TextLabel *>()) {
            if (label->text() == QLatin1String("Undo") && label->isVisible())
                undo = qobject_cast<ui::QuorinButton *>(label->parentWidget());
        }
        return undo != nullptr;
    }, 5s));
    grabStep(window, prefix + QStringLiteral("14-deleted-undo"));
    QTest::mouseClick(undo, Qt::LeftButton, Qt::NoModifier, undo->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return shownMessage(history, QStringLiteral("Works for me.")).has_value(); }, 5s));
    test::spin(std::chrono::milliseconds(ui::SnackOverlay::kRestMs + 800));
    EXPECT_TRUE(shownMessage(history, QStringLiteral("Works for me.")).has_value()) << "an undone delete stays undone";
    deleteMine();
    ASSERT_TRUE(test::spinUntil([&] {
        const auto list = test::runningContainer(gate)->providers().notifier(messageListControllerProvider(TabType::messages));
        return !list->containsMessage(mineTs);
    }, 15s));
    EXPECT_FALSE(shownMessage(history, QStringLiteral("Works for me.")).has_value());

    // 10. Dark: the open screens follow the theme at once.
    const auto lightness = [&](QWidget *widget, QPoint at) {
        return window.grab().toImage().pixelColor(widget->mapTo(&window, at)).lightness();
    };
    const int historyLight = lightness(history->viewport(), QPoint(history->viewport()->width() - 30, 10));
    const int sidebarLight = lightness(conversations->viewport(), QPoint(conversations->viewport()->width() - 10,
                                                                         conversations->viewport()->height() - 10));
    const ui::ThemeMode themeBefore = ui::UiGlobals::themeMode();
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    // The window fades to the new theme; a busy machine takes longer than the fade's own time.
    const auto darkened = [&] {
        return lightness(history->viewport(), QPoint(history->viewport()->width() - 30, 10)) < historyLight - 80
            && lightness(conversations->viewport(), QPoint(conversations->viewport()->width() - 10,
                                                           conversations->viewport()->height() - 10))
            < sidebarLight - 80;
    };
    EXPECT_TRUE(test::spinUntil(darkened, 5s)) << "the history and the sidebar turn dark";
    grabStep(window, prefix + QStringLiteral("15-dark"));
    history->scrollToMessage(questionTs);
    history->viewport()->repaint();
    click(history->viewport(), history->repliesRect(questionTs));
    ASSERT_TRUE(test::spinUntil([&] { return view->threadView() && shownTexts(view->threadView()->replies()).size() == 4; }, 10s));
    grabStep(window, prefix + QStringLiteral("16-dark-thread"));
    ui::UiGlobals::setThemeMode(themeBefore);
}

TEST_F(ChatWalkthrough, ANewUserReadsSendsReactsRepliesAndFollowsThePillInTheSampleWorkspace)
{
    walk(QStringLiteral("light-"));
}

} // namespace
