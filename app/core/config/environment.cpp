/*
 * Moves the deployment settings between JSON, an Environment, a printable text and a hash by
 * walking one table, kFields, which pairs each JSON key with a member. loadEnvironment() reads the
 * asset, parses it and passes the object to environmentFromJson(); the client id loaders await it
 * and pick two fields. No result is kept here, so each load asks the asset bundle again.
 */
#include "app/core/config/environment.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/record/json_fields.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonParseError>

#include <array>

namespace quorin {

namespace {

// The optional host is not a plain QString, so this pointer type cannot refer to it; the loops
// take a null member to mean that field. A new setting needs a member in Environment, a row in
// kFields and a larger array size. With the member alone, operator== would compare it, but it
// would not be read, written, hashed or printed.
struct Field {
    const char *key;
    QString Environment::*member; // null for the one optional field
    bool secret;
};

constexpr char kCallbackHostKey[] = "supabaseAuthCallbackUrlHostname";

// In the order of the asset's keys.
const std::array<Field, 20> kFields{{
    {"supabaseUrl", &Environment::supabaseUrl, false},
    {"supabaseAnonKey", &Environment::supabaseAnonKey, true},
    {"googleClientIdDesktop", &Environment::googleClientIdDesktop, false},
    {"googleCliendSecretDesktop", &Environment::googleCliendSecretDesktop, true},
    {"googleClientCallbackUrlDesktop", &Environment::googleClientCallbackUrlDesktop, false},
    {"googleClientIdWeb", &Environment::googleClientIdWeb, false},
    {"googleCliendSecretWeb", &Environment::googleCliendSecretWeb, true},
    {"googleClientIdIOS", &Environment::googleClientIdIOS, false},
    {"googleClientIdAndroid", &Environment::googleClientIdAndroid, false},
    {kCallbackHostKey, nullptr, false},
    {"googleAPiWeb", &Environment::googleAPiWeb, true},
    {"googleCalendarWebhookUrl", &Environment::googleCalendarWebhookUrl, false},
    {"slackClientId", &Environment::slackClientId, false},
    {"encryptAESKey", &Environment::encryptAESKey, true},
    {"fcmWebVapidKey", &Environment::fcmWebVapidKey, true},
    {"mixpanelToken", &Environment::mixpanelToken, true},
    {"openAiApiKey", &Environment::openAiApiKey, true},
    {"microsoftClientSecret", &Environment::microsoftClientSecret, true},
    {"microsoftClientId", &Environment::microsoftClientId, false},
    {"microsoftTenantId", &Environment::microsoftTenantId, false},
}};

// An empty value stays empty, so the printed text still tells an unset secret from one that is
// set.
QString masked(const QString &value)
{
    return value.isEmpty() ? value : QStringLiteral("***");
}

} // namespace

QString Environment::toString() const
{
    QString text = QStringLiteral("Environment(");
    bool first = true;
    for (const Field &field : kFields) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += QLatin1String(field.key) + QStringLiteral(": ");
        if (!field.member)
            text += json::printable(supabaseAuthCallbackUrlHostname);
        else
            text += field.secret ? masked(this->*field.member) : this->*field.member;
    }
    return text + QLatin1Char(')');
}

size_t qHash(const Environment &environment, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    for (const Field &field : kFields) {
        seed = field.member ? combine(seed, environment.*field.member)
                            : combine(seed, environment.supabaseAuthCallbackUrlHostname.value_or(QString()));
    }
    // The loop feeds an absent host and an empty one in as the same empty text, although they
    // compare unequal. The extra flag keeps their hash inputs apart.
    return combine(seed, environment.supabaseAuthCallbackUrlHostname.has_value());
}

Environment environmentFromJson(const QJsonObject &json)
{
    Environment environment;
    // Keys are read in table order, so the first bad required key ends the call by exception and
    // the caller gets no partly filled Environment.
    for (const Field &field : kFields) {
        const QString key = QLatin1String(field.key);
        if (field.member)
            environment.*field.member = json::requireString(json, key);
        else
            environment.supabaseAuthCallbackUrlHostname = json::optionalString(json, key);
    }
    return environment;
}

QJsonObject environmentToJson(const Environment &environment)
{
    QJsonObject json;
    for (const Field &field : kFields) {
        const QString key = QLatin1String(field.key);
        if (field.member)
            json.insert(key, environment.*field.member);
        else
            json::putOptional(json, key, environment.supabaseAuthCallbackUrlHostname);
    }
    return json;
}

QCoro::Task<Environment> loadEnvironment()
{
    const QString key = QLatin1String(kConfigAssetKey);
    const QString text = co_await AssetBundle::instance().loadString(key);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Tested before isObject(): a failed parse also gives a document that is not an object, and
    // the message would then lose the reason and the offset.
    if (parseError.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("%1: %2 at offset %3").arg(key, parseError.errorString()).arg(parseError.offset));
    if (!document.isObject())
        throw FormatError(QStringLiteral("%1: the configuration is not a JSON object").arg(key));
    try {
        co_return environmentFromJson(document.object());
    } catch (const TypeError &error) {
        // Rethrown as the same type with the asset's path in front, so callers can still catch
        // TypeError.
        throw TypeError(key + QStringLiteral(": ") + error.message());
    }
}

QCoro::Task<ClientId> loadGoogleClientId()
{
    const Environment environment = co_await loadEnvironment();
    // Takes the web client's pair; the desktop id and secret are separate fields and are not used
    // here.
    co_return ClientId{environment.googleClientIdWeb, environment.googleCliendSecretWeb};
}

QCoro::Task<ClientId> loadMicrosoftClientId()
{
    const Environment environment = co_await loadEnvironment();
    co_return ClientId{environment.microsoftClientId, environment.microsoftClientSecret};
}

} // namespace quorin
