// The day list's JSON text written straight from the records: the same text Qt's writer
// makes of toJson (compact, members sorted by key as a JSON object holds them, the same
// escapes), without building an object per record on the way. A day of thousands of items
// spent most of its cache write building and converting those objects.
#include "app/features/inbox/data/inbox_entity.h"

#include "app/core/record/record_fields.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quorin::inbox {

namespace {

constexpr qint64 kMSecsPerDay = 86'400'000;
constexpr qint64 kJulianDayOfEpoch = 2'440'588;

// "yyyy-MM-ddTHH:mm:ss.zzz" of a wall-clock reading given as milliseconds since
// 1970-01-01 00:00 on the same clock, at `to` (23 characters); null outside the years
// 1000-9999, which Qt's own formatting keeps.
char *readingText(char *to, qint64 reading)
{
    const qint64 days = reading >= 0 ? reading / kMSecsPerDay : -((-reading + kMSecsPerDay - 1) / kMSecsPerDay);
    const qint64 inDay = reading - days * kMSecsPerDay;
    int year = 0;
    int month = 0;
    int day = 0;
    QDate::fromJulianDay(days + kJulianDayOfEpoch).getDate(&year, &month, &day);
    if (year < 1000 || year > 9999)
        return nullptr;
    const auto digits = [&to](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            to[i] = char('0' + value % 10);
            value /= 10;
        }
        to += width;
    };
    const int msecs = int(inDay);
    digits(year, 4);
    *to++ = '-';
    digits(month, 2);
    *to++ = '-';
    digits(day, 2);
    *to++ = 'T';
    digits(msecs / 3'600'000, 2);
    *to++ = ':';
    digits(msecs / 60'000 % 60, 2);
    *to++ = ':';
    digits(msecs / 1000 % 60, 2);
    *to++ = '.';
    digits(msecs % 1000, 3);
    return to;
}

// The wall-clock reading of a date in the zone it is held in.
qint64 wallReading(const QDateTime &date)
{
    return (date.date().toJulianDay() - kJulianDayOfEpoch) * kMSecsPerDay + date.time().msecsSinceStartOfDay();
}

// How a date is written: as utcIsoText (and the task's linked record dates): UTC,
// milliseconds, "Z"; as localIsoText: the local wall time without a zone designator; as
// record::isoDateTime: local dates as their wall time, others in UTC with "Z".
enum class DateForm { utc, local, asHeld };

// The JSON text, written into room grown as it fills: one bound check a value, no
// allocation a member.
class JsonText {
public:
    explicit JsonText(QByteArray &out, qsizetype expected)
        : m_out(out)
    {
        m_out.resize(expected);
        m_at = m_out.data();
        m_end = m_at + m_out.size();
    }
    // Cuts the text to what was written.
    void finish() { m_out.resize(m_at - m_out.data()); }

    void beginObject()
    {
        put('{');
        m_first = true;
    }
    void endObject()
    {
        put('}');
        m_first = false;
    }
    void beginArray()
    {
        put('[');
        m_first = true;
    }
    void endArray()
    {
        put(']');
        m_first = false;
    }
    // The next member's key; keys are plain ASCII names.
    template<qsizetype N>
    void key(const char (&name)[N])
    {
        char *to = room(N + 3);
        if (!m_first)
            *to++ = ',';
        *to++ = '"';
        std::memcpy(to, name, N - 1);
        to += N - 1;
        *to++ = '"';
        *to++ = ':';
        m_at = to;
        m_first = true;
    }
    // Before an element of an array.
    void element()
    {
        if (!m_first)
            put(',');
        m_first = false;
    }

    // A member: its key, then its value (none is null).
    template<qsizetype N, typename Value>
    void member(const char (&name)[N], const Value &value)
    {
        key(name);
        write(value);
    }
    // A member whose empty text is written as null.
    template<qsizetype N>
    void memberOrNull(const char (&name)[N], const QString &value)
    {
        key(name);
        if (value.isEmpty())
            null();
        else
            write(value);
    }
    // A member holding an enumeration's value name.
    template<qsizetype N, typename E>
    void enumMember(const char (&name)[N], const std::optional<E> &value)
    {
        key(name);
        if (!value) {
            null();
            return;
        }
        const auto index = static_cast<std::size_t>(*value);
        const auto &names = EnumNames<E>::names;
        if (index < names.size())
            plainText(names[index], qsizetype(std::strlen(names[index])));
        else
            write(enumName(*value));
    }
    // A member holding a date's text, or null.
    template<qsizetype N>
    void dateMember(const char (&name)[N], const std::optional<QDateTime> &date, DateForm form)
    {
        key(name);
        if (date)
            dateText(*date, form);
        else
            null();
    }
    // A member holding a record, or null without one.
    template<qsizetype N, typename Record, typename WriteRecord>
    void recordMember(const char (&name)[N], const Record *record, WriteRecord writeRecord)
    {
        key(name);
        if (record)
            writeRecord(*this, *record);
        else
            null();
    }

    void null() { raw("null", 4); }
    void write(bool value)
    {
        if (value)
            raw("true", 4);
        else
            raw("false", 5);
    }
    void write(qint64 value)
    {
        char *to = room(24);
        m_at = std::to_chars(to, to + 24, value).ptr;
        m_first = false;
    }
    void write(const QString &value)
    {
        // Room for the longest outcome: six bytes a unit, and the quotes.
        char *to = room(value.size() * 6 + 2);
        *to++ = '"';
        to = escape(to, value);
        *to++ = '"';
        m_at = to;
        m_first = false;
    }
    void write(const QStringList &values)
    {
        beginArray();
        for (const QString &value : values) {
            element();
            write(value);
        }
        endArray();
    }
    template<typename Value>
    void write(const std::optional<Value> &value)
    {
        if (value)
            write(*value);
        else
            null();
    }
    // A date's text in the form asked for: digits and separators alone, no escapes.
    void dateText(const QDateTime &date, DateForm form)
    {
        char *const begin = room(26);
        *begin = '"';
        char *to = nullptr;
        if (date.isValid()) {
            switch (form) {
            case DateForm::utc:
                to = utcReading(begin + 1, date);
                break;
            case DateForm::local:
                to = readingText(begin + 1, wallReading(date.timeSpec() == Qt::LocalTime ? date : date.toLocalTime()));
                break;
            case DateForm::asHeld:
                to = date.timeSpec() == Qt::LocalTime ? readingText(begin + 1, wallReading(date)) : utcReading(begin + 1, date);
                break;
            }
        }
        if (!to) {
            // Out of the four-digit years, or not valid: Qt's own text of it.
            const QString text = form == DateForm::utc ? utcIsoText(date)
                : form == DateForm::local              ? localIsoText(date)
                                                       : record::isoDateTime(date);
            write(text);
            return;
        }
        *to++ = '"';
        m_at = to;
        m_first = false;
    }

private:
    char *room(qsizetype n)
    {
        if (m_end - m_at < n) {
            const qsizetype used = m_at - m_out.data();
            m_out.resize(std::max(used + n, m_out.size() * 2));
            m_at = m_out.data() + used;
            m_end = m_out.data() + m_out.size();
        }
        return m_at;
    }
    void put(char c)
    {
        *room(1) = c;
        ++m_at;
    }
    void raw(const char *text, qsizetype size)
    {
        std::memcpy(room(size), text, size);
        m_at += size;
        m_first = false;
    }
    void plainText(const char *text, qsizetype size)
    {
        char *to = room(size + 2);
        *to++ = '"';
        std::memcpy(to, text, size);
        to += size;
        *to++ = '"';
        m_at = to;
        m_first = false;
    }

    static char *utcReading(char *to, const QDateTime &date)
    {
        to = readingText(to, date.toMSecsSinceEpoch());
        if (to)
            *to++ = 'Z';
        return to;
    }

    static char hexDigit(unsigned value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

    static char *unicodeEscape(char *to, char16_t unit)
    {
        *to++ = '\\';
        *to++ = 'u';
        *to++ = hexDigit((unit >> 12) & 0xf);
        *to++ = hexDigit((unit >> 8) & 0xf);
        *to++ = hexDigit((unit >> 4) & 0xf);
        *to++ = hexDigit(unit & 0xf);
        return to;
    }

    // As Qt's writer: quote, backslash and control characters escaped (the short forms where
    // JSON has them), everything else as UTF-8; a lone surrogate as its \u escape.
    static char *escape(char *to, QStringView value)
    {
        const char16_t *at = value.utf16();
        const char16_t *const end = at + value.size();
        while (at != end) {
            const char16_t unit = *at++;
            if (unit < 0x80) {
                if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                    *to++ = char(unit);
                    continue;
                }
                char shortForm = 0;
                switch (unit) {
                case u'"': shortForm = '"'; break;
                case u'\\': shortForm = '\\'; break;
                case u'\b': shortForm = 'b'; break;
                case u'\f': shortForm = 'f'; break;
                case u'\n': shortForm = 'n'; break;
                case u'\r': shortForm = 'r'; break;
                case u'\t': shortForm = 't'; break;
                default: break;
                }
                if (shortForm) {
                    *to++ = '\\';
                    *to++ = shortForm;
                } else {
                    to = unicodeEscape(to, unit);
                }
            } else if (unit < 0x800) {
                *to++ = char(0xc0 | (unit >> 6));
                *to++ = char(0x80 | (unit & 0x3f));
            } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
                const char32_t code = QChar::surrogateToUcs4(unit, *at++);
                *to++ = char(0xf0 | (code >> 18));
                *to++ = char(0x80 | ((code >> 12) & 0x3f));
                *to++ = char(0x80 | ((code >> 6) & 0x3f));
                *to++ = char(0x80 | (code & 0x3f));
            } else if (QChar::isSurrogate(unit)) {
                to = unicodeEscape(to, unit);
            } else {
                *to++ = char(0xe0 | (unit >> 12));
                *to++ = char(0x80 | ((unit >> 6) & 0x3f));
                *to++ = char(0x80 | (unit & 0x3f));
            }
        }
        return to;
    }

    QByteArray &m_out;
    char *m_at = nullptr;
    char *m_end = nullptr;
    bool m_first = true;
};

void writeLinkedMail(JsonText &json, const LinkedMailEntity &mail)
{
    json.beginObject();
    json.dateMember("date", mail.date, DateForm::utc);
    json.member("encrypted", true);
    json.memberOrNull("from_name", mail.fromName);
    json.member("host_mail", mail.hostMail);
    json.member("label_ids", mail.labelIds);
    json.member("link", mail.link);
    json.member("message_id", mail.messageId);
    json.member("page_token", mail.pageToken);
    json.member("thread_id", mail.threadId);
    json.member("timezone", mail.timezone);
    json.memberOrNull("title", mail.title);
    json.enumMember("type", std::optional(mail.type));
    json.endObject();
}

void writeLinkedMessage(JsonText &json, const LinkedMessageEntity &message)
{
    json.beginObject();
    json.member("channel_id", message.channelId);
    json.memberOrNull("channel_name", message.channelName);
    json.dateMember("date", message.date, DateForm::utc);
    json.member("is_channel", message.isChannel);
    json.member("is_dm", message.isDm);
    json.member("is_group_dm", message.isGroupDm);
    json.member("is_me", message.isMe);
    json.member("is_user_tagged", message.isUserTagged);
    json.member("link", message.link);
    json.member("message_id", message.messageId);
    json.member("page_token", message.pageToken);
    json.member("team_id", message.teamId);
    json.member("thread_id", message.threadId);
    json.enumMember("type", std::optional(message.type));
    json.member("user_id", message.userId);
    json.memberOrNull("user_name", message.userName);
    json.endObject();
}

void writeConfig(JsonText &json, const InboxConfigEntity &row)
{
    json.beginObject();
    json.dateMember("date_time", row.dateTime, DateForm::utc);
    json.member("id", row.id);
    json.member("is_deleted", row.isDeleted);
    json.member("is_read", row.isRead);
    json.member("is_task", row.isTask);
    json.dateMember("updated_at", row.updatedAt, DateForm::utc);
    json.member("user_id", row.userId);
    json.endObject();
}

void writeSuggestion(JsonText &json, const InboxSuggestionEntity &suggestion)
{
    json.beginObject();
    json.enumMember("date_type", suggestion.dateType);
    json.member("duration", suggestion.duration);
    json.member("id", suggestion.id);
    json.member("is_asap", suggestion.isAsap);
    json.member("is_date_only", suggestion.isDateOnly);
    json.enumMember("reason", std::optional(suggestion.reason));
    json.member("reasoned_body", suggestion.reasonedBody);
    json.member("summary", suggestion.summary);
    json.dateMember("target_date", suggestion.targetDate, DateForm::local);
    json.endObject();
}

void writeItem(JsonText &json, const InboxEntity &item)
{
    json.beginObject();
    json.recordMember("config", item.config ? &*item.config : nullptr, writeConfig);
    json.member("description", item.description);
    json.member("id", item.id);
    json.member("is_pinned", item.isPinned);
    json.member("is_suggestion", item.isSuggestion);
    json.recordMember("linked_mail", item.linkedMail ? &*item.linkedMail : nullptr, writeLinkedMail);
    json.recordMember("linked_message", item.linkedMessage ? &*item.linkedMessage : nullptr, writeLinkedMessage);
    json.recordMember("suggestion", item.suggestion.get(), writeSuggestion);
    json.member("title", item.title);
    json.endObject();
}

} // namespace

QByteArray InboxListEntity::toJsonText() const
{
    QByteArray out;
    // About a kilobyte an item.
    JsonText json(out, qsizetype(inboxes.size()) * 1200 + 64);
    json.beginObject();
    json.key("inboxes");
    json.beginArray();
    for (const InboxEntity &item : inboxes) {
        json.element();
        writeItem(json, item);
    }
    json.endArray();
    json.key("separator");
    json.beginArray();
    for (const QDateTime &date : separator) {
        json.element();
        json.dateText(date, DateForm::asHeld);
    }
    json.endArray();
    json.endObject();
    json.finish();
    return out;
}

} // namespace quorin::inbox
