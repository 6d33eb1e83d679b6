#include "app/features/chat/module/chat_module.h"

#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/module/chat_account_actions.h"
#include "app/features/chat/module/chat_sidebar_glue.h"
#include "app/features/chat/module/chat_task_glue.h"
#include "app/features/chat/logic/chat_member_rows.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/tab_chat_selection.h"

namespace quorin {

startup::AppModule chatModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("chat");
    // Every container keeps the repository, the workspace lookups, the tabs' chat
    // selection and the realtime dispatch from the warm-up on: the shell hands each Slack
    // event to the dispatch, which must outlive every event it queued. The message lists
    // are made by the tabs that show a conversation.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(messageRepositoryProvider, [](const auto *, const auto &) {});
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(chatWorkspaceCacheProvider, [](const auto *, const auto &) {});
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(tabChatSelectionProvider, [](const auto *, const auto &) {});
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(chatRealtimeDispatcherProvider, [](const auto *, const auto &) {});
    });
    // The settings window's Slack connect and disconnect reach the conversation list.
    module.warmUp.keptAlive.push_back(followChatAccountActions);
    module.warmUp.keptAlive.push_back(handChatWorkspacesToSettings);
    // The sidebar follows the display options of the user record.
    module.warmUp.keptAlive.push_back(handSidebarOptionsToChat);
    module.warmUp.keptAlive.push_back(handChannelListTutorialToChat);
    module.warmUp.keptAlive.push_back(handAppHooksToChat);
    // A change of the conversation list updates the backend's membership rows and the
    // device's notification settings.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(memberRowUploadsProvider, [](const auto *, const auto &) {});
    });
    module.warmUp.keptAlive.push_back(followChatListWithNotifications);
    // "Create task" on a message opens the task feature's popups.
    module.warmUp.started.push_back(handChatTasksToTasks);
    return module;
}

} // namespace quorin
