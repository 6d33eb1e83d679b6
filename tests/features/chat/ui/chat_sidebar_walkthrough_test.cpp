// "Read All" in the started program's messages tab, signed out: two quick presses mark
// every conversation of the sample workspace read.

#include "app/features/chat/data/demo_message_datasource.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/thread/thread_view.h"

#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/preferences/application/preference_screen_type.h"
#include "app/features/preferences/ui/chat_settings_page.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

#include <QJsonObject>
#include <QLineEdit>
#include "tests/features/chat/ui/chat_walkthrough.h"


using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

QStringList idsOf(const QList<MessageChannelEntity> &conversations)
{
    QStringList ids;
    for (const MessageChannelEntity &conversation : conversations)
        ids << conversation.slackChannel->id.value_or(QString());
    return ids;
}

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
    // The sample is one workspace whose chat tutorial is done: rows show their kind, and
    // no card leads to the channel list's settings.
    EXPECT_FALSE(sidebar->list()->showsWorkspaceIcons());
    EXPECT_TRUE(sidebar->list()->workspaceIconRect(QStringLiteral("C1001")).isEmpty());
    EXPECT_TRUE(sidebar->list()->tutorialButtonRect().isEmpty());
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
    // The channels, then the direct messages, in a ring: before the first channel comes
    // the last direct message, after it the first channel again.
    ASSERT_EQ(idsOf(conversations->lists().dms), (QStringList{"D2001", "D2002"}));
    for (const auto &[key, expected] : {std::pair{Qt::Key_Down, "C1001"}, std::pair{Qt::Key_Down, "C1003"},
                                        std::pair{Qt::Key_Down, "D2001"}, std::pair{Qt::Key_Up, "C1003"},
                                        std::pair{Qt::Key_Up, "C1001"}, std::pair{Qt::Key_Up, "C1002"},
                                        std::pair{Qt::Key_Up, "D2002"}, std::pair{Qt::Key_Down, "C1002"},
                                        std::pair{Qt::Key_Down, "C1001"}}) {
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

namespace {

void clickWidget(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QPointer<QWidget> held(widget);
    QTest::mouseMove(widget, widget->rect().center());
    ASSERT_TRUE(held) << "the page was rebuilt under the pointer";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// The settings window opened on its Chat page from the sidebar's "Edit channel lists".
preferences::ChatSettingsPage *openChatSettings(ui::RootHost &window, chat_ui::ConversationSidebar *sidebar)
{
    clickWidget(sidebar->preferencesButton());
    ui::OptionList *menu = nullptr;
    if (!test::spinUntil([&] {
            ui::Route *top = window.topRoute();
            menu = top ? top->findChild<ui::OptionList *>() : nullptr;
            return menu && menu->isVisible() && menu->rows().size() == 2;
        }, 5s)) {
        ADD_FAILURE() << "no menu of the sidebar's preferences";
        return nullptr;
    }
    clickWidget(menu->rows().at(0));
    preferences::PreferenceWindow *settings = nullptr;
    if (!test::spinUntil([&] { return (settings = preferences::openedPreferenceWindow()) && settings->isVisible(); }, 5s)) {
        ADD_FAILURE() << "no settings window";
        return nullptr;
    }
    preferences::ChatSettingsPage *page = nullptr;
    test::spinUntil([&] {
        page = qobject_cast<preferences::ChatSettingsPage *>(settings->currentPage());
        return page && page->isVisible() && page->workspaceBlock(QStringLiteral("T0DEMO"));
    }, 10s);
    return page;
}

// Picks `option` in the drop-down of the Chat page's row `caption`.
void choose(preferences::ChatSettingsPage *page, const QString &caption, const QString &option)
{
    preferences::PreferenceWindow *settings = preferences::openedPreferenceWindow();
    ASSERT_TRUE(settings);
    // The person's pointer goes to the settings window, which comes to the front; the page
    // builds itself again after each change of the records it shows, so the drop-down is
    // looked up as it stands when the pointer reaches it.
    QApplication::setActiveWindow(settings);
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        test::spin(100ms);
        QWidget *row = settings->currentPage()->findChild<QWidget *>(caption);
        ASSERT_TRUE(row) << qPrintable(caption);
        auto *dropdown = row->findChild<ui::PopupAnchor *>();
        ASSERT_TRUE(dropdown);
        QPointer<QWidget> button(dropdown->button());
        QTest::mouseMove(button, button->rect().center());
        if (!button)
            continue;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        opened = true;
    }
    ASSERT_TRUE(opened);
    ui::OptionList *list = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        ui::Route *top = settings->root()->topRoute();
        list = top ? top->findChild<ui::OptionList *>() : nullptr;
        return list && list->isVisible();
    }, 5s));
    for (ui::QuorinButton *choice : list->rows()) {
        if (choice->findChild<ui::TextLabel *>() && choice->findChild<ui::TextLabel *>()->text() == option) {
            clickWidget(choice);
            return;
        }
    }
    FAIL() << "no option " << qPrintable(option) << " under " << qPrintable(caption);
    Q_UNUSED(page);
}

} // namespace

// The settings window's Chat page drives the sidebar, live: a hidden channel leaves it,
// "Unread only" keeps the unread conversations and the open one, "Most recent" orders the
// channels by their latest message; a search lists read ones again.
TEST_F(ChatWalkthrough, TheSidebarFollowsTheChatPageAfterEachChange)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ConversationSidebar *sidebar = program.screen->sidebar();
    chat_ui::ConversationList *conversations = sidebar->list();
    const auto channels = [&] { return idsOf(conversations->lists().channels); };
    const auto dms = [&] { return idsOf(conversations->lists().dms); };
    // By name: #design, #general, #random.
    ASSERT_EQ(channels(), (QStringList{"C1002", "C1001", "C1003"}));
    const QStringList allDms = dms();
    ASSERT_NO_FATAL_FAILURE(openConversation(program.screen, QStringLiteral("C1001")));
    const QStringList unreadBefore = unreadIds(conversations);
    grabStep(program.window, QStringLiteral("options-01-before"));

    preferences::ChatSettingsPage *page = openChatSettings(program.window, sidebar);
    ASSERT_TRUE(page);
    // #random hidden: gone from the sidebar at once.
    clickWidget(page->workspaceBlock(QStringLiteral("T0DEMO"))->findChild<ui::QuorinButton *>(QStringLiteral("channels")));
    ui::QuorinButton *random = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        random = page->workspaceBlock(QStringLiteral("T0DEMO"))->findChild<ui::QuorinButton *>(QStringLiteral("channels:C1003"));
        return random && random->isVisible();
    }, 5s));
    clickWidget(random);
    ASSERT_TRUE(test::spinUntil([&] { return channels() == QStringList{"C1002", "C1001"}; }, 5s)) << qPrintable(channels().join(u','));
    EXPECT_EQ(dms(), allDms);

    // Channels unread only: #general stays as the open one, #design only while unread.
    ASSERT_NO_FATAL_FAILURE(choose(page, QStringLiteral("Show channels"), QStringLiteral("Unread only")));
    QStringList unreadChannels{"C1001"};
    if (unreadBefore.contains(u"C1002"))
        unreadChannels.prepend(QStringLiteral("C1002"));
    ASSERT_TRUE(test::spinUntil([&] { return channels() == unreadChannels; }, 5s)) << qPrintable(channels().join(u','));

    // DMs unread only, then every conversation read with "Read All": only the open one stays.
    ASSERT_NO_FATAL_FAILURE(choose(page, QStringLiteral("Show DMs"), QStringLiteral("Unread only")));
    QStringList unreadDms;
    for (const QString &id : allDms)
        if (unreadBefore.contains(id))
            unreadDms << id;
    ASSERT_TRUE(test::spinUntil([&] { return dms() == unreadDms; }, 5s)) << qPrintable(dms().join(u','));
    ASSERT_FALSE(unreadIds(conversations).isEmpty()) << "the sample has an unread conversation to read";
    grabStep(program.window, QStringLiteral("options-02-unread-only"));
    ASSERT_TRUE(sidebar->readAllButton()->isVisible());
    click(sidebar->readAllButton(), sidebar->readAllButton()->rect());
    ASSERT_TRUE(test::spinUntil([&] { return channels() == QStringList{"C1001"} && dms().isEmpty(); }, 10s))
        << qPrintable(channels().join(u',')) << " / " << qPrintable(dms().join(u','));

    // Back in the main window, a search lists the read ones again; Escape ends it and
    // the filter is back.
    QApplication::setActiveWindow(&program.window);
    click(sidebar->searchButton(), sidebar->searchButton()->rect());
    ASSERT_TRUE(test::spinUntil([&] { return sidebar->searchField()->hasFocus(); }, 5s));
    QTest::keyClicks(sidebar->searchField(), QStringLiteral("e"));
    ASSERT_TRUE(test::spinUntil([&] { return channels() == QStringList{"C1002", "C1001"}; }, 5s)) << qPrintable(channels().join(u','));
    QTest::keyClick(sidebar->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return channels() == QStringList{"C1001"}; }, 5s)) << qPrintable(channels().join(u','));

    // Every channel again and #random shown again, by name; then newest first, where a
    // message arriving in #random brings it to the top.
    ASSERT_NO_FATAL_FAILURE(choose(page, QStringLiteral("Show channels"), QStringLiteral("All")));
    clickWidget(page->workspaceBlock(QStringLiteral("T0DEMO"))->findChild<ui::QuorinButton *>(QStringLiteral("hidden")));
    ui::QuorinButton *shown = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        shown = page->workspaceBlock(QStringLiteral("T0DEMO"))->findChild<ui::QuorinButton *>(QStringLiteral("hidden:C1003"));
        return shown && shown->isVisible();
    }, 5s));
    clickWidget(shown);
    ASSERT_TRUE(test::spinUntil([&] { return channels() == QStringList{"C1002", "C1001", "C1003"}; }, 5s))
        << qPrintable(channels().join(u','));
    ASSERT_NO_FATAL_FAILURE(choose(page, QStringLiteral("Sort channels"), QStringLiteral("Most recent")));
    auto &dispatcher = *program.container()->providers().read(chatRealtimeDispatcherProvider);
    dispatcher.handleSlackRealtimePayload(QJsonObject{
        {"messageEventType", "slack"},
        {"_messageEvent", QJsonObject{{"type", "message"}, {"channel", "C1003"}, {"user", "U1001"}, {"team", "T0DEMO"},
                                      {"text", "Lunch at noon?"}, {"ts", demoTsForNow()}}}});
    ASSERT_TRUE(test::spinUntil([&] { return dispatcher.pendingEvents() == 0; }, 10s));
    QList<MessageChannelEntity> byRecent;
    for (const MessageChannelEntity &conversation :
         program.container()->providers().notifier(messageChannelListControllerProvider)->allConversations())
        if (!conversation.slackChannel->isIm.value_or(false) && !conversation.slackChannel->isMpim.value_or(false)
            && !conversation.customName.value_or(QString()).isEmpty())
            byRecent << conversation;
    std::sort(byRecent.begin(), byRecent.end(), [](const MessageChannelEntity &a, const MessageChannelEntity &b) {
        return a.slackChannel->lastUpdated.value_or(QDateTime()) > b.slackChannel->lastUpdated.value_or(QDateTime());
    });
    ASSERT_EQ(idsOf(byRecent).value(0), "C1003");
    ASSERT_TRUE(test::spinUntil([&] { return channels() == idsOf(byRecent); }, 5s))
        << qPrintable(channels().join(u',')) << " / " << qPrintable(idsOf(byRecent).join(u','));
    grabStep(program.window, QStringLiteral("options-03-most-recent"));
}
