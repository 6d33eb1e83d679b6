// The day list read straight from the cache's text into the records, without a JSON
// document on the way: Qt's parser builds a tree of every value and the records then look
// each key up in it, which made most of a cached day's read.
//
// The reader takes the plain form the cache is written in (strict JSON: integers, texts in
// UTF-8, the usual escapes) and reads each member as the records' fromJson does. Where an
// item holds anything else (a member of another type, a key written twice, a number with a
// fraction), that item is read by Qt's parser and InboxEntity::fromJson; where the text as a
// whole is not of that form, all of it is. So every text reads as fromJson of Qt's document
// reads it.
#include "app/features/inbox/data/inbox_entity.h"

#include "app/core/errors.h"
#include "app/core/record/record_fields.h"

#include <QJsonDocument>

#include <cstring>
#include <limits>

namespace quorin::inbox {

namespace {

// An item (or the text) outside the plain form: read it the general way.
struct NotPlain {};

// Deeper than any record of the cache: such a text is left to Qt's parser.
constexpr int kMaxDepth = 64;

// A cursor that moves forward over text it does not own; the text must outlive the reader and the
// key views it hands out. Each reading call consumes one value, or throws NotPlain and leaves the
// cursor wherever it stopped, so a caller that wants to go on after a throw must first return to a
// mark.
class PlainJsonReader {
public:
    PlainJsonReader(const char *begin, const char *end)
        : m_at(begin), m_end(end)
    {
    }

    // Where the reader stands, to come back to.
    struct Mark {
        const char *at;
        // Saved with the position because a throw out of a nested object passes over the lines
        // that lower the depth. An item starts at depth 2; if its linked mail is declined, the
        // depth is left at 4, and without the restore a flat list with many such items would run
        // into kMaxDepth.
        int depth;
    };
    Mark mark() const { return {m_at, m_depth}; }
    void reset(const Mark &mark)
    {
        m_at = mark.at;
        m_depth = mark.depth;
    }
    const char *position() const { return m_at; }
    bool atEnd()
    {
        // White space after the last value is allowed; any other character left over means the
        // text is more than one value.
        space();
        return m_at == m_end;
    }

    // The members of an object: onMember(key) reads or skips the value of each.
    template<typename OnMember>
    void object(OnMember onMember)
    {
        expect('{');
        enter();
        if (!consume('}')) {
            // After a comma the loop wants another key, so a trailing comma as in {"a":1,} is
            // declined. The callback must consume exactly one value, or the comma check below
            // looks at the wrong character.
            do {
                const QByteArrayView name = key();
                expect(':');
                onMember(name);
            } while (consume(','));
            expect('}');
        }
        --m_depth;
    }

    // Calls onElement with the cursor before each element, and not at all for an empty array; like
    // a member's value, each element must be consumed in full.
    template<typename OnElement>
    void array(OnElement onElement)
    {
        expect('[');
        enter();
        if (!consume(']')) {
            do {
                onElement();
            } while (consume(','));
            expect(']');
        }
        --m_depth;
    }

    // Shows the next character that is not white space without consuming it. Callers choose a
    // branch by it, and literal() and integer() rely on the cursor then standing on the first
    // character of the value.
    char next()
    {
        space();
        if (m_at == m_end)
            throw NotPlain{};
        return *m_at;
    }
    // Consumes the value only when it is null; otherwise the cursor stays before it, so the caller
    // can go on to read it as its own type.
    bool isNull()
    {
        if (next() != 'n')
            return false;
        literal("null");
        return true;
    }

    QString string()
    {
        expect('"');
        // Most of the work is done without decoding: the loop only looks for the closing quote,
        // and a text of plain ASCII is converted in one step, ASCII being a part of Latin-1.
        const char *const start = m_at;
        while (m_at != m_end) {
            const uchar c = uchar(*m_at);
            if (c == '"') {
                QString text = QString::fromLatin1(start, m_at - start);
                ++m_at;
                return text;
            }
            // The cursor stays on this character and the start is passed along, so that
            // decodedString keeps what was already scanned and decodes from here.
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return decodedString(start);
            ++m_at;
        }
        throw NotPlain{};
    }
    // Null is declined here as much as a number is; what a null means for such a member is left to
    // the record's fromJson.
    QString requiredString()
    {
        if (next() != '"')
            throw NotPlain{};
        return string();
    }
    std::optional<QString> optionalString()
    {
        if (isNull())
            return std::nullopt;
        return requiredString();
    }
    // A text that reads as empty when null.
    QString stringOrEmpty()
    {
        if (isNull())
            return {};
        return requiredString();
    }
    bool boolean()
    {
        switch (next()) {
        case 't':
            literal("true");
            return true;
        case 'f':
            literal("false");
            return false;
        default:
            throw NotPlain{};
        }
    }
    std::optional<bool> optionalBool()
    {
        if (isNull())
            return std::nullopt;
        return boolean();
    }
    // An integer without fraction or exponent that fits 64 bits.
    std::optional<qint64> optionalInt()
    {
        if (isNull())
            return std::nullopt;
        return integer();
    }
    std::optional<QStringList> optionalStringList()
    {
        if (isNull())
            return std::nullopt;
        QStringList list;
        array([&] { list.append(requiredString()); });
        return list;
    }
    // The date keeps the zone the parser gave it; callers that want local time convert it
    // themselves. A text that is no date declines the item, so that fromJson settles what becomes
    // of it.
    QDateTime requiredDate()
    {
        const QDateTime date = record::parseIsoDateTime(requiredString());
        if (!date.isValid())
            throw NotPlain{};
        return date;
    }
    std::optional<QDateTime> optionalDate()
    {
        if (isNull())
            return std::nullopt;
        return requiredDate();
    }

    // Passes over any value of the plain form.
    void skip()
    {
        // Checks as strictly as it reads: a value nobody uses must still be of the plain form, so
        // 1.5 under an unknown key throws as well. Nested values recurse, and enter() bounds how
        // deep that can go.
        switch (next()) {
        case '{':
            object([this](QByteArrayView) { skip(); });
            return;
        case '[':
            array([this] { skip(); });
            return;
        case '"':
            string();
            return;
        case 't':
        case 'f':
            boolean();
            return;
        case 'n':
            literal("null");
            return;
        // Whatever is left must be an integer; integer() throws when no digit is found.
        default:
            integer();
            return;
        }
    }

private:
    void space()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    void expect(char c)
    {
        if (next() != c)
            throw NotPlain{};
        ++m_at;
    }
    bool consume(char c)
    {
        // At the end of the text this throws instead of answering false, so a text cut off inside
        // an object or array is never taken as complete.
        if (next() != c)
            return false;
        ++m_at;
        return true;
    }
    void enter()
    {
        // Sixty-four open levels pass and the sixty-fifth throws, which also keeps the recursion
        // of skip() from exhausting the stack.
        if (++m_depth > kMaxDepth)
            throw NotPlain{};
    }
    template<qsizetype N>
    void literal(const char (&word)[N])
    {
        // N counts the terminating zero, so "null" has N = 5 and four bytes are compared. The
        // length is tested first, since memcmp could otherwise read past the end of the text.
        if (m_end - m_at < N - 1 || std::memcmp(m_at, word, N - 1) != 0)
            throw NotPlain{};
        m_at += N - 1;
    }
    // A key: plain ASCII, no escapes.
    QByteArrayView key()
    {
        expect('"');
        const char *const start = m_at;
        while (m_at != m_end) {
            const uchar c = uchar(*m_at);
            // The post-increment takes the length up to the quote and then steps over it: for "id"
            // the view has 2 bytes and the cursor stands behind the closing quote.
            if (c == '"')
                return QByteArrayView(start, m_at++ - start);
            if (c == '\\' || c < 0x20 || c >= 0x80)
                throw NotPlain{};
            ++m_at;
        }
        throw NotPlain{};
    }
    qint64 integer()
    {
        const bool negative = next() == '-';
        if (negative)
            ++m_at;
        const char *const digits = m_at;
        // Gathered without a sign, because the lowest qint64 has a magnitude one above the highest
        // and would overflow a signed value.
        quint64 value = 0;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
            // Nineteen digits always fit the unsigned value; more never fit 64 bits.
            if (m_at - digits == 19)
                throw NotPlain{};
            value = value * 10 + quint64(*m_at++ - '0');
        }
        const qsizetype count = m_at - digits;
        // Declines a lone minus sign and leading zeros as in 007, neither of which is JSON; a
        // single 0 passes.
        if (count == 0 || (count > 1 && *digits == '0'))
            throw NotPlain{};
        if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            throw NotPlain{};
        constexpr quint64 kHighest = quint64(std::numeric_limits<qint64>::max());
        // For -9223372036854775808 the value is exactly kHighest + 1, which is let through only
        // with the sign. Subtracting it from 0 in unsigned arithmetic wraps without undefined
        // behaviour and converts to the lowest qint64.
        if (value > (negative ? kHighest + 1 : kHighest))
            throw NotPlain{};
        return negative ? qint64(0 - value) : qint64(value);
    }

    // A text with escapes or beyond ASCII, from its first character on: UTF-8 as it must
    // be written (no overlong forms, no surrogates, nothing past U+10FFFF); escapes of
    // JSON's own set, \u units taken as they stand.
    QString decodedString(const char *start)
    {
        QString text;
        text.reserve(m_at - start + 32);
        // What string() passed over was plain ASCII and is copied as it is; the loop goes on at
        // the character that stopped it.
        text.append(QLatin1StringView(start, m_at - start));
        while (m_at != m_end) {
            const uchar c = uchar(*m_at++);
            if (c == '"')
                return text;
            if (c < 0x20)
                throw NotPlain{};
            if (c == '\\') {
                text.append(escaped());
                continue;
            }
            if (c < 0x80) {
                text.append(QChar(c));
                continue;
            }
            // The lead byte gives the first bits, the number of bytes to follow and the lowest
            // code that needs that length. For E2 82 AC: code 0x02 with two more, then 0x82, then
            // 0x20AC, the euro sign, which is above the 0x800 that three bytes require.
            char32_t code = 0;
            int more = 0;
            char32_t least = 0;
            // Lead bytes C0 and C1 could only begin overlong forms, and F5 upwards only codes past
            // U+10FFFF, so both fall through to the throw.
            if (c >= 0xc2 && c < 0xe0) {
                code = c & 0x1f;
                more = 1;
                least = 0x80;
            } else if (c >= 0xe0 && c < 0xf0) {
                code = c & 0x0f;
                more = 2;
                least = 0x800;
            } else if (c >= 0xf0 && c < 0xf5) {
                code = c & 0x07;
                more = 3;
                least = 0x10000;
            } else {
                throw NotPlain{};
            }
            if (m_end - m_at < more)
                throw NotPlain{};
            for (int i = 0; i < more; ++i) {
                const uchar continuation = uchar(*m_at++);
                if ((continuation & 0xc0) != 0x80)
                    throw NotPlain{};
                code = (code << 6) | (continuation & 0x3f);
            }
            // The lead byte alone does not rule out every bad form: E0 80 80 comes out as 0, below
            // 0x800, and F4 90 80 80 as 0x110000, past the last code point.
            if (code < least || code > 0x10ffff || (code >= 0xd800 && code < 0xe000))
                throw NotPlain{};
            // QString holds UTF-16, where a code from 0x10000 on takes two units: U+1F600 is
            // appended as D83D and DE00.
            if (code >= 0x10000) {
                text.append(QChar(QChar::highSurrogate(code)));
                text.append(QChar(QChar::lowSurrogate(code)));
            } else {
                text.append(QChar(char16_t(code)));
            }
        }
        throw NotPlain{};
    }
    // Entered with the cursor just behind the backslash; consumes the rest of the escape and gives
    // one UTF-16 unit.
    QChar escaped()
    {
        if (m_at == m_end)
            throw NotPlain{};
        switch (*m_at++) {
        case '"': return u'"';
        case '\\': return u'\\';
        case '/': return u'/';
        case 'b': return u'\b';
        case 'f': return u'\f';
        case 'n': return u'\n';
        case 'r': return u'\r';
        case 't': return u'\t';
        case 'u': break;
        default: throw NotPlain{};
        }
        if (m_end - m_at < 4)
            throw NotPlain{};
        // Four hex digits make one unit, shifted in from the left: 0041 gives 0x41, the letter A.
        // A character beyond U+FFFF is written as two such escapes, read by two calls, and its
        // halves meet again in the text.
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = *m_at++;
            int digit = 0;
            if (h >= '0' && h <= '9')
                digit = h - '0';
            else if (h >= 'a' && h <= 'f')
                digit = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                digit = h - 'A' + 10;
            else
                throw NotPlain{};
            unit = char16_t(unit << 4 | digit);
        }
        return QChar(unit);
    }

    const char *m_at;
    const char *const m_end;
    int m_depth = 0;
};

// Whether a key is the name: lengths first, then the bytes.
template<qsizetype N>
bool is(QByteArrayView key, const char (&name)[N])
{
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// Each known key once: a second one (which Qt's reading settles its own way) is not plain.
class Members {
public:
    // Must be called before the value is read. Each member number is a bit, so number 3 sets the
    // value 8; the numbers must stay below 32, and the longest list here, that of a linked
    // message, has 16.
    void once(int member)
    {
        const quint32 bit = 1u << member;
        if (m_seen & bit)
            throw NotPlain{};
        m_seen |= bit;
    }
    // Tells that the key was there, not that it had a value: a null counts as present.
    bool has(int member) const { return m_seen & (1u << member); }

private:
    quint32 m_seen = 0;
};

LinkedMailEntity readLinkedMail(PlainJsonReader &json)
{
    // These are bit numbers for Members and nothing else; they are not stored, so their order is
    // free.
    enum { encrypted, title, fromName, hostMail, messageId, threadId, type, date, labelIds, link, pageToken, timezone };
    LinkedMailEntity mail;
    // Kept as text while the members are read and turned into the enum once, after the loop, so
    // that an absent key gets the same fallback as an unknown name.
    std::optional<QString> typeName;
    Members members;
    json.object([&](QByteArrayView key) {
        if (is(key, "encrypted")) {
            members.once(encrypted);
            mail.encrypted = json.optionalBool();
        } else if (is(key, "title")) {
            members.once(title);
            mail.title = json.stringOrEmpty();
        } else if (is(key, "from_name")) {
            members.once(fromName);
            mail.fromName = json.stringOrEmpty();
        } else if (is(key, "host_mail")) {
            members.once(hostMail);
            mail.hostMail = json.requiredString();
        } else if (is(key, "message_id")) {
            members.once(messageId);
            mail.messageId = json.requiredString();
        } else if (is(key, "thread_id")) {
            members.once(threadId);
            mail.threadId = json.requiredString();
        } else if (is(key, "type")) {
            members.once(type);
            typeName = json.optionalString();
        } else if (is(key, "date")) {
            members.once(date);
            // Made local before withFixedOffset fixes the offset below, so the offset kept is the
            // local one: 12:00Z on a device two hours ahead becomes 14:00 at +02:00.
            mail.date = json.requiredDate().toLocalTime();
        } else if (is(key, "label_ids")) {
            members.once(labelIds);
            mail.labelIds = json.optionalStringList();
        } else if (is(key, "link")) {
            members.once(link);
            mail.link = json.optionalString();
        } else if (is(key, "page_token")) {
            members.once(pageToken);
            mail.pageToken = json.optionalString();
        } else if (is(key, "timezone")) {
            members.once(timezone);
            mail.timezone = json.optionalString();
        } else {
            json.skip();
        }
    });
    // Only these four must be present. Without one the item is not dropped here but handed to the
    // general reading, which decides.
    if (!members.has(hostMail) || !members.has(messageId) || !members.has(threadId) || !members.has(date))
        throw NotPlain{};
    // A type without a known name is a Google mail.
    mail.type = enumFromName<MailEntityType>(typeName.value_or(QString())).value_or(MailEntityType::google);
    mail.date = withFixedOffset(mail.date);
    return mail;
}

// Goes the way of readLinkedMail, with other required keys and one difference in the date, which
// is not made local: 12:00Z stays 12:00 at offset zero.
LinkedMessageEntity readLinkedMessage(PlainJsonReader &json)
{
    enum { teamId, channelId, userId, messageId, threadId, userName, channelName, type, date, link, pageToken,
           isDm, isGroupDm, isChannel, isUserTagged, isMe };
    LinkedMessageEntity message;
    std::optional<QString> typeName;
    Members members;
    // Does the duplicate check and the reading together for the five flags; null leaves the flag
    // empty.
    const auto flag = [&](int member, std::optional<bool> &value) {
        members.once(member);
        value = json.optionalBool();
    };
    json.object([&](QByteArrayView key) {
        if (is(key, "team_id")) {
            members.once(teamId);
            message.teamId = json.requiredString();
        } else if (is(key, "channel_id")) {
            members.once(channelId);
            message.channelId = json.requiredString();
        } else if (is(key, "user_id")) {
            members.once(userId);
            message.userId = json.requiredString();
        } else if (is(key, "message_id")) {
            members.once(messageId);
            message.messageId = json.requiredString();
        } else if (is(key, "thread_id")) {
            members.once(threadId);
            message.threadId = json.requiredString();
        } else if (is(key, "user_name")) {
            members.once(userName);
            message.userName = json.stringOrEmpty();
        } else if (is(key, "channel_name")) {
            members.once(channelName);
            message.channelName = json.stringOrEmpty();
        } else if (is(key, "type")) {
            members.once(type);
            typeName = json.optionalString();
        } else if (is(key, "date")) {
            members.once(date);
            // Kept as read: a UTC time stays UTC.
            message.date = json.requiredDate();
        } else if (is(key, "link")) {
            members.once(link);
            message.link = json.optionalString();
        } else if (is(key, "page_token")) {
            members.once(pageToken);
            message.pageToken = json.optionalString();
        } else if (is(key, "is_dm")) {
            flag(isDm, message.isDm);
        } else if (is(key, "is_group_dm")) {
            flag(isGroupDm, message.isGroupDm);
        } else if (is(key, "is_channel")) {
            flag(isChannel, message.isChannel);
        } else if (is(key, "is_user_tagged")) {
            flag(isUserTagged, message.isUserTagged);
        } else if (is(key, "is_me")) {
            flag(isMe, message.isMe);
        } else {
            json.skip();
        }
    });
    if (!members.has(teamId) || !members.has(channelId) || !members.has(userId) || !members.has(messageId)
        || !members.has(threadId) || !members.has(date))
        throw NotPlain{};
    // A name that is not known falls back to slack instead of declining the item, unlike the enums
    // of a suggestion.
    message.type = enumFromName<MessageEntityType>(typeName.value_or(QString())).value_or(MessageEntityType::slack);
    message.date = withFixedOffset(message.date);
    return message;
}

// Does not read inboxId, which belongs to this device and is not stored, so it stays empty. The
// dates become local time but, unlike those of the linked records, do not get a fixed offset.
InboxConfigEntity readConfig(PlainJsonReader &json)
{
    enum { id, userId, dateTime, updatedAt, isRead, isDeleted, isTask };
    InboxConfigEntity row;
    Members members;
    const auto flag = [&](int member, std::optional<bool> &value) {
        members.once(member);
        value = json.optionalBool();
    };
    json.object([&](QByteArrayView key) {
        if (is(key, "id")) {
            members.once(id);
            row.id = json.requiredString();
        } else if (is(key, "user_id")) {
            members.once(userId);
            row.userId = json.requiredString();
        } else if (is(key, "date_time")) {
            members.once(dateTime);
            row.dateTime = json.requiredDate().toLocalTime();
        } else if (is(key, "updated_at")) {
            members.once(updatedAt);
            if (const std::optional<QDateTime> updated = json.optionalDate())
                row.updatedAt = updated->toLocalTime();
        } else if (is(key, "is_read")) {
            flag(isRead, row.isRead);
        } else if (is(key, "is_deleted")) {
            flag(isDeleted, row.isDeleted);
        } else if (is(key, "is_task")) {
            flag(isTask, row.isTask);
        } else {
            json.skip();
        }
    });
    if (!members.has(id) || !members.has(userId) || !members.has(dateTime))
        throw NotPlain{};
    return row;
}

// Reads an enum that has no fallback: null, another type or an unknown name declines the item, and
// InboxEntity::fromJson then has the last word.
template<typename E>
E knownEnum(PlainJsonReader &json)
{
    const std::optional<E> known = enumFromName<E>(json.requiredString());
    if (!known)
        throw NotPlain{};
    return *known;
}

InboxSuggestionEntity readSuggestion(PlainJsonReader &json)
{
    enum { id, summary, reason, dateType, reasonedBody, targetDate, duration, isAsap, isDateOnly };
    InboxSuggestionEntity suggestion;
    // Held back as text because is_date_only, which decides how it is read, may stand later in the
    // object. It is turned into a date after the loop, when the whole object has been seen.
    std::optional<QString> target;
    Members members;
    json.object([&](QByteArrayView key) {
        if (is(key, "id")) {
            members.once(id);
            suggestion.id = json.requiredString();
        } else if (is(key, "summary")) {
            members.once(summary);
            suggestion.summary = json.optionalString();
        } else if (is(key, "reason")) {
            members.once(reason);
            suggestion.reason = knownEnum<InboxSuggestionReason>(json);
        } else if (is(key, "date_type")) {
            members.once(dateType);
            suggestion.dateType = knownEnum<InboxSuggestionDateType>(json);
        } else if (is(key, "reasoned_body")) {
            members.once(reasonedBody);
            suggestion.reasonedBody = json.optionalString();
        } else if (is(key, "target_date")) {
            members.once(targetDate);
            // Only a text is a date; anything else is none.
            if (json.next() == '"')
                target = json.string();
            else
                json.skip();
        } else if (is(key, "duration")) {
            members.once(duration);
            suggestion.duration = json.optionalInt();
        } else if (is(key, "is_asap")) {
            members.once(isAsap);
            suggestion.isAsap = json.optionalBool();
        } else if (is(key, "is_date_only")) {
            members.once(isDateOnly);
            suggestion.isDateOnly = json.optionalBool();
        } else {
            json.skip();
        }
    });
    // The date type is optional in the record but not here: a suggestion without the key is left
    // to the general reading.
    if (!members.has(id) || !members.has(reason) || !members.has(dateType))
        throw NotPlain{};
    if (target)
        suggestion.targetDate = suggestionTargetDate(*target, suggestion.isDateOnly.value_or(false));
    return suggestion;
}

// A NotPlain from any nested record passes through and declines the whole item, so a caller gets
// either a complete item or none.
InboxEntity readItem(PlainJsonReader &json)
{
    enum { id, title, description, linkedMail, linkedMessage, config, suggestion, isPinned, isSuggestion };
    InboxEntity item;
    Members members;
    json.object([&](QByteArrayView key) {
        if (is(key, "id")) {
            members.once(id);
            item.id = json.requiredString();
        } else if (is(key, "title")) {
            members.once(title);
            item.title = json.requiredString();
        } else if (is(key, "description")) {
            members.once(description);
            item.description = json.optionalString();
        } else if (is(key, "linked_mail")) {
            members.once(linkedMail);
            // A null is consumed by the test itself and leaves the member empty; for anything else
            // the cursor still stands before the object.
            if (!json.isNull())
                item.linkedMail = readLinkedMail(json);
        } else if (is(key, "linked_message")) {
            members.once(linkedMessage);
            if (!json.isNull())
                item.linkedMessage = readLinkedMessage(json);
        } else if (is(key, "config")) {
            members.once(config);
            if (!json.isNull())
                item.config = readConfig(json);
        } else if (is(key, "suggestion")) {
            members.once(suggestion);
            // Each reading makes a new object, and items compare their suggestions by identity, so
            // reading the same text twice gives items that are unequal wherever they have a
            // suggestion.
            if (!json.isNull())
                item.suggestion = std::make_shared<const InboxSuggestionEntity>(readSuggestion(json));
        } else if (is(key, "is_pinned")) {
            members.once(isPinned);
            item.isPinned = json.optionalBool();
        } else if (is(key, "is_suggestion")) {
            members.once(isSuggestion);
            item.isSuggestion = json.optionalBool();
        } else {
            json.skip();
        }
    });
    if (!members.has(id) || !members.has(title))
        throw NotPlain{};
    return item;
}

// An item the plain reading declined, read from its own text the general way; none when
// it does not read.
std::optional<InboxEntity> generalItem(QByteArrayView text)
{
    // The bytes are borrowed, not copied, and need to last only through the parse. If the parse
    // fails, object() is empty and fromJson throws for the missing id, so that case also ends in
    // none.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()));
    try {
        return InboxEntity::fromJson(document.object());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Reads the outer object and keeps the order of the items. A throw that gets out of here discards
// the list built so far, and the caller starts again from the text.
InboxListEntity plainList(QByteArrayView text)
{
    PlainJsonReader json(text.data(), text.data() + text.size());
    InboxListEntity list;
    // Both flags serve twice: to decline a second key of the same name, and at the end to tell a
    // missing list from an empty one.
    bool hasItems = false;
    bool hasSeparators = false;
    json.object([&](QByteArrayView key) {
        if (is(key, "inboxes")) {
            if (hasItems || json.next() != '[')
                throw NotPlain{};
            hasItems = true;
            json.array([&] {
                // Anything but an object is left out.
                if (json.next() != '{') {
                    json.skip();
                    return;
                }
                // The look at the next character has already passed any white space, so the mark
                // stands on the opening brace and the text cut out below is exactly the object.
                const PlainJsonReader::Mark start = json.mark();
                try {
                    list.inboxes.append(readItem(json));
                } catch (const NotPlain &) {
                    // Passed over again to find its end; a text that is not plain JSON there
                    // leaves the whole list to the general reading.
                    json.reset(start);
                    // Succeeds for an item declined over a member's type, a missing key or a
                    // duplicate. If it throws, as it does at a number like 1.5, the exception
                    // leaves this handler and the whole function.
                    json.skip();
                    if (std::optional<InboxEntity> item = generalItem(QByteArrayView(start.at, json.position() - start.at)))
                        list.inboxes.append(std::move(*item));
                }
            });
        } else if (is(key, "separator")) {
            if (hasSeparators || json.next() != '[')
                throw NotPlain{};
            hasSeparators = true;
            json.array([&] {
                if (json.next() != '"') {
                    json.skip();
                    return;
                }
                // Separators stay in the zone they were read with, and one that is no date is
                // dropped without declining the list.
                const QDateTime date = record::parseIsoDateTime(json.string());
                if (date.isValid())
                    list.separator.append(date);
            });
        } else {
            json.skip();
        }
    });
    // Text behind the closing brace or a missing list is declined as well; fromJson then throws
    // for the missing list.
    if (!json.atEnd() || !hasItems || !hasSeparators)
        throw NotPlain{};
    return list;
}

} // namespace

// Tries the plain reading first and falls back to Qt's parser over the entire text. NotPlain never
// reaches the caller: what comes out is a FormatError or whatever fromJson throws. The text is
// only borrowed during the call.
InboxListEntity InboxListEntity::fromJsonText(QByteArrayView text)
{
    try {
        return plainList(text);
    } catch (const NotPlain &) {
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QStringLiteral("the cached inbox list is not a JSON object"));
    return fromJson(document.object());
}

} // namespace quorin::inbox
