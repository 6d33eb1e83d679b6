// "Read All" in the started program's messages tab, signed out: two quick presses mark
// every conversation of the sample workspace read.

#include "app/features/chat/ui/chat_button.h"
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
