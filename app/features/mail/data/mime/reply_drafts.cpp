/*
 * Fills a ComposeRequest from a mail for a reply, a reply to all or a forward. The three builders
 * share answering, which sets the account and the ids, and quotedMail, which gathers what the
 * quote shows. Both replies go through reply first and then add their recipients. No state is kept
 * between calls: each builder reads the mail and returns a new request.
 */
#include "app/features/mail/data/mime/reply_drafts.h"

#include "app/features/mail/data/mime/reply_quotes.h"

namespace quorin {

namespace {

// An Outlook message without "from" still gives a sender record, with no address.
std::optional<MailUserEntity> senderOf(const MailEntity &mail)
{
    std::optional<MailUserEntity> sender = mail.sender();
    if (sender && sender->email.isEmpty() && sender->name.value_or(QString()).isEmpty())
        return std::nullopt;
    return sender;
}

// Missing values become empty strings or an invalid date, which the quote then shows as empty
// text.
QuotedMail quotedMail(const MailEntity &mail)
{
    QuotedMail quoted;
    if (const std::optional<MailUserEntity> sender = senderOf(mail)) {
        quoted.senderName = sender->name.value_or(QString());
        quoted.senderEmail = sender->email;
    }
    quoted.receivedAt = mail.receivedAt().value_or(QDateTime());
    quoted.subject = mail.subject().value_or(QString());
    quoted.bodyHtml = mail.bodyHtml().value_or(QString());
    for (const MailUserEntity &recipient : mail.toRecipients())
        quoted.to << MimeAddress{recipient.name.value_or(QString()), recipient.email};
    return quoted;
}

// Compares with the host address stored in the mail, not with the account passed to the builders.
// A mail without a known sender counts as not sent by the account.
bool isSentByAccount(const MailEntity &mail)
{
    const std::optional<MailUserEntity> sender = senderOf(mail);
    return sender && sender->email == mail.hostEmail;
}

ComposeRequest answering(const MailEntity &mail, const MailUserEntity &account)
{
    ComposeRequest request;
    request.from = account;
    request.messageId = mail.messageIdOf();
    request.threadId = mail.threadId();
    request.draftId = mail.draftId;
    return request;
}

// The part both replies share. It leaves to, cc and bcc empty for the caller to fill, and sets
// replyTo, which a forward does not.
ComposeRequest reply(const MailEntity &mail, const MailUserEntity &account)
{
    ComposeRequest request = answering(mail, account);
    request.replyTo = replyTargetOf(mail);
    const QuotedMail quoted = quotedMail(mail);
    request.title = QString(QStringLiteral("Reply to ") + quoted.senderName);
    request.subject = replySubject(quoted.subject);
    request.html = replyQuoteHtml(quoted);
    // The inline images the quoted body shows go along, each only when the body refers
    // to its own content id (a file without one is no inline image); the test is on the
    // body as it came, before it was made safe.
    for (const MailFileEntity &file : mail.attachments()) {
        if (!file.cid.isEmpty() && quoted.bodyHtml.contains(QStringLiteral("cid:") + file.cid))
            request.attachments << file;
    }
    return request;
}

QList<MailUserEntity> withoutAccount(const QList<MailUserEntity> &users, const QString &hostEmail)
{
    QList<MailUserEntity> kept;
    for (const MailUserEntity &user : users) {
        if (user.email != hostEmail)
            kept << user;
    }
    return kept;
}

} // namespace

QString replySubject(const QString &subject)
{
    // An answer to an answer keeps the one prefix it has, whatever its case.
    if (subject.startsWith(QStringLiteral("Re:"), Qt::CaseInsensitive))
        return subject;
    return QStringLiteral("Re: ") + subject;
}

ComposeRequest buildReplyDraft(const MailEntity &mail, const MailUserEntity &account)
{
    ComposeRequest request = reply(mail, account);
    // A reply to one's own mail goes on writing to the same people, so all three lists are taken
    // over. Otherwise just the sender is set, and without a known sender the list stays empty.
    if (isSentByAccount(mail)) {
        request.to = mail.toRecipients();
        request.cc = mail.ccRecipients();
        request.bcc = mail.bccRecipients();
    } else if (const std::optional<MailUserEntity> sender = senderOf(mail)) {
        request.to = {*sender};
    }
    return request;
}

ComposeRequest buildReplyAllDraft(const MailEntity &mail, const MailUserEntity &account)
{
    ComposeRequest request = reply(mail, account);
    const std::optional<MailUserEntity> sender = senderOf(mail);
    // The sender is left out for an own mail, and the host address is filtered from both lists
    // below. The bcc list is not carried over, unlike in buildReplyDraft.
    if (sender && !isSentByAccount(mail))
        request.to << *sender;
    request.to << withoutAccount(mail.toRecipients(), mail.hostEmail);
    request.cc = withoutAccount(mail.ccRecipients(), mail.hostEmail);
    return request;
}

ComposeRequest buildForwardDraft(const MailEntity &mail, const MailUserEntity &account)
{
    ComposeRequest request = answering(mail, account);
    const QuotedMail quoted = quotedMail(mail);
    request.title = QStringLiteral("Forward");
    request.subject = QString(QStringLiteral("Fwd: ") + quoted.subject);
    request.html = forwardQuoteHtml(quoted);
    // All files go along, without the content id test that reply makes.
    request.attachments = mail.attachments();
    return request;
}

} // namespace quorin
