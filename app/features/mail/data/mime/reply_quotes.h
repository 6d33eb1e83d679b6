#pragma once

#include "app/features/mail/data/mime/mime_message.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace quorin {

// What a reply or forward quotes of the mail it answers.
struct QuotedMail {
    QString senderName;
    QString senderEmail;
    QDateTime receivedAt; // no date text when not valid
    QString subject;
    QString bodyHtml;
    QList<MimeAddress> to;
};

// "Tue, Sep 9, 2025 13:55": the locale's "yMMMEd" and "Hm" of the clock time the
// date-time carries; empty for an invalid one.
QString quoteDateText(const QDateTime &when);

// The reply quote put below the new text: "On <date>, <name> <address> wrote:" over the
// answered body in a "gmail_quote" block. Names, subject and addresses are escaped and
// the body is made safe for the editor page (sanitizeQuotedHtml).
QString replyQuoteHtml(const QuotedMail &mail);
// The forward quote: the "Forwarded message" header block over the forwarded body.
QString forwardQuoteHtml(const QuotedMail &mail);

} // namespace quorin
