#pragma once

#include "app/features/mail/data/mail_entity.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// One page of a listing for one account.
struct MailFetchResultEntity {
    QList<MailEntity> messages;
    bool hasMore = false;
    std::optional<QString> nextPageToken;
    std::optional<bool> hasRecent;
    std::optional<bool> isRateLimited;

    // Deep: the messages compare by their JSON form, element by element.
    bool operator==(const MailFetchResultEntity &other) const;
    QString toString() const;
    QJsonObject toJson() const;
    // Throws TypeError without a list "messages" or a boolean "has_more".
    static MailFetchResultEntity fromJson(const QJsonObject &json);
    MailFetchResultEntity copyWith(QList<MailEntity> newMessages) const;
};
size_t qHash(const MailFetchResultEntity &page, size_t seed = 0) noexcept;

} // namespace quorin
