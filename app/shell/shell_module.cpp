#include "app/shell/shell_module.h"

namespace quorin {

startup::AppModule shellModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("shell");
    return module;
}

} // namespace quorin
