#pragma once

// Field codecs the chat records add to the shared record table (field_table.h): enum
// values read by their JSON values, JSON kept as received, nested records and reals
// printed with their fraction. Include from the chat records' .cpp files only.

#include "app/core/errors.h"
#include "app/core/record/field_table.h"
#include "app/features/chat/data/chat_enums.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace quorin::chat {

// The printable form of any JSON value: texts as they are, lists "[a, b]", objects "{k: v}".
QString printableJson(const QJsonValue &value);

// The enum decoder: the first value whose JSON value equals `value` exactly; any other
// value fails with "`value` is not one of the supported values: a, b, ...".
[[noreturn]] void unsupportedEnumValue(const QJsonValue &value, const QString &supported);

template <typename E>
QString enumJsonValueList()
{
    QString list;
    for (const char *value : EnumJsonValues<E>::values) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += QLatin1String(value);
    }
    return list;
}

template <typename E>
E decodeEnumValue(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        const auto &values = EnumJsonValues<E>::values;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (text == QLatin1String(values[i]))
                return static_cast<E>(i);
        }
    }
    unsupportedEnumValue(value, enumJsonValueList<E>());
}

template <typename E>
struct JsonEnum {
    static E read(const QJsonValue &value, const QString &where)
    {
        return record::inContext(where, [&] { return decodeEnumValue<E>(value); });
    }
    static QJsonValue write(E value) { return enumJsonValue(value); }
    static QString print(E value) { return enumToString(value); }
};

// Any JSON value, held as received.
struct AnyJson {
    static QJsonValue read(const QJsonValue &value, const QString &) { return value; }
    static QJsonValue write(const QJsonValue &value) { return value; }
    static QString print(const QJsonValue &value) { return printableJson(value); }
};

// A JSON object of any values, held as received.
struct JsonObjectItem {
    static QJsonObject read(const QJsonValue &value, const QString &where) { return record::objectFrom(value, where); }
    static QJsonValue write(const QJsonObject &value) { return value; }
    static QString print(const QJsonObject &value) { return printableJson(value); }
};

// A JSON array of any values, held as received.
struct JsonArrayItem {
    static QJsonArray read(const QJsonValue &value, const QString &where) { return record::arrayFrom(value, where); }
    static QJsonValue write(const QJsonArray &value) { return value; }
    static QString print(const QJsonArray &value) { return printableJson(value); }
};

// A real number, printed in its shortest form with ".0" when it is whole ("1.0", "0.25").
struct RealItem {
    static double read(const QJsonValue &value, const QString &where) { return record::doubleFrom(value, where); }
    static QJsonValue write(double value) { return value; }
    static QString print(double value);
};

// A nested record, read with its own reader (errors name where it sits).
template <typename R, R (*FromJson)(const QJsonObject &), QJsonObject (*ToJson)(const R &)>
struct RecordItem {
    static R read(const QJsonValue &value, const QString &where)
    {
        const QJsonObject object = record::objectFrom(value, where);
        return record::inContext(where, [&] { return FromJson(object); });
    }
    static QJsonValue write(const R &value) { return ToJson(value); }
    static QString print(const R &value) { return value.toString(); }
};

// ---- unions -------------------------------------------------------------------------

// {tagKey: "slack", caseKey: caseJson}
QJsonObject unionJson(const QString &tagKey, const QString &caseKey, const QJsonObject &caseJson);
// The object under `caseKey`; the tag is not looked at, since Slack is the only case.
QJsonObject unionCase(const QJsonObject &json, const QString &caseKey);

template <typename R>
R readCase(const QJsonObject &json, const QString &caseKey, R (*fromJson)(const QJsonObject &))
{
    const QJsonObject object = unionCase(json, caseKey);
    return record::inContext(caseKey, [&] { return fromJson(object); });
}

} // namespace quorin::chat
