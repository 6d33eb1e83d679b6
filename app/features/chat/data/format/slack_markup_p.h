#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <optional>
#include <stdexcept>

// Small helpers shared by the Slack formatters: escaping, the link and colour rules, and
// strict readers of raw rich-text objects, whose failures the walkers catch per element.
namespace quorin::slack_markup {

Q_DECLARE_LOGGING_CATEGORY(lcChatFormat)

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "&", "<", ">" as entities; in attribute values also the double quote.
QString escapeText(const QString &text);
QString escapeAttribute(const QString &text);
// A piece cut from mrkdwn keeps its entities; only brackets (and in attributes the quote)
// are written as entities, so that no piece can open or close an element.
QString pieceText(const QString &piece);
QString pieceAttribute(const QString &piece);

// Outside links open only for these schemes; pictures load only over http and https.
bool isAllowedHref(const QString &url);
bool isAllowedSrc(const QString &url);
// "#" followed by 3, 4, 6 or 8 hexadecimal digits, with or without the "#".
bool isHexColour(const QString &colour);

// Strict reads of a raw object: absent or null is nothing, another kind throws.
QJsonObject objectOf(const QJsonValue &value);
std::optional<QString> textField(const QJsonObject &object, const QString &key);
std::optional<qint64> intField(const QJsonObject &object, const QString &key);
std::optional<bool> boolField(const QJsonObject &object, const QString &key);
std::optional<QJsonArray> arrayField(const QJsonObject &object, const QString &key);
std::optional<QJsonObject> objectField(const QJsonObject &object, const QString &key);
// A flag of a style object: absent counts as false.
bool styleFlag(const std::optional<QJsonObject> &style, const QString &flag);
// The element's "type", or nothing when it is not an object or has none.
std::optional<QString> typeOf(const QJsonValue &value);

void logElementError(const std::exception &error);

// A block's raw parts with their text styles read as flags, ready for the walkers.
QJsonArray normalizedParts(const std::optional<QList<QJsonObject>> &parts);

} // namespace quorin::slack_markup
