#include "app/core/tab_type.h"

#include <array>

namespace quorin {

namespace {
const std::array<const char *, 7> kNames{"home", "messages", "mail", "calendar", "inbox", "task", "global"};
}

QString toString(TabType tab)
{
    return QLatin1String(kNames[static_cast<size_t>(tab)]);
}

std::optional<TabType> tabTypeFromName(const QString &name)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i]))
            return static_cast<TabType>(i);
    }
    return std::nullopt;
}

} // namespace quorin
