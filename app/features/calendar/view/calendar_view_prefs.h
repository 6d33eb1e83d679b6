#pragma once

// What the calendar screens read and store outside the calendar feature: the device's
// local preferences and the signed-in user's calendar settings. The records belong to
// the accounts feature, so the program fills one holder per container with readers of
// the fields below; an unset reader reads as unset, an unset writer stores nothing.

#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_enums.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::calendar_view {

// One connected calendar account of "calendar_o_auths": its e-mail and, for a Google or
// Microsoft account, the calendar type it owns (other kinds own no calendar).
struct CalendarAccountRef {
    QString email;
    std::optional<CalendarEntityType> type;
    bool operator==(const CalendarAccountRef &) const = default;
};

// The fields of the device's local preference record the calendar screens read.
struct CalendarLocalSettings {
    std::optional<qint64> calendarTypeIndex;
    std::optional<qint64> inboxCalendarTypeIndex;
    std::optional<double> initialCalendarScale;
    std::optional<double> inboxInitialCalendarScale;
    std::optional<QStringList> excludedCalendarIds;
    std::optional<QStringList> inboxExcludedCalendarIds;
    QList<CalendarAccountRef> calendarAccounts;
    std::optional<QString> defaultTimezone;
    std::optional<QString> secondaryTimezone;
    std::optional<QString> homeDefaultTimezone;
    std::optional<QString> homeSecondaryTimezone;
    std::optional<bool> showTasksOnHomeTab;
    std::optional<QStringList> hiddenTaskColorsOnHomeTab;
    std::optional<QMap<QString, QString>> notificationPayload;
    std::optional<QStringList> lastUsedCalendarIds;
    std::optional<double> inboxListWidth;
    std::optional<bool> allDayPanelExpanded;
    // "calendar" or "task": the kind of item the user created last from a pane.
    std::optional<QString> inboxLastCreateEventType;
    // The pixel ratio the application's own zoom stored; the window's when unset.
    std::optional<double> devicePixelRatio;
    bool operator==(const CalendarLocalSettings &) const = default;
};

// The signed-in user's settings the calendar screens read (all unset while none is
// loaded). Weekdays: 1 Monday .. 7 Sunday; a week view start of 0 aligns nothing.
struct CalendarUserSettings {
    bool realUser = false;
    std::optional<int> weekViewStartWeekday;
    std::optional<int> homeCalendarWeekViewStartWeekday;
    std::optional<int> firstDayOfWeek;
    std::optional<int> defaultDurationInMinutes;
    std::optional<int> homeCalendarDefaultDurationInMinutes;
    std::optional<QString> defaultCalendarId;
    std::optional<QString> homeCalendarDefaultCalendarId;
    // "show", "hide" or "delete".
    std::optional<QString> completedTaskOption;
    // What a pane's drag-to-create and double click make: "calendar", "task" or
    // "lastCreated".
    std::optional<QString> inboxCalendarDragActionType;
    std::optional<QString> inboxCalendarDoubleClickActionType;
    std::optional<int> taskDefaultDurationInMinutes;
    // The colour of new tasks as the hex text the user stored.
    std::optional<QString> taskColorHex;
    bool operator==(const CalendarUserSettings &) const = default;
};

// The fields the calendar screens store; only those set are written.
struct CalendarLocalUpdate {
    std::optional<qint64> calendarTypeIndex{};
    std::optional<qint64> inboxCalendarTypeIndex{};
    std::optional<double> initialCalendarScale{};
    std::optional<double> inboxInitialCalendarScale{};
    std::optional<double> inboxListWidth{};
    std::optional<bool> allDayPanelExpanded{};
    std::optional<QStringList> excludedCalendarIds{};
    std::optional<QStringList> inboxExcludedCalendarIds{};
    std::optional<bool> showTasksOnHomeTab{};
    std::optional<QStringList> hiddenTaskColorsOnHomeTab{};
};

struct CalendarViewPrefs {
    // None while the device's record is not loaded.
    std::function<std::optional<CalendarLocalSettings>()> local;
    std::function<CalendarUserSettings()> user;
    // Each calls `onChange` after every new state; returns "stop listening".
    std::function<std::function<void()>(std::function<void()> onChange)> listenLocal;
    std::function<std::function<void()>(std::function<void()> onChange)> listenUser;
    std::function<void(const CalendarLocalUpdate &)> store;
    // The same store, completing once the record is saved.
    std::function<QCoro::Task<>(CalendarLocalUpdate)> update;
    // Brings this device's calendar notification links in line with the stored hidden
    // calendars and the current calendars; does nothing without a notification controller.
    std::function<QCoro::Task<>()> syncCalendarNotificationLinks;
    // The payload of the notification the user tapped last, none when there is none.
    std::function<std::optional<QMap<QString, QString>>()> pendingNotificationPayload;
    // Opens the settings window on its integration page.
    std::function<void()> openIntegrationSettings;
};

// "calendarViewPrefsProvider": one holder per container, filled by the program.
extern const state::Provider<std::shared_ptr<CalendarViewPrefs>> calendarViewPrefsProvider;

// The holder's readers with their fallbacks.
std::optional<CalendarLocalSettings> readLocalSettings(state::ProviderContainer &container);
CalendarUserSettings readUserSettings(state::ProviderContainer &container);
void storeLocalSettings(state::ProviderContainer &container, const CalendarLocalUpdate &update);

} // namespace quorin::calendar_view
