/*
 * Turns the way a task or an event was created into an analytics event name with properties, and
 * sends it. trackCreation asks creationEventName first and stops on an empty name; otherwise it
 * passes the name and the result of creationEventProperties to trackEvent. The two functions test
 * source and tab separately, so a combination can have a name but no properties and is then sent
 * with an empty list. A new source or tab has to be considered in both.
 */
#include "app/core/analytics/creation_events.h"

namespace quorin {

// A case answers for the tabs it names and otherwise breaks to the shared empty result. isChannel
// matters for messages only, isChat and isMail for the two inbox sources only.
QString creationEventName(CalendarTaskEditSourceType source, bool isChannel, bool isEvent, bool isMail, bool isChat,
                          TabType tab)
{
    using S = CalendarTaskEditSourceType;
    const QString suffix = isEvent ? QStringLiteral("event") : QStringLiteral("task");
    // The home tab counts as an inbox here, so an inbox drag there gets an "inbox_" name and not a
    // "home_" one.
    const bool inboxTab = tab == TabType::inbox || tab == TabType::home;
    switch (source) {
    case S::drag:
        if (tab == TabType::calendar)
            return QStringLiteral("calendar_drag_") + suffix;
        if (tab == TabType::home)
            return QStringLiteral("home_drag_") + suffix;
        break;
    case S::doubleClick:
        if (tab == TabType::calendar)
            return QStringLiteral("calendar_double_click_") + suffix;
        if (tab == TabType::home)
            return QStringLiteral("home_double_click_") + suffix;
        break;
    case S::fab:
        if (tab == TabType::task)
            return QStringLiteral("task_add_fab");
        if (tab == TabType::home)
            return QStringLiteral("home_fab_") + suffix;
        break;
    case S::message:
        // A direct message with isEvent false gives "chat_dm_create_task".
        if (tab == TabType::messages)
            return QStringLiteral("chat_") + (isChannel ? QStringLiteral("channel") : QStringLiteral("dm"))
                + QStringLiteral("_create_") + suffix;
        break;
    case S::mail:
        if (tab == TabType::mail)
            return QStringLiteral("mail_create_") + suffix;
        break;
    case S::addTaskTop:
        if (tab == TabType::task)
            return QStringLiteral("task_add_top");
        break;
    case S::addTaskOnDate:
        if (tab == TabType::task)
            return QStringLiteral("task_add_date");
        break;
    case S::inboxDrag:
        // Chat is tested first, so an item flagged as both chat and mail gets the chat name.
        if (inboxTab && isChat)
            return QStringLiteral("inbox_slack_drag_") + suffix;
        if (inboxTab && isMail)
            return QStringLiteral("inbox_gmail_drag_") + suffix;
        break;
    case S::inboxSuggestion:
        if (inboxTab && isChat)
            return QStringLiteral("inbox_slack_suggestion_") + suffix;
        if (inboxTab && isMail)
            return QStringLiteral("inbox_gmail_suggestion_") + suffix;
        break;
    // These sources have no name. They are listed without a default label, so a compiler that
    // checks switches over enums can point out a newly added source.
    case S::editOriginal:
    case S::commandBarCreate:
    case S::commandBarDetail:
        break;
    }
    return {};
}

std::optional<AnalyticsProperties> creationEventProperties(CalendarTaskEditSourceType source, bool isRepeat,
                                                           const QDateTime &date, TabType tab, QDate today)
{
    using S = CalendarTaskEditSourceType;
    const std::pair<QString, QJsonValue> repeat{QStringLiteral("is_repeat"),
                                                isRepeat ? QStringLiteral("true") : QStringLiteral("false")};
    const bool paneTab = tab == TabType::calendar || tab == TabType::home;
    if ((source == S::drag || source == S::doubleClick || source == S::fab) && paneTab)
        return AnalyticsProperties{repeat};
    if (source == S::addTaskTop && tab == TabType::task)
        return AnalyticsProperties{repeat};
    if (source == S::addTaskOnDate && tab == TabType::task) {
        // Calendar days, so a daylight-saving change between the two dates does not
        // shorten the count.
        const qint64 days = today.daysTo(date.date());
        return AnalyticsProperties{repeat, {QStringLiteral("date_after"), QString::number(days)}};
    }
    return std::nullopt;
}

QCoro::Task<> trackCreation(CalendarTaskEditSourceType source, bool isChannel, bool isEvent, bool isMail,
                            bool isChat, bool isRepeat, QDateTime date, TabType tab)
{
    const QString name = creationEventName(source, isChannel, isEvent, isMail, isChat, tab);
    if (name.isEmpty())
        co_return;
    auto sending = trackEvent(name, creationEventProperties(source, isRepeat, date, tab).value_or(AnalyticsProperties{}));
    co_await sending;
}

} // namespace quorin
