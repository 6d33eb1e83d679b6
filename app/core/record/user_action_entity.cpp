/*
 * Writes user actions to JSON, reads them back and derives the key that tells whether two actions
 * share a context. Reading checks the type and the provider against fixed names, whereas writing
 * puts out the provider text as it is held. The provider is kept as text, so its enumeration
 * serves for checking alone.
 */
#include "app/core/record/user_action_entity.h"

#include "app/core/record/record_fields.h"

namespace quorin {

namespace {

// The account providers an action may name, as the accounts' records spell them.
struct ActionProviderNames {
    enum class Value { google, apple, microsoft, slack, discord };
};

// A text that may be missing or null.
std::optional<QString> actionText(const QJsonObject &json, const char *key, const QString &where)
{
    // Absence is tested here because nullableStringFrom accepts null but throws on the undefined
    // value of a missing key.
    const QJsonValue value = json.value(QLatin1String(key));
    if (record::isAbsent(value))
        return std::nullopt;
    return record::nullableStringFrom(value, record::entryPath(where, QLatin1String(key)));
}

} // namespace

// Stands outside the unnamed namespace because a template can be specialised just in a namespace
// that encloses it, and before userActionFromJson, which uses it.
template <>
struct EnumNames<ActionProviderNames::Value> {
    static constexpr const char *typeName = "OAuthType";
    static constexpr std::array names{"google", "apple", "microsoft", "slack", "discord"};
};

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

UserActionEntity userActionFromJson(const QJsonObject &json, const QString &where)
{
    UserActionEntity action;
    action.id = actionText(json, "id", where);
    action.createdAt = record::optionalDateTime(json, QStringLiteral("created_at"));
    // A missing "type" arrives as undefined, which enumFrom rejects, so this key is mandatory.
    action.type = record::enumFrom<UserActionType>(json.value(QStringLiteral("type")), record::entryPath(where, QStringLiteral("type")));
    const QJsonValue provider = json.value(QStringLiteral("o_auth_type"));
    if (!record::isAbsent(provider)) {
        // Called for its check alone, with the result dropped: it throws unless the provider is a
        // string among the known names, so toString below has a text to return.
        record::enumFrom<ActionProviderNames::Value>(provider, record::entryPath(where, QStringLiteral("o_auth_type")));
        action.oAuthType = provider.toString();
    }
    action.identifier = actionText(json, "identifier", where);
    return action;
}

// The id and the time are left out, so actions at different moments in one context get equal keys.
QString userActionKey(const UserActionEntity &action)
{
    return enumToString(action.type) + QLatin1Char('_') + action.oAuthType.value_or(QStringLiteral("null"))
        + QLatin1Char('_') + action.identifier.value_or(QStringLiteral("null"));
}

} // namespace quorin
