#include "app/features/calendar/view/calendar_editing_hooks.h"

namespace quorin::calendar_view {

const state::Provider<std::shared_ptr<CalendarEditingHooks>> calendarEditingHooksProvider{
    QStringLiteral("calendarEditingHooksProvider"), [](state::Ref &) { return std::make_shared<CalendarEditingHooks>(); }};

} // namespace quorin::calendar_view
