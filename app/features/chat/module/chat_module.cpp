#include "app/features/chat/module/chat_module.h"

namespace quorin {

startup::AppModule chatModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("chat");
    return module;
}

} // namespace quorin
