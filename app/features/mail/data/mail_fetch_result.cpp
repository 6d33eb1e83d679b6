#include "app/features/mail/data/mail_fetch_result.h"

#include "app/core/record/record_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorin {

using namespace record;

bool MailFetchResultEntity::operator==(const MailFetchResultEntity &other) const
{
    if (hasMore != other.hasMore || nextPageToken != other.nextPageToken || hasRecent != other.hasRecent
        || isRateLimited != other.isRateLimited || messages.size() != other.messages.size())
        return false;
    // A list compared with an unchanged copy of itself, as every publish of the shown
    // pages does for the accounts it did not touch.
    if (messages.constData() == other.messages.constData())
        return true;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (!messages.at(i).hasSameJsonAs(other.messages.at(i)))
            return false;
    }
    return true;
}

QString MailFetchResultEntity::toString() const
{
    QString list = QStringLiteral("[");
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i > 0)
            list += QStringLiteral(", ");
        list += QString::fromUtf8(QJsonDocument(messages.at(i).toJson()).toJson(QJsonDocument::Compact));
    }
    list += QLatin1Char(']');
    return QStringLiteral("MailFetchResultEntity(messages: ") + list + QStringLiteral(", hasMore: ")
        + (hasMore ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", nextPageToken: ")
        + json::printable(nextPageToken) + QStringLiteral(", hasRecent: ") + json::printable(hasRecent)
        + QStringLiteral(", isRateLimited: ") + json::printable(isRateLimited) + QLatin1Char(')');
}

QJsonObject MailFetchResultEntity::toJson() const
{
    QJsonObject json;
    QJsonArray list;
    for (const MailEntity &message : messages)
        list.append(message.toJson());
    json.insert(QStringLiteral("messages"), list);
    json.insert(QStringLiteral("has_more"), hasMore);
    json::putOptional(json, QStringLiteral("next_page_token"), nextPageToken);
    json::putOptional(json, QStringLiteral("has_recent"), hasRecent);
    json::putOptional(json, QStringLiteral("is_rate_limited"), isRateLimited);
    return json;
}

MailFetchResultEntity MailFetchResultEntity::fromJson(const QJsonObject &json)
{
    MailFetchResultEntity page;
    const QString messagesKey = QStringLiteral("messages");
    const QJsonArray list = arrayFrom(json.value(messagesKey), messagesKey);
    page.messages.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = itemPath(messagesKey, i);
        page.messages.append(inContext(where, [&] { return MailEntity::fromJson(objectFrom(list.at(i), where)); }));
    }
    page.hasMore = boolFrom(json.value(QStringLiteral("has_more")), QStringLiteral("has_more"));
    page.nextPageToken = json::optionalString(json, QStringLiteral("next_page_token"));
    page.hasRecent = json::optionalBool(json, QStringLiteral("has_recent"));
    page.isRateLimited = json::optionalBool(json, QStringLiteral("is_rate_limited"));
    return page;
}

MailFetchResultEntity MailFetchResultEntity::copyWith(QList<MailEntity> newMessages) const
{
    MailFetchResultEntity copy = *this;
    copy.messages = std::move(newMessages);
    return copy;
}

size_t qHash(const MailFetchResultEntity &page, size_t seed) noexcept
{
    size_t hash = hashFields(seed, QStringLiteral("MailFetchResultEntity"), page.hasMore, page.nextPageToken,
                             page.hasRecent, page.isRateLimited);
    for (const MailEntity &message : page.messages)
        hash = combineHash(hash, qHash(QJsonDocument(message.toJson()).toJson(QJsonDocument::Compact), seed));
    return hash;
}

} // namespace quorin
