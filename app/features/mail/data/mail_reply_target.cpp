#include "app/features/mail/data/mail_reply_target.h"

#include "app/features/mail/data/mail_entity.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace quorin {

namespace {

// The ids of a Message-ID, In-Reply-To or References value: each "<...>" in order.
QStringList bracketedIds(const QString &value)
{
    static const QRegularExpression id(QStringLiteral("<([^<>\\s]+)>"));
    QStringList ids;
    for (auto it = id.globalMatch(value); it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}

} // namespace

std::optional<MailReplyTarget> replyTargetOf(const MailEntity &answered)
{
    const std::optional<QString> id = answered.messageIdOf();
    if (!id || id->isEmpty())
        return std::nullopt;
    MailReplyTarget target;
    target.providerMessageId = *id;
    target.threadId = answered.threadId();
    if (answered.type == MailEntityType::google && answered.gmailMessage) {
        const QStringList own = bracketedIds(gmailHeader(*answered.gmailMessage, QStringLiteral("message-id")).value_or(QString()));
        if (!own.isEmpty())
            target.messageId = own.first();
        QStringList chain = bracketedIds(gmailHeader(*answered.gmailMessage, QStringLiteral("references")).value_or(QString()));
        // A mail without References may still name its parent.
        if (chain.isEmpty())
            chain = bracketedIds(gmailHeader(*answered.gmailMessage, QStringLiteral("in-reply-to")).value_or(QString()));
        if (target.messageId && !chain.contains(*target.messageId))
            chain << *target.messageId;
        target.references = chain;
    }
    return target;
}

QJsonObject mailReplyTargetToJson(const MailReplyTarget &target)
{
    return QJsonObject{{QStringLiteral("providerMessageId"), target.providerMessageId},
                       {QStringLiteral("threadId"), target.threadId ? QJsonValue(*target.threadId) : QJsonValue()},
                       {QStringLiteral("messageId"), target.messageId ? QJsonValue(*target.messageId) : QJsonValue()},
                       {QStringLiteral("references"), QJsonArray::fromStringList(target.references)}};
}

std::optional<MailReplyTarget> mailReplyTargetFromJson(const QJsonObject &json)
{
    const QJsonValue id = json.value(QStringLiteral("providerMessageId"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    MailReplyTarget target;
    target.providerMessageId = id.toString();
    if (const QJsonValue thread = json.value(QStringLiteral("threadId")); thread.isString())
        target.threadId = thread.toString();
    if (const QJsonValue messageId = json.value(QStringLiteral("messageId")); messageId.isString())
        target.messageId = messageId.toString();
    for (const QJsonValue &reference : json.value(QStringLiteral("references")).toArray()) {
        if (reference.isString())
            target.references << reference.toString();
    }
    return target;
}

} // namespace quorin
