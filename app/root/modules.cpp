/*
 * Gathers the feature, database, window and update modules into the one ordered list that start-up
 * works from. The order carries meaning: a module that relies on what another sets up must stand
 * after it, so moving a line can break start-up even though it still compiles.
 */
#include "app/root/modules.h"

#include "app/core/backend/backend_start.h"
#include "app/core/update/update_module.h"
#include "app/core/window/window_module.h"
#include "app/db/module/database_module.h"
#include "app/features/auth/module/auth_module.h"
#include "app/features/task/module/task_module.h"
#include "app/features/time_saved/module/time_saved_module.h"
#include "app/features/calendar/module/calendar_module.h"
#include "app/features/chat/module/chat_module.h"
#include "app/features/inbox/module/inbox_module.h"
#include "app/features/mail/module/mail_module.h"
#include "app/features/preferences/module/preferences_module.h"
#include "app/shell/shell_module.h"

namespace quorin::root {

std::vector<startup::AppModule> appModules()
{
    // Each call builds the modules anew, and the braces evaluate them from top to bottom.
    return {
        window::windowModule(),
        backend::backendModule(),
        authModule(),
        calendarModule(),
        taskModule(),
        db::databaseModule(), // after the task module, which sets the notice presenter
        chatModule(),
        mailModule(),
        inbox::inboxModule(), // after mail and chat, whose application layers it reads
        timeSavedModule(),
        preferencesModule(),
        shellModule(),
        update::updateModule(),
    };
}

} // namespace quorin::root
