#pragma once

#include "app/features/mail/data/mail_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// What the compose window opens with for a reply or a forward.
struct ComposeRequest {
    QString title;
    MailUserEntity from;
    QList<MailUserEntity> to;
    QList<MailUserEntity> cc;
    QList<MailUserEntity> bcc;
    QString subject;
    QString html;
    QList<MailFileEntity> attachments;
    std::optional<QString> messageId; // of the answered mail
    std::optional<QString> threadId;
    std::optional<QString> draftId;
};

// Reply to the sender (or, for a mail the account sent itself, to its recipients), with
// the answered mail quoted and the inline images the quote shows.
ComposeRequest buildReplyDraft(const MailEntity &mail, const MailUserEntity &account);
// Reply to the sender and every recipient but the account itself.
ComposeRequest buildReplyAllDraft(const MailEntity &mail, const MailUserEntity &account);
// Forward with the forwarded mail quoted and all its attachments, to nobody yet.
ComposeRequest buildForwardDraft(const MailEntity &mail, const MailUserEntity &account);

} // namespace quorin
