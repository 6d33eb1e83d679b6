#pragma once

#include <QString>

namespace quorin::mail_ui {

// A message body split into the message's own text and the quoted history of earlier
// messages (empty when nothing was folded).
struct MailBodyParts {
    QString main;
    QString quoted;
    bool operator==(const MailBodyParts &) const = default;
};

// Finds the quoted history: the quote blocks mail programs write (".gmail_quote",
// ".gmail_attr", "blockquote", ".yahoo_quoted", ".moz-cite-prefix"), else the first
// element whose text begins with a reply header ("On ... wrote:", "From: ...", and their
// translations) with what follows it, else Outlook's reference container. Scripts, styles and page furniture are left
// out. A body that would be all quote is given whole as the main part.
MailBodyParts detectQuotedText(const QString &html);

} // namespace quorin::mail_ui
