#pragma once

// The calendars of every connected calendar account, grouped by account e-mail: loaded
// from the local cache first and the services second, each calendar with a stable
// colour, written back to the cache; the demonstration calendars while signed out.

#include "app/core/result.h"
#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/calendar/application/calendar_list_session.h"
#include "app/features/calendar/data/calendar_datasource.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class CalendarRepository;
class DriftCalendarDatasource;

// The colours a calendar without its own draws from, in this order.
const std::array<QString, 12> &calendarPalette();

// Draws an index below `bound` (uniformly at random in the program).
using PaletteDraw = std::function<int(int bound)>;

// The calendar with both colours: a calendar that has both keeps them and uses up no
// palette colour. Otherwise one palette colour not yet in `usedColors` is drawn (any of
// the twelve once all are used) and appended to `usedColors`; a missing background takes
// `previous`'s when there is one, else the drawn colour; a missing text colour takes
// `previous`'s, else "#ffffff".
CalendarEntity assignCalendarColors(const CalendarEntity &calendar, const std::optional<CalendarEntity> &previous,
                                    QStringList &usedColors, const PaletteDraw &draw);

// The calendars of every account, in map order.
QList<CalendarEntity> flattenedCalendars(const CalendarsByAccount &calendars);

// The demonstration calendars of the two demo assets' items.
CalendarEntity demoGoogleCalendarFromJson(const QJsonObject &item);
CalendarEntity demoOutlookCalendarFromJson(const QJsonObject &item, int position);

// The shell's load state of the calendar list: loading is true while a services phase
// runs; loaded is cleared as a load starts and then tells whether the services answered.
ValueNotifier<std::optional<bool>> &calendarListLoadingNotifier();
ValueNotifier<std::optional<bool>> &calendarListLoadedNotifier();

class CalendarListController : public state::Notifier<state::AsyncValue<CalendarsByAccount>> {
public:
    state::AsyncValue<CalendarsByAccount> build() override;

    // Loads the calendars and returns the account e-mails of the map applied last, or
    // nothing when the services failed. Fails with an empty Failure when a real user's
    // preferences are not loaded.
    QCoro::Task<Result<std::optional<QStringList>>> loadCalendars();

    // Colours the map against the current one and publishes it whole; a real user's map
    // from the services is written to the cache.
    void applyCalendars(const CalendarsByAccount &calendars, bool fromCache = false);

    // The current map (empty when none).
    CalendarsByAccount calendars() const;
    bool isRealUser() const { return m_realUser; }

    // For tests: how palette colours are drawn.
    void setPaletteDraw(PaletteDraw draw) { m_draw = std::move(draw); }

private:
    QCoro::Task<Result<std::optional<QStringList>>> loadDemoCalendars();

    std::shared_ptr<CalendarRepository> m_repository;
    std::shared_ptr<DriftCalendarDatasource> m_cache;
    CalendarListSessionReader m_session;
    bool m_realUser = false;
    PaletteDraw m_draw;
};

// "calendarListControllerProvider"
extern const state::NotifierProvider<CalendarListController> calendarListControllerProvider;

} // namespace quorin
