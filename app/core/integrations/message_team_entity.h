#pragma once

#include "app/core/record/enum_names.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

// A Slack workspace's icon: whether it is Slack's default, and its address at each size.
struct SlackMessageTeamIconEntity {
    std::optional<bool> imageDefault;
    std::optional<QString> image_34;
    std::optional<QString> image_44;
    std::optional<QString> image_68;
    std::optional<QString> image_88;
    std::optional<QString> image_102;
    std::optional<QString> image_132;
    std::optional<QString> image_230;

    bool operator==(const SlackMessageTeamIconEntity &) const = default;
    // "SlackMessageTeamIconEntity(imageDefault: ..., image_34: ..., ...)"
    QString toString() const;
};

// A Slack workspace, with Slack's own field names.
struct SlackMessageTeamEntity {
    QString id;
    QString name;
    QString domain;
    QString email_domain;
    std::optional<QString> avatar_base_url;
    std::optional<bool> isVerified;
    std::optional<QString> publicUrl;
    std::optional<QString> enterprise_id;
    std::optional<QString> enterprise_name;
    std::optional<SlackMessageTeamIconEntity> icon;

    bool operator==(const SlackMessageTeamEntity &) const = default;
    // "SlackMessageTeamEntity(id: ..., name: ..., ...)"
    QString toString() const;
};

enum class MessageTeamEntityType { slack };

template <> struct EnumNames<MessageTeamEntityType> {
    static constexpr const char *typeName = "MessageTeamEntityType";
    static constexpr std::array names{"slack"};
};
static_assert(EnumNames<MessageTeamEntityType>::names.size() == static_cast<std::size_t>(MessageTeamEntityType::slack) + 1);

// The chat workspace of an account, a tagged union whose only case is Slack:
// JSON {"type": "slack", "_slackTeam": {...}}.
struct MessageTeamEntity {
    SlackMessageTeamEntity slackTeam;

    MessageTeamEntityType type() const { return MessageTeamEntityType::slack; }
    const QString &id() const { return slackTeam.id; }
    const QString &name() const { return slackTeam.name; }

    bool operator==(const MessageTeamEntity &) const = default;
    // "MessageTeamEntity.slack(slackTeam: SlackMessageTeamEntity(...))"
    QString toString() const;
};

size_t qHash(const SlackMessageTeamIconEntity &icon, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageTeamEntity &team, size_t seed = 0) noexcept;
size_t qHash(const MessageTeamEntity &team, size_t seed = 0) noexcept;

// Readers throw TypeError on a missing or wrongly typed key; unknown keys are ignored.
SlackMessageTeamIconEntity slackMessageTeamIconEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageTeamIconEntityToJson(const SlackMessageTeamIconEntity &icon);
SlackMessageTeamEntity slackMessageTeamEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageTeamEntityToJson(const SlackMessageTeamEntity &team);
// A missing or unknown "type" reads as the Slack case; "_slackTeam" must be an object.
MessageTeamEntity messageTeamEntityFromJson(const QJsonObject &json);
QJsonObject messageTeamEntityToJson(const MessageTeamEntity &team);

} // namespace quorin
