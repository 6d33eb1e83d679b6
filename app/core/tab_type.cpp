/*
 * Turns tab values into names and back by position in kTabTypeNames, so that table must keep the
 * enum's order.
 */
#include "app/core/tab_type.h"

namespace quorin {

QString toString(TabType tab)
{
    const auto index = static_cast<std::size_t>(tab);
    // A value past the table comes back as its number, 9 as "9".
    return index < kTabTypeNames.size() ? QString(QLatin1String(kTabTypeNames[index])) : QString::number(index);
}

std::optional<TabType> tabTypeFromName(const QString &name)
{
    for (std::size_t i = 0; i < kTabTypeNames.size(); ++i) {
        if (name == QLatin1String(kTabTypeNames[i]))
            return static_cast<TabType>(i);
    }
    return std::nullopt;
}

} // namespace quorin
