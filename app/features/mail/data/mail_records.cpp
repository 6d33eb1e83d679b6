#include "app/features/mail/data/mail_records.h"

#include "app/core/record/record_fields.h"

#include <QJsonArray>

namespace quorin {

using record::hashFields;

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

} // namespace quorin
