#pragma once

#include "app/features/chat/data/slack_message_entity.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// The members, user groups and emoji a message refers to, in order of first mention.
struct ReferencedIds {
    QStringList userIds;
    QStringList groupIds;
    QStringList emojiIds;

    void append(const ReferencedIds &other);
    // Each list without repeats, keeping first occurrences.
    void removeRepeats();
    bool operator==(const ReferencedIds &) const = default;
};

// A reaction of the message being examined: its emoji name and who reacted.
struct ReactionIds {
    std::optional<QString> name;
    QStringList users;
};

// The users and emoji of a mrkdwn text, followed by the message's reaction names and users
// (which every examined text adds again).
ReferencedIds collectMrkdwnIds(const QString &text, const QList<ReactionIds> &reactions);
// The ids of the parts of a rich_text or context block; a part that does not read is
// logged and skipped, keeping the ids it had given.
ReferencedIds collectBlockIds(const QJsonArray &elements, const QList<ReactionIds> &reactions);
ReferencedIds collectRichTextLeafIds(const QJsonValue &element, const QList<ReactionIds> &reactions);
ReferencedIds collectLayoutBlockIds(const QList<SlackMessageBlockEntity> &blocks, const QList<ReactionIds> &reactions);

// Everything one message refers to: its author first, the users, groups and emoji of its
// text (without blocks), blocks and attachments, and its reactions; each list without
// repeats. Nothing for a message without author.
std::optional<ReferencedIds> collectReferencedIds(const SlackMessageEntity &message);
std::optional<ReferencedIds> collectMessageReferencedIds(const MessageEntity &message);

} // namespace quorin
