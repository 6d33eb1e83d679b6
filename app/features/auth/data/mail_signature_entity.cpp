#include "app/features/auth/data/mail_signature_entity.h"

#include "app/core/record/record_fields.h"

namespace quorin {

QString MailSignatureEntity::toString() const
{
    return QStringLiteral("MailSignatureEntity(number: ") + QString::number(number)
        + QStringLiteral(", signature: ") + signature + QLatin1Char(')');
}

size_t qHash(const MailSignatureEntity &entity, size_t seed) noexcept
{
    return record::hashFields(seed, entity.number, entity.signature);
}

MailSignatureEntity mailSignatureEntityFromJson(const QJsonObject &json)
{
    MailSignatureEntity entity;
    entity.number = record::intFrom(json.value(QStringLiteral("number")), QStringLiteral("number"));
    entity.signature = record::stringFrom(json.value(QStringLiteral("signature")), QStringLiteral("signature"));
    return entity;
}

QJsonObject mailSignatureEntityToJson(const MailSignatureEntity &entity)
{
    return QJsonObject{{QStringLiteral("number"), entity.number}, {QStringLiteral("signature"), entity.signature}};
}

} // namespace quorin
