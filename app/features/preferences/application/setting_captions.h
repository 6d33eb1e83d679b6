#pragma once

// The captions the settings rows show for stored values.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin::preferences {

// 15 "15 minutes", 60 "1 hour", 90 "1 hour 30 minutes", 120 "2 hours"; any other number
// the empty text.
QString durationCaption(qint64 minutes);
inline const QList<qint64> kDurationChoices{15, 30, 45, 60, 90, 120};

// 0 "Today", 7 "Sunday", 1 "Monday"; any other value the empty text.
QString weekdayCaption(qint64 weekday);

// A task reminder option by value name ("fiveMinutesBefore"): its timed caption
// ("5 minutes before") or its all-day caption ("1 day before at 9:00 AM").
QString reminderCaption(const QString &option, bool allDay);
inline const QStringList kTimedReminderChoices{QStringLiteral("none"), QStringLiteral("atTheStart"),
                                               QStringLiteral("fiveMinutesBefore"), QStringLiteral("tenMinutesBefore"),
                                               QStringLiteral("thirtyMinutesBefore"), QStringLiteral("hourBefore"),
                                               QStringLiteral("dayBefore")};
inline const QStringList kAllDayReminderChoices{QStringLiteral("none"), QStringLiteral("nineHoursAfter"),
                                                QStringLiteral("fifteenHoursBefore")};

// The caption of a mail filter's value ("none" "None", "withSpecificLables" "With specific
// labels", otherwise "All") and of a chat level's ("none", "mentions", otherwise "All").
QString mailFilterCaption(const QString &filter);
QString levelFilterCaption(const QString &level);

// A chat workspace's notification or inbox levels by value name ("all", "mentions", "none"):
// "None", "Mentions", or the items that apply joined by ", ".
QString chatNotificationSummary(const QString &directMessages, const QString &channels);

// A mail account's notification or inbox filter by value name, with the display names of the
// chosen labels: "All mails", "None", or "With labels [A,B]".
QString mailNotificationSummary(const QString &filter, const QStringList &chosenLabelNames);

} // namespace quorin::preferences
