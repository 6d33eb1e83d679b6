#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quorin {

// The tabs of the main window; per-tab controller families are keyed by it.
enum class TabType { home, messages, mail, calendar, inbox, task, global };

// The value names in declaration order: the one table behind toString, tabTypeFromName and
// the records' EnumNames<TabType> (app/core/record/tab_type_names.h).
inline constexpr std::array<const char *, 7> kTabTypeNames{"home", "messages", "mail", "calendar", "inbox", "task", "global"};
static_assert(kTabTypeNames.size() == static_cast<std::size_t>(TabType::global) + 1);

// The value name ("messages").
QString toString(TabType tab);
// The tab of a value name; none for an unknown name.
std::optional<TabType> tabTypeFromName(const QString &name);

} // namespace quorin
