// GMime (GLib) comes before any Qt header: GLib's "signals" member clashes with Qt's macro.
#include <gmime/gmime.h>

#include "app/features/mail/data/mime/mime_message.h"

#include "app/core/errors.h"
#include "app/features/mail/data/mail_reply_target.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>

#include <mutex>

namespace quorin {

namespace {

void ensureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

template<typename T>
struct Unref {
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using GPtr = std::unique_ptr<T, Unref<T>>;

struct GFree {
    void operator()(char *text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFree>;

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Display texts (names, file names) have no use for control characters; a line break in
// one must never end a header line.
QString withoutControls(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        clean += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QLatin1Char(' ') : c;
    return clean.trimmed();
}

// An address, message id or content id goes into a header unencoded, so it may hold no
// blank, control character or angle bracket.
bool isHeaderToken(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('(')
            || c == QLatin1Char(')') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

void requireAddress(const QString &email)
{
    if (!isHeaderToken(email) || email.count(QLatin1Char('@')) != 1 || email.startsWith(QLatin1Char('@'))
        || email.endsWith(QLatin1Char('@')))
        throw FormatError(QStringLiteral("\"%1\" is not an e-mail address that can be written").arg(withoutControls(email)));
}

bool isMessageId(const QString &id)
{
    return isHeaderToken(id) && id.count(QLatin1Char('@')) == 1;
}

QByteArray mediaTypeOf(const QString &given)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$"));
    return token.match(given).hasMatch() ? given.toLower().toLatin1() : QByteArrayLiteral("application/octet-stream");
}

class Composer {
public:
    explicit Composer(QString messageId) : m_messageId(std::move(messageId)) {}

    // "=_" never occurs in base64 or quoted-printable text, so these boundaries cannot
    // collide with a body; derived from the message id they are the same on every build.
    GMimeMultipart *multipart(const char *subtype)
    {
        GMimeMultipart *part = g_mime_multipart_new_with_subtype(subtype);
        const QByteArray seed = m_messageId.toUtf8() + '/' + QByteArray::number(m_boundaries++);
        const QByteArray boundary = "=_" + QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(30);
        g_mime_multipart_set_boundary(part, boundary.constData());
        return part;
    }

    static GMimeObject *text(const char *subtype, const QString &content)
    {
        // Not g_mime_text_part_set_text: it re-encodes the text in the smallest character
        // set that fits (Latin-1 for "Café"); we send UTF-8 only.
        GMimeTextPart *part = g_mime_text_part_new_with_subtype(subtype);
        const QByteArray utf8 = content.toUtf8();
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
        GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(GMIME_PART(part), wrapper.get());
        g_mime_text_part_set_charset(part, "utf-8");
        g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        return GMIME_OBJECT(part);
    }

    static GMimeObject *file(const MimeFile &file)
    {
        const QByteArray type = mediaTypeOf(file.mediaType);
        const qsizetype slash = type.indexOf('/');
        GMimePart *part = g_mime_part_new_with_type(type.left(slash).constData(), type.mid(slash + 1).constData());
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(file.bytes.constData(), size_t(file.bytes.size())));
        GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part, content.get());
        g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
        g_mime_object_set_disposition(GMIME_OBJECT(part), file.isInline ? "inline" : "attachment");
        const QString name = withoutControls(file.fileName);
        if (!name.isEmpty()) {
            g_mime_part_set_filename(part, name.toUtf8().constData());
            // GMime would pick the smallest character set that fits; we write UTF-8 only.
            GMimeObject *object = GMIME_OBJECT(part);
            if (GMimeParam *param = g_mime_param_list_get_parameter(
                    g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(object)), "filename"))
                g_mime_param_set_charset(param, "utf-8");
            if (GMimeParam *param = g_mime_param_list_get_parameter(
                    g_mime_content_type_get_parameters(g_mime_object_get_content_type(object)), "name"))
                g_mime_param_set_charset(param, "utf-8");
        }
        g_mime_object_set_content_disposition_parameter(GMIME_OBJECT(part), "size",
                                                        QByteArray::number(file.bytes.size()).constData());
        if (file.contentId) {
            if (!isHeaderToken(*file.contentId))
                throw FormatError(QStringLiteral("An inline file's Content-ID cannot be written"));
            g_mime_part_set_content_id(part, file.contentId->toUtf8().constData());
        }
        return GMIME_OBJECT(part);
    }

private:
    QString m_messageId;
    int m_boundaries = 0;
};

void addAddresses(GMimeMessage *message, GMimeAddressType type, const QList<MimeAddress> &addresses)
{
    InternetAddressList *list = g_mime_message_get_addresses(message, type);
    for (const MimeAddress &address : addresses) {
        requireAddress(address.email);
        const QString name = withoutControls(address.name);
        GPtr<InternetAddress> mailbox(
            internet_address_mailbox_new(name.isEmpty() ? nullptr : name.toUtf8().constData(), address.email.toUtf8().constData()));
        internet_address_set_charset(mailbox.get(), "utf-8");
        internet_address_list_add(list, mailbox.get());
    }
}

void collectAddresses(InternetAddressList *list, QList<MimeAddress> &into)
{
    if (!list)
        return;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            collectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), into);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            into << MimeAddress{fromUtf8(internet_address_get_name(address)),
                                fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))};
        }
    }
}

QString headerOf(GMimeObject *object, const char *name)
{
    return fromUtf8(g_mime_object_get_header(object, name));
}

QByteArray decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return bytes ? QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len)) : QByteArray();
}

MimePartInfo partInfo(GMimeObject *object, GMimeObject *headersFrom, const QString &fetchId)
{
    MimePartInfo info;
    info.fetchId = fetchId;
    GMimeHeaderList *headers = g_mime_object_get_header_list(headersFrom);
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(headers, i);
        info.headers.append({fromUtf8(g_mime_header_get_name(header)), fromUtf8(g_mime_header_get_value(header)).trimmed()});
    }
    GMimeContentType *type = g_mime_object_get_content_type(object);
    const GText mediaType(type ? g_mime_content_type_get_mime_type(type) : nullptr);
    info.mediaType = mediaType ? fromUtf8(mediaType.get()).toLower() : QStringLiteral("text/plain");
    info.disposition = fromUtf8(g_mime_object_get_disposition(object)).toLower();
    const QString size = fromUtf8(g_mime_object_get_content_disposition_parameter(object, "size"));
    bool sized = false;
    const qint64 bytes = size.toLongLong(&sized);
    if (sized)
        info.dispositionSize = bytes;
    if (GMIME_IS_MULTIPART(object)) {
        info.isMultipart = true;
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            GMimeObject *child = g_mime_multipart_get_part(multipart, i);
            const QString number = QString::number(i + 1);
            info.children << partInfo(child, child, fetchId.isEmpty() ? number : fetchId + QLatin1Char('.') + number);
        }
    } else if (GMIME_IS_PART(object)) {
        GMimePart *part = GMIME_PART(object);
        info.fileName = fromUtf8(g_mime_part_get_filename(part));
        if (const char *id = g_mime_part_get_content_id(part))
            info.contentId = fromUtf8(id);
        if (GMIME_IS_TEXT_PART(object)) {
            const GText text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
            info.body = text ? QByteArray(text.get()) : QByteArray();
        } else {
            info.body = decodedContent(part);
        }
    }
    return info;
}

GMimeObject *firstHtml(GMimeObject *object)
{
    if (!object)
        return nullptr;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            if (GMimeObject *found = firstHtml(g_mime_multipart_get_part(multipart, i)))
                return found;
        }
        return nullptr;
    }
    GMimeContentType *type = g_mime_object_get_content_type(object);
    return GMIME_IS_TEXT_PART(object) && type && g_mime_content_type_is_type(type, "text", "html") ? object : nullptr;
}

} // namespace

void setReplyHeaders(ComposedMail &mail, const MailReplyTarget &answered)
{
    if (!answered.messageId)
        return;
    mail.inReplyTo = answered.messageId;
    mail.references = answered.references;
    if (!mail.references.contains(*answered.messageId))
        mail.references << *answered.messageId;
}

struct MimeMessage::Private {
    GPtr<GMimeMessage> message;
};

MimeMessage::MimeMessage(std::shared_ptr<Private> data) : d(std::move(data)) {}
MimeMessage::~MimeMessage() = default;
MimeMessage::MimeMessage(const MimeMessage &) = default;
MimeMessage &MimeMessage::operator=(const MimeMessage &) = default;

MimeMessage MimeMessage::compose(const ComposedMail &mail)
{
    ensureGMime();
    QString messageId = mail.messageId;
    if (messageId.isEmpty()) {
        const QString domain = mail.from.email.section(QLatin1Char('@'), 1);
        messageId = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@')
                    + (isHeaderToken(domain) ? domain : QStringLiteral("quorin.invalid"));
    }
    if (!isMessageId(messageId))
        throw FormatError(QStringLiteral("The Message-ID cannot be written"));

    auto d = std::make_shared<Private>();
    d->message.reset(g_mime_message_new(TRUE));
    GMimeMessage *message = d->message.get();
    GMimeObject *top = GMIME_OBJECT(message);

    addAddresses(message, GMIME_ADDRESS_TYPE_FROM, {mail.from});
    addAddresses(message, GMIME_ADDRESS_TYPE_TO, mail.to);
    addAddresses(message, GMIME_ADDRESS_TYPE_CC, mail.cc);
    addAddresses(message, GMIME_ADDRESS_TYPE_BCC, mail.bcc);
    // Set through the subject setter, the text is encoded as needed: a line break in it
    // is written encoded and never starts a header of its own.
    g_mime_message_set_subject(message, mail.subject.toUtf8().constData(), "utf-8");
    const QDateTime when = mail.date.isValid() ? mail.date : QDateTime::currentDateTime();
    GTimeZone *zone = g_time_zone_new_offset(when.offsetFromUtc());
    GDateTime *utc = g_date_time_new_from_unix_utc(when.toSecsSinceEpoch());
    GDateTime *local = g_date_time_to_timezone(utc, zone);
    g_mime_message_set_date(message, local);
    g_date_time_unref(local);
    g_date_time_unref(utc);
    g_time_zone_unref(zone);
    g_mime_message_set_message_id(message, messageId.toUtf8().constData());
    if (mail.inReplyTo && isMessageId(*mail.inReplyTo))
        g_mime_object_set_header(top, "In-Reply-To", QByteArray('<' + mail.inReplyTo->toUtf8() + '>').constData(), nullptr);
    QByteArrayList references;
    for (const QString &reference : mail.references) {
        if (isMessageId(reference))
            references << '<' + reference.toUtf8() + '>';
    }
    if (!references.isEmpty())
        g_mime_object_set_header(top, "References", references.join(' ').constData(), nullptr);

    Composer composer(messageId);
    GMimeObject *body = Composer::text("html", mail.html);
    QList<const MimeFile *> inlineFiles;
    QList<const MimeFile *> attachments;
    for (const MimeFile &file : mail.files)
        (file.isInline ? inlineFiles : attachments) << &file;
    if (!inlineFiles.isEmpty()) {
        GMimeMultipart *related = composer.multipart("related");
        g_mime_multipart_add(related, body);
        g_object_unref(body);
        for (const MimeFile *file : inlineFiles) {
            GMimeObject *part = Composer::file(*file);
            g_mime_multipart_add(related, part);
            g_object_unref(part);
        }
        body = GMIME_OBJECT(related);
    }
    if (!mail.plainText.isEmpty()) {
        GMimeMultipart *alternative = composer.multipart("alternative");
        GMimeObject *plain = Composer::text("plain", mail.plainText);
        g_mime_multipart_add(alternative, plain);
        g_object_unref(plain);
        g_mime_multipart_add(alternative, body);
        g_object_unref(body);
        body = GMIME_OBJECT(alternative);
    }
    if (!attachments.isEmpty()) {
        GMimeMultipart *mixed = composer.multipart("mixed");
        g_mime_multipart_add(mixed, body);
        g_object_unref(body);
        for (const MimeFile *file : attachments) {
            GMimeObject *part = Composer::file(*file);
            g_mime_multipart_add(mixed, part);
            g_object_unref(part);
        }
        body = GMIME_OBJECT(mixed);
    }
    g_mime_message_set_mime_part(message, body);
    g_object_unref(body);
    return MimeMessage(std::move(d));
}

std::optional<MimeMessage> MimeMessage::parse(const QByteArray &text)
{
    ensureGMime();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.constData(), size_t(text.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GMimeMessage *message = g_mime_parser_construct_message(parser.get(), nullptr);
    if (!message)
        return std::nullopt;
    auto d = std::make_shared<Private>();
    d->message.reset(message);
    return MimeMessage(std::move(d));
}

QByteArray MimeMessage::toBytes() const
{
    GMimeFormatOptions *options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    const GText text(g_mime_object_to_string(GMIME_OBJECT(d->message.get()), options));
    g_mime_format_options_free(options);
    return text ? QByteArray(text.get()) : QByteArray();
}

QString MimeMessage::subject() const
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString subject = fromUtf8(g_mime_message_get_subject(d->message.get()));
    subject.replace(breaks, QStringLiteral(" "));
    return subject;
}

QString MimeMessage::messageId() const
{
    return fromUtf8(g_mime_message_get_message_id(d->message.get()));
}

QDateTime MimeMessage::date() const
{
    GDateTime *date = g_mime_message_get_date(d->message.get());
    if (!date)
        return {};
    return QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::OffsetFromUTC,
                                         int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND));
}

std::optional<MimeAddress> MimeMessage::from() const
{
    QList<MimeAddress> from;
    collectAddresses(g_mime_message_get_addresses(d->message.get(), GMIME_ADDRESS_TYPE_FROM), from);
    if (from.isEmpty())
        return std::nullopt;
    return from.first();
}

QList<MimeAddress> MimeMessage::to() const
{
    QList<MimeAddress> list;
    collectAddresses(g_mime_message_get_addresses(d->message.get(), GMIME_ADDRESS_TYPE_TO), list);
    return list;
}

QList<MimeAddress> MimeMessage::cc() const
{
    QList<MimeAddress> list;
    collectAddresses(g_mime_message_get_addresses(d->message.get(), GMIME_ADDRESS_TYPE_CC), list);
    return list;
}

QList<MimeAddress> MimeMessage::bcc() const
{
    QList<MimeAddress> list;
    collectAddresses(g_mime_message_get_addresses(d->message.get(), GMIME_ADDRESS_TYPE_BCC), list);
    return list;
}

std::optional<QString> MimeMessage::inReplyTo() const
{
    const QString header = headerOf(GMIME_OBJECT(d->message.get()), "In-Reply-To");
    if (header.isEmpty())
        return std::nullopt;
    const GText id(g_mime_utils_decode_message_id(header.toUtf8().constData()));
    if (!id)
        return std::nullopt;
    return fromUtf8(id.get());
}

QStringList MimeMessage::references() const
{
    QStringList ids;
    const QString header = headerOf(GMIME_OBJECT(d->message.get()), "References");
    if (header.isEmpty())
        return ids;
    GMimeReferences *references = g_mime_references_parse(nullptr, header.toUtf8().constData());
    if (!references)
        return ids;
    for (int i = 0; i < g_mime_references_length(references); ++i)
        ids << fromUtf8(g_mime_references_get_message_id(references, i));
    g_mime_references_free(references);
    return ids;
}

QString MimeMessage::html() const
{
    GMimeObject *part = firstHtml(g_mime_message_get_mime_part(d->message.get()));
    if (!part)
        return {};
    const GText text(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
    return fromUtf8(text.get());
}

MimePartInfo MimeMessage::root() const
{
    GMimeObject *message = GMIME_OBJECT(d->message.get());
    GMimeObject *body = g_mime_message_get_mime_part(d->message.get());
    if (!body) {
        MimePartInfo empty = partInfo(message, message, QString());
        empty.mediaType = QStringLiteral("text/plain");
        return empty;
    }
    return partInfo(body, message, QString());
}

} // namespace quorin
