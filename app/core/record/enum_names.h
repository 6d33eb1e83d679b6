#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace quorin {

// Name table of an enumeration whose values are declared 0, 1, 2, ... in the order of
// `names`. Every record enumeration specialises it next to its declaration:
//   template <> struct EnumNames<ThemeMode> { static constexpr const char *typeName = "ThemeMode";
//                                             static constexpr std::array names{"system", ...}; };
template <typename E>
struct EnumNames;

// The value name, as stored in JSON ("mostRecent").
template <typename E>
QString enumName(E value)
{
    const auto index = static_cast<std::size_t>(value);
    const auto &names = EnumNames<E>::names;
    // Only a value cast from outside the declared range can miss the table.
    return index < names.size() ? QString(QLatin1String(names[index])) : QString::number(index);
}

// The printable form: the enumeration's name, a point and the value name ("SortChannelType.mostRecent").
template <typename E>
QString enumToString(E value)
{
    return QLatin1String(EnumNames<E>::typeName) + QLatin1Char('.') + enumName(value);
}

// The value whose name is exactly `name` (case matters), or none.
template <typename E>
std::optional<E> enumFromName(const QString &name)
{
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every value name, comma separated, for error messages.
template <typename E>
QString enumNameList()
{
    QString list;
    for (const char *name : EnumNames<E>::names) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += QLatin1String(name);
    }
    return list;
}

} // namespace quorin
