/*
 * Builds the HTML that stands below the new text of a reply or a forward. Both builders put
 * together a list of lines, join them with line breaks and differ mainly in the header they set
 * over the body. Names, subject, date and addresses are escaped here as plain text, while the body
 * keeps its markup and goes through sanitizeQuotedHtml.
 */
#include "app/features/mail/data/mime/reply_quotes.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/mail/data/mime/quoted_html.h"

#include <QStringList>

namespace quorin {

namespace {

QString spaces(int count)
{
    return QString(count, QLatin1Char(' '));
}

// The angle brackets are entities, since a browser would read a bare bracketed address as a tag.
QString addressText(const QString &email)
{
    return QStringLiteral("&lt;") + email.toHtmlEscaped() + QStringLiteral("&gt;");
}

} // namespace

QString quoteDateText(const QDateTime &when)
{
    // Without a date the reply line starts with "On , " and the forward's Date line stays empty.
    if (!when.isValid())
        return {};
    return formatWithSkeleton(when, QStringLiteral("yMMMEd")) + QLatin1Char(' ') + formatWithSkeleton(when, QStringLiteral("Hm"));
}

QString replyQuoteHtml(const QuotedMail &mail)
{
    // The blocks opened before the body must be closed after it in reverse order: inner div,
    // blockquote, outer div. The leading blanks just indent the source.
    const QStringList lines = {
        spaces(8) + QStringLiteral("<br><br>"),
        spaces(6) + QStringLiteral("<div class=\"gmail_quote\">"),
        spaces(6) + QStringLiteral("<div dir=\"ltr\" class=\"gmail_attr\">On ") + quoteDateText(mail.receivedAt).toHtmlEscaped()
            + QStringLiteral(", ") + mail.senderName.toHtmlEscaped() + QLatin1Char(' ') + addressText(mail.senderEmail)
            + QStringLiteral(" wrote:<br></div>"),
        spaces(6) + QStringLiteral("<blockquote class=\"gmail_quote\" style=\"margin: 0px 0px 0px 0.8ex; border-left: 1px "
                                   "solid rgb(204, 204, 204); padding-left: 1ex;\">"),
        spaces(6) + QStringLiteral("<div style=\"margin: 0px; padding: 0px;\">"),
        spaces(6) + sanitizeQuotedHtml(mail.bodyHtml),
        spaces(6) + QStringLiteral("</div>"),
        spaces(6) + QStringLiteral("</blockquote>"),
        spaces(6) + QStringLiteral("</div>"),
        spaces(6),
    };
    return lines.join(QLatin1Char('\n'));
}

QString forwardQuoteHtml(const QuotedMail &mail)
{
    // A recipient without a name leaves a blank before the address, and an empty list leaves the
    // To line without a value.
    QStringList recipients;
    for (const MimeAddress &address : mail.to)
        recipients << address.name.toHtmlEscaped() + QLatin1Char(' ') + addressText(address.email);
    const QStringList lines = {
        spaces(12) + QStringLiteral("<br><br>"),
        spaces(10) + QStringLiteral("<div class=\"gmail_quote\">"),
        spaces(14) + QStringLiteral("<div>---------- Forwarded message ---------</div>"),
        spaces(14) + QStringLiteral("<div>From: ") + mail.senderName.toHtmlEscaped() + QLatin1Char(' ')
            + addressText(mail.senderEmail) + QStringLiteral("</div>"),
        spaces(14) + QStringLiteral("<div>Date: ") + quoteDateText(mail.receivedAt).toHtmlEscaped() + QStringLiteral("</div>"),
        spaces(14) + QStringLiteral("<div>Subject: ") + mail.subject.toHtmlEscaped() + QStringLiteral("</div>"),
        spaces(14) + QStringLiteral("<div>To: ") + recipients.join(QStringLiteral(", ")) + QStringLiteral("</div>"),
        spaces(14) + QStringLiteral("<br><br>"),
        spaces(14) + sanitizeQuotedHtml(mail.bodyHtml),
        spaces(10) + QStringLiteral("</div>"),
        spaces(6),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace quorin
