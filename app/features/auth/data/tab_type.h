#pragma once

#include "app/core/tab_type.h"
#include "app/features/auth/data/enum_names.h"

namespace quorin {

// The stored names of the tabs, for the records' strict reads.

template <>
struct EnumNames<TabType> {
    static constexpr const char *typeName = "TabType";
    static constexpr std::array names{"home", "messages", "mail", "calendar", "inbox", "task", "global"};
};
static_assert(EnumNames<TabType>::names.size() == static_cast<std::size_t>(TabType::global) + 1);

} // namespace quorin
