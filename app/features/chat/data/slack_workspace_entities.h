/*
 * Describes a Slack workspace's conversations, members, user groups and emoji as plain value types
 * in two layers. The lower layer mirrors Slack's JSON, with nearly every field optional so that an
 * absent key stays distinct from false, zero or an empty text. The upper layer wraps one such
 * record, reports its type, and derives ids and dates from it on each call. JSON passes through
 * the upper layer's functions, which hand the nested object to the lower layer's. All the types
 * compare by value.
 */
#pragma once

#include "app/core/integrations/message_team_entity.h"
#include "app/features/chat/data/chat_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// One conversation: a channel, a direct message or a group direct message. `lastRead`
// to `unreadCountDisplay` are its read state.
struct SlackMessageChannelEntity {
    // May be absent here even when the wrapping MessageChannelEntity has its own teamId, which is
    // always present. The two are stored separately and nothing in this type keeps them equal.
    std::optional<QString> teamId;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<bool> isChannel;
    // Whole seconds since the epoch; MessageChannelEntity::createdAt turns them into a local
    // date-time.
    std::optional<qint64> created;
    std::optional<QString> creator;
    std::optional<bool> isArchived;
    std::optional<bool> isGeneral;
    std::optional<QString> nameNormalized;
    std::optional<bool> isShared;
    std::optional<bool> isOrgShared;
    std::optional<bool> isMember;
    std::optional<bool> isPrivate;
    std::optional<bool> isMpim;
    // Text, unlike the other times here, because Slack marks a read position with a message
    // timestamp, whose six decimals identify the message.
    std::optional<QString> lastRead;
    // Held as a date-time and converted while reading and writing JSON, whereas `created` and
    // `updated` stay plain integers.
    std::optional<QDateTime> lastUpdated;
    std::optional<qint64> unreadCount;
    std::optional<qint64> unreadCountDisplay;
    std::optional<QStringList> members;
    // Kept as the raw JSON object, so keys inside it that this code does not know survive being
    // read and stored again. The same goes for `purpose`.
    std::optional<QJsonObject> topic;
    std::optional<QJsonObject> purpose;
    std::optional<QStringList> previousNames;
    std::optional<bool> isGroup;
    std::optional<bool> isIm;
    std::optional<QString> user;
    std::optional<bool> isUserDeleted;
    std::optional<qint64> updated;
    std::optional<qint64> unlinked;
    std::optional<bool> isPendingExtShared;
    std::optional<QString> contextTeamId;
    std::optional<double> priority;
    std::optional<bool> isOpen;

    // Compares every member, and an absent value differs from a present default: isOpen unset is
    // not equal to isOpen false. A new member joins the comparison by itself but must be added to
    // the field table and qHash by hand.
    bool operator==(const SlackMessageChannelEntity &) const = default;
    QString toString() const;
};

// Personal details nested in a member. It has to be defined before SlackMessageMemberEntity,
// because std::optional needs the complete type.
struct SlackMessageMemberProfileEntity {
    std::optional<QString> avatarHash;
    std::optional<QString> displayName;
    std::optional<QString> displayNameNormalized;
    std::optional<QString> email;
    // A raw JSON object, kept without interpreting its keys.
    std::optional<QJsonObject> fields;
    std::optional<QString> firstName;
    std::optional<QString> image_24;
    std::optional<QString> image_32;
    std::optional<QString> image_48;
    std::optional<QString> image_72;
    std::optional<QString> image_192;
    std::optional<QString> image_512;
    std::optional<QString> lastName;
    std::optional<QString> phone;
    std::optional<QString> pronouns;
    std::optional<QString> realName;
    std::optional<QString> realNameNormalized;
    std::optional<QString> skype;
    std::optional<QString> startDate;
    std::optional<QString> statusEmoji;
    std::optional<qint64> statusExpiration;
    std::optional<QString> statsText;
    std::optional<QString> team;
    std::optional<QString> title;

    bool operator==(const SlackMessageMemberProfileEntity &) const = default;
    QString toString() const;
};

// One account in a workspace. The role flags are independent optionals, so nothing here prevents
// combinations such as an owner whose isAdmin is unset; callers must handle an unset flag as well
// as true and false.
struct SlackMessageMemberEntity {
    std::optional<bool> alwaysActive;
    std::optional<QString> color;
    std::optional<bool> deleted;
    std::optional<bool> has2fa;
    std::optional<QString> id;
    std::optional<bool> isAdmin;
    std::optional<bool> isAppUser;
    std::optional<bool> isBot;
    std::optional<bool> isInvitedUser;
    std::optional<bool> isOwner;
    std::optional<bool> isPrimaryOwner;
    std::optional<bool> isRestricted;
    std::optional<bool> isStranger;
    std::optional<bool> isUltraRestricted;
    std::optional<QString> locale;
    std::optional<QString> name;
    // Absent as a whole when there is no profile, so test it before reaching for a name, picture
    // or email.
    std::optional<SlackMessageMemberProfileEntity> profile;
    std::optional<QString> twoFactorType;
    std::optional<QString> tz;
    std::optional<QString> tzLabel;
    std::optional<qint64> tzOffset;
    std::optional<qint64> updated;

    bool operator==(const SlackMessageMemberEntity &) const = default;
    QString toString() const;
};

// A user group, the target of a group mention.
struct SlackMessageGroupEntity {
    std::optional<QString> id;
    std::optional<QString> teamId;
    std::optional<bool> isUsergroup;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> handle;
    std::optional<bool> isExternal;
    // This and the two dates below are stored as integers without a range check; the check happens
    // in MessageGroupEntity::createdAt.
    std::optional<qint64> dateCreate;
    std::optional<qint64> dateUpdate;
    std::optional<qint64> dateDelete;
    std::optional<QString> autoType;
    std::optional<QString> createdBy;
    std::optional<QString> updatedBy;
    std::optional<QString> deletedBy;
    std::optional<QJsonObject> prefs;
    std::optional<QStringList> users;
    std::optional<qint64> userCount;

    bool operator==(const SlackMessageGroupEntity &) const = default;
    QString toString() const;
};

// A custom emoji of a workspace.
struct SlackMessagEmojiEntity {
    // Required, as is the url: a default-made emoji has empty strings here, not absent values.
    QString name;
    QString url;

    bool operator==(const SlackMessagEmojiEntity &) const = default;
    QString toString() const;
};

// The default seed lets these be called directly as well as by QHash and QSet, which pass their
// own. Argument-dependent lookup finds them because they share the namespace of the records.
size_t qHash(const SlackMessageChannelEntity &channel, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageMemberProfileEntity &profile, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageMemberEntity &member, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageGroupEntity &group, size_t seed = 0) noexcept;
size_t qHash(const SlackMessagEmojiEntity &emoji, size_t seed = 0) noexcept;

// Each pair below converts one record, with Slack's snake case keys. The definitions come from a
// macro that pastes these names together, so a rename has to be made in both places.
SlackMessageChannelEntity slackMessageChannelEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageChannelEntityToJson(const SlackMessageChannelEntity &channel);
SlackMessageMemberProfileEntity slackMessageMemberProfileEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageMemberProfileEntityToJson(const SlackMessageMemberProfileEntity &profile);
SlackMessageMemberEntity slackMessageMemberEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageMemberEntityToJson(const SlackMessageMemberEntity &member);
SlackMessageGroupEntity slackMessageGroupEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageGroupEntityToJson(const SlackMessageGroupEntity &group);
SlackMessagEmojiEntity slackMessagEmojiEntityFromJson(const QJsonObject &json);
QJsonObject slackMessagEmojiEntityToJson(const SlackMessagEmojiEntity &emoji);

// ---- unions -------------------------------------------------------------------------

// A conversation of one workspace, seen by the signed-in member `meId`.
struct MessageChannelEntity {
    // Optional, unlike the records wrapped by the other unions, so a conversation may exist
    // without its Slack data; id() then throws and createdAt() returns nothing.
    std::optional<SlackMessageChannelEntity> slackChannel;
    QString teamId;
    QString meId;
    std::optional<QString> customName;

    // Fixed, as this union has a single case. A second case would need stored state here and a
    // matching tag in the JSON functions.
    MessageChannelEntityType type() const { return MessageChannelEntityType::slack; }
    // Throws StateError when the conversation or its id is absent.
    QString id() const;
    // "created" (whole seconds) as a local date-time.
    std::optional<QDateTime> createdAt() const;
    bool operator==(const MessageChannelEntity &) const = default;
};

// A member record in union form. The wrapped record is always present, though its id may not be.
struct MessageMemberEntity {
    SlackMessageMemberEntity slackMember;

    MessageMemberEntityType type() const { return MessageMemberEntityType::slack; }
    // Throws StateError when the member has no id.
    QString id() const;
    // Empty when the member has no profile or the profile has no email.
    std::optional<QString> email() const;
    bool operator==(const MessageMemberEntity &) const = default;
};

// A user group in union form. Its id() hands back an optional where the conversation and member
// versions throw, so the caller has to check it.
struct MessageGroupEntity {
    SlackMessageGroupEntity slackGroup;

    MessageGroupEntityType type() const { return MessageGroupEntityType::slack; }
    const std::optional<QString> &id() const { return slackGroup.id; }
    // `dateCreate` seconds after the epoch, local; throws for a time out of range.
    std::optional<QDateTime> createdAt() const;
    // A reference into this object, as with id(): it must not outlive the group, so copy it when
    // the group is a temporary.
    const std::optional<QStringList> &users() const { return slackGroup.users; }
    bool operator==(const MessageGroupEntity &) const = default;
};

struct MessageEmojiEntity {
    SlackMessagEmojiEntity slackEmoji;

    MessageEmojiEntityType type() const { return MessageEmojiEntityType::slack; }
    // An emoji is identified by its name. The reference is valid only as long as this object.
    const QString &id() const { return slackEmoji.name; }
    bool operator==(const MessageEmojiEntity &) const = default;
};

// Every key always, an absent one as null:
// {"type", "_slackChannel", "teamId", "meId", "customName"}.
QJsonObject messageChannelEntityToJson(const MessageChannelEntity &channel);
// Needs teamId and meId in the JSON; customName may be missing.
MessageChannelEntity messageChannelEntityFromJson(const QJsonObject &json);
// {"memberType": "slack", "_slackMember": {...}}
QJsonObject messageMemberEntityToJson(const MessageMemberEntity &member);
// Reads the member from under "_slackMember", so a bare Slack member object has to go through
// slackMessageMemberEntityFromJson instead.
MessageMemberEntity messageMemberEntityFromJson(const QJsonObject &json);
// {"type": "slack", "_slackGroup": {...}}
QJsonObject messageGroupEntityToJson(const MessageGroupEntity &group);
MessageGroupEntity messageGroupEntityFromJson(const QJsonObject &json);
// {"emojiType": "slack", "_slackEmoji": {...}}
QJsonObject messageEmojiEntityToJson(const MessageEmojiEntity &emoji);
MessageEmojiEntity messageEmojiEntityFromJson(const QJsonObject &json);

} // namespace quorin
