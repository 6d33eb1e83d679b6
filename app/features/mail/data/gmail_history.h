#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// A message as a mailbox history record names it.
struct GmailHistoryMessage {
    std::optional<QString> id;
    std::optional<QString> threadId;
    QStringList labelIds;
    bool operator==(const GmailHistoryMessage &) const = default;
};

// Labels added to or removed from one message.
struct GmailHistoryLabelChange {
    GmailHistoryMessage message;
    QStringList labelIds;
    bool operator==(const GmailHistoryLabelChange &) const = default;
};

// One record of a Gmail mailbox history. Record ids grow with the mailbox's history id.
struct GmailHistoryRecord {
    std::optional<quint64> id;
    QList<GmailHistoryMessage> messagesAdded;
    QList<GmailHistoryMessage> messagesDeleted;
    QList<GmailHistoryLabelChange> labelsAdded;
    QList<GmailHistoryLabelChange> labelsRemoved;
    bool operator==(const GmailHistoryRecord &) const = default;
};

// A history listing: its records, and the mailbox's history id when it was listed (the
// answer's own "historyId"), from which the next listing starts.
struct GmailHistoryListing {
    QList<GmailHistoryRecord> records;
    std::optional<quint64> historyId;
    bool operator==(const GmailHistoryListing &) const = default;
};

// Reads one entry of a history listing's "history"; absent lists are empty, and an entry
// without a "message" object is left out.
GmailHistoryRecord gmailHistoryFromJson(const QJsonObject &json);

} // namespace quorin
