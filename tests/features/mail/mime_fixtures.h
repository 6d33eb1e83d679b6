#pragma once

#include "app/features/mail/data/mime/mime_message.h"

namespace quorin::test {

// Composed mails of one small office thread, on a pinned date (2025-09-09 13:55:12 +02:00).
extern const MimeAddress kMaya;
extern const MimeAddress kTom;
extern const MimeAddress kPriya;
extern const MimeAddress kJonas;
QDateTime pinnedDate();
// A new mail to Tom, Cc Priya, Bcc Jonas, HTML and plain text, one PDF attachment.
ComposedMail newMail();
// A reply to Tom with its references and the inline image it quotes.
ComposedMail reply();
// A forward to Jonas with the forwarded invoice attached, HTML only.
ComposedMail forward();

} // namespace quorin::test
