#pragma once

#include <QString>

#include <optional>

namespace quorin {

// The tabs of the main window; per-tab controller families are keyed by it.
enum class TabType { home, messages, mail, calendar, inbox, task, global };

// The value name ("messages").
QString toString(TabType tab);
// The tab of a value name; none for an unknown name.
std::optional<TabType> tabTypeFromName(const QString &name);

} // namespace quorin
