#pragma once

// Conversion helpers shared by the records of every module: the readers of nested values
// (list items, map entries), enumeration names, ISO times, printable forms and deep hashes.
// Key-level readers of plain values are in json_fields.h.

#include "app/core/errors.h"
#include "app/core/record/enum_names.h"
#include "app/core/record/json_fields.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

namespace quorin::record {

// ---- reading ------------------------------------------------------------------------
// `where` names the value in error messages: a key, "key[2]" for a list item, "key.entry"
// for a map entry. Values themselves appear in messages only for enumeration names.

[[noreturn]] void wrongType(const QString &where, const QString &expected, const QJsonValue &value);
QString itemPath(const QString &where, qsizetype index);
QString entryPath(const QString &where, const QString &entry);

QString stringFrom(const QJsonValue &value, const QString &where);
std::optional<QString> nullableStringFrom(const QJsonValue &value, const QString &where);
bool boolFrom(const QJsonValue &value, const QString &where);
// Any JSON number, truncated toward zero; one outside the 64-bit range fails (the rule
// of json::optionalInt, which reads a key with it).
qint64 intFrom(const QJsonValue &value, const QString &where);
double doubleFrom(const QJsonValue &value, const QString &where);
QJsonObject objectFrom(const QJsonValue &value, const QString &where);
QJsonArray arrayFrom(const QJsonValue &value, const QString &where);

// Runs a nested read, prefixing any error it throws with where the nested value sits.
template <typename Read>
auto inContext(const QString &where, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const TypeError &error) {
        throw TypeError(where + QStringLiteral(": ") + error.message());
    } catch (const FormatError &error) {
        throw FormatError(where + QStringLiteral(": ") + error.message());
    }
}

// Throws FormatError quoting the value and listing the supported names.
[[noreturn]] void unknownEnumValue(const QString &where, const QJsonValue &value, const QString &supported);

template <typename E>
E enumFrom(const QJsonValue &value, const QString &where)
{
    if (value.isString()) {
        if (const std::optional<E> known = enumFromName<E>(value.toString()))
            return *known;
    }
    unknownEnumValue(where, value, enumNameList<E>());
}

inline bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

template <typename E>
std::optional<E> optionalEnum(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    return enumFrom<E>(value, key);
}

// A list key: absent or null is unset; otherwise an array whose items are read with
// `item(value, where)`.
template <typename Item>
auto optionalList(const QJsonObject &object, const QString &key, Item item)
    -> std::optional<QList<std::decay_t<decltype(item(QJsonValue(), QString()))>>>
{
    using T = std::decay_t<decltype(item(QJsonValue(), QString()))>;
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    const QJsonArray array = arrayFrom(value, key);
    QList<T> list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        list.append(item(array.at(i), itemPath(key, i)));
    return list;
}

// A map key: absent or null is unset; otherwise an object whose values are read with
// `item(value, where)`.
template <typename Item>
auto optionalMap(const QJsonObject &object, const QString &key, Item item)
    -> std::optional<QMap<QString, std::decay_t<decltype(item(QJsonValue(), QString()))>>>
{
    using T = std::decay_t<decltype(item(QJsonValue(), QString()))>;
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    const QJsonObject entries = objectFrom(value, key);
    QMap<QString, T> map;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        map.insert(it.key(), item(it.value(), entryPath(key, it.key())));
    return map;
}

QStringList stringListFrom(const QJsonValue &value, const QString &where);
// An object copied as text -> optional text (quick links): values must be texts or null.
QMap<QString, std::optional<QString>> nullableStringMapFrom(const QJsonValue &value, const QString &where);

// ISO 8601 date-times: a text with "Z" or an offset gives a UTC time, one without a
// local time. Returns an invalid QDateTime for text it cannot read.
QDateTime parseIsoDateTime(const QString &text);
// A text parseIsoDateTime reads; anything else fails.
QDateTime dateTimeFrom(const QJsonValue &value, const QString &where);
std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &key);
// A UTC time ends in "Z", a local time has no offset; any other time is written in UTC.
QString isoDateTime(const QDateTime &time);

// ---- writing ------------------------------------------------------------------------

QJsonArray toJsonArray(const QStringList &list);
QJsonObject toJsonObject(const QMap<QString, std::optional<QString>> &map);

template <typename E>
void putEnum(QJsonObject &object, const QString &key, const std::optional<E> &value)
{
    if (value)
        object.insert(key, enumName(*value));
}

void putDateTime(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value);

template <typename T, typename Convert>
void putList(QJsonObject &object, const QString &key, const std::optional<QList<T>> &list, Convert convert)
{
    if (!list)
        return;
    QJsonArray array;
    for (const T &item : *list)
        array.append(convert(item));
    object.insert(key, array);
}

template <typename T, typename Convert>
void putMap(QJsonObject &object, const QString &key, const std::optional<QMap<QString, T>> &map, Convert convert)
{
    if (!map)
        return;
    QJsonObject entries;
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        entries.insert(it.key(), convert(it.value()));
    object.insert(key, entries);
}

// ---- printable forms ----------------------------------------------------------------
// Lists print as "[a, b]", maps as "{key: value, key: value}", unset values as "null",
// times as "2024-03-05 08:15:30.250Z" (local times without the "Z").

QString printableTime(const std::optional<QDateTime> &time);
QString printableText(const std::optional<QString> &text);

template <typename T, typename Print>
QString printableList(const QList<T> &list, Print print)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += print(list.at(i));
    }
    return out + QLatin1Char(']');
}

template <typename T, typename Print>
QString printableMap(const QMap<QString, T> &map, Print print)
{
    QString out = QStringLiteral("{");
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it != map.cbegin())
            out += QStringLiteral(", ");
        out += it.key() + QStringLiteral(": ") + print(it.value());
    }
    return out + QLatin1Char('}');
}

template <typename T, typename Print>
QString printableOptional(const std::optional<T> &value, Print print)
{
    return value ? print(*value) : QStringLiteral("null");
}

QString printableStrings(const std::optional<QStringList> &list);
QString printableQuickLinks(const std::optional<QList<QMap<QString, std::optional<QString>>>> &links);

template <typename E>
QString printableEnum(const std::optional<E> &value)
{
    return value ? enumToString(*value) : QStringLiteral("null");
}

// ---- hashing ------------------------------------------------------------------------
// Deep hashes consistent with the defaulted equality of the records.

inline size_t combineHash(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T>
size_t hashOf(const T &value, size_t seed);
template <typename T>
size_t hashOf(const std::optional<T> &value, size_t seed);
template <typename T>
size_t hashOf(const QList<T> &list, size_t seed);
template <typename K, typename V>
size_t hashOf(const QMap<K, V> &map, size_t seed);

template <typename T>
size_t hashOf(const std::optional<T> &value, size_t seed)
{
    return value ? combineHash(seed, hashOf(*value, seed + 1)) : combineHash(seed, 0);
}

template <typename T>
size_t hashOf(const QList<T> &list, size_t seed)
{
    size_t hash = combineHash(seed, static_cast<size_t>(list.size()));
    for (const T &item : list)
        hash = combineHash(hash, hashOf(item, seed));
    return hash;
}

template <typename K, typename V>
size_t hashOf(const QMap<K, V> &map, size_t seed)
{
    size_t hash = combineHash(seed, static_cast<size_t>(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        hash = combineHash(combineHash(hash, hashOf(it.key(), seed)), hashOf(it.value(), seed));
    return hash;
}

template <typename T>
size_t hashOf(const T &value, size_t seed)
{
    // Qt's overloads live in the global namespace; records' own overloads are found by ADL.
    using ::qHash;
    if constexpr (std::is_enum_v<T>)
        return qHash(static_cast<int>(value), seed);
    else if constexpr (std::is_same_v<T, bool>)
        return qHash(value ? 1 : 0, seed);
    else
        return qHash(value, seed);
}

// Folds every argument into one hash, in order.
template <typename... Fields>
size_t hashFields(size_t seed, const Fields &...fields)
{
    size_t hash = seed;
    ((hash = combineHash(hash, hashOf(fields, seed))), ...);
    return hash;
}

} // namespace quorin::record
