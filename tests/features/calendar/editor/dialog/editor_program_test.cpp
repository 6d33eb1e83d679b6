// The event editor inside the program as it starts signed in with a Google calendar
// account: the editor's save reaches the local calendar peer once, and the editor's
// change callbacks tell the host of every new time.
#include "app/core/asset_bundle.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/google/batch_requests.h"
#include "app/core/time/time_zones.h"
#include "app/db/app_database.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/editor/dialog/event_editor.h"
#include "app/features/calendar/editor/dialog/event_editor_controller.h"
#include "app/features/calendar/editor/dialog/event_editor_source.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/ui/design_system.h"
#include "app/root/splash_gate.h"
#include "app/ui/dialogs.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "tests/features/calendar/editor/dialog/editor_routes.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_services.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// This one string serves as account name, calendar id, key of the loaded calendar map and second
// path segment of the expected insert. The contact key in the guest test spells the same account
// out as a literal, so the two must change together.
const QString kAccount = QStringLiteral("ada@example.com");

// Each test runs against a whole started program whose Google calls go to a local peer. SetUp
// returns once the account's calendars are in the provider state; a test then opens an editor
// through `providers` and checks the peer's requests, the provider state or the editor's own
// widgets. TearDown closes the routes, then the program, then puts the shared services back.
class EditorProgram : public ::testing::Test {
protected:
    // The order matters: the peer's data, the service address and the stored sign-in must be in
    // place before the program starts. A failed assertion here skips the test body, but TearDown
    // still runs.
    void SetUp() override
    {
        // Kept before it is overwritten, because TearDown hands it back to restoreProgramServices.
        previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        // This command exits successfully without doing anything, so whatever is launched through
        // this path has no effect.
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        // The insert test expects this token in its Authorization header.
        peer.setAccessToken(QStringLiteral("ya29.first"));
        peer.setRefreshToken(QStringLiteral("refresh-1"));
        // One owned calendar with a popup reminder at 10 minutes. That default comes back in the
        // insert test as an explicit override with useDefault false.
        peer.setCalendarList(QJsonArray{QJsonObject{{"id", kAccount},
                                                    {"summary", "Ada"},
                                                    {"accessRole", "owner"},
                                                    {"backgroundColor", "#4285f4"},
                                                    {"foregroundColor", "#ffffff"},
                                                    {"defaultReminders", QJsonArray{QJsonObject{{"method", "popup"},
                                                                                                {"minutes", 10}}}}}});
        test::pointGoogleServicesAt(peer.baseUrl());
        test::storeSignedInHomeWithCalendarAccount(kAccount);
        // This value is reached without the fixture, so one set by an earlier test in the same
        // process could still be there.
        signedInNotifier().setValue(false);
        gate = test::startProgram(window, plugins, owner, modules);
        // Waits up to 20 seconds for the signed-in container; a null result is reported with the
        // splash screen's failure text.
        providers = test::signedInProvidersWithCalendarAccount(gate, 20s);
        ASSERT_TRUE(providers) << qPrintable(gate->splash()->failureText());
        const std::shared_ptr<CalendarListController> list = providers->notifier(calendarListControllerProvider);
        const Result<std::optional<QStringList>> loaded = test::runAsync(list->loadCalendars(), 20s);
        ASSERT_FALSE(loaded.isFailure());
        // The finished call alone does not show that the state holds the calendars. The wait
        // covers both a state without a value yet and an empty list for the account.
        ASSERT_TRUE(test::spinUntil([&] {
            const state::AsyncValue<CalendarsByAccount> calendars = providers->read(calendarListControllerProvider);
            return calendars.valueOrNull() && !calendars.valueOrNull()->value(kAccount).isEmpty();
        }, 10s));
    }
    void TearDown() override
    {
        // Zoom and theme belong to the process, not to the window. The picture test ends at zoom
        // 1.5 in dark mode, which the next test would otherwise inherit.
        ui::UiMetrics::instance().setZoom(1.0);
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        // Dialogs a test left open go while the program behind them still exists; the bottom route
        // stays. The loop counts on pop() shortening routes() at once.
        while (window.routes().size() > 1)
            window.pop();
        // The gate goes before the services are restored and before the window, plugins and owner
        // it was started with, which are destroyed as members after TearDown.
        delete gate;
        test::restoreProgramServices(previousRoot);
    }
    static void flush() { test::flushEditorEvents(); }
    static event_editor::EventEditor *editorIn(ui::ModalDialogRoute *route) { return test::editorIn(route); }
    // Counts only requests of the form POST calendars/<id>/events. A request addressing a single
    // event has a fourth segment and is left out. The result is a fresh copy in the peer's order,
    // so later requests need another call.
    QList<test::GoogleCalendarPeer::Request> inserts() const
    {
        QList<test::GoogleCalendarPeer::Request> found;
        for (const auto &request : peer.requests())
            if (request.method == u"POST" && request.segments.size() == 3 && request.segments[2] == u"events")
                found << request;
        return found;
    }

    // Members are destroyed from the bottom up, so the temporary home outlasts the peer, the
    // window and the modules.
    test::TempHome home;
    QString previousRoot;
    test::GoogleCalendarPeer peer;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    // Owned by the fixture and deleted in TearDown; while it is still null that delete does
    // nothing.
    root::SplashGate *gate = nullptr;
    // Borrowed from the running program: the fixture never deletes it, and it must not be used
    // once the gate is gone.
    state::ProviderContainer *providers = nullptr;
};

} // namespace

// Save pressed twice while the first save runs: the second press does nothing, the
// service gets one insert, and the editor closes.
TEST_F(EditorProgram, ASaveInsertsTheEventOnceWithTheEditedValues)
{
    // Built in local time; the expected body below converts it to UTC.
    const QDateTime start(QDate(2030, 3, 5), QTime(9, 0));
    // The program hands the editor the user's record and the device preferences.
    const std::shared_ptr<event_editor::EventEditorSource> source = providers->read(event_editor::eventEditorSourceProvider);
    // The callbacks are checked for being set before two of them are called in the next lines.
    ASSERT_TRUE(source->prefs && source->user && source->storeLastUsedCalendars && source->rememberEventCreation);
    ASSERT_TRUE(source->prefs().has_value());
    ASSERT_TRUE(source->user().has_value());
    ui::ModalDialogRoute *route = event_editor::openNewEventEditor(*providers, start, start.addSecs(3600), false,
                                                                  TabType::calendar, CalendarTaskEditSourceType::fab);
    event_editor::EventEditor *editor = editorIn(route);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->header()->titleLabel()->text(), QStringLiteral("Create Event"));
    // Without a title and a default one, save is not offered.
    ASSERT_NE(editor->saveButton(), nullptr);
    // An empty tap handler is how the button shows that it is disabled.
    EXPECT_FALSE(editor->saveButton()->onTap);
    // The title arrives as real key events in the field, while location and length go straight to
    // the controller.
    QTest::keyClicks(editor->titleField(), QStringLiteral("Design review"));
    editor->controller()->setLocation(QStringLiteral("Room 4"));
    // The slot was opened as 9:00 to 10:00; the preset keeps the start and moves the end to 9:45.
    editor->controller()->applyDurationPreset(45);
    flush();
    // The button is asked for again after the flush, since an edit can rebuild the header and
    // replace it.
    ASSERT_TRUE(editor->saveButton()->onTap);
    // Becomes null when the closing dialog deletes the editor, which the raw pointer would not
    // show.
    QPointer<event_editor::EventEditor> alive(editor);
    editor->pressSave();
    // Checked without running the event loop, so busy must be set inside pressSave() itself. That
    // is what lets the second press below find the first save still running.
    EXPECT_TRUE(editor->controller()->isBusy());
    EXPECT_TRUE(editor->showsSaveSpinner());
    editor->pressSave();
    ASSERT_TRUE(test::spinUntil([&] { return !inserts().isEmpty(); }, 10s)) << qPrintable(peer.lastProblem());
    // Time for a second write to arrive, were there one.
    test::spinUntil([] { return false; }, 800ms);
    // Taken after the extra wait, so a late second insert would be counted too.
    const QList<test::GoogleCalendarPeer::Request> sent = inserts();
    ASSERT_EQ(sent.size(), 1);
    const test::GoogleCalendarPeer::Request &insert = sent.first();
    EXPECT_EQ(insert.segments, (QStringList{"calendars", kAccount, "events"}));
    EXPECT_EQ(insert.authorization, QByteArray("Bearer ya29.first"));
    // The whole body as sent: a new local id, the typed title and location, 45 minutes
    // from the slot's start in the device's zone, the calendar's default reminder.
    QJsonObject body = insert.body;
    // The id is new on each run, so it is only checked for being present and then removed; all the
    // rest can be compared exactly.
    EXPECT_FALSE(body.value("id").toString().isEmpty());
    body.remove("id");
    const QString zone = systemTimeZoneName();
    // On a machine set to UTC the start reads 2030-03-05T09:00:00.000Z and the end
    // 2030-03-05T09:45:00.000Z.
    const QJsonObject expected{
        {"summary", "Design review"},
        {"description", ""},
        {"location", "Room 4"},
        {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODateWithMs)}, {"timeZone", zone}}},
        {"end", QJsonObject{{"dateTime", start.addSecs(45 * 60).toUTC().toString(Qt::ISODateWithMs)}, {"timeZone", zone}}},
        {"reminders", QJsonObject{{"useDefault", false},
                                  {"overrides", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 10}}}}}},
        // The editor hands over sequence 1; the write raises it as every Google write does.
        {"sequence", 2},
    };
    // Whole objects are compared, so an unexpected extra field fails as well as a missing one; key
    // order does not matter.
    EXPECT_EQ(body, expected) << QJsonDocument(body).toJson(QJsonDocument::Compact).constData();
    // Closed with the save.
    EXPECT_TRUE(test::spinUntil([&] { return route == nullptr || !alive || route->isClosed(); }, 5s));
}

// An opened editor records a calendar use. An event made from a mail gets a task beside it: the mail's, with the event's title and
// times, owned by the user, linked to the saved event, reaches the calendar's tasks.
TEST_F(EditorProgram, AnEventSavedFromAMailCreatesItsLinkedTask)
{
    const QDateTime start(QDate::currentDate().addDays(1), QTime(9, 0));
    // The message id is what the listener below recognises the task by. The mail's title differs
    // from the event's, so the title check proves which of the two the task took.
    LinkedMailEntity mail;
    mail.hostMail = kAccount;
    mail.fromName = QStringLiteral("Bob");
    mail.messageId = QStringLiteral("mail-17");
    mail.threadId = QStringLiteral("thread-17");
    mail.title = QStringLiteral("Lunch?");
    mail.date = start.addDays(-1);
    event_editor::EventEditorInputs inputs;
    inputs.start = start;
    inputs.end = start.addSecs(3600);
    inputs.date = start.date();
    inputs.title = QStringLiteral("Lunch with Bob");
    // The variant holds its own copy, so later changes to `mail` would not reach the editor.
    inputs.linkedMail = QVariant::fromValue(mail);
    inputs.sourceType = CalendarTaskEditSourceType::mail;
    ui::ModalDialogRoute *route = event_editor::showEventEditor(*providers, inputs);
    event_editor::EventEditor *editor = editorIn(route);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(providers->read(event_editor::eventEditorSourceProvider)->createLinkedTask);
    // The opened editor is a use of the calendar for the time-saved statistics.
    const std::shared_ptr<UserLastActionNotifier> last = providers->read(userLastActionProvider);
    // The use is recorded some time after opening, and the value must exist before the next lines
    // look into it.
    ASSERT_TRUE(test::spinUntil([&] { return last->value().has_value(); }, 5s));
    EXPECT_EQ(last->value()->type, UserActionType::calendar);
    EXPECT_EQ(last->value()->oAuthType, QStringLiteral("google"));
    EXPECT_FALSE(last->value()->identifier) << "calendars count as one context per provider";
    // The calendar's task list shows the task as soon as it is saved; without a backend
    // here its write then fails and the list drops it again, so every publication is looked at.
    const std::shared_ptr<CalendarTaskListController> tasks = providers->notifier(calendarTaskListControllerProvider);
    // A copy of the latest match, so it survives the list dropping the task again.
    std::optional<TaskEntity> linked;
    // Listening starts before the save, otherwise a short-lived publication could be missed. The
    // callback ignores its arguments and reads the controller's current list.
    auto subscription = providers->listen(calendarTaskListControllerProvider, [&](const auto *, const auto &) {
        for (const TaskEntity &task : tasks->tasks())
            if (!task.mails().isEmpty() && task.mails().first().messageId == u"mail-17")
                linked = task;
    });
    editor->pressSave();
    ASSERT_TRUE(test::spinUntil([&] { return !inserts().isEmpty(); }, 10s)) << qPrintable(peer.lastProblem());
    // The id the editor generated and sent, which the task's link must repeat.
    const QString eventId = inserts().first().body.value("id").toString();
    // Waited for separately, as the task need not appear in step with the insert.
    ASSERT_TRUE(test::spinUntil([&] { return linked.has_value(); }, 10s));
    EXPECT_EQ(linked->title, QStringLiteral("Lunch with Bob"));
    EXPECT_EQ(linked->startAt, start);
    EXPECT_EQ(linked->endAt, start.addSecs(3600));
    EXPECT_EQ(linked->isAllDay, false);
    EXPECT_EQ(linked->status, TaskStatus::none);
    // A missing id and an empty one both fail here, because value_or turns the first into the
    // second; the owner is checked the same way.
    EXPECT_FALSE(linked->id.value_or(QString()).isEmpty());
    EXPECT_FALSE(linked->ownerId.value_or(QString()).isEmpty());
    EXPECT_TRUE(linked->messages().isEmpty());
    ASSERT_TRUE(linked->linkedEvent);
    // The link carries the event as JSON, with the Google form nested under "googleEvent".
    EXPECT_EQ(linked->linkedEvent->json.value("googleEvent").toObject().value("id").toString(), eventId);
}

// After a save the device preferences keep the calendar among the recent ones and the
// calendar as the last kind of item made, also when the record is read back from the file.
TEST_F(EditorProgram, ASaveKeepsTheRecentCalendarAndTheLastCreationKind)
{
    const QDateTime start(QDate(2030, 3, 5), QTime(9, 0));
    ui::ModalDialogRoute *route = event_editor::openNewEventEditor(*providers, start, start.addSecs(3600), false,
                                                                  TabType::calendar, CalendarTaskEditSourceType::fab);
    event_editor::EventEditor *editor = editorIn(route);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->titleField(), QStringLiteral("Planning"));
    flush();
    editor->pressSave();
    ASSERT_TRUE(test::spinUntil([&] { return !inserts().isEmpty(); }, 10s)) << qPrintable(peer.lastProblem());
    // The insert reaching the peer does not mean that the work following a save is done, so the
    // preferences get another 800 ms.
    test::spinUntil([] { return false; }, 800ms);
    const state::AsyncValue<LocalPrefEntity> prefs = providers->read(localPrefControllerProvider);
    // No value is available while the preferences are loading or have failed, so this must hold
    // before the fields are read.
    ASSERT_TRUE(prefs.valueOrNull());
    ASSERT_TRUE(prefs.valueOrNull()->lastUsedCalendarIds);
    EXPECT_EQ(prefs.valueOrNull()->lastUsedCalendarIds->size(), 1);
    EXPECT_EQ(prefs.valueOrNull()->inboxLastCreateEventType, InboxLastCreateEventType::calendar);
}

// The host of an embedded editor keeps its own copy of the times: a length preset and the
// all-day switch tell it the new ones.
TEST_F(EditorProgram, AnEmbeddedEditorReportsEveryNewTimeToItsHost)
{
    // The callbacks capture these lists by reference. They are declared before the editor and
    // therefore outlive it.
    QList<QDateTime> starts, ends;
    QList<bool> allDays;
    event_editor::EventEditorInputs inputs;
    const QDateTime start(QDate(2030, 3, 5), QTime(9, 0));
    inputs.start = start;
    inputs.end = start.addSecs(3600);
    inputs.date = start.date();
    inputs.title = QStringLiteral("Remembered title");
    inputs.onStartChanged = [&](const QDateTime &t) { starts << t; };
    inputs.onEndChanged = [&](const QDateTime &t) { ends << t; };
    inputs.onAllDayChanged = [&](bool a) { allDays << a; };
    // Without a dialog route around it, the embedded editor belongs to the caller, here through
    // the unique_ptr.
    std::unique_ptr<event_editor::EventEditor> editor(event_editor::makeEmbeddedEventEditor(*providers, inputs));
    // No dialog sizes or shows this editor, and the visibility and height checks below need both,
    // followed by a flush to lay it out.
    editor->resize(420, 640);
    editor->show();
    flush();
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Remembered title"));
    // The date section shows its day, time and length chips.
    for (const char *name : {"startDay", "startTime", "endTime", "duration45", "allDay", "repeat"}) {
        QWidget *control = editor->control(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isVisible()) << name;
        // Catches a control that counts as visible but was squeezed flat by the layout.
        EXPECT_GT(control->height(), 10) << name << " " << control->height();
    }
    auto *preset = qobject_cast<ui::QuorinButton *>(editor->control(QStringLiteral("duration30")));
    ASSERT_NE(preset, nullptr);
    preset->onTap();
    ASSERT_FALSE(ends.isEmpty());
    // 9:00 plus 30 minutes: the host must have heard 9:30 last.
    EXPECT_EQ(ends.last(), start.addSecs(30 * 60));
    // Looked up by name again instead of through `preset`, so the check holds even if the change
    // rebuilt the controls.
    EXPECT_TRUE(qobject_cast<ui::QuorinButton *>(editor->control(QStringLiteral("duration30")))->isSelected());
    qobject_cast<ui::QuorinButton *>(editor->control(QStringLiteral("allDay")))->onTap();
    // Exactly one report for one tap; a repeated callback would fail here.
    EXPECT_EQ(allDays, (QList<bool>{true}));
    ASSERT_FALSE(starts.isEmpty());
    // The start drops from 9:00 to midnight of its day. The end is reported as that same midnight,
    // not the next day's, so a one-day event has equal start and end.
    EXPECT_EQ(starts.last(), QDateTime(start.date(), QTime(0, 0)));
    EXPECT_EQ(ends.last(), QDateTime(start.date(), QTime(0, 0)));
    // Switching to all-day also leaves the event without reminders.
    EXPECT_TRUE(editor->controller()->state().reminders.isEmpty());
    EXPECT_NE(editor->control(QStringLiteral("endDay")), nullptr);
    // Typed guests: only addresses, each once.
    for (const char *typed : {"not an address", "bob@example.com", "bob@example.com"}) {
        EventAttendeeEntity guest;
        guest.email = QString::fromLatin1(typed);
        editor->controller()->addGuest(guest);
    }
    // Of the three entries the first is no address and the third repeats the second, so one guest
    // remains.
    ASSERT_EQ(editor->controller()->state().attendees.size(), 1);
    // A guest without a display name is shown by address; the contact test below shows the name
    // instead.
    EXPECT_EQ(editor->guestTexts(), QStringList{"bob@example.com"});
    // The time chip that was visible before the switch is gone for an all-day event.
    EXPECT_EQ(editor->control(QStringLiteral("startTime")), nullptr);
}

// Typing part of a stored contact's name in the guest input offers the contact; picking
// it adds the guest and closes the offer.
TEST_F(EditorProgram, TheGuestInputOffersStoredContactsAndAddsThePickedOne)
{
    // Stored before the editor opens, under a key made of the provider name, an underscore and the
    // account.
    test::runAsync(integrations::saveContacts(
        db::appDatabase(), QStringLiteral("google_ada@example.com"),
        {ConnectionEntity{QStringLiteral("grace@example.com"), QStringLiteral("Grace Hopper")},
         ConnectionEntity{QStringLiteral("alan@example.com"), QStringLiteral("Alan Turing")}}));
    const QDateTime start(QDate(2030, 3, 5), QTime(9, 0));
    ui::ModalDialogRoute *route = event_editor::openNewEventEditor(*providers, start, start.addSecs(3600), false,
                                                                  TabType::calendar, CalendarTaskEditSourceType::fab);
    event_editor::EventEditor *editor = editorIn(route);
    ASSERT_NE(editor, nullptr);
    auto *input = qobject_cast<QLineEdit *>(editor->control(QStringLiteral("guestInput")));
    ASSERT_NE(input, nullptr);
    // "Hop" occurs only in the first contact's name and in neither address, so a match proves that
    // names are searched.
    QTest::keyClicks(input, QStringLiteral("Hop"));
    QWidget *offer = editor->control(QStringLiteral("guestSuggestions"));
    ASSERT_NE(offer, nullptr);
    // The offer fills some time after the typing, so its rows are waited for.
    ASSERT_TRUE(test::spinUntil([&] { return !offer->findChildren<ui::QuorinButton *>().isEmpty(); }, 5s));
    // Only direct children count as rows; a button nested inside a row would otherwise raise the
    // number.
    const QList<ui::QuorinButton *> rows = offer->findChildren<ui::QuorinButton *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(rows.size(), 1);
    // isHidden() reads the widget's own flag, so unlike isVisible() it does not depend on the
    // parents being shown.
    EXPECT_FALSE(offer->isHidden());
    rows.first()->onTap();
    ASSERT_TRUE(test::spinUntil([&] { return !editor->controller()->state().attendees.isEmpty(); }, 5s));
    const QList<EventAttendeeEntity> guests = editor->controller()->state().attendees;
    ASSERT_EQ(guests.size(), 1);
    EXPECT_EQ(guests.first().email, QStringLiteral("grace@example.com"));
    EXPECT_EQ(guests.first().displayName, QStringLiteral("Grace Hopper"));
    flush();
    EXPECT_EQ(editor->guestTexts(), QStringList{QStringLiteral("Grace Hopper")});
    EXPECT_TRUE(editor->controller()->state().guestSuggestions.isEmpty());
    EXPECT_TRUE(editor->control(QStringLiteral("guestSuggestions"))->isHidden());
}

// Pictures of the editor dialog in both themes at zoom 1 and 1.5.
TEST_F(EditorProgram, WritesPicturesOfTheEditorDialog)
{
    // The pictures are for looking at: the test checks that they were saved, not what they show.
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    int written = 0;
    for (double zoom : {1.0, 1.5}) {
        for (ui::ThemeMode mode : {ui::ThemeMode::light, ui::ThemeMode::dark}) {
            // The program applies the user's own theme setting: set it there. A change of that
            // record applies the record's zoom again, so the picture's zoom comes after it.
            LocalPrefUpdate theme;
            theme.themeMode = mode == ui::ThemeMode::dark ? ThemeMode::dark : ThemeMode::light;
            // Only the theme is set in this update. The pause after it gives the program time to
            // react to the changed record.
            test::runAsync(providers->notifier(localPrefControllerProvider)->update(std::move(theme)), 5s);
            test::spinUntil([] { return false; }, 600ms);
            // A manual clock does not move by itself, so it is pushed 20 ms past the end of the
            // theme animation; otherwise the picture could show colours between the two themes.
            if (ui::UiClock::instance().isManual())
                ui::UiClock::instance().advance(ui::kThemeAnimationMs + 20);
            flush();
            EXPECT_EQ(ui::isDarkMode(), mode == ui::ThemeMode::dark);
            ui::UiMetrics::instance().setZoom(zoom);
            flush();
            event_editor::EventEditorInputs inputs;
            const QDateTime start(QDate(2030, 3, 5), QTime(9, 0));
            inputs.start = start;
            // 5400 seconds make a slot from 9:00 to 10:30.
            inputs.end = start.addSecs(5400);
            inputs.date = start.date();
            inputs.title = QStringLiteral("Quarterly planning");
            ui::ModalDialogRoute *route = event_editor::showEventEditor(*providers, inputs);
            event_editor::EventEditor *editor = editorIn(route);
            ASSERT_NE(editor, nullptr);
            EventAttendeeEntity bob;
            bob.email = QStringLiteral("bob@example.com");
            editor->controller()->addGuest(bob);
            editor->controller()->setRecurrence(RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;BYDAY=WE")));
            flush();
            test::spinUntil([] { return false; }, 300ms);
            // Rounds outward to whole pixels, so a fractional box edge, as zoom 1.5 can give, is
            // not cut off.
            const QRect box = route->geometryNow().box.toAlignedRect();
            const QImage picture = window.grab().toImage().copy(box);
            const QString name = QStringLiteral("event_editor_%1_zoom%2.png")
                                     .arg(mode == ui::ThemeMode::dark ? "dark" : "light")
                                     .arg(zoom == 1.0 ? "1" : "1.5");
            // save() returns a bool, so each picture written adds one and a failed one adds
            // nothing.
            written += picture.save(dir + QLatin1Char('/') + name);
            // The end time's popup with "Set Different End Date" under the time picker.
            auto *endTime = qobject_cast<ui::PopupAnchor *>(editor->control(QStringLiteral("endTime")));
            ASSERT_NE(endTime, nullptr);
            endTime->openAnchoredPopup(std::nullopt);
            flush();
            test::spinUntil([] { return false; }, 300ms);
            ASSERT_NE(endTime->openRoute(), nullptr);
            auto *overlay = endTime->openRoute()->findChild<ui::PopupOverlay *>();
            ASSERT_NE(overlay, nullptr);
            // Eight pixels are added on each side so that the popup's surroundings are in the
            // picture.
            const QRect popupBox = overlay->boxGeometry().adjusted(-8, -8, 8, 8);
            // The name is copied because replace() changes its string in place. For light at zoom
            // 1 this gives event_editor_end_time_light_zoom1.png.
            written += window.grab().toImage().copy(popupBox).save(dir + QLatin1Char('/') + QString(name).replace(
                                                                       QStringLiteral("event_editor"), QStringLiteral("event_editor_end_time")));
            // The popup lies above the dialog and closes first; the flushes finish both closings,
            // so the next round's picture does not contain the old dialog.
            endTime->openRoute()->close();
            flush();
            route->close();
            flush();
        }
    }
    // Two zooms, two themes and two pictures each: 2 × 2 × 2 = 8.
    EXPECT_EQ(written, 8);
}
