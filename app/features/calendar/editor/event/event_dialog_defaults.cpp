/*
 * Works out a new event's defaults and the calendars on offer from the user's settings and stored
 * preferences. Length and preferred calendar test for the home tab, conference link and offered
 * calendars for the calendar tab, so a tab that is neither mixes the two sets of settings.
 */
#include "app/features/calendar/editor/event/event_dialog_defaults.h"

#include <QSet>

namespace quorin::event_popup {

namespace {

QString firstLastUsed(const EventPopupPrefs &prefs)
{
    const QStringList used = prefs.lastUsedCalendarIds.value_or(QStringList());
    return used.isEmpty() ? QString() : used.first();
}

// An empty key counts as unset. The result is empty when there is no recently used calendar
// either.
QString setOrLastUsed(const std::optional<QString> &key, const EventPopupPrefs &prefs)
{
    return key && !key->isEmpty() ? *key : firstLastUsed(prefs);
}

} // namespace

int defaultEventMinutes(const std::optional<EventPopupUser> &user, TabType tab)
{
    if (!user)
        return 60;
    const std::optional<qint64> minutes =
        tab == TabType::home ? user->homeCalendarDefaultDurationInMinutes : user->defaultDurationInMinutes;
    return int(minutes.value_or(60));
}

bool conferenceLinkByDefault(const std::optional<EventPopupUser> &user, TabType tab)
{
    if (!user)
        return false;
    return (tab == TabType::calendar ? user->includeConferenceLinkOnCalendarTab : user->includeConferenceLinkOnHomeTab)
        .value_or(false);
}

QString preferredCalendarKey(const std::optional<EventPopupUser> &user, const EventPopupPrefs &prefs, TabType tab)
{
    return setOrLastUsed(
        user ? (tab == TabType::home ? user->homeCalendarDefaultCalendarId : user->defaultCalendarId) : std::nullopt,
        prefs);
}

QList<CalendarEntity> offeredCalendars(const QList<CalendarEntity> &all, const std::optional<EventPopupUser> &user,
                                       const EventPopupPrefs &prefs, TabType tab)
{
    const QStringList hidden =
        (tab == TabType::calendar ? prefs.excludedCalendarIds : prefs.inboxExcludedCalendarIds).value_or(QStringList());
    const QString kept = setOrLastUsed(
        user ? (tab == TabType::calendar ? user->defaultCalendarId : user->homeCalendarDefaultCalendarId) : std::nullopt,
        prefs);
    QList<CalendarEntity> offered;
    QSet<QString> keys;
    for (const CalendarEntity &calendar : all) {
        // Comes before the test for the kept calendar, so a default that is not modifiable, or
        // does not say so, is still left out.
        if (!calendar.modifiable.value_or(false))
            continue;
        const QString key = calendarKey(calendar);
        // With A and B hidden and A the default, A is offered and B is not. Of several calendars
        // with one key the first stays, and the order of the input is kept.
        if ((hidden.contains(key) && key != kept) || keys.contains(key))
            continue;
        keys.insert(key);
        offered << calendar;
    }
    return offered;
}

} // namespace quorin::event_popup
