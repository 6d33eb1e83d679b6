// The event editor's guest section inside the signed-in program, against the local Google
// Calendar peer: the "Going?" answer of an invitation, the guest suggestions that only
// the chosen calendar's own account gives, and the editor body as a step of the tour.
#include "app/db/app_database.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/calendar/editor/dialog/event_editor.h"
#include "app/features/calendar/editor/dialog/event_editor_controller.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/features/calendar/editor/event/event_popup_entry.h"
#include "app/features/calendar/editor/event/event_popup_model.h"
#include "app/features/calendar/editor/event/event_popup_sections.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tutorial_showcase.h"
#include "tests/features/calendar/editor/dialog/editor_routes.h"
#include "tests/features/calendar/editor/event/popup_program.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// Given in UTC, so the event's moment doesn't shift with the time zone of the machine running the
// tests.
const QDateTime kStart(QDate(2026, 12, 15), QTime(14, 0), Qt::UTC);
// One address plays several parts: the connected account, the calendar's email and the user's own
// entry among the guests. The tests rely on these being equal.
const QString kCalendar = test::kPopupAccount;

// An event organized by someone else, where the user's own entry is marked `self` and still needs
// an answer. The organizer has already accepted, so a changed status in the sent body can be told
// apart by address.
QJsonObject invitationJson()
{
    return test::popupEventJson(
        "invite", "Planning", kStart, 60,
        QJsonObject{{"organizer", QJsonObject{{"email", "boss@example.org"}}},
                    {"attendees",
                     QJsonArray{QJsonObject{{"email", kCalendar}, {"responseStatus", "needsAction"}, {"self", true}},
                                QJsonObject{{"email", "boss@example.org"},
                                            {"responseStatus", "accepted"},
                                            {"organizer", true}}}}});
}

// Finds the button by its object name, "answer0" to "answer2", where index 1 is "No". Returns null
// while the answer bar isn't there. Callers look the button up again after each step instead of
// holding on to a pointer across a rebuild.
ui::QuorinButton *answerButton(event_editor::EventEditor *editor, int index)
{
    QWidget *bar = editor->control(QStringLiteral("answerBar"));
    return bar ? bar->findChild<ui::QuorinButton *>(QStringLiteral("answer%1").arg(index)) : nullptr;
}

// Returns the first attendee whose address matches exactly, or an empty object. A missing entry
// therefore reads as an empty response status and fails the comparison instead of crashing.
QJsonObject attendeeOf(const QJsonObject &body, const QString &email)
{
    for (const QJsonValue &value : body.value("attendees").toArray()) {
        if (value.toObject().value("email").toString() == email)
            return value.toObject();
    }
    return {};
}

// Contacts stored for the program's Google calendar account.
void storeContacts()
{
    // Contacts are filed under the provider prefix plus the address, here "google_" followed by
    // the calendar account. A calendar with another address or provider therefore leads to a
    // different key or to none. runAsync finishes the save before the test goes on.
    test::runAsync(integrations::saveContacts(
        db::appDatabase(), QStringLiteral("google_") + kCalendar,
        {ConnectionEntity{QStringLiteral("grace@example.com"), QStringLiteral("Grace Hopper")},
         ConnectionEntity{QStringLiteral("alan@example.com"), QStringLiteral("Alan Turing")}}));
}

} // namespace

// "No" on an invitation opened in the editor: the button shows the spinner while the
// answer is on its way and a second press sends nothing; the calendar service gets the
// user's own entry as declined, and the editor closes.
TEST(EditorAnswers, AnAnswerIsSentOnceAndClosesTheEditor)
{
    test::PopupProgram program(QJsonArray{invitationJson()});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    const std::optional<EventEntity> event = program.shownEvent("invite");
    ASSERT_TRUE(event);
    ui::ModalDialogRoute *route =
        event_editor::openExistingEventEditor(program.providers(), *event, eventStartAt(*event), TabType::calendar);
    // The answer closes the editor, which may delete it while the test is still waiting, so it is
    // held by a pointer that turns null on deletion.
    QPointer<event_editor::EventEditor> editor = test::editorIn(route);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->control(QStringLiteral("answerBar")));
    // The user has not answered yet: no answer is selected and every button is offered.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(answerButton(editor, i)) << i;
        // `onTap` is an empty function when a button is not offered, so testing it tells whether a
        // press would do something.
        EXPECT_TRUE(answerButton(editor, i)->onTap) << i;
    }

    // Calls the handler directly instead of simulating a click; the events are then flushed so
    // that the pending state reaches the buttons before they are examined.
    answerButton(editor, 1)->onTap();
    test::flushEditorEvents();
    ASSERT_TRUE(editor);
    // The controller holds the chosen answer while the request is under way, and this is checked
    // before waiting for the write.
    EXPECT_EQ(editor->controller()->state().pendingResponse, EventAttendeeResponseStatus::declined);
    auto *spinner = answerButton(editor, 1)->findChild<ui::LoadingSpinner *>(QStringLiteral("answerSpinner"));
    ASSERT_TRUE(spinner) << "the answer on its way shows a spinner in place of its label";
    // The spinner belongs to the pressed button alone; the others keep their labels.
    EXPECT_FALSE(answerButton(editor, 0)->findChild<ui::LoadingSpinner *>());
    // Another answer waits until this one is through.
    if (answerButton(editor, 0)->onTap)
        answerButton(editor, 0)->onTap();

    ASSERT_TRUE(program.waitForWrites(1)) << qPrintable(program.writeLines().join('\n'));
    // The editor is tested first, so the route is not touched once the editor is gone.
    EXPECT_TRUE(test::spinUntil([&] { return !editor || route->isClosed(); }, 5s)) << "the answer closes the editor";
    // Leaves time for a wrongly sent second answer to arrive; without this pause the count of one
    // below could pass too early.
    test::spin(500ms);
    const QList<test::GoogleCalendarPeer::Request> writes = program.writes();
    ASSERT_EQ(writes.size(), 1) << qPrintable(program.writeLines().join('\n'));
    // Looks up the user's own entry, since the organizer's entry is in the event as well.
    EXPECT_EQ(attendeeOf(writes.first().body, kCalendar).value("responseStatus").toString(), QStringLiteral("declined"))
        << qPrintable(QJsonDocument(writes.first().body).toJson(QJsonDocument::Compact));
}

// A new event that lists the user's own address shows "Going?", and its buttons send nothing.
TEST(EditorAnswers, ANewEventHasNothingToAnswer)
{
    // The peer starts without events, so the editor's guest list doesn't come from an existing
    // invitation.
    test::PopupProgram program(QJsonArray{});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    ui::ModalDialogRoute *route = event_editor::openNewEventEditor(program.providers(), kStart, kStart.addSecs(3600),
                                                                  false, TabType::calendar,
                                                                  CalendarTaskEditSourceType::fab);
    event_editor::EventEditor *editor = test::editorIn(route);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->control(QStringLiteral("answerBar"))) << "without the user's own entry there is no answer";
    EventAttendeeEntity self;
    self.email = kCalendar;
    // Adding the guest through the controller and flushing makes the bar appear in an editor that
    // is already open. The entry has just an address, and matching the user's own is enough to
    // show the bar.
    editor->controller()->addGuest(self);
    test::flushEditorEvents();
    ASSERT_TRUE(editor->control(QStringLiteral("answerBar")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(answerButton(editor, i)) << i;
        // The buttons exist but have no handler, unlike in the invitation test, where all three
        // can be pressed at first.
        EXPECT_FALSE(answerButton(editor, i)->onTap) << i;
    }
    EXPECT_FALSE(route->isClosed());
}

// Guests are suggested from the stored contacts only when the chosen calendar has its own
// connected account: the same address and the same provider. The editor and the popup
// follow the same rule.
TEST(EditorAnswers, SuggestionsComeOnlyWithTheCalendarsOwnAccount)
{
    test::PopupProgram program(QJsonArray{test::popupEventJson("review", "Review", kStart, 60)});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    storeContacts();
    const std::optional<EventEntity> event = program.shownEvent("review");
    ASSERT_TRUE(event);
    // The variants below are copies of this working calendar with one field changed, so a missing
    // suggestion can be traced to that field.
    const CalendarEntity connected = event->calendar;
    // Guards the set-up: the contacts were stored under this address, so with another one the
    // positive case would prove nothing.
    ASSERT_EQ(connected.email, kCalendar);
    CalendarEntity otherAddress = connected;
    otherAddress.email = QStringLiteral("zed@example.com");
    CalendarEntity otherProvider = connected;
    otherProvider.type = CalendarEntityType::microsoft;
    CalendarEntity withoutType = connected;
    // The provider is optional. Without it there is no account to match, even though the address
    // is right.
    withoutType.type.reset();
    // `offered` lists the expected addresses, and an empty list means that no contact may be
    // suggested.
    struct Case {
        const char *name;
        CalendarEntity calendar;
        QStringList offered;
    } cases[] = {
        {"the connected calendar", connected, {"grace@example.com"}},
        {"another address", otherAddress, {}},
        {"another provider", otherProvider, {}},
        {"a calendar without type", withoutType, {}},
    };
    // Reduces the guests to their addresses, so that both sources can be compared with the same
    // expected list.
    const auto emailsOf = [](const QList<EventAttendeeEntity> &guests) {
        QStringList emails;
        for (const EventAttendeeEntity &guest : guests)
            emails << guest.email.value_or(QString());
        return emails;
    };
    for (const Case &c : cases) {
        event_editor::EventEditorInputs inputs;
        inputs.start = kStart;
        inputs.end = kStart.addSecs(3600);
        inputs.date = kStart.date();
        inputs.calendar = c.calendar;
        // An embedded editor has no route that would close and delete it, so the test owns it and
        // releases it at the end of each case.
        std::unique_ptr<event_editor::EventEditor> editor(
            event_editor::makeEmbeddedEventEditor(program.providers(), inputs));
        // "Hop" matches Grace Hopper but not Alan Turing, so the connected calendar yields one of
        // the two stored contacts. This also shows that the query filters the list.
        const QList<EventAttendeeEntity> fromEditor =
            test::runAsync(editor->controller()->findGuestSuggestions(QStringLiteral("Hop")));
        // Joined into one string, so a failure prints the addresses readably and their order
        // counts too.
        EXPECT_EQ(emailsOf(fromEditor).join(", ").toStdString(), c.offered.join(", ").toStdString()) << "editor, " << c.name;

        event_popup::EventPopupInputs popupInputs;
        popupInputs.event = *event;
        popupInputs.occurrenceStart = kStart;
        const auto model = std::make_shared<event_popup::EventPopupModel>(program.providers(), popupInputs);
        // The popup starts from an event in the connected calendar and is then switched. The
        // suggestions must follow the chosen calendar, not the one the event came with.
        model->selectCalendar(c.calendar);
        const QList<EventAttendeeEntity> fromPopup = test::runAsync(model->findGuestSuggestions(QStringLiteral("Hop")));
        EXPECT_EQ(emailsOf(fromPopup).join(", ").toStdString(), c.offered.join(", ").toStdString()) << "popup, " << c.name;
    }
}

// The editor's body and the popup's card are the tour's step on linked chats, whichever
// is on screen; the editor's step takes a second to complete before the tour goes on.
TEST(EditorAnswers, TheEditorBodyIsTheLinkedChatStepOfTheTour)
{
    test::PopupProgram program(QJsonArray{test::popupEventJson("review", "Review", kStart, 60)});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    const QString key = QStringLiteral("taskLinkedChatShowcaseKey");

    const std::optional<EventEntity> event = program.shownEvent("review");
    ASSERT_TRUE(event);
    event_popup::EventPopupPlace place;
    // The offset is relative to the program window and is turned into screen coordinates, so the
    // popup lands inside the window wherever that stands.
    place.topLeft = program.window().mapToGlobal(QPoint(200, 60));
    event_popup::openEventPopup(program.providers(), place, *event, kStart, TabType::calendar,
                                CalendarTaskEditSourceType::editOriginal);
    event_popup::EventPopup *popup = nullptr;
    // The popup is searched for again on each pass, because it may not exist or be visible yet
    // right after the call.
    ASSERT_TRUE(test::spinUntil([&] {
        popup = program.window().findChild<event_popup::EventPopup *>();
        return popup && popup->isVisible();
    }, 5s));
    EXPECT_EQ(ui::ShowcaseTargets::instance().target(key), popup->card());
    // The popup has to go before the editor opens, since both register under the same key and the
    // next check expects the editor's body there.
    program.closeRoutesAboveMain();
    test::flushEditorEvents();

    ui::ModalDialogRoute *route = event_editor::openNewEventEditor(program.providers(), kStart, kStart.addSecs(3600),
                                                                  false, TabType::calendar,
                                                                  CalendarTaskEditSourceType::fab);
    event_editor::EventEditor *editor = test::editorIn(route);
    ASSERT_TRUE(editor);
    test::spin(300ms);
    QWidget *body = editor->findChild<QScrollArea *>(QStringLiteral("editorBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(ui::ShowcaseTargets::instance().target(key), body);

    ui::ShowcaseTour tour(&program.window());
    QStringList completed;
    // Collects the keys of completed steps, which lets the test see both that nothing has finished
    // yet and which step finished in the end.
    tour.onStepComplete = [&](int, const QString &done) { completed << done; };
    tour.start({key});
    ASSERT_TRUE(tour.isRunning()) << "the step's control is on screen";
    EXPECT_EQ(tour.overlay()->target(), body);
    // The cut-out in the overlay has the size of the whole body, with no margin added.
    EXPECT_EQ(tour.overlay()->holeRect().size(), QSizeF(body->size()));
    // `next` starts the completion but doesn't finish it. After 600 ms of the one-second delay
    // nothing may be reported; the following wait of up to 2 s then covers the rest with room to
    // spare.
    tour.next();
    test::spin(600ms);
    EXPECT_TRUE(completed.isEmpty()) << "the step is still completing";
    ASSERT_TRUE(test::spinUntil([&] { return !completed.isEmpty(); }, 2s));
    EXPECT_EQ(completed, QStringList{key});
    route->close();
    test::flushEditorEvents();
}
