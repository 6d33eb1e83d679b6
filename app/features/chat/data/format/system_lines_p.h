#pragma once

#include "app/features/chat/data/chat_enums.h"

#include <QString>

#include <optional>

namespace quorin::system_lines {

// The one-line notice of a join, leave, archive or unarchive message in a conversation
// called `name` ("joined #general"), or nothing for other messages.
std::optional<QString> noticeFor(const std::optional<SlackMessageEntitySubtype> &subtype, const QString &name);

} // namespace quorin::system_lines
