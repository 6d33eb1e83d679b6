#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorin {

// Slack timestamps ("1726023600.123456": seconds since the epoch and six digits of
// microseconds) are read and written as exact decimals, never through a double, so that
// a ts written back is the ts that identifies the message.

// The microseconds since the epoch of a ts; digits beyond the sixth decimal are cut. A
// text in another number form ("1.7e9") is read as a number. Throws FormatError for a
// text that is not a number.
qint64 slackTsMicros(const QString &ts);
// "seconds.micros" with exactly six decimals ("1726023600.123456").
QString slackTsFromMicros(qint64 micros);
// The shortest decimal of value / 10^scaleDigits, with ".0" when it is whole
// (1726023600123, 6 → "1726023.600123"; 1500, 3 → "1.5").
QString shortestDecimal(qint64 value, int scaleDigits);
// The local date-time at a count of microseconds (Qt keeps milliseconds: the last three
// digits are cut).
QDateTime localDateTimeAtMicros(qint64 micros);

} // namespace quorin
