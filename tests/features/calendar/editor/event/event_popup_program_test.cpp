// The event popup in the signed-in program against the local Google Calendar peer: what a
// person does in it and the exact requests the calendar service receives.
#include "app/core/time/recurrence_rule.h"
#include "app/db/app_database.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/ui/dialogs.h"
#include "app/features/calendar/editor/event/event_popup_entry.h"
#include "app/features/calendar/editor/event/event_popup_sections.h"
#include "app/features/calendar/editor/fields/event_time_row.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "tests/features/calendar/editor/event/popup_program.h"
#include "tests/support/async_test.h"
#include "tests/support/local_zone.h"

#include <QPlainTextEdit>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::event_popup;
using namespace std::chrono_literals;

namespace {

const QDateTime kSeriesStart(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

template<typename T>
T *waitForWidget(QWidget &root, const QString &name = {}, std::chrono::milliseconds timeout = 5s)
{
    T *found = nullptr;
    test::spinUntil([&] {
        for (T *candidate : root.findChildren<T *>(name)) {
            if (candidate->isVisible()) {
                found = candidate;
                return true;
            }
        }
        return false;
    }, timeout);
    return found;
}

void tap(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    QCoreApplication::processEvents();
}

// Opens the anchor's popup and picks the option list's row `index`.
void pickFrom(ui::RootHost &window, QWidget *anchorWidget, int index)
{
    auto *anchor = qobject_cast<ui::PopupAnchor *>(anchorWidget);
    ASSERT_TRUE(anchor);
    Q_UNUSED(window);
    anchor->openAnchoredPopup(std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_TRUE(anchor->openRoute());
    ui::OptionList *list = waitForWidget<ui::OptionList>(*anchor->openRoute());
    ASSERT_TRUE(list);
    ASSERT_LT(index, list->rows().size());
    tap(list->rows().at(index));
}

EventPopup *openPopupOn(test::PopupProgram &program, const QString &id, const QDateTime &occurrenceStart)
{
    const std::optional<EventEntity> event = program.shownEvent(id);
    if (!event)
        return nullptr;
    EventPopupPlace place;
    place.topLeft = program.window().mapToGlobal(QPoint(200, 60));
    openEventPopup(program.providers(), place, *event, occurrenceStart, TabType::calendar,
                   CalendarTaskEditSourceType::editOriginal);
    return waitForWidget<EventPopup>(program.window());
}

} // namespace

// Open the third occurrence of a daily stand-up, move it to 11:00, add a guest found
// through the contacts, make it repeat every two weeks on Monday and Wednesday, and save
// it for this and the following occurrences: the series is cut before the occurrence and
// a new series starts there with every edit.
TEST(EventPopupProgram, EditedOccurrenceIsSavedForThisAndTheFollowingOnes)
{
    // The series and the times picked are read in a zone at UTC, as the writes expected are.
    test::LocalZone zone("UTC");
    test::PopupProgram program(QJsonArray{test::popupEventJson(
        QStringLiteral("standup"), QStringLiteral("Stand-up"), kSeriesStart, 30,
        QJsonObject{{"recurrence", QJsonArray{"RRULE:FREQ=DAILY"}}})});
    ASSERT_TRUE(program.started()) << qPrintable(program.failure());
    test::runAsync(integrations::saveContacts(
        db::appDatabase(), QStringLiteral("google_ada@example.com"),
        {ConnectionEntity{QStringLiteral("grace@example.com"), QStringLiteral("Grace Hopper")},
         ConnectionEntity{QStringLiteral("alan@example.com"), QStringLiteral("Alan Turing")}}));

    const QDateTime third = kSeriesStart.addDays(2);
    EventPopup *popup = openPopupOn(program, QStringLiteral("standup"), third);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->model()->values().start, QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    EXPECT_EQ(popup->titleField()->toPlainText(), QStringLiteral("Stand-up"));

    // 11:00 is the 45th quarter hour of the start time's list.
    pickFrom(program.window(), popup->timeRow()->startTimeButton(), 44);
    EXPECT_EQ(popup->model()->values().start, QDateTime(QDate(2026, 12, 16), QTime(11, 0)));
    EXPECT_EQ(popup->model()->values().end, QDateTime(QDate(2026, 12, 16), QTime(11, 30)));

    QLineEdit *guests = popup->guestSection()->input()->input();
    guests->setFocus();
    QTest::keyClicks(guests, QStringLiteral("grace"));
    // Every key asks for suggestions, and an answer can come back before the next key: the
    // list may first show the answer to "g" (Alan Turing too) and then settles on the
    // answer to the whole text.
    const auto suggestionCount = [popup] { return popup->guestSection()->input()->suggestionRows().size(); };
    ASSERT_TRUE(test::spinUntil([&] { return suggestionCount() == 1; }, 10s)) << suggestionCount() << " suggestions";
    tap(popup->guestSection()->input()->suggestionRows().first());
    ASSERT_EQ(popup->model()->values().guests.size(), 1);
    EXPECT_EQ(popup->model()->values().guests.first().email, QStringLiteral("grace@example.com"));
    EXPECT_EQ(popup->model()->values().guests.first().displayName, QStringLiteral("Grace Hopper"));

    // "Custom..." is the last of the eight repeat options.
    pickFrom(program.window(), popup->part(QStringLiteral("repeatChooser")), 7);
    auto *custom = waitForWidget<calendar_editor::CustomRecurrenceDialog>(program.window());
    ASSERT_TRUE(custom);
    custom->onFrequencySelected(RecurrenceFrequency::weekly);
    custom->onIntervalSelected(2);
    for (int weekday : {1, 3}) {
        if (!custom->rule().toString().contains(weekday == 1 ? QStringLiteral("MO") : QStringLiteral("WE")))
            custom->toggleRuleWeekday(weekday);
    }
    ASSERT_TRUE(custom->applyCustomRecurrence()) << qPrintable(custom->errorText());
    test::spin(50ms);
    ASSERT_TRUE(popup->model()->values().recurrence);
    const QString rule = popup->model()->values().recurrence->toString();
    EXPECT_TRUE(rule.contains(QStringLiteral("FREQ=WEEKLY"))) << qPrintable(rule);
    EXPECT_TRUE(rule.contains(QStringLiteral("INTERVAL=2"))) << qPrintable(rule);

    tap(popup->confirmButton());
    auto *scope = waitForWidget<calendar_editor::RecurringEditDialog>(program.window(), {}, 5s);
    ASSERT_TRUE(scope) << "a change of a series asks for its scope";
    tap(scope->rows().at(1)); // "This and following events"
    tap(scope->okButton());

    ASSERT_TRUE(program.waitForWrites(2)) << qPrintable(program.writeLines().join(QLatin1Char('\n')));
    test::spin(300ms);
    const QString calendar = test::kPopupAccount;
    ASSERT_EQ(program.writeLines(), (QStringList{"PUT calendars/" + calendar + "/events/standup",
                                                 "POST calendars/" + calendar + "/events"}));
    const QList<test::GoogleCalendarPeer::Request> writes = program.writes();
    // The series ends before the opened occurrence, otherwise as it was.
    const QJsonObject cut = writes.at(0).body;
    EXPECT_EQ(cut.value("recurrence").toArray(), QJsonArray{"RRULE:FREQ=DAILY;UNTIL=20261215T090000Z"});
    EXPECT_EQ(cut.value("summary").toString(), QStringLiteral("Stand-up"));
    EXPECT_EQ(cut.value("start").toObject().value("dateTime").toString(), QStringLiteral("2026-12-14T09:00:00.000Z"));
    EXPECT_FALSE(cut.contains("attendees"));
    // The new series: the moved times, the custom rule and the guest with the name of the contact.
    const QJsonObject created = writes.at(1).body;
    EXPECT_EQ(created.value("start").toObject().value("dateTime").toString(), QStringLiteral("2026-12-16T11:00:00.000Z"));
    EXPECT_EQ(created.value("end").toObject().value("dateTime").toString(), QStringLiteral("2026-12-16T11:30:00.000Z"));
    EXPECT_EQ(created.value("recurrence").toArray(), QJsonArray{"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"});
    EXPECT_EQ(created.value("summary").toString(), QStringLiteral("Stand-up"));
    EXPECT_EQ(created.value("attendees").toArray(),
              (QJsonArray{QJsonObject{{"displayName", "Grace Hopper"}, {"email", "grace@example.com"},
                                      {"responseStatus", "needsAction"}}}));
    EXPECT_NE(created.value("id").toString(), QStringLiteral("standup"));
    EXPECT_FALSE(created.value("id").toString().isEmpty());
}
