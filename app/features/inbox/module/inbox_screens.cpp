#include "app/features/inbox/module/inbox_screens.h"

namespace quorin::inbox {

void addInboxScreens(startup::AppModule &)
{
}

} // namespace quorin::inbox
