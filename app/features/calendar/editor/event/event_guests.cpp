/*
 * Checks, matches and counts the guests of an event, working on plain values and keeping nothing
 * between calls. Guest addresses are compared in one trimmed, lower-case form, so typed guests,
 * suggestions, the calendar's own entry and the list for a save agree on what is a repeat.
 * addTypedGuest is the one function that changes the caller's list; the others return new values.
 * guestsForSave is the last step, and passes its result through checkedGuests whichever way it was
 * put together.
 */
#include "app/features/calendar/editor/event/event_guests.h"

#include "app/features/calendar/data/event_entity.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <tuple>

namespace quorin::event_popup {

namespace {

QString organizerEmailOf(const EventEntity &event)
{
    // Only the Microsoft type reads msEvent; each other type is read from the Google JSON. A
    // missing link in either chain ends in an empty string, which calendarOrganizes takes as "no
    // organiser known".
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (event.msEvent && event.msEvent->organizer && event.msEvent->organizer->emailAddress)
            return event.msEvent->organizer->emailAddress->address.value_or(QString());
        return {};
    }
    if (!event.googleEvent)
        return {};
    return event.googleEvent->object(QStringLiteral("organizer")).value(QLatin1String("email")).toString();
}

bool sameAddress(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // Two absent addresses do not match, so a guest without an e-mail is never taken for a
    // calendar without one.
    return a && b && comparableAddress(*a) == comparableAddress(*b);
}

// Drops entries whose e-mail is no address and every repeat of an address.
QList<EventAttendeeEntity> checkedGuests(const QList<EventAttendeeEntity> &guests)
{
    QList<EventAttendeeEntity> kept;
    QSet<QString> seen;
    for (const EventAttendeeEntity &guest : guests) {
        // A guest without an e-mail has no key to compare, so it is kept, even if several look
        // alike.
        if (guest.email) {
            if (!isGuestAddress(*guest.email))
                continue;
            const QString key = comparableAddress(*guest.email);
            // The first entry of an address wins with its answer and flags; guestsForSave relies
            // on this order when it puts the organiser in front.
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        kept << guest;
    }
    return kept;
}

} // namespace

bool isGuestAddress(const QString &text)
{
    const QString address = text.trimmed();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // The first test covers both no "@" (-1) and an empty local part (0); the second rejects a
    // second "@".
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')))
        return false;
    for (QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    const QString domain = address.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    // The first dot must have something before it: the domain "host" gives -1 and ".com" gives 0,
    // so both fail, while "b.c" gives 1 and passes.
    return dot > 0 && !domain.endsWith(QLatin1Char('.')) && !domain.contains(QStringLiteral(".."));
}

QString comparableAddress(const QString &email)
{
    return email.trimmed().toLower();
}

GuestAddOutcome addTypedGuest(QList<EventAttendeeEntity> &guests, const QString &text)
{
    const QString address = text.trimmed();
    if (!isGuestAddress(address))
        return GuestAddOutcome::notAnAddress;
    for (const EventAttendeeEntity &guest : guests) {
        if (sameAddress(guest.email, address))
            return GuestAddOutcome::alreadyListed;
    }
    EventAttendeeEntity guest;
    guest.email = address;
    guests << guest;
    return GuestAddOutcome::added;
}

QList<EventAttendeeEntity> organizersFirst(QList<EventAttendeeEntity> guests)
{
    // The partition must be stable, or the guests would change places within their group. A guest
    // without the flag counts as no organiser.
    std::stable_partition(guests.begin(), guests.end(),
                          [](const EventAttendeeEntity &guest) { return guest.organizer.value_or(false); });
    return guests;
}

bool hasCalendarAccount(const CalendarEntity &calendar, const QList<CalendarAccount> &accounts)
{
    if (!calendar.email)
        return false;
    return std::any_of(accounts.cbegin(), accounts.cend(), [&](const CalendarAccount &account) {
        return account.email == *calendar.email && account.type == calendar.type;
    });
}

QList<EventAttendeeEntity> guestSuggestionsFrom(const QString &text, const QList<GuestContact> &contacts,
                                                const QList<EventAttendeeEntity> &guests)
{
    // indexOf finds an empty text at 0 in every string, so without this return each contact would
    // be a match.
    if (text.isEmpty())
        return {};
    QSet<QString> listed;
    for (const EventAttendeeEntity &guest : guests) {
        if (guest.email)
            listed.insert(comparableAddress(*guest.email));
    }
    struct Candidate {
        EventAttendeeEntity guest;
        qsizetype position = 0;
        qsizetype index = 0;
    };
    QList<Candidate> candidates;
    for (const GuestContact &contact : contacts) {
        if (!contact.email.isEmpty() && listed.contains(comparableAddress(contact.email)))
            continue;
        const qsizetype inEmail = contact.email.indexOf(text);
        const qsizetype inName = contact.name.indexOf(text);
        if (inEmail < 0 && inName < 0)
            continue;
        // The smaller of the two places counts, and -1 means not found: "an" is at 2 in "joan" and
        // at 1 in "jan", which gives 1.
        qsizetype position = inEmail;
        if (inName >= 0 && (position < 0 || inName < position))
            position = inName;
        Candidate candidate;
        if (!contact.email.isEmpty())
            candidate.guest.email = contact.email;
        if (!contact.name.isEmpty())
            candidate.guest.displayName = contact.name;
        candidate.position = position;
        // The place among the matches is the last part of the sort key. std::sort does not keep
        // equal elements in order, so this settles ties between contacts with the same e-mail.
        candidate.index = candidates.size();
        candidates << candidate;
    }
    // A total order: candidates with an e-mail first, then the place of the text, then
    // the e-mail and the contact's place in the search.
    const auto key = [](const Candidate &c) {
        // The negated has_value puts entries with an e-mail first, as false sorts before true.
        return std::make_tuple(!c.guest.email.has_value(), c.position, c.guest.email.value_or(QString()), c.index);
    };
    std::sort(candidates.begin(), candidates.end(),
              [&key](const Candidate &a, const Candidate &b) { return key(a) < key(b); });
    QList<EventAttendeeEntity> merged;
    QHash<QString, qsizetype> placeOf;
    for (const Candidate &candidate : candidates) {
        if (candidate.guest.email) {
            const QString address = comparableAddress(*candidate.guest.email);
            if (const auto it = placeOf.constFind(address); it != placeOf.cend()) {
                // A repeat keeps the better place of the first candidate but hands over its name,
                // or the lack of one.
                merged[*it].displayName = candidate.guest.displayName;
                continue;
            }
            placeOf.insert(address, merged.size());
        }
        merged << candidate.guest;
    }
    // The cut comes after merging, so repeats of one address do not use up the five places.
    return merged.mid(0, kMaxGuestSuggestions);
}

std::optional<EventAttendeeEntity> selfGuestOf(const QList<EventAttendeeEntity> &guests, const CalendarEntity &calendar)
{
    for (const EventAttendeeEntity &guest : guests) {
        if (sameAddress(guest.email, calendar.email))
            return guest;
    }
    return std::nullopt;
}

bool calendarOrganizes(const EventEntity *event, const CalendarEntity &calendar)
{
    if (!event)
        return true;
    const QString organizer = organizerEmailOf(*event);
    // The test for empty matters: an empty organiser and an empty calendar e-mail would otherwise
    // compare as equal.
    return !organizer.isEmpty() && sameAddress(organizer, calendar.email);
}

GuestCounts guestCounts(const QList<EventAttendeeEntity> &guests)
{
    GuestCounts counts;
    // The total also holds tentative guests and those without an answer, so the three other counts
    // may add up to less: one accepted, one declined, one tentative and one unset give 4, 1, 1 and
    // 0.
    counts.total = int(guests.size());
    for (const EventAttendeeEntity &guest : guests) {
        if (!guest.responseStatus)
            continue;
        switch (*guest.responseStatus) {
        case EventAttendeeResponseStatus::accepted: ++counts.accepted; break;
        case EventAttendeeResponseStatus::declined: ++counts.declined; break;
        case EventAttendeeResponseStatus::needsAction: ++counts.awaiting; break;
        case EventAttendeeResponseStatus::tentative: break;
        }
    }
    return counts;
}

QString guestSummaryTitle(const GuestCounts &counts)
{
    return QString::number(counts.total) + QStringLiteral(" Guests");
}

QString guestSummaryLine(const GuestCounts &counts)
{
    return QString::number(counts.accepted) + QStringLiteral(" Yes, ") + QString::number(counts.declined)
           + QStringLiteral(" No, ") + QString::number(counts.awaiting) + QStringLiteral(" Awaiting");
}

QString guestChipLabel(const EventAttendeeEntity &guest)
{
    QString label = guest.email.value_or(guest.displayName.value_or(QString()));
    if (guest.organizer.value_or(false))
        label += QStringLiteral(" (Organizer)");
    return label;
}

QList<EventAttendeeEntity> guestsForSave(const QList<EventAttendeeEntity> &guests, const CalendarEntity &calendar,
                                         bool isNewEvent)
{
    if (!isNewEvent)
        return checkedGuests(guests);
    QList<EventAttendeeEntity> saved;
    const bool primaryGoogle = calendar.email && calendar.id == *calendar.email
                               && (!calendar.type || *calendar.type == CalendarEntityType::google);
    // An event without guests stays without any, as the organiser's entry alone would turn it into
    // an event with one guest.
    if (!guests.isEmpty() && primaryGoogle) {
        EventAttendeeEntity organizer;
        organizer.email = *calendar.email;
        organizer.organizer = true;
        organizer.responseStatus = EventAttendeeResponseStatus::accepted;
        saved << organizer;
    }
    for (const EventAttendeeEntity &guest : guests) {
        // The calendar's own address is dropped on any new event, also where no organiser entry
        // was added. Without a calendar e-mail nothing matches and the whole list goes on to
        // checkedGuests.
        if (!sameAddress(guest.email, calendar.email))
            saved << guest;
    }
    return checkedGuests(saved);
}

} // namespace quorin::event_popup
