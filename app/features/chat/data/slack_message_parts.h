#pragma once

#include "app/features/chat/data/chat_enums.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// One file shared in a Slack message. Thumbnail and size fields keep Slack's key names.
struct SlackMessageFileEntity {
    std::optional<QString> id;
    std::optional<qint64> created;
    std::optional<qint64> timestamp;
    std::optional<QString> name;
    std::optional<QString> title;
    std::optional<QString> mimetype;
    std::optional<QString> filetype;
    std::optional<QString> prettyType;
    std::optional<QString> user;
    std::optional<QString> userTeam;
    std::optional<bool> editable;
    std::optional<qint64> size;
    std::optional<QString> mode;
    std::optional<bool> isExternal;
    std::optional<bool> isPublic;
    std::optional<bool> publicUrlShared;
    std::optional<bool> displayAsBot;
    std::optional<QString> username;
    std::optional<QString> urlPrivate;
    std::optional<QString> urlPrivateDownload;
    std::optional<QString> mediaDisplayType;
    std::optional<QString> thumb_64;
    std::optional<QString> thumb_80;
    std::optional<QString> thumb_160;
    std::optional<QString> thumb_360;
    std::optional<qint64> thumb_360_w;
    std::optional<qint64> thumb_360_h;
    std::optional<QString> thumb_480;
    std::optional<qint64> thumb_480_w;
    std::optional<qint64> thumb_480_h;
    std::optional<QString> thumb_720;
    std::optional<qint64> thumb_720_w;
    std::optional<qint64> thumb_720_h;
    std::optional<QString> thumb_800;
    std::optional<qint64> thumb_800_w;
    std::optional<qint64> thumb_800_h;
    std::optional<QString> thumb_960;
    std::optional<qint64> thumb_960_w;
    std::optional<qint64> thumb_960_h;
    std::optional<QString> thumb_1024;
    std::optional<qint64> thumb_1024_w;
    std::optional<qint64> thumb_1024_h;
    std::optional<QString> thumb_video;
    std::optional<qint64> thumb_video_w;
    std::optional<qint64> thumb_video_h;
    std::optional<qint64> original_w;
    std::optional<qint64> original_h;
    std::optional<QString> thumbTiny;
    std::optional<QString> permalink;
    std::optional<QString> permalinkPublic;
    std::optional<bool> isStarred;
    std::optional<bool> hasRichPreview;
    std::optional<QString> fileAccess;

    bool operator==(const SlackMessageFileEntity &) const = default;
    QString toString() const;
};

// One emoji reaction and the members who gave it.
struct SlackMessageReactionEntity {
    std::optional<QString> name;
    std::optional<qint64> count;
    std::optional<QStringList> users;

    bool operator==(const SlackMessageReactionEntity &) const = default;
    QString toString() const;
};

// A legacy attachment: a box under the message with a coloured side border. `ts`,
// `fields`, `blocks` and `actions` are kept as Slack sent them.
struct SlackMessageAttachmentEntity {
    std::optional<QString> serviceName;
    std::optional<QString> serviceIcon;
    std::optional<QString> text;
    std::optional<QString> fallback;
    std::optional<QString> color;
    std::optional<QString> pretext;
    std::optional<QString> authorName;
    std::optional<QString> authorLink;
    std::optional<QString> authorIcon;
    std::optional<QString> authorSubname;
    std::optional<QString> title;
    std::optional<QString> titleLink;
    std::optional<QString> fromUrl;
    std::optional<QString> imageUrl;
    std::optional<QString> thumbUrl;
    std::optional<QString> originalUrl;
    std::optional<QString> footer;
    std::optional<QString> footerIcon;
    std::optional<QJsonValue> ts;
    std::optional<QJsonArray> fields;
    std::optional<QJsonArray> blocks;
    std::optional<QJsonArray> actions;
    std::optional<qint64> thumbWidth;
    std::optional<qint64> thumbHeight;
    std::optional<qint64> id;
    std::optional<bool> isMsgUnfurl;
    std::optional<bool> isShare;

    bool operator==(const SlackMessageAttachmentEntity &) const = default;
    QString toString() const;
};

size_t qHash(const SlackMessageFileEntity &file, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageReactionEntity &reaction, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageAttachmentEntity &attachment, size_t seed = 0) noexcept;

// Strict readers: a value of the wrong JSON kind throws; absent or null keys stay unset.
SlackMessageFileEntity slackMessageFileEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageFileEntityToJson(const SlackMessageFileEntity &file);
SlackMessageReactionEntity slackMessageReactionEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageReactionEntityToJson(const SlackMessageReactionEntity &reaction);
SlackMessageAttachmentEntity slackMessageAttachmentEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageAttachmentEntityToJson(const SlackMessageAttachmentEntity &attachment);

// ---- unions -------------------------------------------------------------------------

struct MessageFileEntity {
    SlackMessageFileEntity slackMessageFile;

    MessageFileEntityType type() const { return MessageFileEntityType::slack; }
    const std::optional<QString> &id() const { return slackMessageFile.id; }
    bool operator==(const MessageFileEntity &) const = default;
};

struct MessageReactionEntity {
    SlackMessageReactionEntity slackMessageReaction;

    MessageReactionEntityType type() const { return MessageReactionEntityType::slack; }
    bool operator==(const MessageReactionEntity &) const = default;
};

struct MessageAttachmentEntity {
    SlackMessageAttachmentEntity slackMessageAttachment;

    MessageAttachmentEntityType type() const { return MessageAttachmentEntityType::slack; }
    const std::optional<QString> &text() const { return slackMessageAttachment.text; }
    bool operator==(const MessageAttachmentEntity &) const = default;
};

// {"messageFileType": "slack", "_slackMessageFile": {...}} and the like.
QJsonObject messageFileEntityToJson(const MessageFileEntity &file);
QJsonObject messageReactionEntityToJson(const MessageReactionEntity &reaction);
QJsonObject messageAttachmentEntityToJson(const MessageAttachmentEntity &attachment);

} // namespace quorin
