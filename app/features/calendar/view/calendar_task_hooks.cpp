/*
 * Supplies the task hooks holder, default-constructed, so its std::function members stay empty
 * until filled.
 */
#include "app/features/calendar/view/calendar_task_hooks.h"

namespace quorin::calendar_view {

const state::Provider<std::shared_ptr<CalendarTaskHooks>> calendarTaskHooksProvider{
    QStringLiteral("calendarTaskHooksProvider"), [](state::Ref &) { return std::make_shared<CalendarTaskHooks>(); }};

} // namespace quorin::calendar_view
