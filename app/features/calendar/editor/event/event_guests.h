#pragma once

// The guests of an event as the editors handle them: checked and de-duplicated
// addresses, the suggestions from the contacts, the labels of the guest section and the
// list that a save hands to the calendar service.

#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_parts.h"
#include "app/features/calendar/editor/event/event_popup_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {
struct EventEntity;
}

namespace quorin::event_popup {

// At most this many suggestions are offered.
inline constexpr int kMaxGuestSuggestions = 5;
// From this many guests on, the section folds them into a summary.
inline constexpr int kGuestSummaryFrom = 6;

// Whether a typed text is an address a calendar service takes as a guest: one "@"
// between a non-empty local part and a domain with a dot, nothing blank or outside
// printable ASCII.
bool isGuestAddress(const QString &text);
// The form in which two addresses are compared: trimmed, lower case.
QString comparableAddress(const QString &email);

enum class GuestAddOutcome { added, notAnAddress, alreadyListed };
// Appends a typed guest (the trimmed text as its e-mail, nothing else) unless the text
// is no address or the address is listed already.
GuestAddOutcome addTypedGuest(QList<EventAttendeeEntity> &guests, const QString &text);

// The organisers first, then the others, each group in its order.
QList<EventAttendeeEntity> organizersFirst(QList<EventAttendeeEntity> guests);

// Whether a connected account serves the calendar: the calendar's e-mail, and Google for a
// Google calendar, Microsoft for a Microsoft one, another provider for one without type.
bool hasCalendarAccount(const CalendarEntity &calendar, const QList<CalendarAccount> &accounts);

// The suggestions for `text` among `contacts`: none for an empty text; contacts already
// listed as guests are left out; those whose e-mail contains the text, or else whose
// name does (case as typed), ordered by the earliest place of the text in e-mail or name
// (then by e-mail and the contact's place: a total order), one per e-mail (at the first
// one's place, with the last one's name), at most five.
QList<EventAttendeeEntity> guestSuggestionsFrom(const QString &text, const QList<GuestContact> &contacts,
                                                const QList<EventAttendeeEntity> &guests);

// The guest whose e-mail equals the calendar's e-mail, if any.
std::optional<EventAttendeeEntity> selfGuestOf(const QList<EventAttendeeEntity> &guests, const CalendarEntity &calendar);

// Guests may be removed from a new event, or when the calendar organises the event.
bool calendarOrganizes(const EventEntity *event, const CalendarEntity &calendar);

struct GuestCounts {
    int total = 0;
    int accepted = 0;
    int declined = 0;
    int awaiting = 0;
};
GuestCounts guestCounts(const QList<EventAttendeeEntity> &guests);
// "7 Guests" and "2 Yes, 1 No, 3 Awaiting".
QString guestSummaryTitle(const GuestCounts &counts);
QString guestSummaryLine(const GuestCounts &counts);
// The e-mail (else the name, else nothing) and " (Organizer)" for the organiser.
QString guestChipLabel(const EventAttendeeEntity &guest);

// The guests a save writes. A new event on a Google primary calendar (its id is its
// e-mail; a calendar without type counts as Google) with guests gets the calendar's own
// entry as the accepted organiser first, and the calendar's address is left out of the
// rest. An existing event keeps the entries as they stand, the user's own answer
// included. Both drop addresses that are no address and repeated addresses.
QList<EventAttendeeEntity> guestsForSave(const QList<EventAttendeeEntity> &guests, const CalendarEntity &calendar,
                                         bool isNewEvent);

} // namespace quorin::event_popup
