#pragma once

#include "app/core/record/enum_names.h"

#include <array>
#include <cstddef>

namespace quorin {

// What the task lists do with a task once it is done: the user's setting, stored in the
// user record as "show", "hide" or "delete".
enum class CompletedTaskOptionType { show, hide, delete_ };

template <> struct EnumNames<CompletedTaskOptionType> {
    static constexpr const char *typeName = "CompletedTaskOptionType";
    static constexpr std::array names{"show", "hide", "delete"};
};
static_assert(EnumNames<CompletedTaskOptionType>::names.size() == static_cast<std::size_t>(CompletedTaskOptionType::delete_) + 1);

} // namespace quorin
