#pragma once

// A record's fields declared once, in printable order, and the three conversions that walk
// them: fromJson, toJson and toString. Include it from a record's .cpp file only (it pulls
// in the reader templates); the record's header needs none of it.
//
//   const Field<UserEntity> kFields[] = {
//       field<&UserEntity::id, RequiredText>("id", "id"),
//       field<&UserEntity::badge, Optional<Integer>>("badge", "badge"),
//       field<&UserEntity::mailColors, Optional<MapOf<TextItem>>>("mailColors", "mail_colors"),
//   };
//
// A codec converts one field. Item codecs convert one value wherever it sits (a key, a
// list item, a map entry) and name it by `where` in errors:
//   static T read(const QJsonValue &value, const QString &where);
//   static QJsonValue write(const T &value);
//   static QString print(const T &value);
// Field codecs convert a key of the object: Optional<Item> (absent or null is unset, and
// an unset field writes no key and prints "null"), and the plain key readers of
// json_fields.h (Text, Flag, Real, RequiredText), whose errors begin with "key".
// A field codec may take the problem list of a partial read as a third argument of read.

#include "app/core/record/record_fields.h"

#include <QLocale>

#include <span>

namespace quorin::record {

// ---- item codecs --------------------------------------------------------------------

struct TextItem {
    static QString read(const QJsonValue &value, const QString &where) { return stringFrom(value, where); }
    static QJsonValue write(const QString &value) { return value; }
    static QString print(const QString &value) { return value; }
};

struct FlagItem {
    static bool read(const QJsonValue &value, const QString &where) { return boolFrom(value, where); }
    static QJsonValue write(bool value) { return value; }
    static QString print(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

// The one integer rule (json::optionalInt).
struct Integer {
    static qint64 read(const QJsonValue &value, const QString &where) { return intFrom(value, where); }
    static QJsonValue write(qint64 value) { return value; }
    static QString print(qint64 value) { return QString::number(value); }
};

// An ISO 8601 text (see parseIsoDateTime).
struct Time {
    static QDateTime read(const QJsonValue &value, const QString &where) { return dateTimeFrom(value, where); }
    static QJsonValue write(const QDateTime &value) { return isoDateTime(value); }
    static QString print(const QDateTime &value) { return printableTime(value); }
};

// A text or null, kept as such (a null inside a map is a value).
struct NullableTextItem {
    static std::optional<QString> read(const QJsonValue &value, const QString &where)
    {
        return nullableStringFrom(value, where);
    }
    static QJsonValue write(const std::optional<QString> &value)
    {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    }
    static QString print(const std::optional<QString> &value) { return printableText(value); }
};

// A list of texts, printed "[a, b]".
struct TextListItem {
    static QStringList read(const QJsonValue &value, const QString &where) { return stringListFrom(value, where); }
    static QJsonValue write(const QStringList &value) { return toJsonArray(value); }
    static QString print(const QStringList &value) { return printableList(value, TextItem::print); }
};

// An enumeration by value name; printed "TypeName.value".
template <typename E>
struct EnumItem {
    static E read(const QJsonValue &value, const QString &where) { return enumFrom<E>(value, where); }
    static QJsonValue write(E value) { return enumName(value); }
    static QString print(E value) { return enumToString(value); }
};

// A nested model wherever it sits; its own errors are prefixed with where it sits.
template <typename T, T (*From)(const QJsonObject &), QJsonObject (*To)(const T &)>
struct Nested {
    static T read(const QJsonValue &value, const QString &where)
    {
        return inContext(where, [&] { return From(objectFrom(value, where)); });
    }
    static QJsonValue write(const T &value) { return To(value); }
    static QString print(const T &value) { return value.toString(); }
};

template <typename Item>
using ItemType = std::decay_t<decltype(Item::read(QJsonValue(), QString()))>;

// A JSON array of items ("key[2]" in errors), printed "[a, b]".
template <typename Item>
struct ListOf {
    using T = QList<ItemType<Item>>;
    static T read(const QJsonValue &value, const QString &where)
    {
        const QJsonArray array = arrayFrom(value, where);
        T list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            list.append(Item::read(array.at(i), itemPath(where, i)));
        return list;
    }
    static QJsonValue write(const T &list)
    {
        QJsonArray array;
        for (const auto &item : list)
            array.append(Item::write(item));
        return array;
    }
    static QString print(const T &list) { return printableList(list, Item::print); }
};

// A JSON object of text keys to items ("key.entry" in errors), printed "{k: v, k: v}".
template <typename Item>
struct MapOf {
    using T = QMap<QString, ItemType<Item>>;
    static T read(const QJsonValue &value, const QString &where)
    {
        const QJsonObject entries = objectFrom(value, where);
        T map;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            map.insert(it.key(), Item::read(it.value(), entryPath(where, it.key())));
        return map;
    }
    static QJsonValue write(const T &map)
    {
        QJsonObject entries;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.insert(it.key(), Item::write(it.value()));
        return entries;
    }
    static QString print(const T &map) { return printableMap(map, Item::print); }
};

// ---- field codecs -------------------------------------------------------------------

template <typename Item>
struct Optional {
    using T = std::optional<ItemType<Item>>;
    static T read(const QJsonObject &json, const QString &key)
    {
        const QJsonValue value = json.value(key);
        if (isAbsent(value))
            return std::nullopt;
        return Item::read(value, key);
    }
    static void write(QJsonObject &json, const QString &key, const T &value)
    {
        if (value)
            json.insert(key, Item::write(*value));
    }
    static QString print(const T &value) { return value ? Item::print(*value) : QStringLiteral("null"); }
};

// Like Optional, but an unset field is written as JSON null (models that write all keys).
template <typename Item>
struct Nullable {
    using T = std::optional<ItemType<Item>>;
    static T read(const QJsonObject &json, const QString &key) { return Optional<Item>::read(json, key); }
    static void write(QJsonObject &json, const QString &key, const T &value)
    {
        json.insert(key, value ? Item::write(*value) : QJsonValue(QJsonValue::Null));
    }
    static QString print(const T &value) { return Optional<Item>::print(value); }
};

// Required text: a missing, null or non-text key fails.
struct RequiredText {
    static QString read(const QJsonObject &json, const QString &key) { return json::requireString(json, key); }
    static void write(QJsonObject &json, const QString &key, const QString &value) { json.insert(key, value); }
    static QString print(const QString &value) { return value; }
};

struct Text {
    static std::optional<QString> read(const QJsonObject &json, const QString &key) { return json::optionalString(json, key); }
    static void write(QJsonObject &json, const QString &key, const std::optional<QString> &value)
    {
        json::putOptional(json, key, value);
    }
    static QString print(const std::optional<QString> &value) { return json::printable(value); }
};

struct Flag {
    static std::optional<bool> read(const QJsonObject &json, const QString &key) { return json::optionalBool(json, key); }
    static void write(QJsonObject &json, const QString &key, const std::optional<bool> &value)
    {
        json::putOptional(json, key, value);
    }
    static QString print(const std::optional<bool> &value) { return json::printable(value); }
};

// Any number; printed in the shortest form that reads back the same ("0.1", "300").
struct Real {
    static std::optional<double> read(const QJsonObject &json, const QString &key) { return json::optionalDouble(json, key); }
    static void write(QJsonObject &json, const QString &key, const std::optional<double> &value)
    {
        json::putOptional(json, key, value);
    }
    static QString print(const std::optional<double> &value)
    {
        return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QStringLiteral("null");
    }
};

// ---- the table ----------------------------------------------------------------------

// One field of a record R: its printable name, its JSON key and its conversions.
template <typename R>
struct Field {
    const char *label;
    const char *key;
    void (*read)(R &record, const QJsonObject &json, const QString &key, QStringList *problems);
    void (*write)(const R &record, QJsonObject &json, const QString &key);
    QString (*print)(const R &record);
};

template <typename M>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
    using Record = R;
};

// The field stored in `Member`, converted by `Codec`.
template <auto Member, typename Codec>
constexpr Field<typename MemberOf<decltype(Member)>::Record> field(const char *label, const char *key)
{
    using R = typename MemberOf<decltype(Member)>::Record;
    return {
        label,
        key,
        [](R &record, const QJsonObject &json, const QString &key, QStringList *problems) {
            if constexpr (requires(const QJsonObject &j, const QString &k, QStringList *p) { Codec::read(j, k, p); })
                record.*Member = Codec::read(json, key, problems);
            else
                record.*Member = Codec::read(json, key);
        },
        [](const R &record, QJsonObject &json, const QString &key) { Codec::write(json, key, record.*Member); },
        [](const R &record) -> QString { return Codec::print(record.*Member); },
    };
}

// Reads every field of `fields` from `json`; unknown keys are ignored. Without a problem
// list the first field that fails throws (the strict read); with one, a field that fails
// stays as the record had it and its error is added to the list.
template <typename R>
void readFields(std::span<const Field<R>> fields, const QJsonObject &json, R &record, QStringList *problems = nullptr)
{
    for (const Field<R> &f : fields) {
        const QString key = QLatin1String(f.key);
        if (!problems) {
            f.read(record, json, key, nullptr);
            continue;
        }
        try {
            f.read(record, json, key, problems);
        } catch (const Error &error) {
            problems->append(error.message());
        }
    }
}

template <typename R>
QJsonObject writeFields(std::span<const Field<R>> fields, const R &record)
{
    QJsonObject json;
    for (const Field<R> &f : fields)
        f.write(record, json, QLatin1String(f.key));
    return json;
}

// "TypeName(label: value, label: value)" in table order.
template <typename R>
QString printFields(const char *typeName, std::span<const Field<R>> fields, const R &record)
{
    QString out = QLatin1String(typeName) + QLatin1Char('(');
    bool first = true;
    for (const Field<R> &f : fields) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(f.label) + QStringLiteral(": ") + f.print(record);
    }
    return out + QLatin1Char(')');
}

} // namespace quorin::record
