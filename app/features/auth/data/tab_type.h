#pragma once

#include "app/features/auth/data/enum_names.h"

namespace quorin {

// The tabs of the main window; the per-tab controller families are keyed by it.
enum class TabType { home, messages, mail, calendar, inbox, task, global };

template <>
struct EnumNames<TabType> {
    static constexpr const char *typeName = "TabType";
    static constexpr std::array names{"home", "messages", "mail", "calendar", "inbox", "task", "global"};
};
static_assert(EnumNames<TabType>::names.size() == static_cast<std::size_t>(TabType::global) + 1);

} // namespace quorin
