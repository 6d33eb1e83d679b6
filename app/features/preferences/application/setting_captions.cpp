#include "app/features/preferences/application/setting_captions.h"

#include <QLocale>
#include <QTime>

#include <optional>

namespace quorin::preferences {

namespace {

std::optional<qint64> reminderMinutes(const QString &option)
{
    static const QList<std::pair<QString, qint64>> minutes{
        {QStringLiteral("atTheStart"), 0},         {QStringLiteral("fiveMinutesBefore"), 5},
        {QStringLiteral("tenMinutesBefore"), 10},  {QStringLiteral("thirtyMinutesBefore"), 30},
        {QStringLiteral("hourBefore"), 60},        {QStringLiteral("fifteenHoursBefore"), 900},
        {QStringLiteral("nineHoursAfter"), -540},  {QStringLiteral("dayBefore"), 1440},
    };
    for (const auto &[name, value] : minutes) {
        if (name == option)
            return value;
    }
    return std::nullopt;
}

QString timeOfDayText(qint64 minutesAfterMidnight)
{
    if (minutesAfterMidnight == 0)
        return QStringLiteral("midnight");
    const QTime time = QTime(0, 0).addSecs(int(minutesAfterMidnight * 60));
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("h:mm AP"));
}

} // namespace

QString durationCaption(qint64 minutes)
{
    switch (minutes) {
    case 15: return QStringLiteral("15 minutes");
    case 30: return QStringLiteral("30 minutes");
    case 45: return QStringLiteral("45 minutes");
    case 60: return QStringLiteral("1 hour");
    case 90: return QStringLiteral("1 hour 30 minutes");
    case 120: return QStringLiteral("2 hours");
    default: return {};
    }
}

QString weekdayCaption(qint64 weekday)
{
    switch (weekday) {
    case 0: return QStringLiteral("Today");
    case 7: return QStringLiteral("Sunday");
    case 1: return QStringLiteral("Monday");
    default: return {};
    }
}

QString reminderCaption(const QString &option, bool allDay)
{
    if (option == u"none")
        return QStringLiteral("None");
    if (option == u"atTheStart")
        return QStringLiteral("At the start of event");
    if (option == u"custom")
        return QStringLiteral("Custom...");
    const std::optional<qint64> given = reminderMinutes(option);
    if (!given)
        return {};
    const qint64 minutes = *given;
    if (!allDay) {
        const qint64 hours = minutes / 60;
        const qint64 rest = ((minutes % 60) + 60) % 60;
        QStringList parts;
        if (hours != 0)
            parts << (hours == 1 ? QStringLiteral("1 hour") : QString::number(hours) + QStringLiteral(" hour"));
        if (rest != 0)
            parts << (rest == 1 ? QStringLiteral("1 minute") : QString::number(rest) + QStringLiteral(" minutes"));
        parts << QStringLiteral("before");
        return parts.join(u' ');
    }
    const qint64 days = minutes / 1440 + (minutes % 1440 != 0 ? 1 : 0);
    const qint64 within = ((minutes % 1440) + 1440) % 1440;
    const QString time = timeOfDayText(within == 0 ? 0 : 1440 - within);
    if (option == u"nineHoursAfter")
        return QStringLiteral("On day of event at ") + time;
    return QString::number(days) + QStringLiteral(" day before at ") + time;
}

QString mailFilterCaption(const QString &filter)
{
    if (filter == u"none")
        return QStringLiteral("None");
    if (filter == u"withSpecificLables")
        return QStringLiteral("With specific labels");
    return QStringLiteral("All");
}

QString levelFilterCaption(const QString &level)
{
    if (level == u"none")
        return QStringLiteral("None");
    if (level == u"mentions")
        return QStringLiteral("Mentions");
    return QStringLiteral("All");
}

QString chatNotificationSummary(const QString &directMessages, const QString &channels)
{
    if (directMessages == u"none" && channels == u"none")
        return QStringLiteral("None");
    if (directMessages == u"mentions" && channels == u"mentions")
        return QStringLiteral("Mentions");
    QStringList items;
    if (directMessages == u"mentions")
        items << QStringLiteral("Mentions from direct messages");
    if (directMessages == u"all")
        items << QStringLiteral("Direct messages");
    if (channels == u"mentions")
        items << QStringLiteral("Mentions from channels");
    if (channels == u"all")
        items << QStringLiteral("Channels");
    return items.join(QStringLiteral(", "));
}

QString mailNotificationSummary(const QString &filter, const QStringList &chosenLabelNames)
{
    if (filter == u"none")
        return QStringLiteral("None");
    if (filter == u"withSpecificLables")
        return QStringLiteral("With labels [") + chosenLabelNames.join(u',') + u']';
    return QStringLiteral("All mails");
}

} // namespace quorin::preferences
