#include "app/features/time_saved/logic/time_saved_texts.h"

#include "app/core/formatting.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"

#include <QLocale>

#include <cmath>

namespace quorin {

namespace {

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString providerName(const std::optional<QString> &provider, const char *google, const char *microsoft)
{
    if (provider == QStringLiteral("google"))
        return QString::fromUtf8(google);
    if (provider == QStringLiteral("microsoft"))
        return QString::fromUtf8(microsoft);
    return {};
}

} // namespace

QString savedTooltipText(TimeSavedViewType period)
{
    QString lead;
    switch (period) {
    case TimeSavedViewType::last7days:
    case TimeSavedViewType::last14days:
    case TimeSavedViewType::last28days:
    case TimeSavedViewType::last12weeks:
    case TimeSavedViewType::last12months: lead = QStringLiteral("Saved in the"); break;
    case TimeSavedViewType::thisWeek:
    case TimeSavedViewType::thisMonth:
    case TimeSavedViewType::total: lead = QStringLiteral("Saved in"); break;
    case TimeSavedViewType::thisYear: lead = QStringLiteral("Saved"); break;
    }
    return lead + QLatin1Char(' ') + timeSavedViewTypeLabel(period).toLower();
}

QString shareTargetLabel(TimeSavedShareType target)
{
    if (target == TimeSavedShareType::download)
        return QStringLiteral("Download Image");
    QString name = enumName(target);
    name[0] = name[0].toUpper();
    return name;
}

QString periodShareText(TimeSavedViewType period, double hours, double money)
{
    const QString caption = timeSavedViewTypeLabel(period).toLower();
    QString phrase;
    switch (period) {
    case TimeSavedViewType::thisWeek:
    case TimeSavedViewType::thisMonth:
    case TimeSavedViewType::thisYear: phrase = caption; break;
    case TimeSavedViewType::total: phrase = QStringLiteral("in ") + caption; break;
    default: phrase = QStringLiteral("in the ") + caption; break;
    }
    return QStringLiteral("Quorin helped you save ") + oneDecimal(hours) + QStringLiteral(" hours and $")
        + formatCompactNumber(money) + QLatin1Char(' ') + phrase;
}

QString daysShareText(qint64 days, double hours, double money)
{
    return QStringLiteral("🙌 Only ") + QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" with Quorin and I’ve already saved ") + oneDecimal(hours) + QStringLiteral(" hours and $")
        + formatCompactNumber(money) + QStringLiteral("! Give it a try!");
}

QString encodeUriComponent(const QString &text)
{
    static const QByteArray kept = "-_.!~*'()";
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(kept));
}

QString shareComposerUrl(TimeSavedShareType target, const QString &host, const QString &encodedText)
{
    switch (target) {
    case TimeSavedShareType::x:
        return host + QStringLiteral("/intent/tweet?text=") + encodedText + QStringLiteral("&hashtags=Quorin,Productivity");
    case TimeSavedShareType::linkedin: return host + QStringLiteral("/feed/?shareActive=true&text=") + encodedText;
    case TimeSavedShareType::facebook: return host + QStringLiteral("/sharer/sharer.php?");
    case TimeSavedShareType::reddit: return host + QStringLiteral("/submit?title=") + encodedText;
    case TimeSavedShareType::thread: return host + QStringLiteral("/intent/post?text=") + encodedText;
    case TimeSavedShareType::share:
    case TimeSavedShareType::download: break;
    }
    return {};
}

QString savingsImageFileName(const QString &shareText)
{
    QString name;
    for (const QChar c : shareText) {
        const bool refused = c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
            || c == u'>' || c == u'|' || c.category() == QChar::Other_Control;
        name.append(refused ? QChar(u'_') : c);
    }
    name = name.trimmed();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("savings");
    return name + QStringLiteral(".png");
}

QString equivalentCountText(double value)
{
    const double rounded = value > 1 ? std::round(value) : std::round(value * 10) / 10;
    if (rounded == std::floor(rounded))
        return QString::number(qint64(rounded));
    return QString::number(rounded, 'f', 1);
}

QString equivalentUnit(const QString &countText, const QString &singular)
{
    return countText == QStringLiteral("1") ? singular : singular + QLatin1Char('s');
}

QList<double> pictogramLefts(double count)
{
    const qint64 k = count < 1 ? 1 : qint64(std::floor(count));
    const qint64 m = std::min<qint64>(k, 12);
    QList<double> lefts;
    for (qint64 j = 0; j < m; ++j)
        lefts.append(12.0 * double(j) + (140.0 - 12.0 * double(m)) / 2.0);
    return lefts;
}

bool pictogramHasMore(double count)
{
    return count >= 1 && std::floor(count) > 9;
}

QList<TrendBar> widenedTrendBars(QList<TrendBar> bars)
{
    if (bars.isEmpty() || bars.size() >= 4)
        return bars;
    TrendBar before{bars.first().date.addDays(-1), 0, true, false};
    TrendBar after{bars.last().date.addDays(1), 0, true, false};
    bars.prepend(before);
    bars.append(after);
    return bars;
}

double trendMaxY(const QList<TrendBar> &bars)
{
    double top = 10;
    for (const TrendBar &bar : bars)
        top = std::max(top, bar.value);
    return std::ceil(top / 15.0) * 15.0;
}

double trendBarWidth(TimeSavedViewType period, qint64 days)
{
    switch (period) {
    case TimeSavedViewType::last7days:
    case TimeSavedViewType::thisWeek: return 24;
    case TimeSavedViewType::last14days: return 16;
    case TimeSavedViewType::last28days:
    case TimeSavedViewType::thisMonth: return 10;
    case TimeSavedViewType::last12weeks:
    case TimeSavedViewType::last12months:
    case TimeSavedViewType::thisYear: return 20;
    case TimeSavedViewType::total: return days <= 7 ? 24 : days <= 84 ? 10 : 20;
    }
    return 20;
}

bool trendLabelShown(qsizetype index, qsizetype count)
{
    if (count > 28)
        return index % 3 == 0;
    if (count >= 14)
        return index % 2 == 0;
    return true;
}

QString trendDateLabel(TimeSavedViewType period, const QDateTime &date, qint64 days)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDate day = date.date();
    const QString monthDay = QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day());
    switch (period) {
    case TimeSavedViewType::last12months:
    case TimeSavedViewType::thisYear: return english.toString(day, QStringLiteral("MMM"));
    case TimeSavedViewType::thisWeek: return english.toString(day, QStringLiteral("ddd"));
    case TimeSavedViewType::total: return days <= 84 ? monthDay : english.toString(day, QStringLiteral("MMM"));
    default: return monthDay;
    }
}

QString transitionTileLabel(const UserActionEntity &action)
{
    switch (action.type) {
    case UserActionType::task: return QStringLiteral("Todo");
    case UserActionType::calendar: return providerName(action.oAuthType, "Google Calendar", "Outlook Calendar");
    case UserActionType::message: {
        const QString name = action.oAuthType == QStringLiteral("slack")     ? QStringLiteral("Slack")
                             : action.oAuthType == QStringLiteral("discord") ? QStringLiteral("Discord")
                                                                             : QString();
        return name + QStringLiteral(" (") + action.identifier.value_or(QString()) + QLatin1Char(')');
    }
    case UserActionType::mail:
        return providerName(action.oAuthType, "Gmail", "Outlook") + QStringLiteral(" (") + action.identifier.value_or(QString())
            + QLatin1Char(')');
    }
    return {};
}

} // namespace quorin
