#pragma once

// One moment at which the user acted in a working context: the task list, a calendar
// account, a chat workspace or a mail account. Two actions are in the same context when
// their keys are equal. The record is shared by every feature that records actions.

#include "app/core/record/enum_names.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

enum class UserActionType { task, calendar, message, mail };

template <>
struct EnumNames<UserActionType> {
    static constexpr const char *typeName = "UserActionType";
    static constexpr std::array names{"task", "calendar", "message", "mail"};
};

struct UserActionEntity {
    std::optional<QString> id;
    std::optional<QDateTime> createdAt;
    UserActionType type = UserActionType::task;
    // The account's provider by its value name ("google", "microsoft", "slack"); none
    // for the task list.
    std::optional<QString> oAuthType;
    std::optional<QString> identifier;

    bool operator==(const UserActionEntity &) const = default;
    // "UserActionEntity(id: ..., createdAt: ..., type: ..., oAuthType: ..., identifier: ...)"
    QString toString() const;
};

// "id", "created_at", "type", "o_auth_type", "identifier"; unset keys left out but "type".
QJsonObject userActionToJson(const UserActionEntity &action);
// The reverse; "type" must be one of the four names and "o_auth_type", when present, one
// of the account providers' names. Throws FormatError naming the supported values.
UserActionEntity userActionFromJson(const QJsonObject &json, const QString &where = QStringLiteral("action"));

// "UserActionType.task_null_me@example.com": the printable type, the provider and the
// identifier joined by "_", a missing value written as null.
QString userActionKey(const UserActionEntity &action);

} // namespace quorin
