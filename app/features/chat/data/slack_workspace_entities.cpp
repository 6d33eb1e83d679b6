/*
 * Maps Slack's channels, member profiles, members, user groups and emoji to and from JSON, and
 * wraps them in the unions that the chat feature stores. One field table per record drives
 * reading, writing and printing, so those three agree on members and order, while hashing lists
 * the members by hand. The union functions at the end nest a record's JSON under a key of its own
 * and add a type tag. Derived values such as ids and creation times are computed on request from
 * the wrapped record and throw or return nothing when their source is absent.
 */
#include "app/features/chat/data/slack_workspace_entities.h"

#include "app/features/chat/data/chat_record_codecs.h"

namespace quorin {

using namespace record;
using chat::JsonObjectItem;
using chat::RealItem;
using chat::RecordItem;

namespace {

using Txt = Optional<TextItem>;
using Int = Optional<Integer>;
using Bool = Optional<FlagItem>;
using Texts = Optional<TextListItem>;
using Map = Optional<JsonObjectItem>;
using Profile = RecordItem<SlackMessageMemberProfileEntity, slackMessageMemberProfileEntityFromJson,
                           slackMessageMemberProfileEntityToJson>;

// Expands to one table row. R is looked up where F is used, not here, so each table must sit
// between its own #define R and #undef R. #member turns the C++ name into the row's label, which
// is separate from the JSON key: teamId is labelled "teamId" and stored as "team_id".
#define F(member, Codec, key) field<&R::member, Codec>(#member, key)

#define R SlackMessageChannelEntity
// A new member of the struct needs a row here and an entry in the matching qHash. Without the row
// it would still be compared by ==, but it would be lost in a JSON round trip and missing from
// toString. The codec has to suit the member's type: Int for optional qint64, RealItem for the
// optional double, Map for a raw JSON object.
const Field<R> kChannelFields[] = {
    F(teamId, Txt, "team_id"),
    F(id, Txt, "id"),
    F(name, Txt, "name"),
    F(isChannel, Bool, "is_channel"),
    F(created, Int, "created"),
    F(creator, Txt, "creator"),
    F(isArchived, Bool, "is_archived"),
    F(isGeneral, Bool, "is_general"),
    F(nameNormalized, Txt, "name_normalized"),
    F(isShared, Bool, "is_shared"),
    F(isOrgShared, Bool, "is_org_shared"),
    F(isMember, Bool, "is_member"),
    F(isPrivate, Bool, "is_private"),
    F(isMpim, Bool, "is_mpim"),
    F(lastRead, Txt, "last_read"),
    F(lastUpdated, Optional<Time>, "last_updated"),
    F(unreadCount, Int, "unread_count"),
    F(unreadCountDisplay, Int, "unread_count_display"),
    F(members, Texts, "members"),
    F(topic, Map, "topic"),
    F(purpose, Map, "purpose"),
    F(previousNames, Texts, "previous_names"),
    F(isGroup, Bool, "is_group"),
    F(isIm, Bool, "is_im"),
    F(user, Txt, "user"),
    F(isUserDeleted, Bool, "is_user_deleted"),
    F(updated, Int, "updated"),
    F(unlinked, Int, "unlinked"),
    F(isPendingExtShared, Bool, "is_pending_ext_shared"),
    F(contextTeamId, Txt, "context_team_id"),
    F(priority, Optional<RealItem>, "priority"),
    F(isOpen, Bool, "is_open"),
};
#undef R

#define R SlackMessageMemberProfileEntity
// These rows also shape the "profile" object inside a member, because the Profile codec above
// calls this record's JSON functions. A key changed here therefore changes stored members as well.
const Field<R> kProfileFields[] = {
    F(avatarHash, Txt, "avatar_hash"),
    F(displayName, Txt, "display_name"),
    F(displayNameNormalized, Txt, "display_name_normalized"),
    F(email, Txt, "email"),
    F(fields, Map, "fields"),
    F(firstName, Txt, "first_name"),
    F(image_24, Txt, "image_24"),
    F(image_32, Txt, "image_32"),
    F(image_48, Txt, "image_48"),
    F(image_72, Txt, "image_72"),
    F(image_192, Txt, "image_192"),
    F(image_512, Txt, "image_512"),
    F(lastName, Txt, "last_name"),
    F(phone, Txt, "phone"),
    F(pronouns, Txt, "pronouns"),
    F(realName, Txt, "real_name"),
    F(realNameNormalized, Txt, "real_name_normalized"),
    F(skype, Txt, "skype"),
    F(startDate, Txt, "start_date"),
    F(statusEmoji, Txt, "status_emoji"),
    F(statusExpiration, Int, "status_expiration"),
    F(statsText, Txt, "stats_text"),
    F(team, Txt, "team"),
    F(title, Txt, "title"),
};
#undef R

#define R SlackMessageMemberEntity
// The profile row nests a whole record. Its codec names functions that are declared in the header
// and defined further down by QUORIN_RECORD_JSON, which is why the table can come before them.
const Field<R> kMemberFields[] = {
    F(alwaysActive, Bool, "always_active"),
    F(color, Txt, "color"),
    F(deleted, Bool, "deleted"),
    F(has2fa, Bool, "has2fa"),
    F(id, Txt, "id"),
    F(isAdmin, Bool, "is_admin"),
    F(isAppUser, Bool, "is_app_user"),
    F(isBot, Bool, "is_bot"),
    F(isInvitedUser, Bool, "is_invited_user"),
    F(isOwner, Bool, "is_owner"),
    F(isPrimaryOwner, Bool, "is_primary_owner"),
    F(isRestricted, Bool, "is_restricted"),
    F(isStranger, Bool, "is_stranger"),
    F(isUltraRestricted, Bool, "is_ultra_restricted"),
    F(locale, Txt, "locale"),
    F(name, Txt, "name"),
    F(profile, Optional<Profile>, "profile"),
    F(twoFactorType, Txt, "two_factor_type"),
    F(tz, Txt, "tz"),
    F(tzLabel, Txt, "tz_label"),
    F(tzOffset, Int, "tz_offset"),
    F(updated, Int, "updated"),
};
#undef R

#define R SlackMessageGroupEntity
// The three dates are plain integers here. Only dateCreate is turned into a date-time, by
// MessageGroupEntity::createdAt, which checks its range at that point and not while reading.
const Field<R> kGroupFields[] = {
    F(id, Txt, "id"),
    F(teamId, Txt, "team_id"),
    F(isUsergroup, Bool, "is_usergroup"),
    F(name, Txt, "name"),
    F(description, Txt, "description"),
    F(handle, Txt, "handle"),
    F(isExternal, Bool, "is_external"),
    F(dateCreate, Int, "date_create"),
    F(dateUpdate, Int, "date_update"),
    F(dateDelete, Int, "date_delete"),
    F(autoType, Txt, "auto_type"),
    F(createdBy, Txt, "created_by"),
    F(updatedBy, Txt, "updated_by"),
    F(deletedBy, Txt, "deleted_by"),
    F(prefs, Map, "prefs"),
    F(users, Texts, "users"),
    F(userCount, Int, "user_count"),
};
#undef R

#define R SlackMessagEmojiEntity
// Both rows use RequiredText because the members are plain QStrings with no absent state, unlike
// the optional members of the other tables.
const Field<R> kEmojiFields[] = {
    F(name, RequiredText, "name"),
    F(url, RequiredText, "url"),
};
#undef R
#undef F

// Keys used by both the writer and the reader of a conversation, kept in one place so that the two
// cannot drift apart. They are camel case, whereas the nested Slack record keeps its snake case
// keys.
const QString kType = QStringLiteral("type");
const QString kSlackChannel = QStringLiteral("_slackChannel");
const QString kTeamId = QStringLiteral("teamId");
const QString kMeId = QStringLiteral("meId");
const QString kCustomName = QStringLiteral("customName");

// 100,000,000 days, the range of date-times.
constexpr qint64 kMaxEpochMilliseconds = 8'640'000'000'000'000;

} // namespace

// Printing walks the same table as the JSON functions, so the text follows the table's order. The
// type name is passed as a literal and has to be changed by hand if the struct is renamed.
QString SlackMessageChannelEntity::toString() const
{
    return printFields<SlackMessageChannelEntity>("SlackMessageChannelEntity", kChannelFields, *this);
}

QString SlackMessageMemberProfileEntity::toString() const
{
    return printFields<SlackMessageMemberProfileEntity>("SlackMessageMemberProfileEntity", kProfileFields, *this);
}

QString SlackMessageMemberEntity::toString() const
{
    return printFields<SlackMessageMemberEntity>("SlackMessageMemberEntity", kMemberFields, *this);
}

QString SlackMessageGroupEntity::toString() const
{
    return printFields<SlackMessageGroupEntity>("SlackMessageGroupEntity", kGroupFields, *this);
}

QString SlackMessagEmojiEntity::toString() const
{
    return printFields<SlackMessagEmojiEntity>("SlackMessagEmojiEntity", kEmojiFields, *this);
}

// Must agree with the defaulted ==: equal records have to give equal hashes. Leaving a member out
// only causes more collisions, but adding something that == ignores would make lookups in a QHash
// miss equal keys.
size_t qHash(const SlackMessageChannelEntity &c, size_t seed) noexcept
{
    return hashFields(seed, c.teamId, c.id, c.name, c.isChannel, c.created, c.creator, c.isArchived, c.isGeneral,
                      c.nameNormalized, c.isShared, c.isOrgShared, c.isMember, c.isPrivate, c.isMpim, c.lastRead,
                      c.lastUpdated, c.unreadCount, c.unreadCountDisplay, c.members, c.topic, c.purpose,
                      c.previousNames, c.isGroup, c.isIm, c.user, c.isUserDeleted, c.updated, c.unlinked,
                      c.isPendingExtShared, c.contextTeamId, c.priority, c.isOpen);
}

size_t qHash(const SlackMessageMemberProfileEntity &p, size_t seed) noexcept
{
    return hashFields(seed, p.avatarHash, p.displayName, p.displayNameNormalized, p.email, p.fields, p.firstName,
                      p.image_24, p.image_32, p.image_48, p.image_72, p.image_192, p.image_512, p.lastName, p.phone,
                      p.pronouns, p.realName, p.realNameNormalized, p.skype, p.startDate, p.statusEmoji,
                      p.statusExpiration, p.statsText, p.team, p.title);
}

// The nested profile takes part as one value, so two members that differ only in their profile,
// for example in the title, are meant to hash apart just as they compare unequal.
size_t qHash(const SlackMessageMemberEntity &m, size_t seed) noexcept
{
    return hashFields(seed, m.alwaysActive, m.color, m.deleted, m.has2fa, m.id, m.isAdmin, m.isAppUser, m.isBot,
                      m.isInvitedUser, m.isOwner, m.isPrimaryOwner, m.isRestricted, m.isStranger,
                      m.isUltraRestricted, m.locale, m.name, m.profile, m.twoFactorType, m.tz, m.tzLabel, m.tzOffset,
                      m.updated);
}

size_t qHash(const SlackMessageGroupEntity &g, size_t seed) noexcept
{
    return hashFields(seed, g.id, g.teamId, g.isUsergroup, g.name, g.description, g.handle, g.isExternal,
                      g.dateCreate, g.dateUpdate, g.dateDelete, g.autoType, g.createdBy, g.updatedBy, g.deletedBy,
                      g.prefs, g.users, g.userCount);
}

size_t qHash(const SlackMessagEmojiEntity &e, size_t seed) noexcept
{
    return hashFields(seed, e.name, e.url);
}

// Defines the reader and the writer of one record. The reader starts from a default value, with
// every optional empty, and lets the table fill it in. Both function names are pasted from
// `lower`, so that argument must match the header's declarations letter for letter.
#define QUORIN_RECORD_JSON(Type, lower, table)                                                     \
    Type lower##FromJson(const QJsonObject &json)                                                  \
    {                                                                                              \
        Type value;                                                                                \
        readFields<Type>(table, json, value);                                                      \
        return value;                                                                              \
    }                                                                                              \
    QJsonObject lower##ToJson(const Type &value) { return writeFields<Type>(table, value); }

// Yields slackMessageChannelEntityFromJson and slackMessageChannelEntityToJson. The table passed
// must belong to the same type, since its rows hold pointers to members of that type.
QUORIN_RECORD_JSON(SlackMessageChannelEntity, slackMessageChannelEntity, kChannelFields)
QUORIN_RECORD_JSON(SlackMessageMemberProfileEntity, slackMessageMemberProfileEntity, kProfileFields)
QUORIN_RECORD_JSON(SlackMessageMemberEntity, slackMessageMemberEntity, kMemberFields)
QUORIN_RECORD_JSON(SlackMessageGroupEntity, slackMessageGroupEntity, kGroupFields)
QUORIN_RECORD_JSON(SlackMessagEmojiEntity, slackMessagEmojiEntity, kEmojiFields)
#undef QUORIN_RECORD_JSON

QString MessageChannelEntity::id() const
{
    // One error covers both a missing record and a record without an id. The order of the tests
    // matters, because the id can be reached only through a present record.
    if (!slackChannel || !slackChannel->id)
        throw StateError(QStringLiteral("a conversation without an id"));
    return *slackChannel->id;
}

std::optional<QDateTime> MessageChannelEntity::createdAt() const
{
    if (!slackChannel || !slackChannel->created)
        return std::nullopt;
    // Whole seconds since the epoch, shown in the machine's time zone: 1726023600 is 03:00 UTC on
    // 11 September 2024, and reads 05:00 in a zone two hours ahead.
    return QDateTime::fromSecsSinceEpoch(*slackChannel->created, Qt::LocalTime);
}

QString MessageMemberEntity::id() const
{
    // A present but empty id passes this test; only an absent one throws.
    if (!slackMember.id)
        throw StateError(QStringLiteral("a member without an id"));
    return *slackMember.id;
}

std::optional<QString> MessageMemberEntity::email() const
{
    // An absent profile and a profile without an email give the same empty result, so callers
    // cannot tell them apart.
    if (!slackMember.profile)
        return std::nullopt;
    return slackMember.profile->email;
}

std::optional<QDateTime> MessageGroupEntity::createdAt() const
{
    if (!slackGroup.dateCreate)
        return std::nullopt;
    const qint64 seconds = *slackGroup.dateCreate;
    // Compared in seconds, before the multiplication below, so that a huge value cannot overflow
    // qint64 first. The limit itself is allowed: 8640000000000 becomes exactly 8640000000000000
    // milliseconds, while 8640000000001 throws.
    if (seconds > kMaxEpochMilliseconds / 1000 || seconds < -kMaxEpochMilliseconds / 1000)
        throw FormatError(QStringLiteral("date_create %1 is outside the range of date-times").arg(seconds));
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
}

QJsonObject messageChannelEntityToJson(const MessageChannelEntity &channel)
{
    QJsonObject json;
    // Built by hand and not with chat::unionJson like the other three unions, because teamId, meId
    // and customName sit beside the nested record.
    json.insert(kType, QStringLiteral("slack"));
    // Both branches are wrapped in QJsonValue to give the conditional one common type. An absent
    // record keeps its key with a null value.
    json.insert(kSlackChannel, channel.slackChannel ? QJsonValue(slackMessageChannelEntityToJson(*channel.slackChannel))
                                                    : QJsonValue(QJsonValue::Null));
    json.insert(kTeamId, channel.teamId);
    json.insert(kMeId, channel.meId);
    json.insert(kCustomName, channel.customName ? QJsonValue(*channel.customName) : QJsonValue(QJsonValue::Null));
    return json;
}

MessageChannelEntity messageChannelEntityFromJson(const QJsonObject &json)
{
    MessageChannelEntity channel;
    channel.slackChannel = chat::readCase(json, kSlackChannel, slackMessageChannelEntityFromJson);
    // teamId and meId are plain strings in the struct and are read as required, whereas customName
    // may be absent and is read as optional.
    channel.teamId = json::requireString(json, kTeamId);
    channel.meId = json::requireString(json, kMeId);
    channel.customName = json::optionalString(json, kCustomName);
    return channel;
}

QJsonObject messageMemberEntityToJson(const MessageMemberEntity &member)
{
    // The tag key differs between the unions: "memberType" here, "type" for conversations and
    // groups, "emojiType" for emoji. Stored data depends on these exact names.
    return chat::unionJson(QStringLiteral("memberType"), QStringLiteral("_slackMember"),
                           slackMessageMemberEntityToJson(member.slackMember));
}

MessageMemberEntity messageMemberEntityFromJson(const QJsonObject &json)
{
    // The braces fill the struct's single member by position, so a member added in front of
    // slackMember would break this line. The same holds for the group and emoji readers below.
    return MessageMemberEntity{chat::readCase(json, QStringLiteral("_slackMember"), slackMessageMemberEntityFromJson)};
}

QJsonObject messageGroupEntityToJson(const MessageGroupEntity &group)
{
    // Shares the "type" key with conversations, so the two kinds of stored object are told apart
    // by the nested key, "_slackGroup" or "_slackChannel".
    return chat::unionJson(kType, QStringLiteral("_slackGroup"), slackMessageGroupEntityToJson(group.slackGroup));
}

MessageGroupEntity messageGroupEntityFromJson(const QJsonObject &json)
{
    return MessageGroupEntity{chat::readCase(json, QStringLiteral("_slackGroup"), slackMessageGroupEntityFromJson)};
}

QJsonObject messageEmojiEntityToJson(const MessageEmojiEntity &emoji)
{
    // The nested record holds just name and url, and the name doubles as the id of the union, so
    // no separate id is written.
    return chat::unionJson(QStringLiteral("emojiType"), QStringLiteral("_slackEmoji"),
                           slackMessagEmojiEntityToJson(emoji.slackEmoji));
}

MessageEmojiEntity messageEmojiEntityFromJson(const QJsonObject &json)
{
    return MessageEmojiEntity{chat::readCase(json, QStringLiteral("_slackEmoji"), slackMessagEmojiEntityFromJson)};
}

} // namespace quorin
