/*
 * Turns JSON values into C++ values and back for the records, and builds their printable text. The
 * readers check the JSON type before converting and throw on a mismatch, naming the value by a
 * path that grows as reading goes down into lists and maps. Date-times are tried against one fixed
 * layout first and against a regular expression after that, and isoDateTime writes the layout that
 * the first attempt is made for. Nothing is kept between calls but constant patterns and formats.
 */
#include "app/core/record/record_fields.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace quorin::record {

namespace {

// 2^63: the first magnitude a qint64 cannot hold.
constexpr double kInt64Limit = 9223372036854775808.0;

} // namespace

void wrongType(const QString &where, const QString &expected, const QJsonValue &value)
{
    // The three-argument arg() fills all places in one pass, so a key that itself contains "%2" is
    // not expanded.
    throw TypeError(QStringLiteral("\"%1\" must be a %2, found %3").arg(where, expected, json::jsonTypeName(value)));
}

QString itemPath(const QString &where, qsizetype index)
{
    return where + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString entryPath(const QString &where, const QString &entry)
{
    return where + QLatin1Char('.') + entry;
}

QString stringFrom(const QJsonValue &value, const QString &where)
{
    if (!value.isString())
        wrongType(where, QStringLiteral("string"), value);
    return value.toString();
}

std::optional<QString> nullableStringFrom(const QJsonValue &value, const QString &where)
{
    // Just an explicit null gives nullopt. An undefined value, which a lookup of a missing key
    // returns, goes on to stringFrom and throws, so a caller with an optional key must test
    // isAbsent first.
    if (value.isNull())
        return std::nullopt;
    return stringFrom(value, where);
}

bool boolFrom(const QJsonValue &value, const QString &where)
{
    if (!value.isBool())
        wrongType(where, QStringLiteral("bool"), value);
    return value.toBool();
}

qint64 intFrom(const QJsonValue &value, const QString &where)
{
    // QJsonValue has a single number type, so isDouble is true for integers as well.
    if (!value.isDouble())
        wrongType(where, QStringLiteral("number"), value);
    // An integral value that fits keeps every digit (doubles hold only 53 bits): this is
    // also how 2^63 - 1 reads, whose nearest double is already out of range.
    constexpr qint64 kNoInteger = std::numeric_limits<qint64>::min();
    // toInteger returns the default when the number has a fraction or does not fit. A genuine
    // -2^63 equals that default too and takes the path below, which loses nothing because a double
    // holds -2^63 exactly. 2.7 and -2.7 also go there and become 2 and -2.
    if (const qint64 exact = value.toInteger(kNoInteger); exact != kNoInteger)
        return exact;
    const double truncated = std::trunc(value.toDouble());
    // The bounds differ on purpose: 2^63 itself does not fit, while -2^63 does. The test must come
    // before the cast, since casting an out-of-range double to an integer is undefined behaviour.
    if (!std::isfinite(truncated) || truncated >= kInt64Limit || truncated < -kInt64Limit)
        throw TypeError(QStringLiteral("\"%1\" is a number outside the integer range").arg(where));
    return static_cast<qint64>(truncated);
}

double doubleFrom(const QJsonValue &value, const QString &where)
{
    if (!value.isDouble())
        wrongType(where, QStringLiteral("number"), value);
    return value.toDouble();
}

QJsonObject objectFrom(const QJsonValue &value, const QString &where)
{
    if (!value.isObject())
        wrongType(where, QStringLiteral("object"), value);
    return value.toObject();
}

QJsonArray arrayFrom(const QJsonValue &value, const QString &where)
{
    if (!value.isArray())
        wrongType(where, QStringLiteral("array"), value);
    return value.toArray();
}

// Must throw on every path: enumFrom ends with this call and has no return after it.
void unknownEnumValue(const QString &where, const QJsonValue &value, const QString &supported)
{
    QString shown;
    if (value.isString()) {
        // Enumeration texts are short; a long one is cut so that no stray content fills a log.
        const QString text = value.toString();
        // A text of 70 characters shows its first 64 followed by "..."; one of exactly 64 is shown
        // whole.
        shown = QLatin1Char('"') + (text.size() > 64 ? text.left(64) + QStringLiteral("...") : text) + QLatin1Char('"');
    } else {
        // For anything but a string the message gives the type alone, so the content of an object
        // or array stays out of it.
        shown = json::jsonTypeName(value);
    }
    throw FormatError(QStringLiteral("\"%1\": %2 is not one of the supported values: %3").arg(where, shown, supported));
}

// One bad item fails the whole list, and a null item counts as bad. For the key "tags", the third
// item is reported as "tags[2]".
QStringList stringListFrom(const QJsonValue &value, const QString &where)
{
    const QJsonArray array = arrayFrom(value, where);
    QStringList list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        list.append(stringFrom(array.at(i), itemPath(where, i)));
    return list;
}

// A null value stays in the map as an entry without text, so its key is still there when
// toJsonObject writes the map back.
QMap<QString, std::optional<QString>> nullableStringMapFrom(const QJsonValue &value, const QString &where)
{
    const QJsonObject object = objectFrom(value, where);
    QMap<QString, std::optional<QString>> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), nullableStringFrom(it.value(), entryPath(where, it.key())));
    return map;
}

namespace {

// The value of `count` ASCII digits at `at`, or -1.
int asciiDigits(const QString &text, qsizetype at, int count)
{
    int value = 0;
    // The caller must have checked that the text is long enough. The range test admits ASCII
    // digits alone, where QChar::isDigit would also accept those of other scripts.
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form this program writes, "2025-01-02T03:04:05.000" with or without "Z", read
// without the pattern; anything else, or a reading out of range, is left to it.
std::optional<QDateTime> quickIsoDateTime(const QString &text)
{
    const qsizetype size = text.size();
    // This test has to come first: it makes every fixed index used below valid.
    if (size != 23 && !(size == 24 && text.at(23) == QLatin1Char('Z')))
        return std::nullopt;
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T')
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':') || text.at(19) != QLatin1Char('.'))
        return std::nullopt;
    const int fields[] = {asciiDigits(text, 0, 4),  asciiDigits(text, 5, 2),  asciiDigits(text, 8, 2), asciiDigits(text, 11, 2),
                          asciiDigits(text, 14, 2), asciiDigits(text, 17, 2), asciiDigits(text, 20, 3)};
    for (const int field : fields) {
        if (field < 0)
            return std::nullopt;
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, size == 24 ? Qt::UTC : Qt::LocalTime);
}

} // namespace

// Text that cannot be read, or that names an impossible date or time, gives an invalid QDateTime
// and no exception; dateTimeFrom turns that into a FormatError.
QDateTime parseIsoDateTime(const QString &text)
{
    if (std::optional<QDateTime> quick = quickIsoDateTime(text))
        return *quick;
    // Extended and basic forms; a "T" or a blank between date and time; any number of
    // fraction digits (kept to the millisecond); "Z", "+hh", "+hhmm" or "+hh:mm".
    static const QRegularExpression pattern(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[Tt ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        " ?([Zz]|[+-]\\d\\d(?::?\\d\\d)?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A group that took no part in the match captures an empty text, which toInt reads as 0:
    // "2025-01-02" becomes midnight and "2025-01-02T03" becomes 03:00.
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // Padding before cutting gives the fraction its place value: "5" becomes "5000" and then 500
    // ms, "1239" is cut to 123 without rounding, and a missing fraction gives 0.
    const int millisecond = QString(match.captured(7) + QStringLiteral("000")).left(3).toInt();
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return {};
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    // The clock time is first taken as UTC and then corrected by the offset with its sign
    // reversed: 10:00 at "+02:00" loses 7200 seconds and gives 08:00 UTC, while "-05:30" adds
    // 19800 seconds.
    QDateTime utc(date, time, Qt::UTC);
    if (zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) != 0) {
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int offsetHours = digits.left(2).toInt();
        // With the colon removed, "+02" leaves two digits and so no minutes, while "+0530" and
        // "+05:30" both leave "0530".
        const int offsetMinutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (offsetMinutes > 59)
            return {};
        const int offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60;
        utc = utc.addSecs(zone.startsWith(QLatin1Char('-')) ? offsetSeconds : -offsetSeconds);
    }
    return utc;
}

QDateTime dateTimeFrom(const QJsonValue &value, const QString &where)
{
    const QDateTime time = parseIsoDateTime(stringFrom(value, where));
    if (!time.isValid())
        throw FormatError(QStringLiteral("\"%1\" is not an ISO 8601 date-time").arg(where));
    return time;
}

// A missing key and a null both count as unset, but a value that is present and unreadable throws.
std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    return dateTimeFrom(value, key);
}

// A local time is written as its bare clock time, which parseIsoDateTime reads back as local, so
// it names the same instant just for a reader in the same time zone.
QString isoDateTime(const QDateTime &time)
{
    static const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    if (time.timeSpec() == Qt::LocalTime)
        return time.toString(format);
    return time.toUTC().toString(format) + QLatin1Char('Z');
}

QJsonArray toJsonArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QJsonObject toJsonObject(const QMap<QString, std::optional<QString>> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value() ? QJsonValue(*it.value()) : QJsonValue(QJsonValue::Null));
    return object;
}

// An unset time leaves the key out instead of writing null; optionalDateTime reads both as unset.
void putDateTime(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value)
{
    if (value)
        object.insert(key, isoDateTime(*value));
}

QString printableTime(const std::optional<QDateTime> &time)
{
    if (!time)
        return QStringLiteral("null");
    static const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    if (time->timeSpec() == Qt::LocalTime)
        return time->toString(format);
    return time->toUTC().toString(format) + QLatin1Char('Z');
}

QString printableText(const std::optional<QString> &text)
{
    return json::printable(text);
}

QString printableStrings(const std::optional<QStringList> &list)
{
    return printableOptional(list, [](const QStringList &items) -> QString {
        return printableList(items, [](const QString &item) -> QString { return item; });
    });
}

// The printers nest as the type does: list, map, then optional text, as in "[{title: Docs, url:
// null}]". QMap iterates in key order, so equal links print alike.
QString printableQuickLinks(const std::optional<QList<QMap<QString, std::optional<QString>>>> &links)
{
    return printableOptional(links, [](const QList<QMap<QString, std::optional<QString>>> &items) -> QString {
        return printableList(items, [](const QMap<QString, std::optional<QString>> &link) -> QString {
            return printableMap(link, [](const std::optional<QString> &value) -> QString { return printableText(value); });
        });
    });
}

} // namespace quorin::record
