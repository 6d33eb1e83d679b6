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

    void null()
    {
        m_out += "null";
        m_first = false;
    }
    void boolean(bool value)
    {
        m_out += value ? "true" : "false";
        m_first = false;
    }
    void integer(qint64 value)
    {
        m_out += QByteArray::number(value);
        m_first = false;
    }
    void text(const QString &value)
    {
        m_out += '"';
        escape(value);
        m_out += '"';
        m_first = false;
    }
    void text(const std::optional<QString> &value)
    {
        if (value)
            text(*value);
        else
            null();
    }
    void flag(const std::optional<bool> &value)
    {
        if (value)
            boolean(*value);
        else
            null();
    }
    void integer(const std::optional<qint64> &value)
    {
        if (value)
            integer(*value);
        else
            null();
    }
    // An empty text is null.
    // A text that needs no escapes, such as a date's.
    void plainText(const QByteArray &value)
    {
        m_out += '"';
        m_out += value;
        m_out += '"';
        m_first = false;
    }
    void textOrNull(const QString &value)
    {
        if (value.isEmpty())
            null();
        else
            text(value);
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

// Date texts are digits and separators alone.
void writeDate(JsonText &json, const QByteArray &text)
{
    json.plainText(text);
}

void writeLinkedMail(JsonText &json, const LinkedMailEntity &mail)
{
    json.beginObject();
    json.key("date");
    writeDate(json, utcText(mail.date));
    json.key("encrypted");
    json.boolean(true);
    json.key("from_name");
    json.textOrNull(mail.fromName);
    json.key("host_mail");
    json.text(mail.hostMail);
    json.key("label_ids");
    if (mail.labelIds) {
        json.beginArray();
        for (const QString &label : *mail.labelIds) {
            json.element();
            json.text(label);
        }
        json.endArray();
    } else {
        json.null();
    }
    json.key("link");
    json.text(mail.link);
    json.key("message_id");
    json.text(mail.messageId);
    json.key("page_token");
    json.text(mail.pageToken);
    json.key("thread_id");
    json.text(mail.threadId);
    json.key("timezone");
    json.text(mail.timezone);
    json.key("title");
    json.textOrNull(mail.title);
    json.key("type");
    json.text(enumName(mail.type));
    json.endObject();
}

void writeLinkedMessage(JsonText &json, const LinkedMessageEntity &message)
{
    json.beginObject();
    json.key("channel_id");
    json.text(message.channelId);
    json.key("channel_name");
    json.textOrNull(message.channelName);
    json.key("date");
    writeDate(json, utcText(message.date));
    json.key("is_channel");
    json.flag(message.isChannel);
    json.key("is_dm");
    json.flag(message.isDm);
    json.key("is_group_dm");
    json.flag(message.isGroupDm);
    json.key("is_me");
    json.flag(message.isMe);
    json.key("is_user_tagged");
    json.flag(message.isUserTagged);
    json.key("link");
    json.text(message.link);
    json.key("message_id");
    json.text(message.messageId);
    json.key("page_token");
    json.text(message.pageToken);
    json.key("team_id");
    json.text(message.teamId);
    json.key("thread_id");
    json.text(message.threadId);
    json.key("type");
    json.text(enumName(message.type));
    json.key("user_id");
    json.text(message.userId);
    json.key("user_name");
    json.textOrNull(message.userName);
    json.endObject();
}

void writeConfig(JsonText &json, const InboxConfigEntity &row)
{
    json.beginObject();
    json.key("date_time");
    writeDate(json, utcText(row.dateTime));
    json.key("id");
    json.text(row.id);
    json.key("is_deleted");
    json.flag(row.isDeleted);
    json.key("is_read");
    json.flag(row.isRead);
    json.key("is_task");
    json.flag(row.isTask);
    json.key("updated_at");
    if (row.updatedAt)
        writeDate(json, utcText(*row.updatedAt));
    else
        json.null();
    json.key("user_id");
    json.text(row.userId);
    json.endObject();
}

void writeSuggestion(JsonText &json, const InboxSuggestionEntity &suggestion)
{
    json.beginObject();
    json.key("date_type");
    if (suggestion.dateType)
        json.text(enumName(*suggestion.dateType));
    else
        json.null();
    json.key("duration");
    json.integer(suggestion.duration);
    json.key("id");
    json.text(suggestion.id);
    json.key("is_asap");
    json.flag(suggestion.isAsap);
    json.key("is_date_only");
    json.flag(suggestion.isDateOnly);
    json.key("reason");
    json.text(enumName(suggestion.reason));
    json.key("reasoned_body");
    json.text(suggestion.reasonedBody);
    json.key("summary");
    json.text(suggestion.summary);
    json.key("target_date");
    if (suggestion.targetDate)
        writeDate(json, localText(*suggestion.targetDate));
    else
        json.null();
    json.endObject();
}

void writeItem(JsonText &json, const InboxEntity &item)
{
    json.beginObject();
    json.key("config");
    if (item.config)
        writeConfig(json, *item.config);
    else
        json.null();
    json.key("description");
    json.text(item.description);
    json.key("id");
    json.text(item.id);
    json.key("is_pinned");
    json.flag(item.isPinned);
    json.key("is_suggestion");
    json.flag(item.isSuggestion);
    json.key("linked_mail");
    if (item.linkedMail)
        writeLinkedMail(json, *item.linkedMail);
    else
        json.null();
    json.key("linked_message");
    if (item.linkedMessage)
        writeLinkedMessage(json, *item.linkedMessage);
    else
        json.null();
    json.key("suggestion");
    if (item.suggestion)
        writeSuggestion(json, *item.suggestion);
    else
        json.null();
    json.key("title");
    json.text(item.title);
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
        writeDate(json, separatorText(date));
    }
    json.endArray();
    json.endObject();
    return out;
}

} // namespace quorin::inbox
