#include "app/features/time_saved/application/user_action_entity.h"

#include "app/core/record/record_fields.h"

namespace quorin {

QString UserActionEntity::toString() const
{
    return QStringLiteral("UserActionEntity(id: %1, createdAt: %2, type: %3, oAuthType: %4, identifier: %5)")
        .arg(record::printableText(id), record::printableTime(createdAt), enumToString(type),
             record::printableText(oAuthType), record::printableText(identifier));
}

QJsonObject userActionToJson(const UserActionEntity &action)
{
    QJsonObject json;
    if (action.id)
        json.insert(QStringLiteral("id"), *action.id);
    if (action.createdAt)
        json.insert(QStringLiteral("created_at"), record::isoDateTime(*action.createdAt));
    json.insert(QStringLiteral("type"), enumName(action.type));
    if (action.oAuthType)
        json.insert(QStringLiteral("o_auth_type"), *action.oAuthType);
    if (action.identifier)
        json.insert(QStringLiteral("identifier"), *action.identifier);
    return json;
}

QString userActionKey(const UserActionEntity &action)
{
    return enumToString(action.type) + QLatin1Char('_') + action.oAuthType.value_or(QStringLiteral("null"))
        + QLatin1Char('_') + action.identifier.value_or(QStringLiteral("null"));
}

} // namespace quorin
