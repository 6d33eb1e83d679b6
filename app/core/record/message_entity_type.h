#pragma once

#include "app/core/record/enum_names.h"

#include <array>

namespace quorin {

// The provider of a chat message; tasks linked to a message keep it too. Slack is the only one.
enum class MessageEntityType { slack };

template <>
struct EnumNames<MessageEntityType> {
    static constexpr const char *typeName = "MessageEntityType";
    static constexpr std::array names{"slack"};
};

} // namespace quorin
