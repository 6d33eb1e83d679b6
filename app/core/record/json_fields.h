#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quorin::json {

// The JSON type of a value as error texts name it ("string", "number", "missing", ...).
QString jsonTypeName(const QJsonValue &value);

// Readers for record conversions. A required key that is missing, null or of the wrong
// type throws TypeError naming the key; an optional key that is missing or null reads
// as unset, and one of the wrong type throws the same way.
QString requireString(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);
// Any JSON number, truncated toward zero; one outside the 64-bit range fails. The one
// integer reader of every record (record::intFrom reads list items and map values).
std::optional<qint64> optionalInt(const QJsonObject &object, const QString &key);
std::optional<double> optionalDouble(const QJsonObject &object, const QString &key);

// Writers that leave the key out when the value is unset (never a JSON null).
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<double> &value);

// Printable form of an optional value: the value, or "null".
QString printable(const std::optional<QString> &value);
QString printable(const std::optional<bool> &value);
QString printable(const std::optional<qint64> &value);
QString printable(const std::optional<double> &value);

} // namespace quorin::json
