/*
 * Reads and writes the calendar preferences through a holder of callbacks kept in the state
 * container. The holder starts empty, so each accessor checks the container, the holder and the
 * callback in turn before calling, and falls back to unset settings or to doing nothing.
 */
#include "app/features/calendar/view/calendar_view_prefs.h"

namespace quorin::calendar_view {

const state::Provider<std::shared_ptr<CalendarViewPrefs>> calendarViewPrefsProvider{
    QStringLiteral("calendarViewPrefsProvider"), [](state::Ref &) { return std::make_shared<CalendarViewPrefs>(); }};

std::optional<CalendarLocalSettings> readLocalSettings(state::ProviderContainer &container)
{
    // Popup and drag callbacks can ask late, so disposal is ruled out before the provider is read.
    if (container.isDisposed())
        return std::nullopt;
    const std::shared_ptr<CalendarViewPrefs> prefs = container.read(calendarViewPrefsProvider);
    return prefs && prefs->local ? prefs->local() : std::nullopt;
}

CalendarUserSettings readUserSettings(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return {};
    const std::shared_ptr<CalendarViewPrefs> prefs = container.read(calendarViewPrefsProvider);
    return prefs && prefs->user ? prefs->user() : CalendarUserSettings{};
}

void storeLocalSettings(state::ProviderContainer &container, const CalendarLocalUpdate &update)
{
    if (container.isDisposed())
        return;
    const std::shared_ptr<CalendarViewPrefs> prefs = container.read(calendarViewPrefsProvider);
    if (prefs && prefs->store)
        prefs->store(update);
}

} // namespace quorin::calendar_view
