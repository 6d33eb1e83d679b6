#pragma once

#include <QJsonObject>
#include <QString>

namespace quorin {

// One numbered mail signature of the user; `signature` is its HTML.
struct MailSignatureEntity {
    qint64 number = 0;
    QString signature;

    bool operator==(const MailSignatureEntity &) const = default;
    // "MailSignatureEntity(number: 1, signature: <p>Best</p>)"
    QString toString() const;
};

size_t qHash(const MailSignatureEntity &entity, size_t seed = 0) noexcept;

// Both keys are required; "number" may be any JSON number and is truncated.
MailSignatureEntity mailSignatureEntityFromJson(const QJsonObject &json);
QJsonObject mailSignatureEntityToJson(const MailSignatureEntity &entity);

} // namespace quorin
