#pragma once

#include "app/features/mail/data/mail_enums.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

// One mail address.
struct MailUserEntity {
    QString email;
    std::optional<QString> name;
    std::optional<MailEntityType> type; // the account's provider, where known
    bool operator==(const MailUserEntity &) const = default;
};
size_t qHash(const MailUserEntity &user, size_t seed = 0) noexcept;

// One attachment or inline image; `data` stays unset until downloaded or picked.
struct MailFileEntity {
    std::optional<QByteArray> data;
    QString name;
    QString id;       // the provider's attachment id
    QString cid;      // content id without angle brackets; empty when none
    QString mimeType;
    std::optional<QString> base64Data;

    QJsonObject toJson() const;
    bool operator==(const MailFileEntity &) const = default;
};

} // namespace quorin
