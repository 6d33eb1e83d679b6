#include "app/core/colors.h"

#include "app/core/errors.h"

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
    if (digits.size() == 6 || digits.size() == 7)
        digits.prepend(QStringLiteral("ff"));
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0)
        digits.remove(hash, 1);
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

} // namespace quorin
