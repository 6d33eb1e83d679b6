// The list behind the toolbars' "Show / Hide calendars" button: the order of an account's
// calendars, the names of task colours, what each of its operations stores in the
// program's device record (signed out, over the demonstration accounts and tasks), and
// the popup opened from the calendar tab's toolbar hiding a calendar's events.
//
// With QUORIN_CALENDAR_SCREENS set to a folder, the open popup is saved there as
// calendar-visibility-panel.png.

#include "tests/core/backend/backend_fixture.h"

#include "app/core/asset_bundle.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/state/settle_signal.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "app/features/auth/module/notification_wiring.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/calendar/view/calendar_toolbar.h"
#include "app/features/calendar/view/calendar_visibility_panel.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/data/task_entity.h"
#include "app/root/splash_gate.h"
#include "app/shell/calendar_tab_hooks.h"
#include "app/shell/update_gate.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/features/calendar/view/signed_out_program.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace std::chrono_literals;

namespace {

CalendarEntity calendarOf(const QString &id, const QString &name, std::optional<bool> owned,
                          std::optional<bool> modifiable, const QString &email = QStringLiteral("ada@example.com"))
{
    CalendarEntity calendar;
    calendar.id = id;
    calendar.name = name;
    calendar.email = email;
    calendar.owned = owned;
    calendar.modifiable = modifiable;
    return calendar;
}

QStringList idsOf(const QList<CalendarEntity> &calendars)
{
    QStringList ids;
    for (const CalendarEntity &calendar : calendars)
        ids << calendar.id;
    return ids;
}

// A stored list as one line; unset reads as empty.
std::string joined(const std::optional<QStringList> &texts)
{
    return texts.value_or(QStringList()).join(QStringLiteral(" | ")).toStdString();
}

QStringList keysOf(const QList<CalendarEntity> &calendars)
{
    QStringList keys;
    for (const CalendarEntity &calendar : calendars)
        keys << calendarKey(calendar);
    return keys;
}

} // namespace

TEST(CalendarVisibilityOrder, PrimaryThenOwnedThenModifiableThenByNameWhateverTheInputOrder)
{
    // Each rule decides only between calendars the rules before it leave equal.
    const QList<CalendarEntity> expected{
        calendarOf(QStringLiteral("ada@example.com"), QStringLiteral("Zed"), false, false),   // primary
        calendarOf(QStringLiteral("o2"), QStringLiteral("Alpha"), true, true),
        calendarOf(QStringLiteral("o1"), QStringLiteral("Beta"), true, true),
        calendarOf(QStringLiteral("o3"), QStringLiteral("Aardvark"), true, false),           // owned, read-only
        calendarOf(QStringLiteral("m0"), QStringLiteral("Work"), false, true),
        calendarOf(QStringLiteral("m1"), QStringLiteral("Work"), std::nullopt, true),        // same name: by id
        calendarOf(QStringLiteral("r1"), QStringLiteral(""), false, std::nullopt),           // no name first
        calendarOf(QStringLiteral("r2"), QStringLiteral("Holidays"), false, false),
        // Its id is another account's e-mail: not the primary of its own.
        calendarOf(QStringLiteral("bob@example.com"), QStringLiteral("Shared"), false, false),
    };
    const QStringList want = idsOf(expected);
    for (int rotation = 0; rotation < expected.size(); ++rotation) {
        QList<CalendarEntity> given = expected;
        std::rotate(given.begin(), given.begin() + rotation, given.end());
        std::reverse(given.begin(), given.end());
        EXPECT_EQ(idsOf(calendarsInListOrder(given)), want) << "rotation " << rotation;
    }
}

TEST(CalendarVisibilityOrder, TaskColoursAreNamedBySwatchInSentenceCase)
{
    const struct {
        const char *color;
        const char *name;
    } cases[] = {
        {"#f44336", "Red"},        {"#ff5722", "Deep orange"}, {"#ff9800", "Orange"},  {"#ffeb3b", "Yellow"},
        {"#8bc34a", "Light green"}, {"#4caf50", "Green"},      {"#009688", "Teal"},    {"#03a9f4", "Light blue"},
        {"#3f51b5", "Indigo"},     {"#673ab7", "Deep purple"}, {"#9c27b0", "Purple"},  {"#795548", "Brown"},
        {"#F44336", "Red"},
        // A colour of no swatch is its text through the same conversion.
        {"#9fe1e7", " 9fe1e7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(taskColorName(QString::fromLatin1(c.color)), QString::fromLatin1(c.name)) << c.color;
}

namespace {

// A stored record whose read waits until released.
class HeldPrefs final : public LocalPrefDatasource {
public:
    QCoro::Task<> save(LocalPrefEntity) override { co_return; }
    QCoro::Task<LocalPrefEntity> load() override
    {
        auto released = qCoro(&release, &state::SettleSignal::settled, std::chrono::seconds(10));
        co_await released;
        co_return LocalPrefEntity{};
    }
    QCoro::Task<QList<ConnectionEntity>> searchContacts(QString) override { co_return {}; }
    QCoro::Task<> saveContacts(QString, QList<ConnectionEntity>) override { co_return; }
    state::SettleSignal release;
};

} // namespace

// A click made while the device record is still being read stores nothing, not even once
// the record has arrived.
TEST(CalendarVisibilityPanelPrefs, TheCalendarOperationsDoNothingWhileThePreferencesLoad)
{
    const CalendarEntity work = calendarOf(QStringLiteral("work"), QStringLiteral("Work"), true, true);
    const struct {
        const char *what;
        bool pane;
        std::function<QCoro::Task<>(CalendarVisibilityPanel &)> operation;
    } cases[] = {
        {"toggle", false, [&](CalendarVisibilityPanel &panel) { return panel.toggleCalendar(work); }},
        {"deselect all", true,
         [&](CalendarVisibilityPanel &panel) { return panel.setAccountCalendarsShown(*work.email, false); }},
    };
    for (const auto &c : cases) {
        auto held = std::make_shared<HeldPrefs>();
        state::ProviderContainer container({driftLocalPrefDatasourceProvider.overrideWithValue(held),
                                            signedInIsRealUserProvider.overrideWithValue(true)});
        shell::installCalendarTabHooks(container);
        ASSERT_TRUE(container.read(localPrefControllerProvider).isLoading());
        CalendarVisibilityPanel panel(container, c.pane);
        // Not awaited: a store would wait for the record.
        startTask(c.operation(panel), "a click while the record loads");
        held->release.notify();
        ASSERT_TRUE(test::spinUntil([&] { return container.read(localPrefControllerProvider).valueOrNull(); }, 5s));
        test::spin(100ms);
        const auto state = container.read(localPrefControllerProvider);
        const LocalPrefEntity *record = state.valueOrNull();
        EXPECT_FALSE(record->excludedCalendarIds) << c.what;
        EXPECT_FALSE(record->inboxExcludedCalendarIds) << c.what;
    }
}

// Signed out before any task has loaded: the pane's list has one "Show tasks" box in the
// theme's primary colour; an account without calendars shows its header alone.
TEST(CalendarVisibilityPanelPrefs, FewTaskColoursGiveOneShowTasksBoxAndAnEmptyAccountItsHeaderAlone)
{
    state::ProviderContainer container;
    shell::installCalendarTabHooks(container);
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    const auto headers = [](CalendarVisibilityPanel &panel) {
        return panel.findChildren<QWidget *>(QStringLiteral("calendarVisibilityHeader")).size();
    };
    CalendarVisibilityPanel tab(container, false);
    CalendarVisibilityPanel pane(container, true);
    EXPECT_TRUE(tab.checkBoxes().isEmpty()) << "an empty map shows nothing on the calendar tab";
    EXPECT_EQ(headers(tab), 0);
    ASSERT_LT(pane.taskColors().size(), 2);
    for (const bool expected : {false, true}) {
        ASSERT_EQ(pane.checkBoxes().size(), 1);
        VisibilityCheckBox *box = pane.checkBoxes().first();
        EXPECT_TRUE(box->key().isEmpty());
        EXPECT_EQ(box->color(), ui::currentPrimaryColor());
        EXPECT_EQ(box->isChecked(), !expected);
        QTest::mouseClick(box->button(), Qt::LeftButton, {}, QPoint(8, 8));
        ASSERT_TRUE(test::spinUntil([&] {
            const auto state = container.read(localPrefControllerProvider);
            return state.valueOrNull()->showTasksOnHomeTab == expected;
        }, 5s));
        const auto state = container.read(localPrefControllerProvider);
        EXPECT_EQ(state.valueOrNull()->hiddenTaskColorsOnHomeTab, QStringList());
        settle();
    }
    EXPECT_EQ(headers(pane), 0);

    // One task colour still gives the single box; a second one gives the colour rows.
    const auto list = container.notifier(calendarTaskListControllerProvider);
    const auto pushTask = [&](const char *id, const char *color) {
        TaskEntity task;
        task.id = QString::fromLatin1(id);
        task.title = QStringLiteral("Task");
        task.backgroundColor = QColor(QString::fromLatin1(color));
        list->applyPushedTask(task);
    };
    pushTask("t1", "#f44336");
    pushTask("t2", "#f44336");
    {
        CalendarVisibilityPanel one(container, true);
        ASSERT_EQ(one.taskColors(), QStringList{QStringLiteral("#f44336")});
        ASSERT_EQ(one.checkBoxes().size(), 1);
        EXPECT_TRUE(one.checkBoxes().first()->key().isEmpty());
        EXPECT_EQ(headers(one), 0);
    }
    pushTask("t3", "#03a9f4");
    {
        CalendarVisibilityPanel two(container, true);
        QStringList keys;
        for (VisibilityCheckBox *box : two.checkBoxes())
            keys << box->key();
        EXPECT_EQ(keys, (QStringList{QStringLiteral("#f44336"), QStringLiteral("#03a9f4")}));
        EXPECT_EQ(headers(two), 1);
    }

    const CalendarEntity work = calendarOf(QStringLiteral("work"), QStringLiteral("Work"), true, true,
                                           QStringLiteral("bob@example.com"));
    container.notifier(calendarListControllerProvider)
        ->applyCalendars({{QStringLiteral("ann@example.com"), {}}, {*work.email, {work}}});
    settle();
    EXPECT_EQ(headers(tab), 2);
    ASSERT_EQ(tab.checkBoxes().size(), 1);
    EXPECT_EQ(tab.checkBoxes().first()->key(), calendarKey(work));
}

// After each change of a mode's hidden calendars the device's notification row lists the
// calendars whose reminders it still wants: the calendar tab's hidden ones are left out.
class CalendarVisibilitySync : public test::BackendFixture {};

TEST_F(CalendarVisibilitySync, EachCalendarChangeSyncsTheDevicesLinkedCalendars)
{
    const QStringList columns{QStringLiteral("id"), QStringLiteral("device_id"), QStringLiteral("user_id"),
                              QStringLiteral("platform"), QStringLiteral("fcm_token"),
                              QStringLiteral("show_task_notification"), QStringLiteral("show_gmail_notification"),
                              QStringLiteral("linked_gmails"), QStringLiteral("gmail_server_code"),
                              QStringLiteral("gmail_notification_image"), QStringLiteral("show_outlook_mail_notification"),
                              QStringLiteral("linked_outlook_mails"), QStringLiteral("outlook_mail_server_code"),
                              QStringLiteral("outlook_mail_notification_image"), QStringLiteral("show_calendar_notification"),
                              QStringLiteral("linked_google_calendars"), QStringLiteral("gcal_server_code"),
                              QStringLiteral("gcal_notification_image"), QStringLiteral("linked_slack_teams"),
                              QStringLiteral("token_slack_teams"), QStringLiteral("slack_notification_image"),
                              QStringLiteral("show_slack_notification"), QStringLiteral("apns_token"),
                              QStringLiteral("slack_server_code")};
    peer.addTable({QStringLiteral("notifications"), columns, QStringLiteral("id"), QStringLiteral("user_id")});
    QString userId;
    const std::unique_ptr<backend::BackendClient> client = signedInClient(QStringLiteral("ann@example.com"), &userId);
    const auto notifications = std::make_shared<NotificationController>(client.get(), userId, true, QStringLiteral("dev-1"));
    state::ProviderContainer container({notificationControllerProvider.overrideWithValue(notifications)});
    // The program keeps its notification controller from the start.
    ASSERT_EQ(container.read(notificationControllerProvider), notifications);
    shell::installCalendarTabHooks(container);
    const auto prefs = container.read(localPrefControllerProvider);
    ASSERT_TRUE(prefs.valueOrNull() && prefs.valueOrNull()->calendarOAuths);
    const QString account = prefs.valueOrNull()->calendarOAuths->first().email;
    const CalendarEntity primary = calendarOf(account, account, true, true, account);
    const CalendarEntity family = calendarOf(QStringLiteral("family"), QStringLiteral("Family"), false, true, account);
    container.notifier(calendarListControllerProvider)->applyCalendars({{account, {primary, family}}});
    // The row as the device registered it at start, with both calendars.
    named::cancel(QString::fromLatin1(NotificationRowStore::kSaveThrottleTag));
    test::runAsync(notifications->setUpToasts(*prefs.valueOrNull(), {{primary.id, account}, {family.id, account}}));
    const QString rowId = notificationRowId(userId, QStringLiteral("dev-1"));
    // The row's linked calendars as JSON text.
    const auto linked = [&]() -> std::string {
        for (const QJsonValue &row : peer.tableRows(QStringLiteral("notifications")))
            if (row.toObject().value(QStringLiteral("id")).toString() == rowId)
                return QJsonDocument(row.toObject().value(QStringLiteral("linked_google_calendars")).toArray())
                    .toJson(QJsonDocument::Compact)
                    .toStdString();
        return "no row";
    };
    // (The row lists the calendars in the order of their ids.)
    const auto text = [](const QJsonArray &ids) {
        QStringList sorted;
        for (const QJsonValue &id : ids)
            sorted << id.toString();
        sorted.sort();
        return QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact).toStdString();
    };
    ASSERT_TRUE(test::spinUntil([&] { return linked() == text(QJsonArray{primary.id, family.id}); }, 5s)) << linked();

    CalendarVisibilityPanel tab(container, false);
    CalendarVisibilityPanel pane(container, true);
    const struct {
        const char *what;
        CalendarVisibilityPanel *panel;
        std::function<QCoro::Task<>(CalendarVisibilityPanel &)> operation;
        QJsonArray expected;
    } cases[] = {
        {"a calendar hidden in the tab", &tab,
         [&](CalendarVisibilityPanel &panel) { return panel.toggleCalendar(family); }, QJsonArray{primary.id}},
        {"the account hidden in the tab", &tab,
         [&](CalendarVisibilityPanel &panel) { return panel.setAccountCalendarsShown(account, false); }, QJsonArray{}},
        {"the account shown again", &tab,
         [&](CalendarVisibilityPanel &panel) { return panel.setAccountCalendarsShown(account, true); },
         QJsonArray{primary.id, family.id}},
        // The pane's hidden calendars still have their reminders.
        {"a calendar hidden in the pane", &pane,
         [&](CalendarVisibilityPanel &panel) { return panel.toggleCalendar(primary); }, QJsonArray{primary.id, family.id}},
    };
    for (const auto &c : cases) {
        // A row the sync has to write again.
        test::runAsync(client->from(QStringLiteral("notifications"))
                           .upsert(QJsonArray{QJsonObject{{QStringLiteral("id"), rowId},
                                                          {QStringLiteral("linked_google_calendars"),
                                                           QJsonArray{QStringLiteral("stale")}}}}));
        test::runAsync(c.operation(*c.panel));
        EXPECT_EQ(linked(), text(c.expected)) << c.what;
    }
}

namespace {

// The program started signed out, with the demonstration calendars listed.
class CalendarVisibilityProgram : public test::SignedOutProgram {
protected:
    void SetUp() override
    {
        ready = [this] { return calendars().size() >= 2; };
        SignedOutProgram::SetUp();
    }

    CalendarsByAccount calendars() { return providers().notifier(calendarListControllerProvider)->calendars(); }
    LocalPrefEntity stored() { return *providers().read(localPrefControllerProvider).valueOrNull(); }
    void store(LocalPrefUpdate update)
    {
        test::runAsync(providers().notifier(localPrefControllerProvider)->update(std::move(update)));
    }
};

} // namespace

// The calendar operations on the program's device record: the calendar tab and the pane
// each edit only their own list.
TEST_F(CalendarVisibilityProgram, TheCalendarOperationsEditTheirModesHiddenCalendars)
{
    const CalendarsByAccount byAccount = calendars();
    const QString first = byAccount.firstKey();
    const QString second = byAccount.lastKey();
    const QStringList a = keysOf(calendarsInListOrder(byAccount.value(first)));
    const QStringList b = keysOf(calendarsInListOrder(byAccount.value(second)));
    ASSERT_GE(a.size(), 2);
    ASSERT_GE(b.size(), 2);
    const CalendarEntity a0 = calendarsInListOrder(byAccount.value(first)).at(0);
    const CalendarEntity a1 = calendarsInListOrder(byAccount.value(first)).at(1);

    enum class Op { toggleA0, toggleA1, selectAllA, deselectAllA, deselectAllB };
    const struct {
        const char *what;
        bool pane;
        QStringList tab, paneList;
        Op op;
        QStringList expectedTab, expectedPane;
    } cases[] = {
        {"hide one", false, {}, {b[0]}, Op::toggleA0, {a[0]}, {b[0]}},
        {"show one again", false, {a[0], b[0]}, {}, Op::toggleA0, {b[0]}, {}},
        {"hide one in the pane", true, {a[0]}, {}, Op::toggleA1, {a[0]}, {a[1]}},
        {"a key stored twice goes at once", false, {a[0], b[0], a[0]}, {}, Op::toggleA0, {b[0]}, {}},
        {"deselect a partly hidden account", false, {a[1], b[0]}, {}, Op::deselectAllA, {a[1], b[0], a[0]}, {}},
        {"then one of them shown again", false, {a[1], b[0], a[0]}, {}, Op::toggleA1, {b[0], a[0]}, {}},
        {"select all keeps the other account's", false, {a[0], b[0], a[1]}, {a[0]}, Op::selectAllA, {b[0]}, {a[0]}},
        {"deselect an account in the pane", true, {a[1]}, {b[1]}, Op::deselectAllB, {a[1]}, {b[1], b[0]}},
    };
    CalendarVisibilityPanel tab(providers(), false);
    CalendarVisibilityPanel pane(providers(), true);
    for (const auto &c : cases) {
        store({.excludedCalendarIds = c.tab, .inboxExcludedCalendarIds = c.paneList});
        CalendarVisibilityPanel &panel = c.pane ? pane : tab;
        switch (c.op) {
        case Op::toggleA0: test::runAsync(panel.toggleCalendar(a0)); break;
        case Op::toggleA1: test::runAsync(panel.toggleCalendar(a1)); break;
        case Op::selectAllA: test::runAsync(panel.setAccountCalendarsShown(first, true)); break;
        case Op::deselectAllA: test::runAsync(panel.setAccountCalendarsShown(first, false)); break;
        case Op::deselectAllB: test::runAsync(panel.setAccountCalendarsShown(second, false)); break;
        }
        EXPECT_EQ(joined(stored().excludedCalendarIds), joined(c.expectedTab)) << c.what;
        EXPECT_EQ(joined(stored().inboxExcludedCalendarIds), joined(c.expectedPane)) << c.what;
        // Each panel shows its own list: unchecked exactly where its key is stored.
        for (CalendarVisibilityPanel *shown : {&tab, &pane}) {
            const QStringList hidden = shown == &pane ? c.expectedPane : c.expectedTab;
            for (VisibilityCheckBox *box : shown->checkBoxes()) {
                if (!box->key().isEmpty() && !shown->taskColors().contains(box->key())) {
                    EXPECT_EQ(box->isChecked(), !hidden.contains(box->key())) << c.what << " " << qPrintable(box->key());
                }
            }
        }
    }
}

// The pane's task choices against the colours of the demonstration tasks it lists.
TEST_F(CalendarVisibilityProgram, TheTaskChoicesFollowTheListedColours)
{
    ASSERT_TRUE(test::spinUntil([&] {
        CalendarVisibilityPanel fresh(providers(), true);
        return fresh.taskColors().size() > 2;
    }, 15s)) << "the demonstration tasks have not loaded";
    test::spin(1s);
    CalendarVisibilityPanel pane(providers(), true);
    store({.showTasksOnHomeTab = true, .hiddenTaskColorsOnHomeTab = QStringList()});
    const QStringList listed = pane.taskColors();
    ASSERT_GT(listed.size(), 2);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size()) << "a colour listed twice";
    const QString c0 = listed.at(0);
    const QString c1 = listed.at(1);
    const QStringList others = listed.mid(1);
    const QString stale = QStringLiteral("#123456");
    ASSERT_FALSE(listed.contains(stale));

    enum class Op { selectAll, deselectAll, toggleC0 };
    const struct {
        const char *what;
        bool show;
        QStringList hidden;
        Op op;
        bool expectedShow;
        QStringList expectedHidden;
    } cases[] = {
        {"deselect all", true, {}, Op::deselectAll, false, listed},
        {"select all", false, listed, Op::selectAll, true, {}},
        {"hiding the last shown colour", true, others, Op::toggleC0, false, others + QStringList{c0}},
        {"showing one again", false, listed, Op::toggleC0, true, others},
        {"a stale colour keeps tasks on", true, others + QStringList{stale}, Op::toggleC0, true,
         others + QStringList{stale, c0}},
        {"every copy of a hidden colour goes", false, {c0, c1, c0}, Op::toggleC0, true, {c1}},
        {"duplicates are stored once", true, {c1, c1}, Op::toggleC0, true, {c1, c0}},
    };
    for (const auto &c : cases) {
        store({.showTasksOnHomeTab = c.show, .hiddenTaskColorsOnHomeTab = c.hidden});
        switch (c.op) {
        case Op::selectAll: test::runAsync(pane.setShowTasks(true)); break;
        case Op::deselectAll: test::runAsync(pane.setShowTasks(false)); break;
        case Op::toggleC0: test::runAsync(pane.toggleTaskColor(c0)); break;
        }
        EXPECT_EQ(stored().showTasksOnHomeTab, c.expectedShow) << c.what;
        EXPECT_EQ(joined(stored().hiddenTaskColorsOnHomeTab), joined(c.expectedHidden)) << c.what;
        for (VisibilityCheckBox *box : pane.checkBoxes()) {
            if (listed.contains(box->key())) {
                EXPECT_EQ(box->isChecked(), !c.expectedHidden.contains(box->key())) << c.what;
            }
        }
    }
    // The calendar tab's panel has no tasks section.
    CalendarVisibilityPanel tab(providers(), false);
    EXPECT_TRUE(tab.taskColors().isEmpty());
    for (VisibilityCheckBox *box : tab.checkBoxes())
        EXPECT_FALSE(box->key().isEmpty() || box->key().startsWith(QLatin1Char('#'))) << qPrintable(box->key());
}

// A person opens the calendar tab's "Show / Hide calendars", clicks a calendar's box: the
// tab's list stores it and the calendar's events leave the screen.
TEST_F(CalendarVisibilityProgram, HidingACalendarInTheTabsPopupTakesItsEventsOffTheScreen)
{
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(focus, Qt::Key_Control);
    QTest::keyClick(focus, Qt::Key_5, Qt::ControlModifier);
    QTest::keyRelease(focus, Qt::Key_Control);
    CalendarScreen *screen = window.findChildren<CalendarScreen *>().value(0);
    ASSERT_TRUE(test::spinUntil([&] {
        return screen->isVisible() && screen->toolbar() && !screen->dataSource().events().isEmpty();
    }, 15s));
    store({.excludedCalendarIds = QStringList(), .inboxExcludedCalendarIds = QStringList()});
    // The calendar with the most events on screen.
    QMap<QString, int> eventsByCalendar;
    for (const EventEntity &event : screen->dataSource().events())
        ++eventsByCalendar[eventCalendarKey(event)];
    QString busiest;
    for (auto it = eventsByCalendar.cbegin(); it != eventsByCalendar.cend(); ++it)
        if (busiest.isEmpty() || it.value() > eventsByCalendar.value(busiest))
            busiest = it.key();

    auto *button = screen->toolbar()->findChild<ui::PopupAnchor *>(QStringLiteral("calendarVisibilityButton"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button->button(), Qt::LeftButton, {}, QPoint(5, 5));
    CalendarVisibilityPanel *panel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        panel = window.findChild<CalendarVisibilityPanel *>(QStringLiteral("calendarVisibilityPanel"));
        return panel && panel->isVisible() && !panel->checkBoxes().isEmpty();
    }, 5s));
    EXPECT_FALSE(panel->isPane());
    QStringList listed;
    for (VisibilityCheckBox *box : panel->checkBoxes())
        listed << box->key();
    QStringList expected;
    for (const QList<CalendarEntity> &account : calendars())
        expected += keysOf(calendarsInListOrder(account));
    EXPECT_EQ(joined(listed), joined(expected)) << "every demonstration calendar, by account";

    const QString folder = qEnvironmentVariable("QUORIN_CALENDAR_SCREENS");
    if (!folder.isEmpty()) {
        test::spin(300ms);
        QWidget *box = panel;
        while (box->parentWidget() && !box->parentWidget()->inherits("quorin::ui::PopupOverlay"))
            box = box->parentWidget();
        QDir().mkpath(folder);
        box->grab().save(QDir(folder).filePath(QStringLiteral("calendar-visibility-panel.png")));
    }

    VisibilityCheckBox *target = nullptr;
    for (VisibilityCheckBox *box : panel->checkBoxes())
        if (box->key() == busiest)
            target = box;
    ASSERT_TRUE(target) << qPrintable(busiest);
    EXPECT_TRUE(target->isChecked());
    QTest::mouseClick(target->button(), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(test::spinUntil([&] {
        return stored().excludedCalendarIds.value_or(QStringList()) == QStringList{busiest};
    }, 5s)) << qPrintable(stored().excludedCalendarIds.value_or(QStringList()).join(u','));
    EXPECT_TRUE(test::spinUntil([&] {
        for (const EventEntity &event : screen->dataSource().events())
            if (eventCalendarKey(event) == busiest)
                return false;
        return true;
    }, 5s)) << "the hidden calendar's events are still on screen";
    EXPECT_FALSE(screen->dataSource().events().isEmpty()) << "the other calendars' events went too";
    EXPECT_FALSE(stored().inboxExcludedCalendarIds.value_or(QStringList()).contains(busiest));
    // The open popup follows: the box is now an outline.
    for (VisibilityCheckBox *box : panel->checkBoxes()) {
        if (box->key() == busiest) {
            EXPECT_FALSE(box->isChecked());
        }
    }

    // The home pane's toolbar opens the pane's own list, where the calendar still shows.
    while (window.routes().size() > 1)
        window.pop();
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(focus, Qt::Key_Control);
    QTest::keyClick(focus, Qt::Key_1, Qt::ControlModifier);
    QTest::keyRelease(focus, Qt::Key_Control);
    CalendarPane *pane = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (CalendarPane *candidate : window.findChildren<CalendarPane *>())
            if (candidate->tab() == TabType::home && candidate->isVisible() && candidate->toolbar())
                pane = candidate;
        return pane != nullptr;
    }, 10s));
    auto *paneButton = pane->toolbar()->findChild<ui::PopupAnchor *>(QStringLiteral("calendarVisibilityButton"));
    ASSERT_TRUE(paneButton);
    QTest::mouseClick(paneButton->button(), Qt::LeftButton, {}, QPoint(5, 5));
    CalendarVisibilityPanel *panePanel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        panePanel = window.findChild<CalendarVisibilityPanel *>(QStringLiteral("paneCalendarVisibilityPanel"));
        return panePanel && panePanel->isVisible() && !panePanel->checkBoxes().isEmpty();
    }, 5s));
    EXPECT_TRUE(panePanel->isPane());
    bool listedThere = false;
    for (VisibilityCheckBox *box : panePanel->checkBoxes()) {
        if (box->key() == busiest) {
            listedThere = true;
            EXPECT_TRUE(box->isChecked()) << "the pane keeps its own hidden calendars";
        }
    }
    EXPECT_TRUE(listedThere);
}
