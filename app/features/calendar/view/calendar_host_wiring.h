#pragma once

// How the calendar screen and the pane hand their toolbar, their Today, Previous and Next
// steps and their view their own operations and stored settings, and how they follow a
// resize of their view region. Every callback first checks that its host still lives.

#include "app/features/calendar/view/calendar_host_parts.h"
#include "app/features/calendar/view/calendar_toolbar.h"
#include "app/features/calendar/view/calendar_view_prefs.h"
#include "app/features/calendar/view/calendar_view_setup.h"
#include "app/features/calendar/view/calendar_visibility_panel.h"
#include "app/ui/ui_metrics.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>

namespace quorin::calendar_view {

// The member of the local settings that holds a host's stored view index.
using StoredViewIndex = std::optional<qint64> CalendarLocalSettings::*;

// The member of the local settings that holds a host's display zone.
using StoredTimeZone = std::optional<QString> CalendarLocalSettings::*;

// The host's stored display zone, the device's when none (or an empty one) is stored.
QString displayTimeZoneOf(state::ProviderContainer &container, StoredTimeZone zone);

template <typename Host>
using HostMoveTo = void (Host::*)(const QDateTime &date, std::optional<QDateTime> weekStart);

// The navigation of a host: its controller, the stored view index read from the
// container, its focused date and week start, and its move operation.
template <typename Host>
HostNavigation hostNavigation(Host *host, calendar_engine::CalendarViewController &controller,
                              state::ProviderContainer &container, StoredViewIndex storedIndex,
                              const QDateTime &focusedDate, int weekStartWeekday, HostMoveTo<Host> moveTo)
{
    HostNavigation navigation;
    navigation.controller = &controller;
    QPointer<Host> self(host);
    state::ProviderContainer *store = &container;
    navigation.storedIndex = [self, store, storedIndex]() -> std::optional<qint64> {
        const std::optional<CalendarLocalSettings> local = self ? readLocalSettings(*store) : std::nullopt;
        return local ? (*local).*storedIndex : std::nullopt;
    };
    navigation.focusedDate = focusedDate;
    navigation.weekStartWeekday = weekStartWeekday;
    navigation.moveTo = [self, moveTo](const QDateTime &date, std::optional<QDateTime> weekStart) {
        if (self)
            (self.data()->*moveTo)(date, weekStart);
    };
    return navigation;
}

// The toolbar's date, Today, Previous, Next, view and arrow-key callbacks, its stored
// view type and its hidden-calendars panel (the pane's own with `pane`).
template <typename Host>
void wireToolbarInputs(CalendarToolbarInputs &inputs, Host *host, state::ProviderContainer &container,
                       StoredViewIndex storedIndex, bool pane, HostMoveTo<Host> moveTo,
                       bool (Host::*selectType)(CalendarType))
{
    QPointer<Host> self(host);
    inputs.onDateChanged = [self, moveTo](const QDateTime &date) {
        if (self)
            (self.data()->*moveTo)(date, std::nullopt);
    };
    inputs.onToday = [self] {
        if (self)
            self->goToToday();
    };
    inputs.onPrevious = [self] {
        if (self)
            self->previousPeriod();
    };
    inputs.onNext = [self] {
        if (self)
            self->nextPeriod();
    };
    inputs.onViewChanged = [self, selectType](CalendarType type) {
        if (self)
            (self.data()->*selectType)(type);
    };
    inputs.onPreviousDay = [self] { return self && self->previousDayKeepingTime(); };
    inputs.onNextDay = [self] { return self && self->nextDayKeepingTime(); };
    state::ProviderContainer *store = &container;
    inputs.storedType = [self, store, storedIndex] {
        if (!self)
            return CalendarType::week;
        const std::optional<CalendarLocalSettings> local = readLocalSettings(*store);
        return calendarTypeAt(local ? (*local).*storedIndex : std::nullopt);
    };
    inputs.visibilityPanel = [self, store, pane]() -> QWidget * {
        if (!self || store->isDisposed())
            return nullptr;
        return new CalendarVisibilityPanel(*store, pane);
    };
}

// The view's all-day panel state read from and stored to the local settings, and the
// host told of a change of view (once the engine is done) and of the scrolled agenda date.
template <typename Host, typename AfterViewChanged>
void wireViewCallbacks(calendar_engine::CalendarViewWidgetConfig &config, const Host *host,
                       state::ProviderContainer &container, const std::optional<CalendarLocalSettings> &local,
                       AfterViewChanged afterViewChanged, void (Host::*scrolledDate)(const QDate &date))
{
    if (local)
        config.allDayPanelExpanded = local->allDayPanelExpanded.value_or(true);
    QPointer<Host> self(const_cast<Host *>(host));
    state::ProviderContainer *store = &container;
    config.storeAllDayPanelExpanded = [self, store](bool expanded) {
        if (self)
            storeLocalSettings(*store, {.allDayPanelExpanded = expanded});
    };
    config.onViewChanged = [self, afterViewChanged](const calendar_engine::ViewChangedInfo &) {
        if (self)
            QTimer::singleShot(0, self, [self, afterViewChanged] {
                if (self)
                    afterViewChanged(*self);
            });
    };
    config.onAgendaDateChanged = [self, scrolledDate](QDate date) {
        if (self)
            (self.data()->*scrolledDate)(date);
    };
}

// After a resize of a host's view region: the least hour height that fills it, the view
// built again, and the hour height raised to fit once the layout has settled.
template <typename Host>
void onViewRegionResized(Host *host, const QWidget *region, double &minScale, void (Host::*rebuildView)())
{
    const double height = region->height() / std::max(0.01, ui::px(1));
    minScale = minScaleForHeight(height);
    (host->*rebuildView)();
    QPointer<Host> self(host);
    QTimer::singleShot(0, host, [self, height] {
        if (self)
            self->fitScaleToHeight(height);
    });
}

} // namespace quorin::calendar_view
