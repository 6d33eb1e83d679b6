#pragma once

#include "app/features/mail/data/mail_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// What the compose window opens with: a reply or a forward, or a mail whose send failed.
// What is left unset the window leaves empty.
struct ComposeRequest {
    std::optional<QString> title;
    std::optional<MailUserEntity> from; // the sending account
    QList<MailUserEntity> to;
    QList<MailUserEntity> cc;
    QList<MailUserEntity> bcc;
    std::optional<QString> subject;
    std::optional<QString> html;
    QList<MailFileEntity> attachments;
    std::optional<QString> messageId; // of the answered mail
    std::optional<QString> threadId;
    std::optional<QString> draftId;
    // Store the window's content as a draft when it goes away, even unchanged.
    bool saveOnClose = false;
    // A reply's answered mail: what files the sent reply in its thread.
    std::optional<MailReplyTarget> replyTo;
    bool operator==(const ComposeRequest &) const = default;
};

// The subject of an answer: "Re: " before it, unless it has that prefix already.
QString replySubject(const QString &subject);

// Reply to the sender (or, for a mail the account sent itself, to its recipients), with
// the answered mail quoted and the inline images the quote shows.
ComposeRequest buildReplyDraft(const MailEntity &mail, const MailUserEntity &account);
// Reply to the sender and every recipient but the account itself.
ComposeRequest buildReplyAllDraft(const MailEntity &mail, const MailUserEntity &account);
// Forward with the forwarded mail quoted and all its attachments, to nobody yet.
ComposeRequest buildForwardDraft(const MailEntity &mail, const MailUserEntity &account);

} // namespace quorin
