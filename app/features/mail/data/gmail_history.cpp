/*
 * Turns one entry of a Gmail history listing into a GmailHistoryRecord. The four change lists go
 * through two list readers, and both get their message from messageOf. List reading is lenient:
 * items of the wrong type are dropped and the rest are kept.
 */
#include "app/features/mail/data/gmail_history.h"

#include "app/core/record/bounded_numbers.h"

#include <QJsonArray>

namespace quorin {

namespace {

// A missing or non-array value converts to an empty array and so gives no texts.
QStringList textsOf(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            texts << item.toString();
    }
    return texts;
}

// Empty text counts as absent, so callers need to test only the optional.
std::optional<QString> textOf(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

// An entry that isn't an object converts to an empty one and fails the same "message" test. A
// message without an id is still returned, with its id unset.
std::optional<GmailHistoryMessage> messageOf(const QJsonValue &entry)
{
    const QJsonValue message = entry.toObject().value(QStringLiteral("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonObject json = message.toObject();
    return GmailHistoryMessage{textOf(json, QStringLiteral("id")), textOf(json, QStringLiteral("threadId")),
                               textsOf(json.value(QStringLiteral("labelIds")))};
}

QList<GmailHistoryMessage> messagesOf(const QJsonValue &list)
{
    QList<GmailHistoryMessage> messages;
    for (const QJsonValue &entry : list.toArray()) {
        if (std::optional<GmailHistoryMessage> message = messageOf(entry))
            messages << *message;
    }
    return messages;
}

// Two label lists meet here: the one inside "message" belongs to the message, the one beside it
// names the labels that changed. {"message": {"labelIds": ["INBOX"]}, "labelIds": ["STARRED"]}
// gives a change of STARRED on a message listing INBOX.
QList<GmailHistoryLabelChange> changesOf(const QJsonValue &list)
{
    QList<GmailHistoryLabelChange> changes;
    for (const QJsonValue &entry : list.toArray()) {
        if (std::optional<GmailHistoryMessage> message = messageOf(entry))
            changes << GmailHistoryLabelChange{*message, textsOf(entry.toObject().value(QStringLiteral("labelIds")))};
    }
    return changes;
}

} // namespace

GmailHistoryRecord gmailHistoryFromJson(const QJsonObject &json)
{
    GmailHistoryRecord record;
    // Gmail writes 64-bit ids as text; a number is taken too.
    const QJsonValue idValue = json.value(QStringLiteral("id"));
    // Text must parse as a whole: "1234" gives 1234, while "12x", an empty string or a missing id
    // leaves the record's id unset.
    bool ok = false;
    if (idValue.isDouble())
        record.id = quorin::record::wholeNumberAs<quint64>(idValue);
    else if (const quint64 id = idValue.toString().toULongLong(&ok); ok)
        record.id = id;
    record.messagesAdded = messagesOf(json.value(QStringLiteral("messagesAdded")));
    record.messagesDeleted = messagesOf(json.value(QStringLiteral("messagesDeleted")));
    record.labelsAdded = changesOf(json.value(QStringLiteral("labelsAdded")));
    record.labelsRemoved = changesOf(json.value(QStringLiteral("labelsRemoved")));
    return record;
}

} // namespace quorin
