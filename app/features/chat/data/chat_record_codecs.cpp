/*
 * Turns JSON values and reals into display text, reports enum values outside the supported list,
 * and wraps and unwraps the tagged union objects of the chat records. The codec templates of the
 * header call these functions from their read and print steps. The enum failure text reuses the
 * JSON printer for scalars. Nothing here keeps state between calls.
 */
#include "app/features/chat/data/chat_record_codecs.h"

#include <QJsonDocument>
#include <QLocale>

namespace quorin::chat {

// Recurses into arrays and objects and leaves texts unquoted, so {"a": [1, "b"]} prints as {a: [1,
// b]}. The result is for reading and cannot be parsed back as JSON.
QString printableJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Uses the fewest digits that read back as the same double: 0.1 prints as "0.1" and 3.0 as
        // "3".
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::String: return value.toString();
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QString out = QStringLiteral("[");
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(", ");
            out += printableJson(array.at(i));
        }
        return out + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QString out = QStringLiteral("{");
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it != object.begin())
                out += QStringLiteral(", ");
            out += it.key() + QStringLiteral(": ") + printableJson(it.value());
        }
        return out + QLatin1Char('}');
    }
    }
    return {};
}

void unsupportedEnumValue(const QJsonValue &value, const QString &supported)
{
    QString shown;
    if (value.isString()) {
        // Kind texts are short; a long one is cut so that no stray content fills a log.
        const QString text = value.toString();
        shown = text.size() > 64 ? text.left(64) + QStringLiteral("...") : text;
    } else if (value.isArray() || value.isObject()) {
        // The cut comes after decoding, so it counts QString characters and cannot split a UTF-8
        // sequence.
        shown = QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                  : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                    .left(64);
    } else {
        shown = printableJson(value);
    }
    throw FormatError(QLatin1Char('`') + shown + QStringLiteral("` is not one of the supported values: ") + supported);
}

QString RealItem::print(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 2.0 comes out as "2" and gains ".0"; 0.25, 1e+30, inf and nan keep their text.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QJsonObject unionJson(const QString &tagKey, const QString &caseKey, const QJsonObject &caseJson)
{
    QJsonObject json;
    json.insert(tagKey, QStringLiteral("slack"));
    json.insert(caseKey, caseJson);
    return json;
}

QJsonObject unionCase(const QJsonObject &json, const QString &caseKey)
{
    return record::objectFrom(json.value(caseKey), caseKey);
}

} // namespace quorin::chat
