/*
 * Converts Slack timestamps between text and whole microseconds with integer arithmetic. Plain
 * decimals go through a digit scanner, and text in another number form falls back to double
 * parsing. Counts are split into seconds and fraction by a division that rounds down, which also
 * takes microseconds to the milliseconds that Qt stores. The functions share no state.
 */
#include "app/features/chat/data/slack_ts.h"

#include "app/core/errors.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace quorin {

namespace {

[[noreturn]] void notANumber(const QString &ts)
{
    throw FormatError(QStringLiteral("\"%1\" is not a Slack timestamp").arg(ts.left(64)));
}

// C++ division rounds toward zero, so an inexact result with operands of opposite sign is lowered
// by one: -1500 / 1000 gives -2, not -1.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

} // namespace

qint64 slackTsMicros(const QString &ts)
{
    const QString text = ts.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool digits = false;
    bool plain = true;
    for (; i < text.size() && text.at(i).isDigit(); ++i) {
        digits = true;
        // Checked before a digit is appended: at the limit, 922337203684, the next step gives at
        // most 9223372036849, which still fits in qint64 after the scaling to microseconds.
        if (whole > (std::numeric_limits<qint64>::max() / 1'000'000 - 9) / 10)
            notANumber(ts);
        whole = whole * 10 + text.at(i).digitValue();
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        for (++i; i < text.size() && text.at(i).isDigit(); ++i) {
            digits = true;
            if (fractionDigits < 6) {
                fraction = fraction * 10 + text.at(i).digitValue();
                ++fractionDigits;
            }
        }
    }
    if (i != text.size())
        plain = false;
    if (plain && digits) {
        // Missing decimals count as zeros: "1.5" holds fraction 5 after one digit and is padded to
        // 500000.
        for (; fractionDigits < 6; ++fractionDigits)
            fraction *= 10;
        const qint64 micros = whole * 1'000'000 + fraction;
        return negative ? -micros : micros;
    }
    // Not a plain decimal: read it as a number the way a number parser would.
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // The bound keeps the product below at 9.0e18 or less, inside qint64, so the cast is defined.
    // Empty text fails here too.
    if (!ok || !std::isfinite(seconds) || std::fabs(seconds) > 9.0e12)
        notANumber(ts);
    return static_cast<qint64>(std::trunc(seconds * 1'000'000.0));
}

QString slackTsFromMicros(qint64 micros)
{
    const qint64 seconds = floorDiv(micros, 1'000'000);
    const qint64 fraction = micros - seconds * 1'000'000;
    return QString::number(seconds) + QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
}

QString shortestDecimal(qint64 value, int scaleDigits)
{
    qint64 divisor = 1;
    for (int i = 0; i < scaleDigits; ++i)
        divisor *= 10;
    const bool negative = value < 0;
    // Negated as unsigned because the magnitude of the smallest qint64 has no signed form.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    const quint64 whole = magnitude / static_cast<quint64>(divisor);
    QString fraction = QStringLiteral("%1").arg(magnitude % static_cast<quint64>(divisor), scaleDigits, 10,
                                                QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // A whole value loses all its zeros above: 2000 with 3 digits leaves "000", then "", and
    // prints "2.0".
    if (fraction.isEmpty())
        fraction = QStringLiteral("0");
    return (negative && magnitude != 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + QLatin1Char('.')
        + fraction;
}

QDateTime localDateTimeAtMicros(qint64 micros)
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::LocalTime);
}

} // namespace quorin
