#include "app/features/mail/data/mail_entity.h"

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/record/record_fields.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mime_text_p.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace quorin {

namespace {

using namespace record;

std::optional<qint64> g_pinnedShiftMs;

const QString kInbox = QStringLiteral("INBOX");
const QString kStarred = QStringLiteral("STARRED");
const QString kUnread = QStringLiteral("UNREAD");

bool containsLabel(const std::optional<QStringList> &labels, const QString &label)
{
    return labels && labels->contains(label);
}

QString decodedText(const QString &data)
{
    return QString::fromUtf8(decodeGmailData(data));
}

mailtext::MimeSummary rawSummary(const GmailMessage &message)
{
    return mailtext::readMime(decodeGmailData(message.raw.value_or(QString())));
}

// The date of a Received or Date header: RFC 2822 first, then ISO 8601.
std::optional<QDateTime> headerDate(const QString &text)
{
    if (std::optional<QDateTime> decoded = mailtext::decodeRfc2822Date(text))
        return decoded;
    const QDateTime iso = parseIsoDateTime(text.trimmed());
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

std::optional<QDateTime> receivedHeaderDate(const GmailMessage &message)
{
    const std::optional<QString> received = gmailHeader(message, QStringLiteral("received"));
    if (!received)
        return std::nullopt;
    const qsizetype semicolon = received->lastIndexOf(QLatin1Char(';'));
    return headerDate(semicolon < 0 ? *received : received->mid(semicolon + 1));
}

std::optional<QDateTime> dateHeaderDate(const GmailMessage &message)
{
    const std::optional<QString> date = gmailHeader(message, QStringLiteral("date"));
    if (!date)
        return std::nullopt;
    return headerDate(*date);
}

// While nobody is signed in the demo mail is on show: its dates move to the present,
// never past the current time.
std::optional<QDateTime> shownDate(const std::optional<QDateTime> &date)
{
    if (!date || signedInNotifier().value())
        return date;
    const QDateTime shifted = date->addMSecs(mailDemoDateShiftMs());
    const QDateTime now = QDateTime::currentDateTime();
    return shifted > now ? now : shifted;
}

MailUserEntity outlookUser(const std::optional<Recipient> &recipient)
{
    MailUserEntity user;
    if (recipient && recipient->emailAddress) {
        user.email = recipient->emailAddress->address.value_or(QString());
        user.name = recipient->emailAddress->name.value_or(QString());
    } else {
        user.name = QString();
    }
    return user;
}

QList<MailUserEntity> outlookUsers(const std::optional<QList<Recipient>> &recipients)
{
    QList<MailUserEntity> users;
    if (!recipients)
        return users;
    for (const Recipient &recipient : *recipients)
        users.append(outlookUser(recipient));
    return users;
}

// A header's mailboxes; a name left empty stays an empty text, as Outlook's do.
QList<MailUserEntity> headerUsers(const GmailMessage &message, const QString &lowerName)
{
    const std::optional<QString> value = gmailHeader(message, lowerName);
    if (!value)
        return {};
    return mailtext::parseAddresses(*value);
}

void collectTextParts(const std::vector<GmailMessagePart> &parts, QString &text)
{
    bool levelHasHtml = false;
    for (const GmailMessagePart &part : parts)
        levelHasHtml = levelHasHtml || part.mimeType == QStringLiteral("text/html");
    for (const GmailMessagePart &part : parts) {
        if (part.body && part.body->data) {
            if (part.mimeType == QStringLiteral("text/html")
                || (part.mimeType == QStringLiteral("text/plain") && !levelHasHtml))
                text += decodedText(*part.body->data);
        }
        if (part.parts)
            collectTextParts(*part.parts, text);
    }
}

void collectPartAttachments(const std::vector<GmailMessagePart> &parts, QList<MailFileEntity> &files)
{
    for (const GmailMessagePart &part : parts) {
        // A file is either stored apart (its attachment id) or carried whole in the part's
        // data (a small one, or the local copy of a mail just sent): then the part's id
        // names it and the bytes come with it.
        const bool carried = part.body && !part.body->attachmentId && part.body->data && !part.body->data->isEmpty()
                             && part.filename && !part.filename->isEmpty();
        if (part.body && (part.body->attachmentId || carried)) {
            MailFileEntity file;
            file.name = part.filename.value_or(QString());
            if (carried) {
                file.id = part.partId.value_or(QString());
                QByteArray text = part.body->data->toLatin1();
                text.replace('-', '+').replace('_', '/');
                file.data = QByteArray::fromBase64(text);
            } else {
                file.id = *part.body->attachmentId;
            }
            QString cid;
            if (part.headers) {
                for (const GmailMessagePartHeader &header : *part.headers) {
                    if (header.name && header.name->toLower() == QStringLiteral("content-id")) {
                        cid = header.value.value_or(QString());
                        break;
                    }
                }
            }
            file.cid = cid.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
            file.mimeType = part.mimeType.value_or(QString());
            files.append(file);
        }
        if (part.parts)
            collectPartAttachments(*part.parts, files);
    }
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

template <typename Ptr>
bool anyThreadHas(const std::optional<QList<Ptr>> &threads, const QString &label)
{
    if (!threads)
        return false;
    for (const Ptr &message : *threads) {
        if (message && containsLabel(message->labelIds, label))
            return true;
    }
    return false;
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    return nullableStringFrom(json.value(key), key);
}

} // namespace

QDateTime mailDemoReferenceTime()
{
    return QDateTime(QDate(2025, 9, 9), QTime(13, 55), QTimeZone::utc());
}

qint64 mailDemoDateShiftMs()
{
    if (g_pinnedShiftMs)
        return *g_pinnedShiftMs;
    static const qint64 shift = mailDemoReferenceTime().msecsTo(QDateTime::currentDateTime());
    return shift;
}

void setMailDemoDateShiftForTesting(std::optional<qint64> shiftMs)
{
    g_pinnedShiftMs = shiftMs;
}

MailEntity MailEntity::google(QString hostEmail, GmailMessagePtr message, std::optional<QList<GmailMessagePtr>> threads,
                              std::optional<QString> pageToken, std::optional<QString> draftId,
                              std::optional<QDateTime> localChangedAt)
{
    MailEntity mail;
    mail.type = MailEntityType::google;
    mail.hostEmail = std::move(hostEmail);
    mail.gmailMessage = std::move(message);
    mail.gmailThreads = std::move(threads);
    mail.pageToken = std::move(pageToken);
    mail.draftId = std::move(draftId);
    mail.localChangedAt = std::move(localChangedAt);
    return mail;
}

MailEntity MailEntity::microsoft(QString hostEmail, OutlookMessagePtr message,
                                 std::optional<QList<OutlookMessagePtr>> threads, std::optional<QString> pageToken,
                                 std::optional<QString> draftId, std::optional<QDateTime> localChangedAt)
{
    MailEntity mail;
    mail.type = MailEntityType::microsoft;
    mail.hostEmail = std::move(hostEmail);
    mail.msMessage = std::move(message);
    mail.msThreads = std::move(threads);
    mail.pageToken = std::move(pageToken);
    mail.draftId = std::move(draftId);
    mail.localChangedAt = std::move(localChangedAt);
    return mail;
}

bool MailEntity::isLocalCopyForm() const
{
    return gmailMessage && gmailMessage->payload && gmailMessage->payload->headers
        && gmailMessage->payload->headers->size() == 1 && gmailMessage->raw;
}

std::optional<QString> MailEntity::messageIdOf() const
{
    if (type == MailEntityType::microsoft)
        return msMessage ? msMessage->id : std::nullopt;
    return gmailMessage ? gmailMessage->id : std::nullopt;
}

QString MailEntity::mailKey() const
{
    if (draftId)
        return *draftId;
    if (type == MailEntityType::microsoft) {
        if (!msMessage)
            return {};
        return msMessage->conversationId.value_or(msMessage->id.value_or(QString()));
    }
    if (!gmailMessage)
        return {};
    return gmailMessage->threadId.value_or(gmailMessage->id.value_or(QString()));
}

std::optional<QString> MailEntity::threadId() const
{
    if (type == MailEntityType::microsoft) {
        if (msMessage && msMessage->conversationId)
            return msMessage->conversationId;
        if (msThreads && !msThreads->isEmpty() && msThreads->first())
            return msThreads->first()->conversationId;
        return std::nullopt;
    }
    if (gmailMessage && gmailMessage->threadId)
        return gmailMessage->threadId;
    if (gmailThreads && !gmailThreads->isEmpty() && gmailThreads->first())
        return gmailThreads->first()->threadId;
    return std::nullopt;
}

std::optional<QString> MailEntity::subject() const
{
    if (type == MailEntityType::microsoft)
        return msMessage ? msMessage->subject : std::nullopt;
    const QString key = QStringLiteral("subject");
    if (gmailThreads && !gmailThreads->isEmpty() && gmailThreads->first()) {
        if (std::optional<QString> first = gmailHeader(*gmailThreads->first(), key))
            return first;
    }
    return gmailMessage ? gmailHeader(*gmailMessage, key) : std::nullopt;
}

std::optional<MailUserEntity> MailEntity::sender() const
{
    if (type == MailEntityType::microsoft)
        return outlookUser(msMessage ? msMessage->from : std::nullopt);
    if (!gmailMessage)
        return std::nullopt;
    if (isLocalCopyForm()) {
        const QList<MailUserEntity> from = rawSummary(*gmailMessage).from;
        if (from.isEmpty())
            return std::nullopt;
        return from.first();
    }
    const QList<MailUserEntity> from = headerUsers(*gmailMessage, QStringLiteral("from"));
    if (from.isEmpty())
        return std::nullopt;
    MailUserEntity user = from.first();
    user.type = MailEntityType::google;
    return user;
}

QList<MailUserEntity> MailEntity::toRecipients() const
{
    if (type == MailEntityType::microsoft)
        return msMessage ? outlookUsers(msMessage->toRecipients) : QList<MailUserEntity>();
    if (!gmailMessage)
        return {};
    if (isLocalCopyForm())
        return rawSummary(*gmailMessage).to;
    return headerUsers(*gmailMessage, QStringLiteral("to"));
}

QList<MailUserEntity> MailEntity::ccRecipients() const
{
    if (type == MailEntityType::microsoft)
        return msMessage ? outlookUsers(msMessage->ccRecipients) : QList<MailUserEntity>();
    if (!gmailMessage)
        return {};
    if (isLocalCopyForm())
        return rawSummary(*gmailMessage).cc;
    return headerUsers(*gmailMessage, QStringLiteral("cc"));
}

QList<MailUserEntity> MailEntity::bccRecipients() const
{
    if (type == MailEntityType::microsoft)
        return msMessage ? outlookUsers(msMessage->bccRecipients) : QList<MailUserEntity>();
    if (!gmailMessage)
        return {};
    if (isLocalCopyForm())
        return rawSummary(*gmailMessage).bcc;
    return headerUsers(*gmailMessage, QStringLiteral("bcc"));
}

std::optional<QString> MailEntity::bodyHtml() const
{
    const std::optional<QString> html = [this]() -> std::optional<QString> {
        if (type == MailEntityType::microsoft) {
            if (!msMessage || !msMessage->body)
                return std::nullopt;
            return msMessage->body->content;
        }
        if (composedHtml)
            return composedHtml;
        if (!gmailMessage)
            return QString();
        if (isLocalCopyForm())
            return rawSummary(*gmailMessage).html;
        QString text;
        const std::optional<GmailMessagePart> &payload = gmailMessage->payload;
        if (payload && payload->body && payload->body->data)
            text = decodedText(*payload->body->data);
        if (payload && payload->parts)
            collectTextParts(*payload->parts, text);
        return text;
    }();
    // The demo mail's dates move to the present: the dates its bodies mention go with them.
    if (html && !signedInNotifier().value())
        return movedDemoBodyDates(*html, mailDemoDateShiftMs());
    return html;
}

std::optional<QDateTime> MailEntity::receivedAt() const
{
    if (type == MailEntityType::microsoft)
        return shownDate(msMessage ? msMessage->receivedDateTime : std::nullopt);
    if (!gmailMessage)
        return std::nullopt;
    if (std::optional<QDateTime> received = receivedHeaderDate(*gmailMessage))
        return received;
    return shownDate(dateHeaderDate(*gmailMessage));
}

std::optional<qint64> MailEntity::receivedAtLocalMsecs() const
{
    if (type == MailEntityType::microsoft || !gmailMessage)
        return std::nullopt;
    // The steps of receivedAt, each where it makes a local time of a decoded header date.
    if (const std::optional<QString> received = gmailHeader(*gmailMessage, QStringLiteral("received"))) {
        const qsizetype semicolon = received->lastIndexOf(QLatin1Char(';'));
        return mailtext::decodeRfc2822Msecs(semicolon < 0 ? *received : received->mid(semicolon + 1));
    }
    const std::optional<QString> date = gmailHeader(*gmailMessage, QStringLiteral("date"));
    if (!date)
        return std::nullopt;
    const std::optional<qint64> decoded = mailtext::decodeRfc2822Msecs(*date);
    if (!decoded || signedInNotifier().value())
        return decoded;
    return std::min(*decoded + mailDemoDateShiftMs(), QDateTime::currentMSecsSinceEpoch());
}

std::optional<QDateTime> MailEntity::threadDate() const
{
    if (type == MailEntityType::microsoft) {
        std::optional<QDateTime> last;
        if (msThreads) {
            for (const OutlookMessagePtr &message : *msThreads) {
                if (message && message->receivedDateTime)
                    last = message->receivedDateTime;
            }
        }
        return shownDate(last);
    }
    if (!gmailMessage)
        return std::nullopt;
    if (std::optional<QDateTime> received = receivedHeaderDate(*gmailMessage))
        return received;
    return shownDate(dateHeaderDate(*gmailMessage));
}

std::optional<qint64> MailEntity::threadDateMsecs() const
{
    std::optional<qint64> stored;
    bool shift = true;
    if (type == MailEntityType::microsoft) {
        if (msThreads) {
            for (const OutlookMessagePtr &message : *msThreads) {
                if (message && message->receivedDateTime)
                    stored = message->receivedDateTime->toMSecsSinceEpoch();
            }
        }
    } else if (gmailMessage) {
        const auto headerMsecs = [](const QString &text) -> std::optional<qint64> {
            if (std::optional<qint64> decoded = mailtext::decodeRfc2822Msecs(text))
                return decoded;
            const QDateTime iso = parseIsoDateTime(text.trimmed());
            return iso.isValid() ? std::optional(iso.toMSecsSinceEpoch()) : std::nullopt;
        };
        if (const std::optional<QString> received = gmailHeader(*gmailMessage, QStringLiteral("received"))) {
            const qsizetype semicolon = received->lastIndexOf(QLatin1Char(';'));
            stored = headerMsecs(semicolon < 0 ? *received : received->mid(semicolon + 1));
            shift = !stored;
        }
        if (!stored) {
            if (const std::optional<QString> date = gmailHeader(*gmailMessage, QStringLiteral("date")))
                stored = headerMsecs(*date);
        }
    }
    if (!stored || !shift || signedInNotifier().value())
        return stored;
    const qint64 shifted = *stored + mailDemoDateShiftMs();
    return std::min(shifted, QDateTime::currentMSecsSinceEpoch());
}

std::optional<QString> MailEntity::timeZoneOffsetText() const
{
    if (type == MailEntityType::microsoft) {
        if (!msMessage || !msMessage->receivedDateTime)
            return std::nullopt;
        const qint64 offsetMinutes = msMessage->receivedDateTime->offsetFromUtc() / 60;
        const qint64 hours = offsetMinutes / 60;
        const qint64 minutes = offsetMinutes - 60 * hours;
        // The sign of the whole offset, so that -00:30 keeps its minus.
        const QString sign = offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+");
        return sign + twoDigits(std::abs(hours)) + QLatin1Char(':') + twoDigits(std::abs(minutes));
    }
    if (!gmailMessage)
        return std::nullopt;
    const std::optional<QString> date = gmailHeader(*gmailMessage, QStringLiteral("date"));
    if (!date)
        return std::nullopt;
    // The first sign followed by four ASCII digits: "+0200" is "+02:00".
    const QString &text = *date;
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (qsizetype i = 0; i + 4 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('+') && text.at(i) != QLatin1Char('-'))
            continue;
        if (isDigit(text.at(i + 1)) && isDigit(text.at(i + 2)) && isDigit(text.at(i + 3)) && isDigit(text.at(i + 4)))
            return text.mid(i, 3) + QLatin1Char(':') + text.mid(i + 3, 2);
    }
    return std::nullopt;
}

QString MailEntity::webLink() const
{
    if (type == MailEntityType::microsoft)
        return QLatin1String(kOutlookWebBase) + QStringLiteral("/mail/u/0/#inbox/")
            + (msMessage ? msMessage->id.value_or(QString()) : QString());
    return QLatin1String(kGmailWebBase) + QStringLiteral("/mail/u/0/#inbox/")
        + (gmailMessage ? gmailMessage->id.value_or(QString()) : QString());
}

std::optional<QStringList> MailEntity::headLabelIds() const
{
    if (type == MailEntityType::microsoft)
        return msMessage ? msMessage->labelIds : std::nullopt;
    return gmailMessage ? gmailMessage->labelIds : std::nullopt;
}

bool MailEntity::hasLabel(const QString &labelId) const
{
    return containsLabel(headLabelIds(), labelId);
}

bool MailEntity::isPinned() const
{
    return hasLabel(kStarred)
        || (type == MailEntityType::microsoft ? anyThreadHas(msThreads, kStarred) : anyThreadHas(gmailThreads, kStarred));
}

bool MailEntity::isUnread() const
{
    return hasLabel(kUnread)
        || (type == MailEntityType::microsoft ? anyThreadHas(msThreads, kUnread) : anyThreadHas(gmailThreads, kUnread));
}

bool MailEntity::isDraft() const { return hasLabel(QStringLiteral("DRAFT")); }
bool MailEntity::isSent() const { return hasLabel(QStringLiteral("SENT")); }
bool MailEntity::isInTrash() const { return hasLabel(QStringLiteral("TRASH")); }
bool MailEntity::isInSpam() const { return hasLabel(QStringLiteral("SPAM")); }

bool MailEntity::isArchived() const
{
    const std::optional<QStringList> labels = headLabelIds();
    return labels && !labels->contains(kInbox) && !labels->contains(QStringLiteral("SPAM"))
        && !labels->contains(QStringLiteral("TRASH"));
}

QList<MailFileEntity> MailEntity::attachments() const
{
    QList<MailFileEntity> files;
    if (type == MailEntityType::microsoft) {
        if (!msMessage || !msMessage->attachments)
            return files;
        for (const OutlookEventAttachment &attachment : *msMessage->attachments) {
            MailFileEntity file;
            file.name = attachment.name.value_or(QString());
            file.id = attachment.id.value_or(QString());
            file.cid = attachment.contentId.value_or(QString());
            file.mimeType = attachment.contentType.value_or(QString());
            files.append(file);
        }
        return files;
    }
    if (gmailMessage && gmailMessage->payload && gmailMessage->payload->parts)
        collectPartAttachments(*gmailMessage->payload->parts, files);
    return files;
}

std::optional<QList<MailEntity>> MailEntity::threadMessages() const
{
    QList<MailEntity> messages;
    if (type == MailEntityType::microsoft) {
        if (!msThreads)
            return std::nullopt;
        for (const OutlookMessagePtr &message : *msThreads)
            messages.append(MailEntity::microsoft(hostEmail, message));
        return messages;
    }
    if (!gmailThreads)
        return std::nullopt;
    for (const GmailMessagePtr &message : *gmailThreads)
        messages.append(MailEntity::google(hostEmail, message));
    return messages;
}

QString MailEntity::relativeDateText(const QDateTime &now) const
{
    const QDateTime date = receivedAt().value_or(now);
    const QString formatted = QLocale().toString(date, QStringLiteral("ddd, MMM d, h:mm AP"));
    const qint64 minutes = date.secsTo(now) / 60;
    if (minutes < 60)
        return formatted + QStringLiteral(" (") + QString::number(minutes) + QStringLiteral(" minutes ago)");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return formatted + QStringLiteral(" (") + QString::number(hours) + QStringLiteral(" hours ago)");
    const qint64 days = hours / 24;
    if (days > 6)
        return formatted;
    return formatted + QStringLiteral(" (") + QString::number(days) + QStringLiteral(" days ago)");
}

MailEntity MailEntity::copyMailWith(const MailCopy &changes) const
{
    MailEntity copy;
    copy.type = type;
    copy.hostEmail = hostEmail;
    copy.pageToken = pageToken;
    copy.draftId = changes.draftId ? changes.draftId : draftId;
    copy.localChangedAt = changes.localChangedAt ? changes.localChangedAt : localChangedAt;
    copy.replyTo = replyTo;
    const QStringList labels = changes.labelIds ? *changes.labelIds : headLabelIds().value_or(QStringList());

    if (type == MailEntityType::microsoft) {
        if (msMessage)
            copy.msMessage = std::make_shared<const OutlookMessageEntity>(copyOutlookMessageWith(*msMessage, labels));
        if (changes.threads) {
            QList<OutlookMessagePtr> threads;
            for (const MailEntity &entry : *changes.threads) {
                if (entry.msMessage)
                    threads.append(entry.msMessage);
            }
            copy.msThreads = threads;
        } else if (msThreads) {
            QList<OutlookMessagePtr> threads;
            for (const OutlookMessagePtr &message : *msThreads) {
                if (message && msMessage && message->id == msMessage->id)
                    threads.append(std::make_shared<const OutlookMessageEntity>(copyOutlookMessageWith(*message, labels)));
                else
                    threads.append(message);
            }
            copy.msThreads = threads;
        }
        return copy;
    }

    if (gmailMessage)
        copy.gmailMessage = std::make_shared<const GmailMessage>(copyGmailMessageWith(*gmailMessage, labels));
    if (changes.threads) {
        QList<GmailMessagePtr> threads;
        for (const MailEntity &entry : *changes.threads) {
            if (entry.gmailMessage)
                threads.append(entry.gmailMessage);
        }
        copy.gmailThreads = threads;
    } else if (gmailThreads) {
        QList<GmailMessagePtr> threads;
        for (const GmailMessagePtr &message : *gmailThreads) {
            if (message && gmailMessage && message->id == gmailMessage->id)
                threads.append(std::make_shared<const GmailMessage>(copyGmailMessageWith(*message, labels)));
            else
                threads.append(message);
        }
        copy.gmailThreads = threads;
    }
    return copy;
}

namespace {

template<typename Pointer>
bool sameObjects(const std::optional<QList<Pointer>> &a, const std::optional<QList<Pointer>> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b; // the pointers, not what they point to
}

} // namespace

bool MailEntity::hasSameJsonAs(const MailEntity &other) const
{
    if (type == other.type && hostEmail == other.hostEmail && pageToken == other.pageToken && draftId == other.draftId
        && gmailMessage == other.gmailMessage && msMessage == other.msMessage && sameObjects(gmailThreads, other.gmailThreads)
        && sameObjects(msThreads, other.msThreads) && replyTo == other.replyTo)
        return true;
    return toJson() == other.toJson();
}

QJsonObject MailEntity::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("_gmailMessage"), gmailMessage ? QJsonValue(gmailMessageToJson(*gmailMessage)) : QJsonValue());
    if (gmailThreads) {
        QJsonArray threads;
        for (const GmailMessagePtr &message : *gmailThreads)
            threads.append(message ? QJsonValue(gmailMessageToJson(*message)) : QJsonValue());
        json.insert(QStringLiteral("_gmailThreads"), threads);
    } else {
        json.insert(QStringLiteral("_gmailThreads"), QJsonValue());
    }
    json.insert(QStringLiteral("_msMessage"), msMessage ? QJsonValue(outlookMessageToJson(*msMessage)) : QJsonValue());
    if (msThreads) {
        QJsonArray threads;
        for (const OutlookMessagePtr &message : *msThreads)
            threads.append(message ? QJsonValue(outlookMessageToJson(*message)) : QJsonValue());
        json.insert(QStringLiteral("_msThreads"), threads);
    } else {
        json.insert(QStringLiteral("_msThreads"), QJsonValue());
    }
    json.insert(QStringLiteral("_pageToken"), pageToken ? QJsonValue(*pageToken) : QJsonValue());
    json.insert(QStringLiteral("_draftId"), draftId ? QJsonValue(*draftId) : QJsonValue());
    json.insert(QStringLiteral("type"), enumName(type));
    json.insert(QStringLiteral("hostEmail"), hostEmail);
    if (replyTo)
        json.insert(QStringLiteral("_replyTo"), mailReplyTargetToJson(*replyTo));
    return json;
}

MailEntity MailEntity::fromJson(const QJsonObject &json)
{
    MailEntity mail;
    const QJsonValue typeValue = json.value(QStringLiteral("type"));
    mail.type = enumFromName<MailEntityType>(typeValue.isString() ? typeValue.toString() : QString())
                    .value_or(MailEntityType::google);
    mail.hostEmail = json::requireString(json, QStringLiteral("hostEmail"));
    mail.pageToken = optionalText(json, QStringLiteral("_pageToken"));
    mail.draftId = optionalText(json, QStringLiteral("_draftId"));
    if (const QJsonValue replyTo = json.value(QStringLiteral("_replyTo")); replyTo.isObject())
        mail.replyTo = mailReplyTargetFromJson(replyTo.toObject());

    const auto readList = [&](const QString &key, const auto &readOne) {
        const QJsonValue value = json.value(key);
        if (isAbsent(value))
            return;
        const QJsonArray array = arrayFrom(value, key);
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString where = itemPath(key, i);
            readOne(inContext(where, [&] { return objectFrom(array.at(i), where); }), where);
        }
    };
    if (mail.type == MailEntityType::google) {
        const QString headKey = QStringLiteral("_gmailMessage");
        const QJsonValue head = json.value(headKey);
        if (!isAbsent(head))
            mail.gmailMessage = std::make_shared<const GmailMessage>(
                inContext(headKey, [&] { return gmailMessageFromJson(objectFrom(head, headKey)); }));
        QList<GmailMessagePtr> threads;
        readList(QStringLiteral("_gmailThreads"), [&](const QJsonObject &object, const QString &where) {
            threads.append(std::make_shared<const GmailMessage>(inContext(where, [&] { return gmailMessageFromJson(object); })));
        });
        mail.gmailThreads = threads;
    } else {
        const QString headKey = QStringLiteral("_msMessage");
        const QJsonValue head = json.value(headKey);
        if (!isAbsent(head))
            mail.msMessage = std::make_shared<const OutlookMessageEntity>(
                inContext(headKey, [&] { return outlookMessageFromJson(objectFrom(head, headKey)); }));
        QList<OutlookMessagePtr> threads;
        readList(QStringLiteral("_msThreads"), [&](const QJsonObject &object, const QString &where) {
            threads.append(
                std::make_shared<const OutlookMessageEntity>(inContext(where, [&] { return outlookMessageFromJson(object); })));
        });
        mail.msThreads = threads;
    }
    return mail;
}

} // namespace quorin
