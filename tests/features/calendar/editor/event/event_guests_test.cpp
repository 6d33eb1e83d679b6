// The guest rules of the event popup: which typed texts become guests, how contacts
// become suggestions, the labels of the guest section and the list a save writes.
#include "app/features/calendar/editor/event/event_guests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace quorin;
using namespace quorin::event_popup;

namespace {

EventAttendeeEntity guestOf(const QString &email, std::optional<EventAttendeeResponseStatus> answer = std::nullopt,
                            bool organizer = false)
{
    EventAttendeeEntity guest;
    guest.email = email;
    guest.responseStatus = answer;
    if (organizer)
        guest.organizer = true;
    return guest;
}

QStringList emailsOf(const QList<EventAttendeeEntity> &guests)
{
    QStringList emails;
    for (const EventAttendeeEntity &guest : guests)
        emails << guest.email.value_or(QStringLiteral("<none>"));
    return emails;
}

CalendarEntity primaryCalendar()
{
    CalendarEntity calendar;
    calendar.id = QStringLiteral("ada@example.com");
    calendar.email = QStringLiteral("ada@example.com");
    calendar.type = CalendarEntityType::google;
    return calendar;
}

} // namespace

TEST(EventGuests, OnlyAddressesAServiceTakesBecomeGuests)
{
    const struct {
        const char *text;
        bool address;
    } cases[] = {
        {"grace@example.com", true}, {" grace@example.com ", true}, {"g.h+x@mail.example.org", true},
        {"grace", false},            {"grace@", false},             {"@example.com", false},
        {"grace@example", false},    {"a@b@example.com", false},    {"grace hopper@example.com", false},
        {"grace@example..com", false}, {"grace@example.com.", false}, {"grace@exämple.com", false},
        {"grace@example.com\r\nBcc: x@y.z", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isGuestAddress(QString::fromUtf8(c.text)), c.address) << c.text;
}

TEST(EventGuests, ATypedGuestIsAddedOnceAndATextThatIsNoAddressStaysOut)
{
    QList<EventAttendeeEntity> guests{guestOf(QStringLiteral("Grace@Example.com"))};
    EXPECT_EQ(addTypedGuest(guests, QStringLiteral("grace@example.com")), GuestAddOutcome::alreadyListed);
    EXPECT_EQ(addTypedGuest(guests, QStringLiteral("not an address")), GuestAddOutcome::notAnAddress);
    EXPECT_EQ(addTypedGuest(guests, QStringLiteral(" alan@example.com ")), GuestAddOutcome::added);
    EXPECT_EQ(emailsOf(guests), (QStringList{"Grace@Example.com", "alan@example.com"}));
    EXPECT_FALSE(guests.last().displayName || guests.last().responseStatus || guests.last().organizer);
}

TEST(EventGuests, SuggestionsLeaveOutGuestsMatchByEmailOrNameAndKeepFiveInPlaceOrder)
{
    const QList<GuestContact> contacts{
        {"grace hopper", "hopper@navy.example"},    // "gra" in the name at 0
        {"", "biography@example.com"},              // in the e-mail at 3
        {"Alan", "alan@example.com"},               // no match
        {"Margaret", "grace@example.com"},          // already a guest
        {"Agra", "zz@example.com"},                 // in the name at 1
        {"Old name", "telegram@example.com"},       // in the e-mail at 4
        {"New name", "telegram@example.com"},       // the same e-mail: merged, its name wins
        {"Gray", "GRAY@example.com"},               // case as typed: "Gra", not "gra"
        {"", "graph@example.com"},                  // at 0 in the e-mail
        {"Integra", "x@example.com"},               // in the name at 4
    };
    const QList<EventAttendeeEntity> guests{guestOf(QStringLiteral("GRACE@example.com"))};
    const QList<EventAttendeeEntity> found = guestSuggestionsFrom(QStringLiteral("gra"), contacts, guests);
    EXPECT_EQ(emailsOf(found), (QStringList{"graph@example.com", "hopper@navy.example", "zz@example.com",
                                            "biography@example.com", "telegram@example.com"}));
    EXPECT_EQ(found.at(4).displayName, QStringLiteral("New name"));
    EXPECT_TRUE(guestSuggestionsFrom(QString(), contacts, {}).isEmpty());
    EXPECT_TRUE(guestSuggestionsFrom(QStringLiteral("nobody"), contacts, {}).isEmpty());
}

// The order is a total one: the same contacts in any order give the same suggestions,
// also when many share the place of the text.
TEST(EventGuests, SuggestionOrderDoesNotDependOnTheOrderOfTheContacts)
{
    QList<GuestContact> contacts;
    for (int i = 0; i < 40; ++i)
        contacts << GuestContact{QStringLiteral("Name %1").arg(i % 7), QStringLiteral("ann%1@example.com").arg(i % 13)};
    contacts << GuestContact{QStringLiteral("ann without address"), QString()};
    const QList<EventAttendeeEntity> reference = guestSuggestionsFrom(QStringLiteral("ann"), contacts, {});
    ASSERT_EQ(reference.size(), kMaxGuestSuggestions);
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(contacts.begin(), contacts.end(), random);
        EXPECT_EQ(emailsOf(guestSuggestionsFrom(QStringLiteral("ann"), contacts, {})), emailsOf(reference));
    }
}

TEST(EventGuests, TheSummaryCountsAnswersAndChipsNameTheOrganiser)
{
    QList<EventAttendeeEntity> guests;
    for (int i = 0; i < 2; ++i)
        guests << guestOf(QStringLiteral("yes%1@example.com").arg(i), EventAttendeeResponseStatus::accepted);
    guests << guestOf(QStringLiteral("no@example.com"), EventAttendeeResponseStatus::declined);
    for (int i = 0; i < 3; ++i)
        guests << guestOf(QStringLiteral("wait%1@example.com").arg(i), EventAttendeeResponseStatus::needsAction);
    guests << guestOf(QStringLiteral("maybe@example.com"), EventAttendeeResponseStatus::tentative);
    const GuestCounts counts = guestCounts(guests);
    EXPECT_EQ(guestSummaryTitle(counts), QStringLiteral("7 Guests"));
    EXPECT_EQ(guestSummaryLine(counts), QStringLiteral("2 Yes, 1 No, 3 Awaiting"));
    EXPECT_EQ(guestChipLabel(guestOf(QStringLiteral("boss@example.com"), std::nullopt, true)),
              QStringLiteral("boss@example.com (Organizer)"));
    EventAttendeeEntity named;
    named.displayName = QStringLiteral("Room 4");
    EXPECT_EQ(guestChipLabel(named), QStringLiteral("Room 4"));
    EXPECT_EQ(emailsOf(organizersFirst({guestOf("a@x.io"), guestOf("b@x.io", std::nullopt, true), guestOf("c@x.io")})),
              (QStringList{"b@x.io", "a@x.io", "c@x.io"}));
}

// A new event on a primary calendar gets the calendar as accepted organiser; an existing
// event keeps the user's own entry with its answer, so a save never turns a decline into
// an acceptance. Both leave out what is no address and repeated addresses.
TEST(EventGuests, TheSavedListRewritesTheOwnEntryOnlyForANewEvent)
{
    const CalendarEntity calendar = primaryCalendar();
    const QList<EventAttendeeEntity> guests{
        guestOf(QStringLiteral("boss@example.com"), EventAttendeeResponseStatus::accepted, true),
        guestOf(QStringLiteral("ada@example.com"), EventAttendeeResponseStatus::declined),
        guestOf(QStringLiteral("grace@example.com")),
        guestOf(QStringLiteral("GRACE@example.com")),
        guestOf(QStringLiteral("broken")),
    };
    const QList<EventAttendeeEntity> existing = guestsForSave(guests, calendar, false);
    EXPECT_EQ(emailsOf(existing), (QStringList{"boss@example.com", "ada@example.com", "grace@example.com"}));
    EXPECT_EQ(existing.at(1).responseStatus, EventAttendeeResponseStatus::declined);
    EXPECT_FALSE(existing.at(1).organizer.value_or(false));

    const QList<EventAttendeeEntity> created = guestsForSave(guests, calendar, true);
    EXPECT_EQ(emailsOf(created), (QStringList{"ada@example.com", "boss@example.com", "grace@example.com"}));
    EXPECT_EQ(created.first().responseStatus, EventAttendeeResponseStatus::accepted);
    EXPECT_TRUE(created.first().organizer.value_or(false));
    // No guests, or a calendar that is no primary Google calendar: no organiser entry.
    EXPECT_TRUE(guestsForSave({}, calendar, true).isEmpty());
    CalendarEntity other = calendar;
    other.id = QStringLiteral("team@group.example.com");
    EXPECT_EQ(emailsOf(guestsForSave({guestOf(QStringLiteral("grace@example.com"))}, other, true)),
              (QStringList{"grace@example.com"}));
}

// A calendar's own account is the connected one with its address and its provider; a
// calendar without type belongs to an account of another provider.
TEST(EventGuests, ACalendarsAccountHasItsAddressAndItsProvider)
{
    const CalendarEntity google = primaryCalendar();
    CalendarEntity microsoft = google;
    microsoft.type = CalendarEntityType::microsoft;
    CalendarEntity untyped = google;
    untyped.type.reset();
    CalendarEntity unaddressed = google;
    unaddressed.email.reset();
    const CalendarAccount adaGoogle{QStringLiteral("ada@example.com"), CalendarEntityType::google};
    const CalendarAccount adaMicrosoft{QStringLiteral("ada@example.com"), CalendarEntityType::microsoft};
    const CalendarAccount adaOther{QStringLiteral("ada@example.com"), std::nullopt};
    const CalendarAccount bobGoogle{QStringLiteral("bob@example.com"), CalendarEntityType::google};
    struct Case {
        const char *what;
        CalendarEntity calendar;
        QList<CalendarAccount> accounts;
        bool found;
    };
    const Case cases[] = {
        {"Google calendar, Google account", google, {bobGoogle, adaGoogle}, true},
        {"Google calendar, only a Microsoft account of the address", google, {adaMicrosoft}, false},
        {"Google calendar, another address", google, {bobGoogle}, false},
        {"Microsoft calendar, Microsoft account", microsoft, {adaGoogle, adaMicrosoft}, true},
        {"Microsoft calendar, only a Google account", microsoft, {adaGoogle}, false},
        {"calendar without type, another provider", untyped, {adaOther}, true},
        {"calendar without type, only a Google account", untyped, {adaGoogle}, false},
        {"another provider's account for a Google calendar", google, {adaOther}, false},
        {"calendar without address", unaddressed, {adaGoogle, adaOther}, false},
        {"no accounts", google, {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasCalendarAccount(c.calendar, c.accounts), c.found) << c.what;
}
