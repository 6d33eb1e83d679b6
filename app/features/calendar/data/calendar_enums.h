#pragma once

#include "app/core/analytics/creation_events.h"
#include "app/core/record/enum_names.h"
#include "app/core/time/recurrence_options.h"

#include <QString>

#include <array>
#include <optional>

namespace quorin {

// The scope of a change to a recurring event; single means the event does not recur.
enum class RecurringEventEditType { single, thisEventOnly, thisAndFutureEvents, allEvents };
// The provider of a calendar and of an event.
enum class CalendarEntityType { google, microsoft };
enum class EventAttendeeResponseStatus { needsAction, declined, tentative, accepted };
// Graph's online-meeting provider of an Outlook event.
enum class OnlineMeetingProviderType { unknown, teamsForBusiness, skypeForBusiness, skypeForConsumer };
// The span of the calendar tab's view.
enum class CalendarType { day, twoDays, threeDays, fourDays, fiveDays, sixDays, week, month };
// RecurrenceOptionType and ReminderOptionType, with their rules, minutes and labels, are
// the editors' own (app/core/time/recurrence_options.h); so are the choices of the custom
// recurrence and reminder dialogs (app/features/calendar/editor/editor_choices.h).

// CalendarTaskEditSourceType (where a task or event edit started) is the one of the
// creation events.

#define QUORIN_ENUM_NAMES(Type, Last, ...)                                                         \
    template <>                                                                                    \
    struct EnumNames<Type> {                                                                       \
        static constexpr const char *typeName = #Type;                                             \
        static constexpr std::array names{__VA_ARGS__};                                            \
    };                                                                                             \
    static_assert(EnumNames<Type>::names.size() == static_cast<std::size_t>(Type::Last) + 1);

QUORIN_ENUM_NAMES(RecurringEventEditType, allEvents, "single", "thisEventOnly", "thisAndFutureEvents", "allEvents")
QUORIN_ENUM_NAMES(CalendarEntityType, microsoft, "google", "microsoft")
QUORIN_ENUM_NAMES(EventAttendeeResponseStatus, accepted, "needsAction", "declined", "tentative", "accepted")
QUORIN_ENUM_NAMES(OnlineMeetingProviderType, skypeForConsumer, "unknown", "teamsForBusiness", "skypeForBusiness",
                  "skypeForConsumer")
QUORIN_ENUM_NAMES(CalendarType, month, "day", "twoDays", "threeDays", "fourDays", "fiveDays", "sixDays", "week",
                  "month")
QUORIN_ENUM_NAMES(RecurrenceOptionType, custom, "doesNotRepeat", "daily", "weeklyByWeekDay", "monthlyByWeekDay",
                  "monthlyByMonthDay", "annualy", "weekdays", "custom")
QUORIN_ENUM_NAMES(ReminderOptionType, custom, "none", "atTheStart", "fiveMinutesBefore", "tenMinutesBefore",
                  "thirtyMinutesBefore", "hourBefore", "thirteenHourBefore", "dayBefore", "custom")
QUORIN_ENUM_NAMES(CalendarTaskEditSourceType, commandBarDetail, "drag", "doubleClick", "fab", "message", "mail",
                  "addTaskTop", "addTaskOnDate", "inboxDrag", "inboxSuggestion", "editOriginal", "commandBarCreate",
                  "commandBarDetail")

#undef QUORIN_ENUM_NAMES

// The scope choice's caption; the empty text for single.
QString recurringEventEditLabel(RecurringEventEditType type);
// "1" to "7", "Month".
QString calendarTypeLabel(CalendarType type);

} // namespace quorin
