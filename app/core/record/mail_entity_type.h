#pragma once

#include "app/core/record/enum_names.h"

#include <array>

namespace quorin {

// The provider of a mail, a mail address or a mail account; tasks made from a mail keep it too.
enum class MailEntityType { google, microsoft };

template <>
struct EnumNames<MailEntityType> {
    static constexpr const char *typeName = "MailEntityType";
    static constexpr std::array names{"google", "microsoft"};
};

} // namespace quorin
