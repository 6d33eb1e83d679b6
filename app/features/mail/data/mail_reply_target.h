#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

struct MailEntity;

// What a reply keeps of the mail it answers, so that the provider files the reply in that
// mail's thread: Gmail by the thread id with In-Reply-To and References naming the
// answered message, Graph by replying on the answered message itself.
struct MailReplyTarget {
    QString providerMessageId;          // the answered message's Gmail or Graph id
    std::optional<QString> threadId;    // its Gmail thread or Outlook conversation
    std::optional<QString> messageId;   // its Message-ID header, without angle brackets
    QStringList references;             // its References, then its own Message-ID

    bool operator==(const MailReplyTarget &) const = default;
};

// The target of a reply to `answered`; none for a mail without a provider id (a draft
// never stored, a demo mail).
std::optional<MailReplyTarget> replyTargetOf(const MailEntity &answered);

QJsonObject mailReplyTargetToJson(const MailReplyTarget &target);
// None unless the object holds a text "providerMessageId".
std::optional<MailReplyTarget> mailReplyTargetFromJson(const QJsonObject &json);

} // namespace quorin
