#pragma once

#include "app/features/mail/data/gmail_resources.h"
#include "app/features/mail/data/mail_entity.h"

#include <optional>

namespace quorin {

class MimeMessage;
struct MimePartInfo;

// The local record of a mail being saved as a draft or sent, made from its composed
// message: for Gmail the raw message (base64url) under a payload holding only its
// Subject; for Outlook the message's fields, recipients by address only, its HTML, its
// attachment parts and then its inline parts as attachments. A reply keeps the mail it
// answers, and goes to that mail's thread (Gmail) or conversation (Outlook) unless
// `threadId` names one.
MailEntity mailEntityFromMime(std::optional<QString> draftId, const MailUserEntity &sender, MailEntityType type,
                              std::optional<QString> messageId, const std::optional<MimeMessage> &mime,
                              std::optional<QString> subject = std::nullopt, std::optional<QString> threadId = std::nullopt,
                              std::optional<QString> composedHtml = std::nullopt,
                              std::optional<MailReplyTarget> replyTo = std::nullopt);

// The bytes a part's body contributes to a Gmail payload: a text part's text in UTF-8
// (HTML written wholly with "&lt;"/"&gt;" and no "<" unescaped first), else its decoded
// content; empty when there is none.
QByteArray mimePartBodyBytes(const MimePartInfo &part);

// The message as a Gmail payload tree: every part with its headers, body (standard
// base64), file name and media type; part ids unique within the process.
GmailMessagePart mimeToGmailPayload(const MimeMessage &mime);

} // namespace quorin
