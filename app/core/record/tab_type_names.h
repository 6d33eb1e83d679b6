#pragma once

#include "app/core/record/enum_names.h"
#include "app/core/tab_type.h"

namespace quorin {

// The records read and write tabs by the names TabType itself uses.
template <>
struct EnumNames<TabType> {
    static constexpr const char *typeName = "TabType";
    static constexpr const auto &names = kTabTypeNames;
};

} // namespace quorin
