/*
 * Reads, compares, prints and hashes RGB and HSL colours. RGB goes through whole, limited channels
 * everywhere, while HSL keeps its numbers as stored and rounds fractions only for equality and
 * hashing. Each hash uses the same reduced values as its equality, and the two must change
 * together or equal colours could land in different hash buckets.
 */
#include "app/core/color_values.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

int channel(const ColorNumber &number)
{
    // Rounded to the nearest whole number; NaN reads as 0.
    const double rounded = std::round(number.value);
    // Written as a negation because every comparison with NaN is false; this also catches
    // negatives. So -3 gives 0, 127.5 gives 128 and 300 gives 255.
    if (!(rounded > 0))
        return 0;
    // The limit comes before the cast, since converting infinity or a huge double to int is
    // undefined.
    return static_cast<int>(std::min(rounded, 255.0));
}

// The value equality compares: fractional numbers rounded to six decimal places.
double compared(const ColorNumber &number)
{
    if (!number.fractional)
        return number.value;
    // 0.1234564 and 0.1234561 both become 0.123456, so tiny conversion differences do not make
    // colours unequal.
    return std::round(number.value * 1000000.0) / 1000000.0;
}

size_t hashNumber(double value)
{
    // 0.0 and -0.0 are equal and must hash alike.
    return ::qHash(value == 0 ? 0.0 : value);
}

} // namespace

QString ColorNumber::toString() const
{
    if (!fractional)
        return QString::number(static_cast<qint64>(value));
    // Must precede the formatting below, which would append ".0" to a text without a point.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN") : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    // The shortest digits that read back to the same double: 0.1 stays "0.1", and 5.0 comes out as
    // "5" before the suffix is added.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

int RgbColor::red() const
{
    return channel(storedRed);
}

int RgbColor::green() const
{
    return channel(storedGreen);
}

int RgbColor::blue() const
{
    return channel(storedBlue);
}

bool RgbColor::operator==(const RgbColor &other) const
{
    // Compares channels as read, so a stored 254.6 equals 255; alpha is compared unrounded and
    // unlimited.
    return red() == other.red() && green() == other.green() && blue() == other.blue() && alpha == other.alpha;
}

QString RgbColor::toString() const
{
    return QStringLiteral("RgbColor(%1, %2, %3, %4)").arg(red()).arg(green()).arg(blue()).arg(alpha);
}

bool HslColor::operator==(const HslColor &other) const
{
    // Hue is not wrapped, so 0 and 360 differ. Whole 30 and fractional 30.0 are equal although
    // they print differently.
    return alpha == other.alpha && compared(hue) == compared(other.hue)
        && compared(saturation) == compared(other.saturation) && compared(lightness) == compared(other.lightness);
}

QString HslColor::toString() const
{
    return QStringLiteral("HslColor(%1, %2, %3, %4)")
        .arg(hue.toString(), saturation.toString(), lightness.toString())
        .arg(alpha);
}

size_t qHash(const RgbColor &color, size_t seed)
{
    return seed ^ ::qHash(color.red()) ^ ::qHash(color.green()) ^ ::qHash(color.blue()) ^ ::qHash(color.alpha);
}

size_t qHash(const HslColor &color, size_t seed)
{
    return seed ^ hashNumber(compared(color.hue)) ^ hashNumber(compared(color.saturation))
        ^ hashNumber(compared(color.lightness)) ^ ::qHash(color.alpha);
}

} // namespace quorin
