#include "app/features/mail/data/mail_records.h"

#include "app/core/record/field_table.h"

#include <QJsonArray>

namespace quorin {

namespace {

using namespace record;

struct RequiredInteger {
    static qint64 read(const QJsonObject &json, const QString &key) { return intFrom(json.value(key), key); }
    static void write(QJsonObject &json, const QString &key, qint64 value) { json.insert(key, value); }
    static QString print(qint64 value) { return QString::number(value); }
};

const Field<MailSignatureEntity> kSignatureFields[] = {
    field<&MailSignatureEntity::number, RequiredInteger>("number", "number"),
    field<&MailSignatureEntity::signature, RequiredText>("signature", "signature"),
};

} // namespace

size_t qHash(const MailUserEntity &user, size_t seed) noexcept
{
    return hashFields(seed, user.email, user.name, user.type);
}

QJsonObject MailFileEntity::toJson() const
{
    QJsonObject json;
    if (data) {
        QJsonArray bytes;
        for (const char byte : *data)
            bytes.append(static_cast<int>(static_cast<unsigned char>(byte)));
        json.insert(QStringLiteral("data"), bytes);
    } else {
        json.insert(QStringLiteral("data"), QJsonValue());
    }
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("cid"), cid);
    json.insert(QStringLiteral("mimeType"), mimeType);
    return json;
}

QString MailSignatureEntity::toString() const
{
    return printFields<MailSignatureEntity>("MailSignatureEntity", kSignatureFields, *this);
}

QJsonObject MailSignatureEntity::toJson() const { return writeFields<MailSignatureEntity>(kSignatureFields, *this); }

MailSignatureEntity MailSignatureEntity::fromJson(const QJsonObject &json)
{
    MailSignatureEntity signature;
    readFields<MailSignatureEntity>(kSignatureFields, json, signature);
    return signature;
}

MailSignatureEntity MailSignatureEntity::copyWith(const QString &newSignature) const
{
    return {number, newSignature};
}

size_t qHash(const MailSignatureEntity &signature, size_t seed) noexcept
{
    return hashFields(seed, QStringLiteral("MailSignatureEntity"), signature.number, signature.signature);
}

} // namespace quorin
