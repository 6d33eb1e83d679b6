// GMime before Qt: GLib's `signals` member clashes with Qt's macro.
#include <gmime/gmime.h>

#include "app/features/mail/data/mime_text_p.h"

#include <QTimeZone>

#include <mutex>

namespace quorin::mailtext {

namespace {

void ensureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

template <typename T>
struct Unref {
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

void appendMailboxes(InternetAddressList *list, bool nameFromAddress, QList<MailUserEntity> &out)
{
    if (!list)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            appendMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), nameFromAddress, out);
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(address))
            continue;
        const QString email = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))).trimmed();
        // An addr-spec has a domain; a bare word ("undisclosed") is no address.
        if (!email.contains(QLatin1Char('@')))
            continue;
        MailUserEntity user{email, std::nullopt, std::nullopt};
        const QString name = fromUtf8(internet_address_get_name(address)).trimmed();
        if (!name.isEmpty())
            user.name = name;
        else if (nameFromAddress)
            user.name = email;
        out.append(user);
    }
}

QList<MailUserEntity> addressesOf(GMimeMessage *message, GMimeAddressType type)
{
    QList<MailUserEntity> out;
    appendMailboxes(g_mime_message_get_addresses(message, type), false, out);
    return out;
}

std::optional<QString> partText(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return std::nullopt;
    GMimeStream *stream = g_mime_stream_mem_new();
    std::unique_ptr<GMimeStream, Unref<GMimeStream>> guard(stream);
    GMimeStream *filtered = g_mime_stream_filter_new(stream);
    std::unique_ptr<GMimeStream, Unref<GMimeStream>> filteredGuard(filtered);
    const char *charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0) {
        GMimeFilter *convert = g_mime_filter_charset_new(charset, "utf-8");
        if (convert) {
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), convert);
            g_object_unref(convert);
        }
    }
    // Decodes the transfer encoding as it writes.
    g_mime_data_wrapper_write_to_stream(content, filtered);
    g_mime_stream_flush(filtered);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes->data), static_cast<qsizetype>(bytes->len));
}

std::optional<QString> firstHtml(GMimeObject *object)
{
    if (!object)
        return std::nullopt;
    if (GMIME_IS_MESSAGE_PART(object))
        return firstHtml(GMIME_OBJECT(g_mime_message_get_mime_part(g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))));
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            if (std::optional<QString> html = firstHtml(g_mime_multipart_get_part(multipart, i)))
                return html;
        }
        return std::nullopt;
    }
    if (GMIME_IS_PART(object)) {
        GMimeContentType *type = g_mime_object_get_content_type(object);
        if (type && g_mime_content_type_is_type(type, "text", "html"))
            return partText(GMIME_PART(object));
    }
    return std::nullopt;
}

} // namespace

QList<MailUserEntity> parseAddresses(const QString &header)
{
    ensureGMime();
    QList<MailUserEntity> out;
    const QByteArray utf8 = header.toUtf8();
    std::unique_ptr<InternetAddressList, Unref<InternetAddressList>> list(
        internet_address_list_parse(nullptr, utf8.constData()));
    appendMailboxes(list.get(), true, out);
    return out;
}

std::optional<QDateTime> decodeRfc2822Date(const QString &text)
{
    ensureGMime();
    const QByteArray utf8 = text.trimmed().toUtf8();
    if (utf8.isEmpty())
        return std::nullopt;
    GDateTime *decoded = g_mime_utils_header_decode_date(utf8.constData());
    if (!decoded)
        return std::nullopt;
    const qint64 msecs = g_date_time_to_unix(decoded) * 1000 + g_date_time_get_microsecond(decoded) / 1000;
    g_date_time_unref(decoded);
    return QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime();
}

MimeSummary readMime(const QByteArray &mime)
{
    ensureGMime();
    MimeSummary summary;
    std::unique_ptr<GMimeStream, Unref<GMimeStream>> stream(g_mime_stream_mem_new_with_buffer(mime.constData(), mime.size()));
    std::unique_ptr<GMimeParser, Unref<GMimeParser>> parser(g_mime_parser_new_with_stream(stream.get()));
    std::unique_ptr<GMimeMessage, Unref<GMimeMessage>> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return summary;
    summary.from = addressesOf(message.get(), GMIME_ADDRESS_TYPE_FROM);
    summary.to = addressesOf(message.get(), GMIME_ADDRESS_TYPE_TO);
    summary.cc = addressesOf(message.get(), GMIME_ADDRESS_TYPE_CC);
    summary.bcc = addressesOf(message.get(), GMIME_ADDRESS_TYPE_BCC);
    summary.html = firstHtml(g_mime_message_get_mime_part(message.get()));
    return summary;
}

} // namespace quorin::mailtext
