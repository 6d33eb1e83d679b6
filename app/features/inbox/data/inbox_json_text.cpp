// The day list's JSON text written straight from the records: the same text Qt's writer
// makes of toJson (compact, members sorted by key as a JSON object holds them, the same
// escapes), without building an object per record on the way. A day of thousands of items
// spent most of its cache write building and converting those objects.
#include "app/features/inbox/data/inbox_entity.h"

#include "app/core/record/record_fields.h"

namespace quorin::inbox {

namespace {

constexpr qint64 kMSecsPerDay = 86'400'000;
constexpr qint64 kJulianDayOfEpoch = 2'440'588;

class JsonText {
public:
    explicit JsonText(QByteArray &out)
        : m_out(out)
    {
    }

    void beginObject()
    {
        m_out += '{';
        m_first = true;
    }
    void endObject()
    {
        m_out += '}';
        m_first = false;
    }
    void beginArray()
    {
        m_out += '[';
        m_first = true;
    }
    void endArray()
    {
        m_out += ']';
        m_first = false;
    }
    // The next member's key; keys are plain ASCII names.
    template<qsizetype N>
    void key(const char (&name)[N])
    {
        separate();
        m_out += '"';
        m_out.append(name, N - 1);
        m_out += "\":";
        m_first = true;
    }
    // Before an element of an array.
    void element() { separate(); }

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
    // A date's text (digits and separators alone, no escapes), or null.
    template<qsizetype N>
    void dateMember(const char (&name)[N], const std::optional<QByteArray> &text)
    {
        key(name);
        if (text)
            plainText(*text);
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

    void null()
    {
        m_out += "null";
        m_first = false;
    }
    void write(bool value)
    {
        m_out += value ? "true" : "false";
        m_first = false;
    }
    void write(qint64 value)
    {
        m_out += QByteArray::number(value);
        m_first = false;
    }
    void write(const QString &value)
    {
        m_out += '"';
        escape(value);
        m_out += '"';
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
    // A text that needs no escapes, such as a date's.
    void plainText(const QByteArray &value)
    {
        m_out += '"';
        m_out += value;
        m_out += '"';
        m_first = false;
    }
private:
    void separate()
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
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
    // JSON has them), everything else as UTF-8; a lone surrogate as its \u escape. Written
    // into room for the longest outcome (six bytes a unit), then cut to what was written.
    void escape(QStringView value)
    {
        const qsizetype start = m_out.size();
        m_out.resize(start + value.size() * 6);
        char *const begin = m_out.data() + start;
        char *to = begin;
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
        m_out.resize(start + (to - begin));
    }

    QByteArray &m_out;
    bool m_first = true;
};

void appendDigits(QByteArray &out, int value, int width)
{
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, width);
}

// "yyyy-MM-ddTHH:mm:ss.zzz" of a wall-clock reading given as milliseconds since
// 1970-01-01 00:00 on the same clock; false (nothing written) outside the years 1000-9999,
// which Qt's own formatting keeps.
bool appendReading(QByteArray &out, qint64 reading)
{
    const qint64 days = reading >= 0 ? reading / kMSecsPerDay : -((-reading + kMSecsPerDay - 1) / kMSecsPerDay);
    const qint64 inDay = reading - days * kMSecsPerDay;
    int year = 0;
    int month = 0;
    int day = 0;
    QDate::fromJulianDay(days + kJulianDayOfEpoch).getDate(&year, &month, &day);
    if (year < 1000 || year > 9999)
        return false;
    const int msecs = int(inDay);
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
    out += 'T';
    appendDigits(out, msecs / 3'600'000, 2);
    out += ':';
    appendDigits(out, msecs / 60'000 % 60, 2);
    out += ':';
    appendDigits(out, msecs / 1000 % 60, 2);
    out += '.';
    appendDigits(out, msecs % 1000, 3);
    return true;
}

// The text of utcIsoText (and of the task's linked record dates): UTC, milliseconds, "Z".
QByteArray utcText(const QDateTime &date)
{
    QByteArray out;
    if (date.isValid() && appendReading(out, date.toMSecsSinceEpoch()))
        return out + 'Z';
    return utcIsoText(date).toUtf8();
}

// The wall-clock reading of a date in the zone it is held in.
qint64 wallReading(const QDateTime &date)
{
    return (date.date().toJulianDay() - kJulianDayOfEpoch) * kMSecsPerDay + date.time().msecsSinceStartOfDay();
}

// The text of localIsoText: the local wall time without a zone designator.
QByteArray localText(const QDateTime &date)
{
    QByteArray out;
    if (date.isValid() && appendReading(out, wallReading(date.timeSpec() == Qt::LocalTime ? date : date.toLocalTime())))
        return out;
    return localIsoText(date).toUtf8();
}

// The text of record::isoDateTime: local dates as their wall time, others in UTC with "Z".
QByteArray separatorText(const QDateTime &date)
{
    if (date.isValid() && date.timeSpec() != Qt::LocalTime)
        return utcText(date);
    QByteArray out;
    if (date.isValid() && appendReading(out, wallReading(date)))
        return out;
    return record::isoDateTime(date).toUtf8();
}

void writeLinkedMail(JsonText &json, const LinkedMailEntity &mail)
{
    json.beginObject();
    json.dateMember("date", utcText(mail.date));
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
    json.member("type", enumName(mail.type));
    json.endObject();
}

void writeLinkedMessage(JsonText &json, const LinkedMessageEntity &message)
{
    json.beginObject();
    json.member("channel_id", message.channelId);
    json.memberOrNull("channel_name", message.channelName);
    json.dateMember("date", utcText(message.date));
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
    json.member("type", enumName(message.type));
    json.member("user_id", message.userId);
    json.memberOrNull("user_name", message.userName);
    json.endObject();
}

void writeConfig(JsonText &json, const InboxConfigEntity &row)
{
    json.beginObject();
    json.dateMember("date_time", utcText(row.dateTime));
    json.member("id", row.id);
    json.member("is_deleted", row.isDeleted);
    json.member("is_read", row.isRead);
    json.member("is_task", row.isTask);
    json.dateMember("updated_at", row.updatedAt ? std::optional(utcText(*row.updatedAt)) : std::nullopt);
    json.member("user_id", row.userId);
    json.endObject();
}

void writeSuggestion(JsonText &json, const InboxSuggestionEntity &suggestion)
{
    json.beginObject();
    json.member("date_type", suggestion.dateType ? std::optional(enumName(*suggestion.dateType)) : std::nullopt);
    json.member("duration", suggestion.duration);
    json.member("id", suggestion.id);
    json.member("is_asap", suggestion.isAsap);
    json.member("is_date_only", suggestion.isDateOnly);
    json.member("reason", enumName(suggestion.reason));
    json.member("reasoned_body", suggestion.reasonedBody);
    json.member("summary", suggestion.summary);
    json.dateMember("target_date", suggestion.targetDate ? std::optional(localText(*suggestion.targetDate)) : std::nullopt);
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
    out.reserve(qsizetype(inboxes.size()) * 1200 + 64);
    JsonText json(out);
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
        json.plainText(separatorText(date));
    }
    json.endArray();
    json.endObject();
    return out;
}

} // namespace quorin::inbox
