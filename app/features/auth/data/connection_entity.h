#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

// A contact for address completion: an e-mail and a name, each optional.
struct ConnectionEntity {
    std::optional<QString> email;
    std::optional<QString> name;

    bool operator==(const ConnectionEntity &) const = default;
    // "ConnectionEntity(email: ..., name: ...)", unset fields as null.
    QString toString() const;
};

size_t qHash(const ConnectionEntity &contact, size_t seed = 0) noexcept;

// "email" and "name", each only when set. Reading throws TypeError for a key of another type.
QJsonObject connectionEntityToJson(const ConnectionEntity &contact);
ConnectionEntity connectionEntityFromJson(const QJsonObject &json);

} // namespace quorin
