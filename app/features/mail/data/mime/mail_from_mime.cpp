#include "app/features/mail/data/mime/mail_from_mime.h"

#include "app/features/mail/data/mime/mail_snippet.h"
#include "app/features/mail/data/mime/mime_message.h"

#include <atomic>

namespace quorin {

namespace {

QList<Recipient> recipientsOf(const QList<MimeAddress> &addresses)
{
    QList<Recipient> recipients;
    for (const MimeAddress &address : addresses)
        recipients << Recipient{OutlookEmailAddress{std::nullopt, address.email}};
    return recipients;
}

OutlookEventAttachment attachmentOf(const MimePartInfo &part, bool isInline)
{
    OutlookEventAttachment attachment;
    attachment.id = part.fetchId;
    attachment.name = part.fileName;
    attachment.contentType = part.mediaType;
    attachment.size = part.dispositionSize;
    attachment.isInline = isInline;
    if (part.contentId) {
        QString id = *part.contentId;
        id.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        attachment.contentId = id;
    }
    attachment.contentBytes = QString::fromLatin1(part.body.toBase64());
    return attachment;
}

void collectFiles(const MimePartInfo &part, QList<const MimePartInfo *> &attachments, QList<const MimePartInfo *> &inlines)
{
    if (part.disposition == QLatin1String("attachment"))
        attachments << &part;
    else if (part.disposition == QLatin1String("inline"))
        inlines << &part;
    for (const MimePartInfo &child : part.children)
        collectFiles(child, attachments, inlines);
}

GmailMessagePart payloadOf(const MimePartInfo &part)
{
    // Unique among the parts of this process, as the payloads of local copies need.
    static std::atomic<qint64> nextPartId{1};
    GmailMessagePart payload;
    payload.partId = QString::number(nextPartId++);
    payload.mimeType = part.mediaType;
    QString fileName = part.fileName;
    payload.filename = fileName.replace(QLatin1String("\\\""), QLatin1String("\""));
    QList<GmailMessagePartHeader> headers;
    for (const auto &[name, value] : part.headers)
        headers << GmailMessagePartHeader{name, value};
    payload.headers = headers;
    const QByteArray bytes = mimePartBodyBytes(part);
    GmailMessagePartBody body;
    body.size = bytes.size();
    if (!bytes.isEmpty())
        body.data = QString::fromLatin1(bytes.toBase64());
    payload.body = body;
    if (!part.children.isEmpty()) {
        std::vector<GmailMessagePart> parts;
        for (const MimePartInfo &child : part.children)
            parts.push_back(payloadOf(child));
        payload.parts = std::move(parts);
    }
    return payload;
}

} // namespace

QByteArray mimePartBodyBytes(const MimePartInfo &part)
{
    if (part.mediaType.startsWith(QLatin1String("text/")) && !part.body.isEmpty()) {
        const QString text = QString::fromUtf8(part.body);
        if (part.mediaType.startsWith(QLatin1String("text/html")) && text.contains(QLatin1String("&lt;"))
            && text.contains(QLatin1String("&gt;")) && !text.contains(QLatin1Char('<')))
            return decodeHtmlEntities(text).toUtf8();
        return part.body;
    }
    return part.body;
}

GmailMessagePart mimeToGmailPayload(const MimeMessage &mime)
{
    return payloadOf(mime.root());
}

MailEntity mailEntityFromMime(std::optional<QString> draftId, const MailUserEntity &sender, MailEntityType type,
                              std::optional<QString> messageId, const std::optional<MimeMessage> &mime,
                              std::optional<QString> subject, std::optional<QString> threadId,
                              std::optional<QString> composedHtml, std::optional<MailReplyTarget> replyTo)
{
    if (!threadId && replyTo)
        threadId = replyTo->threadId;
    MailEntity mail;
    mail.replyTo = std::move(replyTo);
    mail.type = type;
    mail.hostEmail = sender.email;
    mail.draftId = std::move(draftId);
    mail.composedSubject = subject;
    mail.composedHtml = std::move(composedHtml);
    if (type == MailEntityType::google) {
        auto message = std::make_shared<GmailMessage>();
        message->id = messageId;
        message->threadId = std::move(threadId);
        if (mime)
            message->raw = QString::fromLatin1(mime->toBytes().toBase64(QByteArray::Base64UrlEncoding));
        const QString mimeSubject = mime ? mime->subject() : QString();
        GmailMessagePart payload;
        payload.headers = QList<GmailMessagePartHeader>{
            GmailMessagePartHeader{QStringLiteral("Subject"), mimeSubject.isEmpty() ? subject.value_or(QString()) : mimeSubject}};
        message->payload = payload;
        mail.gmailMessage = std::move(message);
        return mail;
    }
    auto message = std::make_shared<OutlookMessageEntity>();
    message->id = messageId;
    message->subject = subject;
    // The sent copy joins the open conversation by it until the next fetch.
    message->conversationId = std::move(threadId);
    message->from = Recipient{OutlookEmailAddress{sender.name, sender.email}};
    message->toRecipients = recipientsOf(mime ? mime->to() : QList<MimeAddress>());
    message->ccRecipients = recipientsOf(mime ? mime->cc() : QList<MimeAddress>());
    message->bccRecipients = recipientsOf(mime ? mime->bcc() : QList<MimeAddress>());
    message->body = OutlookItemBody{QStringLiteral("html"), mime ? mime->html() : QString()};
    QList<const MimePartInfo *> attachments;
    QList<const MimePartInfo *> inlines;
    const MimePartInfo root = mime ? mime->root() : MimePartInfo();
    if (mime)
        collectFiles(root, attachments, inlines);
    message->hasAttachments = !attachments.isEmpty() || !inlines.isEmpty();
    // The composed files are the whole list: a saved draft loses the ones taken off.
    if (mime) {
        QList<OutlookEventAttachment> files;
        for (const MimePartInfo *part : attachments)
            files << attachmentOf(*part, false);
        for (const MimePartInfo *part : inlines)
            files << attachmentOf(*part, true);
        message->attachments = files;
    }
    mail.msMessage = std::move(message);
    return mail;
}

} // namespace quorin
