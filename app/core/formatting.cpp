/*
 * Turns numbers into short display text and key-value pairs into percent-encoded URL queries. A
 * query entry stays unencoded until formatQueryEntry, which joinQueryEntries and through it
 * withQuery rely on, so callers must not encode beforehand.
 */
#include "app/core/formatting.h"

#include <cmath>

namespace quorin {

namespace {
// Half away from zero, as people round ("42.25" gives "42.3"), not printf's half-to-even.
QString oneDecimal(double value)
{
    return QString::number(std::round(value * 10) / 10, 'f', 1);
}
} // namespace

QString formatCompactNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value >= 1'000'000)
        return oneDecimal(value / 1'000'000) + QLatin1Char('M');
    if (value >= 1'000)
        return oneDecimal(value / 1'000) + QLatin1Char('K');
    if (value == std::trunc(value))
        return QString::number(value, 'f', 0);
    return oneDecimal(value);
}

QueryEntry toQueryEntry(const QString &key, const QVariant &value)
{
    // Tested before isNull, so a null variant of type bool gives "false", not "null".
    if (value.typeId() == QMetaType::Bool)
        return {key, value.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
    if (value.isNull())
        return {key, QStringLiteral("null")};
    return {key, value.toString()};
}

QString formatQueryEntry(const QueryEntry &entry)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(entry.first)) + QLatin1Char('=')
        + QString::fromLatin1(QUrl::toPercentEncoding(entry.second));
}

QString joinQueryEntries(const QList<QueryEntry> &entries)
{
    QStringList parts;
    parts.reserve(entries.size());
    for (const QueryEntry &entry : entries)
        parts << formatQueryEntry(entry);
    return parts.join(QLatin1Char('&'));
}

QUrl withQuery(QUrl url, const QList<QueryEntry> &entries)
{
    // The text is already encoded, so strict parsing takes it as it stands and repairs nothing.
    url.setQuery(joinQueryEntries(entries), QUrl::StrictMode);
    return url;
}

} // namespace quorin
