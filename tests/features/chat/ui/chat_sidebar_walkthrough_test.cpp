// "Read All" in the started program's messages tab, signed out: two quick presses mark
// every conversation of the sample workspace read.

#include "app/features/chat/data/demo_message_datasource.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/chat_button.h"

#include <QJsonObject>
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
