#include "app/features/chat/data/format/slack_markup_p.h"

#include "app/features/chat/data/slack_message_block.h"

#include <QJsonValue>

#include <cmath>

namespace quorin::slack_markup {

Q_LOGGING_CATEGORY(lcChatFormat, "quorin.chat.format")

namespace {

QString escaped(const QString &text, bool ampersand, bool quote)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += ampersand ? QStringLiteral("&amp;") : QStringLiteral("&");
            break;
        case '<':
        case 0xE000: // the formatters' own bracket stand-ins never reach the output
            out += QStringLiteral("&lt;");
            break;
        case '>':
        case 0xE001:
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += quote ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool startsWithScheme(const QString &url, QLatin1String scheme)
{
    return url.startsWith(scheme, Qt::CaseInsensitive) && url.size() > scheme.size();
}

QString kindError(const QString &key, const char *wanted)
{
    return QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(wanted));
}

} // namespace

QString escapeText(const QString &text) { return escaped(text, true, false); }
QString escapeAttribute(const QString &text) { return escaped(text, true, true); }
QString pieceText(const QString &piece) { return escaped(piece, false, false); }
QString pieceAttribute(const QString &piece) { return escaped(piece, false, true); }

bool isAllowedHref(const QString &url)
{
    return startsWithScheme(url, QLatin1String("http://")) || startsWithScheme(url, QLatin1String("https://"))
        || startsWithScheme(url, QLatin1String("mailto:")) || startsWithScheme(url, QLatin1String("slack://"));
}

bool isAllowedSrc(const QString &url)
{
    return startsWithScheme(url, QLatin1String("http://")) || startsWithScheme(url, QLatin1String("https://"));
}

bool isHexColour(const QString &colour)
{
    const QStringView digits = colour.startsWith(QLatin1Char('#')) ? QStringView(colour).mid(1) : QStringView(colour);
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)
        return false;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

QJsonObject objectOf(const QJsonValue &value)
{
    if (!value.isObject())
        throw ReadError("the element is not an object");
    return value.toObject();
}

std::optional<QString> textField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ReadError(kindError(key, "a text").toStdString());
    return value.toString();
}

std::optional<qint64> intField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15)
        throw ReadError(kindError(key, "an integer").toStdString());
    return qint64(number);
}

std::optional<bool> boolField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw ReadError(kindError(key, "a boolean").toStdString());
    return value.toBool();
}

std::optional<QJsonArray> arrayField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw ReadError(kindError(key, "a list").toStdString());
    return value.toArray();
}

std::optional<QJsonObject> objectField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw ReadError(kindError(key, "an object").toStdString());
    return value.toObject();
}

bool styleFlag(const std::optional<QJsonObject> &style, const QString &flag)
{
    return style && boolField(*style, flag).value_or(false);
}

std::optional<QString> typeOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue type = value.toObject().value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    return type.toString();
}

void logElementError(const std::exception &error)
{
    qCDebug(lcChatFormat).noquote() << QStringLiteral("Error parsing rich text element: ") + QString::fromUtf8(error.what());
}

QJsonArray normalizedParts(const std::optional<QList<QJsonObject>> &parts)
{
    QJsonArray out;
    if (parts)
        for (const QJsonObject &part : *parts)
            out.append(normalizeElementStyle(part));
    return out;
}

} // namespace quorin::slack_markup
