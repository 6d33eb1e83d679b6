// GMime before Qt: GLib's `signals` member clashes with Qt's macro.
#include <gmime/gmime.h>

#include "app/features/mail/data/mime_text_p.h"

#include <QTimeZone>

#include <mutex>

namespace quorin::mailtext {

namespace {

// Starts the library once per process; threads that arrive meanwhile wait until it is done.
// parseAddresses, decodeRfc2822Msecs and readMime call it before their first library call, and the
// helpers here rely on that.
void ensureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Lets a unique_ptr give back a GObject reference. Use it just for pointers this code owns: the
// address list g_mime_message_get_addresses returns, for one, still belongs to the message and
// must not be wrapped.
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
        // An address has a domain; a bare word ("undisclosed") is none.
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

// Writes the part's content through a filter stream into memory: the data wrapper undoes the
// transfer encoding, the filter converts the charset. A part whose content is empty gives an empty
// string, not nullopt, so firstHtml stops at it.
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
    // A declared charset other than UTF-8, such as "iso-8859-1", gets a converter. Without a
    // charset, or when no converter can be made, the bytes are read as UTF-8.
    if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0) {
        GMimeFilter *convert = g_mime_filter_charset_new(charset, "utf-8");
        if (convert) {
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), convert);
            g_object_unref(convert);
        }
    }
    // Decodes the transfer encoding as it writes.
    g_mime_data_wrapper_write_to_stream(content, filtered);
    // The flush pushes out what a filter still holds back, so it must come before the buffer is
    // read. The byte array belongs to the memory stream; the returned string is a copy made before
    // the guards release both streams.
    g_mime_stream_flush(filtered);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes->data), static_cast<qsizetype>(bytes->len));
}

// Searches depth first in message order, into attached messages too. In a multipart/alternative
// with text/plain before text/html, the first child yields nullopt and the second gives the
// result.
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

namespace {

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Words of letters, digits, "-" and "'" with one blank between them.
bool isPlainPhrase(QStringView text)
{
    if (text.isEmpty() || text.front() == u' ' || text.back() == u' ')
        return false;
    char16_t previous = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' ? previous == u' ' : !(isAsciiAlnum(u) || u == u'-' || u == u'\''))
            return false;
        previous = u;
    }
    return true;
}

// Dot-separated runs of letters, digits and `extra`, none empty.
bool isDottedRuns(QStringView text, QStringView extra)
{
    if (text.isEmpty() || text.front() == u'.' || text.back() == u'.')
        return false;
    char16_t previous = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'.' ? previous == u'.' : !(isAsciiAlnum(u) || extra.contains(c)))
            return false;
        previous = u;
    }
    return true;
}

// The split is at the first "@"; a second one lands in the domain part and fails there, as its set
// does not hold "@". A domain without a dot passes.
bool isPlainAddress(QStringView text)
{
    const qsizetype at = text.indexOf(u'@');
    return at > 0 && isDottedRuns(text.first(at), u"+-_") && isDottedRuns(text.sliced(at + 1), u"-");
}

// "Ann Lee <ann@example.com>", "<ann@example.com>" or "ann@example.com" in plain ASCII
// words, the form nearly every header has, read directly; the library is slow and takes
// the rest (quotes, encoded words, comments, groups, several mailboxes).
std::optional<MailUserEntity> quickMailbox(QStringView header, bool nameFromAddress)
{
    QStringView name;
    QStringView address = header;
    if (header.endsWith(u'>')) {
        const qsizetype open = header.indexOf(u'<');
        if (open < 0)
            return std::nullopt;
        address = header.sliced(open + 1, header.size() - open - 2);
        if (open > 0) {
            if (header.at(open - 1) != u' ')
                return std::nullopt;
            name = header.first(open - 1);
            if (!isPlainPhrase(name))
                return std::nullopt;
        }
    }
    if (!isPlainAddress(address))
        return std::nullopt;
    MailUserEntity user{address.toString(), std::nullopt, std::nullopt};
    if (!name.isEmpty())
        user.name = name.toString();
    else if (nameFromAddress)
        user.name = user.email;
    return user;
}

} // namespace

// Here a mailbox without a name gets its address as the name, unlike in readMime, where the name
// stays unset. Text the library cannot parse gives an empty list.
QList<MailUserEntity> parseAddresses(const QString &header)
{
    if (std::optional<MailUserEntity> quick = quickMailbox(header, true))
        return {*quick};
    ensureGMime();
    QList<MailUserEntity> out;
    const QByteArray utf8 = header.toUtf8();
    std::unique_ptr<InternetAddressList, Unref<InternetAddressList>> list(
        internet_address_list_parse(nullptr, utf8.constData()));
    appendMailboxes(list.get(), true, out);
    return out;
}

namespace {

// Digits only, at most four of them; -1 otherwise.
int digitsValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 4)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The one form nearly every mail carries, "Tue, 9 Sep 2025 10:00:00 +0200" (weekday and
// seconds optional), read directly; the library's decoder is slow and takes the rest.
std::optional<qint64> quickRfc2822Msecs(QStringView text)
{
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text = text.mid(comma + 1);
    QStringView fields[6];
    int count = 0;
    for (QStringView field : text.tokenize(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The array has six slots; a seventh field must end the quick path before it is written
        // past the end.
        if (count == 6)
            return std::nullopt;
        fields[count++] = field;
    }
    // The five fields are day, month, year, clock and zone. A trailing "(CEST)" makes six and a
    // two-digit year has the wrong length; both go to the library.
    if (count != 5 || fields[0].size() > 2 || fields[1].size() != 3 || fields[2].size() != 4)
        return std::nullopt;
    const int day = digitsValue(fields[0]);
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        // Each name takes three letters: "Sep" is found at m = 8, offset 24, and gives month 9.
        // The comparison heeds case, so "SEP" is left to the library.
        if (fields[1] == QLatin1String(months + 3 * m, 3))
            month = m + 1;
    }
    const int year = digitsValue(fields[2]);
    if (day < 0 || !month || year < 0)
        return std::nullopt;
    const QStringView clock = fields[3];
    if (clock.size() != 5 && clock.size() != 8)
        return std::nullopt;
    if (clock[2] != QLatin1Char(':') || (clock.size() == 8 && clock[5] != QLatin1Char(':')))
        return std::nullopt;
    const int hours = digitsValue(clock.mid(0, 2));
    const int minutes = digitsValue(clock.mid(3, 2));
    const int seconds = clock.size() == 8 ? digitsValue(clock.mid(6, 2)) : 0;
    const QStringView zone = fields[4];
    if (zone.size() != 5 || (zone[0] != QLatin1Char('+') && zone[0] != QLatin1Char('-')))
        return std::nullopt;
    const int zoneHours = digitsValue(zone.mid(1, 2));
    const int zoneMinutes = digitsValue(zone.mid(3, 2));
    if (hours < 0 || minutes < 0 || seconds < 0 || zoneHours < 0 || zoneMinutes < 0 || zoneMinutes > 59)
        return std::nullopt;
    // QDate rejects days the month does not have, such as 31 Sep. A leap second, written as 60,
    // goes to the library too.
    const QDate date(year, month, day);
    if (!date.isValid() || hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    const qint64 offsetSecs = (zone[0] == QLatin1Char('-') ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    constexpr qint64 kEpochDay = 2440588; // the Julian day of 1970-01-01
    // For 9 Sep 2025 10:00:00 +0200 the day count is 20340 and local is 1757412000; taking off the
    // offset of 7200 gives 1757404800 seconds, returned as 1757404800000. Zones ahead of UTC have
    // a positive offset, hence the subtraction.
    const qint64 local = (date.toJulianDay() - kEpochDay) * 86400 + hours * 3600 + minutes * 60 + seconds;
    return (local - offsetSecs) * 1000;
}

} // namespace

std::optional<qint64> decodeRfc2822Msecs(const QString &text)
{
    if (std::optional<qint64> quick = quickRfc2822Msecs(text))
        return quick;
    ensureGMime();
    const QByteArray utf8 = text.trimmed().toUtf8();
    if (utf8.isEmpty())
        return std::nullopt;
    GDateTime *decoded = g_mime_utils_header_decode_date(utf8.constData());
    if (!decoded)
        return std::nullopt;
    const qint64 msecs = g_date_time_to_unix(decoded) * 1000 + g_date_time_get_microsecond(decoded) / 1000;
    g_date_time_unref(decoded);
    return msecs;
}

std::optional<QDateTime> decodeRfc2822Date(const QString &text)
{
    const std::optional<qint64> msecs = decodeRfc2822Msecs(text);
    if (!msecs)
        return std::nullopt;
    // The instant is kept but the sender's zone is not: the result is in the local time of this
    // machine.
    return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::LocalTime);
}

MimeSummary readMime(const QByteArray &mime)
{
    ensureGMime();
    MimeSummary summary;
    // The order of these three matters: the message is released first, then the parser, then the
    // stream it read from.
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
