#include "app/features/auth/data/connection_entity.h"

#include "app/core/record/json_fields.h"

#include <QHashFunctions>

namespace quorin {

namespace {
const QString kEmail = QStringLiteral("email");
const QString kName = QStringLiteral("name");
} // namespace

QString ConnectionEntity::toString() const
{
    return QStringLiteral("ConnectionEntity(email: ") + json::printable(email) + QStringLiteral(", name: ")
        + json::printable(name) + QLatin1Char(')');
}

size_t qHash(const ConnectionEntity &contact, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, QStringLiteral("ConnectionEntity"));
    seed = combine(seed, contact.email.has_value());
    seed = combine(seed, contact.email.value_or(QString()));
    seed = combine(seed, contact.name.has_value());
    return combine(seed, contact.name.value_or(QString()));
}

QJsonObject connectionEntityToJson(const ConnectionEntity &contact)
{
    QJsonObject json;
    json::putOptional(json, kEmail, contact.email);
    json::putOptional(json, kName, contact.name);
    return json;
}

ConnectionEntity connectionEntityFromJson(const QJsonObject &json)
{
    ConnectionEntity contact;
    contact.email = json::optionalString(json, kEmail);
    contact.name = json::optionalString(json, kName);
    return contact;
}

} // namespace quorin
