/*
 * Turns colour texts into QColor and back through readers that differ in how they treat bad input.
 * hexToColor() throws, rgbaStringToColor() falls back to transparent black, and readCssColor()
 * returns an empty optional. readCssColor() looks in a table seeded with the palette names; on a
 * miss it hands the text to parseCssColor() and stores the outcome in the same table. That table,
 * guarded by its mutex, is the only changing state kept between calls.
 */
#include "app/core/colors.h"

#include "app/core/errors.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace quorin {

namespace {
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}
} // namespace

QColor hexToColor(const QString &text)
{
    QString digits = text;
    // The length is tested while a "#" may still be present, so "ff" goes in front of it:
    // "#102030" becomes "ff#102030" and, once the "#" is removed, "ff102030".
    if (digits.size() == 6 || digits.size() == 7)
        digits.prepend(QStringLiteral("ff"));
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0)
        digits.remove(hash, 1);
    // toULongLong() in base 16 would also take forms such as a "0x" prefix, so the characters are
    // checked first. An empty text leaves ok false and throws.
    const bool hexOnly = !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), isHexDigit);
    bool ok = false;
    const qulonglong value = hexOnly ? digits.toULongLong(&ok, 16) : 0;
    if (!ok)
        throw FormatError(QStringLiteral("not a hex colour: \"%1\"").arg(text));
    const auto argb = static_cast<QRgb>(value & 0xffffffffULL);
    return QColor::fromRgba(argb);
}

QString colorToHex(const QColor &color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QColor rgbaStringToColor(const QString &text)
{
    const bool isRgba = text.toLower().startsWith(QStringLiteral("rgba"));
    QString inner = text;
    inner.remove(QStringLiteral("rgba(")).remove(QStringLiteral("rgb(")).remove(QLatin1Char(')'));
    const QStringList parts = inner.split(QLatin1Char(','));
    const QColor transparent = QColor::fromRgba(0);
    if (parts.size() < 3 || (isRgba && parts.size() < 4))
        return transparent;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qlonglong value = parts.at(i).trimmed().toLongLong(&ok, 10);
        if (!ok)
            return transparent;
        // Only the low eight bits are kept, so 256 becomes 0 and -1 becomes 255 instead of
        // failing.
        channels[i] = static_cast<int>(static_cast<quint64>(value) & 0xff);
    }
    double alpha = 1.0;
    if (isRgba) {
        bool ok = false;
        alpha = parts.at(3).trimmed().toDouble(&ok);
        if (!ok)
            return transparent;
    }
    QColor color(channels[0], channels[1], channels[2]);
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

namespace {

// Stricter than rgbaStringToColor(): the whole text must match, and a channel above 255 is
// refused, not wrapped. Alpha is optional after either prefix; without it the colour is opaque.
std::optional<QColor> parseCssColor(const QString &text)
{
    static const QRegularExpression rgb(QStringLiteral(
        "^rgba?\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*(?:,\\s*(\\d*\\.?\\d+)\\s*)?\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("rgb"), Qt::CaseInsensitive)) {
        const QRegularExpressionMatch match = rgb.match(trimmed);
        if (!match.hasMatch())
            return std::nullopt;
        const int red = match.captured(1).toInt(), green = match.captured(2).toInt(), blue = match.captured(3).toInt();
        if (red > 255 || green > 255 || blue > 255)
            return std::nullopt;
        QColor color(red, green, blue);
        if (match.hasCaptured(4))
            color.setAlphaF(float(std::clamp(match.captured(4).toDouble(), 0.0, 1.0)));
        return color;
    }
    QString digits = trimmed.toUpper();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return std::nullopt;
    // Short forms grow to eight digits in steps, so the order matters: "#abc" arrives as "ABC",
    // becomes "AABBCC", then "FFAABBCC". Any other length fails the check for eight.
    if (digits.size() == 3)
        digits = QString(digits.at(0)) + digits.at(0) + digits.at(1) + digits.at(1) + digits.at(2) + digits.at(2);
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    if (digits.size() != 8)
        return std::nullopt;
    return QColor::fromRgba(static_cast<QRgb>(digits.toUInt(nullptr, 16)));
}

// Palette names and texts already read share one hash. An empty optional records a text that could
// not be read, so it is not parsed again. Keys match exactly: "Blue" misses "blue", goes to the
// parser and is refused.
struct ColorNamesTable {
    QMutex lock;
    QHash<QString, std::optional<QColor>> colors;
    ColorNamesTable()
    {
        const std::pair<const char *, QRgb> names[] = {
            {"black", 0xff000000},      {"white", 0xffffffff},        {"grey", 0xff9e9e9e},
            {"transparent", 0x00000000}, {"clear", 0x00000000},       {"redAccent", 0xffff5252},
            {"amber", 0xffffc107},      {"amberAccent", 0xffffd740},  {"blue", 0xff2196f3},
            {"blueAccent", 0xff448aff}, {"blueGrey", 0xff607d8b},     {"brown", 0xff795548},
            {"cyan", 0xff00bcd4},       {"cyanAccent", 0xff18ffff},   {"orange", 0xffff9800},
            {"orangeAccent", 0xffffab40}, {"deepOrange", 0xffff5722}, {"deepOrangeAccent", 0xffff6e40},
            {"green", 0xff4caf50},      {"greenAccent", 0xff69f0ae},  {"lightGreen", 0xff8bc34a},
            {"lightGreenAccent", 0xffb2ff59}, {"purple", 0xff9c27b0}, {"purpleAccent", 0xffe040fb},
            {"deepPurple", 0xff673ab7}, {"deepPurpleAccent", 0xff7c4dff},
        };
        for (const auto &[name, argb] : names)
            colors.insert(QString::fromLatin1(name), QColor::fromRgba(argb));
    }
};

} // namespace

std::optional<QColor> readCssColor(const QString &text)
{
    static ColorNamesTable table;
    // Held across lookup, parsing and insertion, so that another thread's insert cannot invalidate
    // the iterator or parse the same text twice.
    QMutexLocker locked(&table.lock);
    const auto known = table.colors.constFind(text);
    if (known != table.colors.cend())
        return *known;
    const std::optional<QColor> color = parseCssColor(text);
    table.colors.insert(text, color);
    return color;
}

} // namespace quorin
