// What the popup's actions write, against the local Google Calendar peer: nothing for an
// unchanged or cancelled popup, the deletion alone for Delete, an answer that a later
// save keeps, and new events with their guests.
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/ui/dialogs.h"
#include "app/features/calendar/editor/event/event_popup_entry.h"
#include "app/features/calendar/editor/event/event_popup_sections.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/ui/quorin_button.h"
#include "tests/features/calendar/editor/event/popup_program.h"
#include "tests/support/async_test.h"

#include <QPlainTextEdit>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::event_popup;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart(QDate(2026, 12, 15), QTime(14, 0), Qt::UTC);
const QString kCalendar = test::kPopupAccount;

EventPopup *visiblePopup(ui::RootHost &window)
{
    EventPopup *found = nullptr;
    test::spinUntil([&] {
        for (EventPopup *popup : window.findChildren<EventPopup *>()) {
            if (popup->isVisible())
                found = popup;
        }
        return found != nullptr;
    }, 5s);
    return found;
}

EventPopup *openExisting(test::PopupProgram &program, const QString &id)
{
    const std::optional<EventEntity> event = program.shownEvent(id);
    if (!event)
        return nullptr;
    EventPopupPlace place;
    place.topLeft = program.window().mapToGlobal(QPoint(200, 60));
    openEventPopup(program.providers(), place, *event, eventStartAt(*event), TabType::calendar,
                   CalendarTaskEditSourceType::editOriginal);
    return visiblePopup(program.window());
}

void tap(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    QCoreApplication::processEvents();
}

void typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
    QCoreApplication::processEvents();
}

bool popupGone(ui::RootHost &window)
{
    return test::spinUntil([&] {
        for (EventPopup *popup : window.findChildren<EventPopup *>()) {
            if (popup->isVisible())
                return false;
        }
        return true;
    }, 3s);
}

QJsonObject attendeeOf(const QJsonObject &body, const QString &email)
{
    for (const QJsonValue &value : body.value("attendees").toArray()) {
        if (value.toObject().value("email").toString() == email)
            return value.toObject();
    }
    return {};
}

QJsonArray inviteAttendees()
{
    return QJsonArray{QJsonObject{{"email", kCalendar}, {"responseStatus", "needsAction"}, {"self", true}},
                      QJsonObject{{"email", "boss@example.org"}, {"responseStatus", "accepted"}, {"organizer", true}}};
}

} // namespace

// A popup closed without an edit, and one cancelled after edits (Escape in the title),
// write nothing.
TEST(EventPopupActions, AnUnchangedOrCancelledPopupWritesNothing)
{
    test::PopupProgram program(QJsonArray{test::popupEventJson("review", "Review", kStart, 60)});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());

    EventPopup *popup = openExisting(program, "review");
    ASSERT_TRUE(popup);
    tap(popup->confirmButton());
    ASSERT_TRUE(popupGone(program.window()));

    popup = openExisting(program, "review");
    ASSERT_TRUE(popup);
    typeInto(popup->titleField(), QStringLiteral(" moved"));
    EXPECT_TRUE(popup->model()->values().changed);
    QTest::keyClick(popup->titleField(), Qt::Key_Escape);
    ASSERT_TRUE(popupGone(program.window()));
    test::spin(500ms);
    EXPECT_EQ(program.writeLines(), QStringList());
}

// Delete closes the popup without its save: the edits made before are not written first,
// so no update can arrive after the deletion and bring the event back.
TEST(EventPopupActions, DeleteOfAnEditedPopupSendsTheDeletionAlone)
{
    test::PopupProgram program(QJsonArray{test::popupEventJson("review", "Review", kStart, 60)});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    EventPopup *popup = openExisting(program, "review");
    ASSERT_TRUE(popup);
    typeInto(popup->titleField(), QStringLiteral(" (moved)"));
    tap(popup->deleteButton());
    ASSERT_TRUE(popupGone(program.window()));
    ASSERT_TRUE(program.waitForWrites(1));
    test::spin(700ms);
    EXPECT_EQ(program.writeLines(), (QStringList{"DELETE calendars/" + kCalendar + "/events/review"}));
    EXPECT_FALSE(program.shownEvent("review"));
}

// An invitation whose guests may change it: a guest added before the answer "No" is
// saved when the answer closes the popup, and that save keeps the user's own entry as
// answered, never as the accepted organiser.
TEST(EventPopupActions, AnAnswerIsKeptByTheSaveOfTheClose)
{
    test::PopupProgram program(QJsonArray{test::popupEventJson(
        "invite", "Planning", kStart, 60,
        QJsonObject{{"organizer", QJsonObject{{"email", "boss@example.org"}}},
                    {"guestsCanModify", true},
                    {"attendees", inviteAttendees()}})});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    EventPopup *popup = openExisting(program, "invite");
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->header()->isVisible()) << "a pending invitation shows no header";
    EXPECT_TRUE(popup->titleField()->isReadOnly());
    ASSERT_TRUE(popup->answerBar());
    // The organiser's guests cannot be removed by the user.
    EXPECT_TRUE(popup->guestSection()->input()->removeButtons().isEmpty());

    typeInto(popup->guestSection()->input()->input(), QStringLiteral("alan@example.com,"));
    ASSERT_EQ(popup->model()->values().guests.size(), 3);
    auto *no = popup->answerBar()->findChild<ui::QuorinButton *>(QStringLiteral("answer1"));
    tap(no);
    ASSERT_TRUE(popupGone(program.window()));
    ASSERT_TRUE(program.waitForWrites(2)) << qPrintable(program.writeLines().join('\n'));
    test::spin(500ms);
    const QList<test::GoogleCalendarPeer::Request> writes = program.writes();
    ASSERT_GE(writes.size(), 2);
    for (const test::GoogleCalendarPeer::Request &write : writes) {
        const QJsonObject self = attendeeOf(write.body, kCalendar);
        EXPECT_EQ(self.value("responseStatus").toString(), QStringLiteral("declined"))
            << qPrintable(QJsonDocument(write.body).toJson(QJsonDocument::Compact));
        EXPECT_FALSE(self.value("organizer").toBool());
    }
    const QJsonObject last = writes.last().body;
    EXPECT_FALSE(attendeeOf(last, "alan@example.com").isEmpty());
    EXPECT_EQ(attendeeOf(last, "boss@example.org").value("organizer").toBool(), true);
}

// A new slot closed with an empty title makes nothing; with a title and a guest it is
// inserted with the calendar as the accepted organiser first. A text that is no address
// and a repeated address do not become guests.
TEST(EventPopupActions, ANewEventIsInsertedOnlyWithATitleAndItsCheckedGuests)
{
    test::PopupProgram program(QJsonArray{});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    EventPopupPlace place;
    place.topLeft = program.window().mapToGlobal(QPoint(200, 60));
    int closed = 0;
    NewEventPopupCallbacks callbacks;
    callbacks.onClosed = [&closed] { ++closed; };
    openNewEventPopup(program.providers(), place, kStart, kStart.addSecs(3600), false, TabType::calendar,
                      CalendarTaskEditSourceType::drag, callbacks);
    EventPopup *popup = visiblePopup(program.window());
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->duplicateButton());
    EXPECT_FALSE(popup->deleteButton());
    ASSERT_TRUE(test::spinUntil([&] { return popup->titleField()->hasFocus(); }, 2s));
    tap(popup->confirmButton());
    ASSERT_TRUE(popupGone(program.window()));
    test::spin(300ms);
    EXPECT_EQ(program.writeLines(), QStringList());
    EXPECT_EQ(closed, 1);

    openNewEventPopup(program.providers(), place, kStart, kStart.addSecs(3600), false, TabType::calendar,
                      CalendarTaskEditSourceType::drag, {});
    popup = visiblePopup(program.window());
    ASSERT_TRUE(popup);
    typeInto(popup->titleField(), QStringLiteral("Kick-off"));
    QLineEdit *guests = popup->guestSection()->input()->input();
    typeInto(guests, QStringLiteral("grace,"));
    EXPECT_TRUE(popup->model()->values().guests.isEmpty());
    EXPECT_EQ(popup->guestSection()->input()->problem(), QStringLiteral("Not an e-mail address"));
    guests->clear();
    typeInto(guests, QStringLiteral("grace@example.com "));
    typeInto(guests, QStringLiteral("Grace@Example.com,"));
    ASSERT_EQ(popup->model()->values().guests.size(), 1);
    tap(popup->confirmButton());
    ASSERT_TRUE(program.waitForWrites(1));
    test::spin(300ms);
    const QList<test::GoogleCalendarPeer::Request> writes = program.writes();
    ASSERT_EQ(program.writeLines(), (QStringList{"POST calendars/" + kCalendar + "/events"}));
    const QJsonObject body = writes.first().body;
    EXPECT_EQ(body.value("summary").toString(), QStringLiteral("Kick-off"));
    const QJsonArray attendees = body.value("attendees").toArray();
    ASSERT_EQ(attendees.size(), 2) << qPrintable(QJsonDocument(body).toJson(QJsonDocument::Compact));
    EXPECT_EQ(attendees.at(0).toObject().value("email").toString(), kCalendar);
    EXPECT_EQ(attendees.at(0).toObject().value("organizer").toBool(), true);
    EXPECT_EQ(attendees.at(0).toObject().value("responseStatus").toString(), QStringLiteral("accepted"));
    EXPECT_EQ(attendees.at(1).toObject().value("email").toString(), QStringLiteral("grace@example.com"));
}

TEST(EventPopupActions, OnlyWebConferenceLinksAreOpened)
{
    const struct {
        const char *link;
        bool opened;
    } cases[] = {
        {"https://meet.example.com/abc-defg", true}, {"http://meet.example.com/x", true},
        {"HTTPS://meet.example.com/x", true},        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},               {"mailto:a@example.com", false},
        {"smb://host/share", false},                 {"https://", false},
        {"meet.example.com/abc", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isOpenableConferenceLink(QString::fromLatin1(c.link)), c.opened) << c.link;
}

// The quick-create popup's event side: every edit reaches its host as a built event, and
// its save inserts the draft (which starts changed) as a new event.
TEST(EventPopupActions, TheEmbeddedPopupReportsEditsAndItsSaveInsertsTheDraft)
{
    test::PopupProgram program(QJsonArray{});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    EventPopupDraft draft;
    draft.title = QStringLiteral("From a mail");
    draft.start = kStart;
    draft.end = kStart.addSecs(1800);
    QList<EventEntity> reported;
    QList<bool> closes;
    EmbeddedEventPopup embedded = makeEmbeddedEventPopup(
        program.providers(), draft, TabType::home, CalendarTaskEditSourceType::mail,
        [&reported](const EventEntity &event) { reported << event; }, {}, [&closes](bool saved) { closes << saved; },
        program.window().routes().first());
    ASSERT_TRUE(embedded.widget);
    embedded.widget->show();
    EXPECT_FALSE(embedded.widget->duplicateButton());
    EXPECT_FALSE(embedded.widget->deleteButton());
    typeInto(embedded.widget->titleField(), QStringLiteral("!"));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(eventTitle(reported.last()), QStringLiteral("From a mail!"));
    tap(embedded.widget->confirmButton());
    EXPECT_EQ(closes, QList<bool>{true});
    embedded.save();
    ASSERT_TRUE(program.waitForWrites(1));
    EXPECT_EQ(program.writeLines(), (QStringList{"POST calendars/" + kCalendar + "/events"}));
    EXPECT_EQ(program.writes().first().body.value("summary").toString(), QStringLiteral("From a mail!"));
    delete embedded.widget;
}

// A new event from a chat message gets a task beside it, made from the popup's values and
// linked to the message and the written event; the calendar's task list receives it.
TEST(EventPopupActions, AnEventSavedFromAChatMessageCreatesItsLinkedTask)
{
    test::PopupProgram program(QJsonArray{});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    LinkedMessageEntity message;
    message.teamId = QStringLiteral("T1");
    message.channelId = QStringLiteral("C1");
    message.userId = QStringLiteral("U1");
    message.messageId = QStringLiteral("msg-9");
    message.userName = QStringLiteral("Bob");
    message.date = kStart.addDays(-1);
    EventPopupDraft draft;
    draft.title = QStringLiteral("Retro");
    draft.description = QStringLiteral("About the release");
    draft.start = QDateTime(QDate::currentDate().addDays(2), QTime(0, 0));
    draft.end = draft.start.addDays(1);
    draft.isAllDay = true;
    draft.linkedMessage = QVariant::fromValue(message);
    const std::shared_ptr<CalendarTaskListController> tasks =
        program.providers().notifier(calendarTaskListControllerProvider);
    // Without a backend here the task's write fails and the list drops it again, so every
    // publication of the list is looked at.
    std::optional<TaskEntity> linked;
    auto subscription = program.providers().listen(calendarTaskListControllerProvider, [&](const auto *, const auto &) {
        for (const TaskEntity &task : tasks->tasks())
            if (!task.messages().isEmpty() && task.messages().first().messageId == u"msg-9")
                linked = task;
    });
    EmbeddedEventPopup embedded = makeEmbeddedEventPopup(program.providers(), draft, TabType::home,
                                                         CalendarTaskEditSourceType::message, {}, {}, {},
                                                         program.window().routes().first());
    ASSERT_TRUE(embedded.widget);
    embedded.save();
    ASSERT_TRUE(program.waitForWrites(1));
    ASSERT_TRUE(test::spinUntil([&] { return linked.has_value(); }, 10s));
    EXPECT_EQ(linked->title, QStringLiteral("Retro"));
    EXPECT_EQ(linked->description, QStringLiteral("About the release"));
    EXPECT_EQ(linked->isAllDay, true);
    EXPECT_EQ(linked->startAt, draft.start);
    EXPECT_EQ(linked->endAt, draft.end);
    // The end as the popup holds it: the all-day event's last day itself.
    EXPECT_EQ(linked->recurrenceEndAt, draft.start);
    EXPECT_FALSE(linked->rrule);
    EXPECT_TRUE(linked->mails().isEmpty());
    EXPECT_EQ(linked->backgroundColor, QColor(QStringLiteral("#F44336")));
    ASSERT_TRUE(linked->linkedEvent);
    EXPECT_EQ(linked->linkedEvent->json.value("googleEvent").toObject().value("id").toString(),
              program.writes().first().body.value("id").toString());
    delete embedded.widget;
}

// Opening the popup is a use of the calendar for the time-saved statistics: the last user
// action becomes one of kind calendar for the connected calendar account.
TEST(EventPopupActions, AnOpenedPopupRecordsACalendarUse)
{
    test::PopupProgram program(QJsonArray{});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    const std::shared_ptr<UserLastActionNotifier> last = program.providers().read(userLastActionProvider);
    ASSERT_FALSE(last->value() && last->value()->type == UserActionType::calendar);
    EventPopupDraft draft;
    draft.title = QStringLiteral("Focus");
    draft.start = kStart;
    draft.end = kStart.addSecs(1800);
    EmbeddedEventPopup embedded = makeEmbeddedEventPopup(program.providers(), draft, TabType::calendar,
                                                         CalendarTaskEditSourceType::fab, {}, {}, {},
                                                         program.window().routes().first());
    ASSERT_TRUE(embedded.widget);
    embedded.widget->show();
    ASSERT_TRUE(test::spinUntil([&] { return last->value().has_value(); }, 5s));
    EXPECT_EQ(last->value()->type, UserActionType::calendar);
    EXPECT_EQ(last->value()->oAuthType, QStringLiteral("google"));
    EXPECT_FALSE(last->value()->identifier) << "calendars count as one context per provider";
    EXPECT_FALSE(last->value()->id.value_or(QString()).isEmpty());
    delete embedded.widget;
}
