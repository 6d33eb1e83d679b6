/*
 * Maps a Slack message's files, reactions and attachments to and from JSON. Each record has one
 * field table that pairs a member with its codec and JSON key, and reading, writing and printing
 * all walk that table, so the three cannot drift apart. Hashing does not use the tables: it lists
 * the members by hand and has to be extended separately. The wrappers at the end put a Slack
 * record into the tagged form used for the general message parts.
 */
#include "app/features/chat/data/slack_message_parts.h"

#include "app/features/chat/data/chat_record_codecs.h"

namespace quorin {

using namespace record;
using chat::AnyJson;
using chat::JsonArrayItem;

namespace {

using Txt = Optional<TextItem>;
using Int = Optional<Integer>;
using Bool = Optional<FlagItem>;

// R is expanded where F is used, so one F serves all tables as long as R names the current record.
// With R as SlackMessageFileEntity, F(prettyType, Txt, "pretty_type") becomes
// field<&SlackMessageFileEntity::prettyType, Txt>("prettyType", "pretty_type"). R is undefined
// after each table because redefining it with another value is an error.
#define F(member, Codec, key) field<&R::member, Codec>(#member, key)

#define R SlackMessageFileEntity
// A member missing here still compiles, but it is neither read, written nor printed. The codec has
// to fit the member: the thumbnails themselves are texts, while their "_w" and "_h" sizes are
// integers. Member names are mostly camel case and the keys Slack's snake case, so the key must be
// spelled out.
const Field<R> kFileFields[] = {
    F(id, Txt, "id"),
    F(created, Int, "created"),
    F(timestamp, Int, "timestamp"),
    F(name, Txt, "name"),
    F(title, Txt, "title"),
    F(mimetype, Txt, "mimetype"),
    F(filetype, Txt, "filetype"),
    F(prettyType, Txt, "pretty_type"),
    F(user, Txt, "user"),
    F(userTeam, Txt, "user_team"),
    F(editable, Bool, "editable"),
    F(size, Int, "size"),
    F(mode, Txt, "mode"),
    F(isExternal, Bool, "is_external"),
    F(isPublic, Bool, "is_public"),
    F(publicUrlShared, Bool, "public_url_shared"),
    F(displayAsBot, Bool, "display_as_bot"),
    F(username, Txt, "username"),
    F(urlPrivate, Txt, "url_private"),
    F(urlPrivateDownload, Txt, "url_private_download"),
    F(mediaDisplayType, Txt, "media_display_type"),
    F(thumb_64, Txt, "thumb_64"),
    F(thumb_80, Txt, "thumb_80"),
    F(thumb_160, Txt, "thumb_160"),
    F(thumb_360, Txt, "thumb_360"),
    F(thumb_360_w, Int, "thumb_360_w"),
    F(thumb_360_h, Int, "thumb_360_h"),
    F(thumb_480, Txt, "thumb_480"),
    F(thumb_480_w, Int, "thumb_480_w"),
    F(thumb_480_h, Int, "thumb_480_h"),
    F(thumb_720, Txt, "thumb_720"),
    F(thumb_720_w, Int, "thumb_720_w"),
    F(thumb_720_h, Int, "thumb_720_h"),
    F(thumb_800, Txt, "thumb_800"),
    F(thumb_800_w, Int, "thumb_800_w"),
    F(thumb_800_h, Int, "thumb_800_h"),
    F(thumb_960, Txt, "thumb_960"),
    F(thumb_960_w, Int, "thumb_960_w"),
    F(thumb_960_h, Int, "thumb_960_h"),
    F(thumb_1024, Txt, "thumb_1024"),
    F(thumb_1024_w, Int, "thumb_1024_w"),
    F(thumb_1024_h, Int, "thumb_1024_h"),
    F(thumb_video, Txt, "thumb_video"),
    F(thumb_video_w, Int, "thumb_video_w"),
    F(thumb_video_h, Int, "thumb_video_h"),
    F(original_w, Int, "original_w"),
    F(original_h, Int, "original_h"),
    F(thumbTiny, Txt, "thumb_tiny"),
    F(permalink, Txt, "permalink"),
    F(permalinkPublic, Txt, "permalink_public"),
    F(isStarred, Bool, "is_starred"),
    F(hasRichPreview, Bool, "has_rich_preview"),
    F(fileAccess, Txt, "file_access"),
};
#undef R

} // namespace

namespace {
#define R SlackMessageReactionEntity
// The count is read from its own key and not derived from the users, since Slack may list fewer
// users than it counts.
const Field<R> kReactionFields[] = {
    F(name, Txt, "name"),
    F(count, Int, "count"),
    F(users, Optional<TextListItem>, "users"),
};
#undef R

#define R SlackMessageAttachmentEntity
// Unlike a file's id, an attachment's id is an integer. "ts" goes through AnyJson because Slack
// accepts it as a number or a text. "fields", "blocks" and "actions" use the plain JSON array
// codec, so their elements are not turned into typed records here.
const Field<R> kAttachmentFields[] = {
    F(serviceName, Txt, "service_name"),
    F(serviceIcon, Txt, "service_icon"),
    F(text, Txt, "text"),
    F(fallback, Txt, "fallback"),
    F(color, Txt, "color"),
    F(pretext, Txt, "pretext"),
    F(authorName, Txt, "author_name"),
    F(authorLink, Txt, "author_link"),
    F(authorIcon, Txt, "author_icon"),
    F(authorSubname, Txt, "author_subname"),
    F(title, Txt, "title"),
    F(titleLink, Txt, "title_link"),
    F(fromUrl, Txt, "from_url"),
    F(imageUrl, Txt, "image_url"),
    F(thumbUrl, Txt, "thumb_url"),
    F(originalUrl, Txt, "original_url"),
    F(footer, Txt, "footer"),
    F(footerIcon, Txt, "footer_icon"),
    F(ts, Optional<AnyJson>, "ts"),
    F(fields, Optional<JsonArrayItem>, "fields"),
    F(blocks, Optional<JsonArrayItem>, "blocks"),
    F(actions, Optional<JsonArrayItem>, "actions"),
    F(thumbWidth, Int, "thumb_width"),
    F(thumbHeight, Int, "thumb_height"),
    F(id, Int, "id"),
    F(isMsgUnfurl, Bool, "is_msg_unfurl"),
    F(isShare, Bool, "is_share"),
};
#undef R
#undef F

} // namespace

// The printed fields come from the table, so a member added there shows up without a change here.
QString SlackMessageFileEntity::toString() const
{
    return printFields<SlackMessageFileEntity>("SlackMessageFileEntity", kFileFields, *this);
}

QString SlackMessageReactionEntity::toString() const
{
    return printFields<SlackMessageReactionEntity>("SlackMessageReactionEntity", kReactionFields, *this);
}

QString SlackMessageAttachmentEntity::toString() const
{
    return printFields<SlackMessageAttachmentEntity>("SlackMessageAttachmentEntity", kAttachmentFields, *this);
}

// Keep this list in step with the table and the struct. A member left out merely makes collisions
// likelier, but one that is hashed must also count in the comparison, or equal records could get
// different hashes and be missed in a QSet or QHash.
size_t qHash(const SlackMessageFileEntity &f, size_t seed) noexcept
{
    return hashFields(seed, f.id, f.created, f.timestamp, f.name, f.title, f.mimetype, f.filetype, f.prettyType,
                      f.user, f.userTeam, f.editable, f.size, f.mode, f.isExternal, f.isPublic, f.publicUrlShared,
                      f.displayAsBot, f.username, f.urlPrivate, f.urlPrivateDownload, f.mediaDisplayType,
                      f.thumb_64, f.thumb_80, f.thumb_160, f.thumb_360, f.thumb_360_w, f.thumb_360_h, f.thumb_480,
                      f.thumb_480_w, f.thumb_480_h, f.thumb_720, f.thumb_720_w, f.thumb_720_h, f.thumb_800,
                      f.thumb_800_w, f.thumb_800_h, f.thumb_960, f.thumb_960_w, f.thumb_960_h, f.thumb_1024,
                      f.thumb_1024_w, f.thumb_1024_h, f.thumb_video, f.thumb_video_w, f.thumb_video_h, f.original_w,
                      f.original_h, f.thumbTiny, f.permalink, f.permalinkPublic, f.isStarred, f.hasRichPreview,
                      f.fileAccess);
}

size_t qHash(const SlackMessageReactionEntity &r, size_t seed) noexcept
{
    return hashFields(seed, r.name, r.count, r.users);
}

// Includes the raw JSON members as well, so attachments that differ just in their blocks or
// actions can still hash apart.
size_t qHash(const SlackMessageAttachmentEntity &a, size_t seed) noexcept
{
    return hashFields(seed, a.serviceName, a.serviceIcon, a.text, a.fallback, a.color, a.pretext, a.authorName,
                      a.authorLink, a.authorIcon, a.authorSubname, a.title, a.titleLink, a.fromUrl, a.imageUrl,
                      a.thumbUrl, a.originalUrl, a.footer, a.footerIcon, a.ts, a.fields, a.blocks, a.actions,
                      a.thumbWidth, a.thumbHeight, a.id, a.isMsgUnfurl, a.isShare);
}

// Reading starts from a default-constructed record, so nothing carries over from an earlier one;
// the table decides which keys are looked at.
SlackMessageFileEntity slackMessageFileEntityFromJson(const QJsonObject &json)
{
    SlackMessageFileEntity file;
    readFields<SlackMessageFileEntity>(kFileFields, json, file);
    return file;
}

// Uses the same table as the reading side, so a renamed key changes both directions at once.
QJsonObject slackMessageFileEntityToJson(const SlackMessageFileEntity &file)
{
    return writeFields<SlackMessageFileEntity>(kFileFields, file);
}

SlackMessageReactionEntity slackMessageReactionEntityFromJson(const QJsonObject &json)
{
    SlackMessageReactionEntity reaction;
    readFields<SlackMessageReactionEntity>(kReactionFields, json, reaction);
    return reaction;
}

QJsonObject slackMessageReactionEntityToJson(const SlackMessageReactionEntity &reaction)
{
    return writeFields<SlackMessageReactionEntity>(kReactionFields, reaction);
}

SlackMessageAttachmentEntity slackMessageAttachmentEntityFromJson(const QJsonObject &json)
{
    SlackMessageAttachmentEntity attachment;
    readFields<SlackMessageAttachmentEntity>(kAttachmentFields, json, attachment);
    return attachment;
}

QJsonObject slackMessageAttachmentEntityToJson(const SlackMessageAttachmentEntity &attachment)
{
    return writeFields<SlackMessageAttachmentEntity>(kAttachmentFields, attachment);
}

// The first name is the key of the type tag, the second the key that holds the Slack record, the
// same layout as an event's "messageEventType" and "_slackMessageEvent". Both are part of the
// stored form, so renaming one changes the JSON that readers of it must expect.
QJsonObject messageFileEntityToJson(const MessageFileEntity &file)
{
    return chat::unionJson(QStringLiteral("messageFileType"), QStringLiteral("_slackMessageFile"),
                           slackMessageFileEntityToJson(file.slackMessageFile));
}

QJsonObject messageReactionEntityToJson(const MessageReactionEntity &reaction)
{
    return chat::unionJson(QStringLiteral("messageReactionType"), QStringLiteral("_slackMessageReaction"),
                           slackMessageReactionEntityToJson(reaction.slackMessageReaction));
}

// The inner object comes from the attachment's own writer, so this wrapper needs no change when
// the attachment table grows.
QJsonObject messageAttachmentEntityToJson(const MessageAttachmentEntity &attachment)
{
    return chat::unionJson(QStringLiteral("messageAttachmentType"), QStringLiteral("_slackMessageAttachment"),
                           slackMessageAttachmentEntityToJson(attachment.slackMessageAttachment));
}

} // namespace quorin
