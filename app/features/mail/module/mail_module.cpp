#include "app/features/mail/module/mail_module.h"

namespace quorin {

startup::AppModule mailModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("mail");
    return module;
}

} // namespace quorin
