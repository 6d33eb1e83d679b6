// The calendar tab and the home tab's calendar pane in the program started with nobody
// signed in: the demonstration events fill the calendar screen, the pane shows the
// demonstration tasks beside them, and the toolbars move and switch the views.
//
// With QUORIN_CALENDAR_SCREENS set to a folder, the test also saves what the window shows
// in the day, week and month views and on the home tab there.

#include "app/core/analytics/analytics.h"
#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/calendar/view/calendar_toolbar.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/app_lifecycle_watcher.h"
#include "app/ui/design_system.h"
#include "app/ui/load_status_line.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tooltip_overlay.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/analytics/analytics_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/features/calendar/view/signed_out_program.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace std::chrono_literals;

namespace {

void saveScreen(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUORIN_CALENDAR_SCREENS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Without the dialogs the signed-out program opens over its tabs.
    if (auto *root = qobject_cast<ui::RootHost *>(&window)) {
        while (root->routes().size() > 1)
            root->pop();
        QTest::qWait(400);
    }
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

class CalendarScreenStart : public test::SignedOutProgram {
protected:
    CalendarScreen *screen() { return window.findChildren<CalendarScreen *>().value(0); }

    CalendarPane *homePane()
    {
        test::pressWithControl(window, Qt::Key_1);
        CalendarPane *pane = nullptr;
        test::spinUntil([&] {
            for (CalendarPane *candidate : window.findChildren<CalendarPane *>()) {
                if (candidate->tab() == TabType::home && candidate->isVisible())
                    pane = candidate;
            }
            return pane && pane->view() && pane->dataSource().appointments && !pane->dataSource().appointments->isEmpty();
        }, 15s);
        return pane;
    }

    // Switches the calendar tab's view with the view menu's key, as a person would.
    bool showType(CalendarType type)
    {
        CalendarScreen *shown = screen();
        if (!shown->selectCalendarType(type))
            return false;
        return test::spinUntil([&] {
            return shown->calendarType() == type && shown->mainView() &&
                   shown->mainView()->state().currentView() == calendarViewOf(type) &&
                   !shown->mainView()->state().visibleItems().isEmpty();
        }, 10s);
    }
};

TEST_F(CalendarScreenStart, TheCalendarTabShowsTheDemonstrationEventsInDayWeekAndMonth)
{
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_EQ(shellNotifiers().currentTab.value(), TabType::calendar);
    CalendarScreen *shown = screen();
    ASSERT_TRUE(test::spinUntil([&] { return shown->isVisible() && shown->isLoaded(); }, 15s));
    ASSERT_TRUE(test::spinUntil([&] { return !shown->dataSource().events().isEmpty(); }, 10s));
    EXPECT_TRUE(!shown->placeholder() || !shown->placeholder()->isVisible()) << "the demonstration accounts are connected";
    EXPECT_TRUE(shown->isWide());
    ASSERT_TRUE(shown->sidePanel());
    EXPECT_TRUE(shown->sideView() && shown->sideView()->isVisible());
    ASSERT_TRUE(shown->toolbar());
    EXPECT_FALSE(shown->toolbar()->monthTitle()) << "the side panel carries the month";

    // Today, then the week shown holds demonstration events.
    shown->goToToday();
    ASSERT_TRUE(showType(CalendarType::week));
    saveScreen(window, QStringLiteral("calendar-week"));
    // The day view of a day of the shown week that has events.
    const QDate busy = shown->mainView()->state().visibleItems().first().actualStartTime.date();
    shown->moveCalendarTo(QDateTime(busy, QTime(8, 0)));
    ASSERT_TRUE(showType(CalendarType::day));
    QTest::qWait(300);
    saveScreen(window, QStringLiteral("calendar-day"));
    ASSERT_TRUE(showType(CalendarType::month));
    QTest::qWait(300);
    saveScreen(window, QStringLiteral("calendar-month"));

    // Next and Previous in the month view go to the first day of the next month and back.
    const QDate month = shown->focusedDate().date();
    shown->toolbar()->nextButton()->onTap();
    EXPECT_EQ(shown->focusedDate().date(), QDate(month.year(), month.month(), 1).addMonths(1));
    shown->toolbar()->previousButton()->onTap();
    EXPECT_EQ(shown->focusedDate().date(), QDate(month.year(), month.month(), 1));
}

// The program's window is wider than these widths, so a second screen of the running
// container is laid out on its own.
TEST_F(CalendarScreenStart, TheLayoutFollowsTheWidthOfTheScreen)
{
    CalendarScreen shown(test::runningContainer(gate)->providers());
    shown.resize(1000, 800);
    shown.show();
    const auto layOut = [&](int width) {
        shown.resize(width, 800);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return test::spinUntil([&] { return shown.width() == width; }, 5s);
    };
    ASSERT_TRUE(layOut(729));
    EXPECT_TRUE(shown.isWide());
    ASSERT_TRUE(shown.sidePanel());
    EXPECT_TRUE(shown.sideView());
    EXPECT_FALSE(shown.toolbar()->monthTitle());
    ASSERT_TRUE(layOut(728));
    EXPECT_FALSE(shown.isWide());
    EXPECT_FALSE(shown.sidePanel());
    EXPECT_TRUE(shown.toolbar()->monthTitle());
    EXPECT_FALSE(shown.floatingButton()->isVisible());
    ASSERT_TRUE(layOut(448));
    EXPECT_FALSE(shown.isNarrow());
    ASSERT_TRUE(layOut(447));
    EXPECT_TRUE(shown.isNarrow());
    EXPECT_TRUE(shown.floatingButton()->isVisible());
}

// The toolbar's and the side month header's buttons keep their own square size in the
// middle of their bar, whatever its height: 24 by 24, and the calendars button 32 by 32 in
// the narrow layout.
TEST_F(CalendarScreenStart, TheToolbarButtonsAreSquaresInTheMiddleOfTheBar)
{
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isVisible() && screen()->toolbar(); }, 10s));
    struct Case {
        int width;
        const char *button;
        int side;
    };
    const Case cases[] = {{1000, "calendarTodayButton", 24},     {1000, "calendarPreviousButton", 24},
                          {1000, "calendarNextButton", 24},      {1000, "calendarVisibilityButton", 24},
                          {1000, "calendarViewMenu", 24},        {440, "calendarVisibilityButton", 32},
                          {440, "calendarNextButton", 24},       {1000, "miniMonthPrevious", 24},
                          {1000, "miniMonthNext", 24}};
    CalendarScreen shown(test::runningContainer(gate)->providers());
    shown.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.button)).arg(c.width).toStdString());
        shown.resize(c.width, 800);
        ASSERT_TRUE(test::spinUntil([&] { return shown.width() == c.width && shown.toolbar(); }, 5s));
        QWidget *button = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            button = nullptr;
            for (QWidget *found : shown.findChildren<QWidget *>(QLatin1String(c.button)))
                if (found->isVisible())
                    button = found;
            return button != nullptr;
        }, 5s));
        QWidget *bar = button->parentWidget();
        EXPECT_EQ(button->size(), QSize(c.side, c.side));
        const int middle = button->mapTo(bar, button->rect().center()).y();
        EXPECT_NEAR(middle, bar->height() / 2, 1);
    }
}

TEST_F(CalendarScreenStart, TheHomePaneShowsTheDemonstrationTasksWithTheEvents)
{
    test::pressWithControl(window, Qt::Key_1);
    ASSERT_EQ(shellNotifiers().currentTab.value(), TabType::home);
    CalendarPane *pane = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (CalendarPane *candidate : window.findChildren<CalendarPane *>()) {
            if (candidate->tab() == TabType::home && candidate->isVisible())
                pane = candidate;
        }
        return pane != nullptr;
    }, 10s));
    int tasks = 0;
    int events = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        tasks = events = 0;
        const auto &items = pane->dataSource().appointments;
        for (qsizetype i = 0; items && i < items->size(); ++i)
            (pane->dataSource().factsAt(i).linkedEvent ? events : tasks) += 1;
        return tasks > 0 && events > 0 && pane->view() && !pane->view()->state().visibleItems().isEmpty();
    }, 15s)) << tasks << " tasks, " << events << " events";
    QTest::qWait(300);
    saveScreen(window, QStringLiteral("home-pane-week"));
    EXPECT_TRUE(pane->toolbar() && pane->toolbar()->monthTitle());
}

// The tour's mail step moves the home pane to the demonstration time and opens the sample
// mail task's popup at its tile; the step announced again opens nothing more.
TEST_F(CalendarScreenStart, TheTourMailStepOpensTheSampleTaskInTheHomePane)
{
    test::pressWithControl(window, Qt::Key_1);
    CalendarPane *pane = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (CalendarPane *candidate : window.findChildren<CalendarPane *>()) {
            if (candidate->tab() == TabType::home && candidate->isVisible())
                pane = candidate;
        }
        return pane && pane->dataSource().appointments && !pane->dataSource().appointments->isEmpty();
    }, 15s));
    const auto popups = [&] {
        QList<task::TaskDetailPopup *> shown;
        for (task::TaskDetailPopup *popup : window.findChildren<task::TaskDetailPopup *>())
            if (popup->isVisible() && !popup->isDiscarded())
                shown << popup;
        return shown;
    };
    ASSERT_TRUE(popups().isEmpty());
    for (int round = 0; round < 2; ++round)
        shellNotifiers().currentShowcaseKey.setValue(QStringLiteral("taskLinkedMailShowcaseKey"));
    ASSERT_TRUE(test::spinUntil([&] { return !popups().isEmpty(); }, 10s));
    test::spin(500ms);
    const QList<task::TaskDetailPopup *> shown = popups();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->titleField()->toPlainText(), QStringLiteral("Reply to Priya about the contract renewal"));
    // The sample task's day: the samples' Saturday, the latest on or before today.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(pane->focusedDate().date(), today.addDays(-(today.dayOfWeek() % 7 + 1) % 7));
}

} // namespace

// Analytics reports of the running program go to a local peer: the program's assets with
// a configuration that carries a token.
class ReportedAnalytics {
public:
    explicit ReportedAnalytics(const QString &assets) : m_previous(AssetBundle::instance().root())
    {
        QDir root(m_home.path());
        root.mkpath(QStringLiteral("assets/config"));
        QDirIterator entries(assets + QStringLiteral("/assets"), QDir::AllEntries | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            const QString path = entries.next();
            if (entries.fileName() != QLatin1String("config"))
                QFile::link(path, root.filePath(QStringLiteral("assets/") + entries.fileName()));
        }
        QFile shipped(assets + QStringLiteral("/assets/config/config.json"));
        shipped.open(QIODevice::ReadOnly);
        QJsonObject config = QJsonDocument::fromJson(shipped.readAll()).object();
        config.insert(QStringLiteral("mixpanelToken"), QStringLiteral("tok"));
        QFile written(root.filePath(QStringLiteral("assets/config/config.json")));
        written.open(QIODevice::WriteOnly);
        written.write(QJsonDocument(config).toJson());
        written.close();
        AssetBundle::instance().setRoot(m_home.path());
        AssetBundle::instance().clearCache();
        m_previousUrl = analyticsBaseUrl();
        setAnalyticsBaseUrl(m_peer.baseUrl());
    }
    ~ReportedAnalytics()
    {
        setAnalyticsBaseUrl(m_previousUrl);
        AssetBundle::instance().setRoot(m_previous);
        AssetBundle::instance().clearCache();
    }

    // The names of the events reported so far.
    QStringList events() const
    {
        QStringList names;
        for (const test::AnalyticsPeer::Received &received : m_peer.received())
            if (received.path.endsWith(QStringLiteral("/track")))
                names.append(QJsonDocument::fromJson(received.json).object().value(QStringLiteral("event")).toString());
        return names;
    }

private:
    test::TempHome m_home;
    test::AnalyticsPeer m_peer;
    QString m_previous;
    QUrl m_previousUrl;
};

// "Go to Day View" of a day's preview card stores the day view and shows the day, on the
// calendar tab and in the home pane, and reports no change of view: only the view menus do.
TEST_F(CalendarScreenStart, GoToDayViewStoresTheDayViewAndReportsNoViewChange)
{
    CalendarPane *pane = homePane();
    ASSERT_TRUE(pane);
    CalendarScreen *shown = screen();
    ReportedAnalytics analytics(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    const auto stored = [&] { return providers().read(localPrefControllerProvider).valueOrNull(); };
    ASSERT_TRUE(stored());
    const QDateTime day(QDate::currentDate().addDays(9), QTime(9, 30));

    shown->goToDayViewFromPreview(day);
    pane->goToDayViewFromPreview(day);
    ASSERT_TRUE(test::spinUntil([&] {
        return stored()->calendarTypeIndex == 0 && stored()->inboxCalendarTypeIndex == 0 &&
               shown->calendarType() == CalendarType::day && pane->calendarType() == CalendarType::day;
    }, 5s));
    EXPECT_EQ(shown->mainController().displayDate().value_or(QDateTime()).date(), day.date());
    EXPECT_EQ(pane->focusedDate().date(), day.date());
    test::spin(500ms);
    EXPECT_FALSE(analytics.events().contains(QStringLiteral("calendar_view_change"))) << qPrintable(analytics.events().join(", "));
    EXPECT_FALSE(analytics.events().contains(QStringLiteral("home_view_change"))) << qPrintable(analytics.events().join(", "));

    // The view menus do report, through the same peer.
    ASSERT_TRUE(shown->selectCalendarType(CalendarType::week));
    ASSERT_TRUE(pane->selectPaneCalendarType(CalendarType::week));
    EXPECT_TRUE(test::spinUntil([&] {
        return analytics.events().contains(QStringLiteral("calendar_view_change")) &&
               analytics.events().contains(QStringLiteral("home_view_change"));
    }, 5s)) << qPrintable(analytics.events().join(", "));
}

// In the narrow layout a line 2 px high lies along the toolbar's bottom edge, across its
// width, and shows the tab's event load; wider layouts have none. The screen's own first
// load, which fetches nothing signed out, ends the loading it raised.
TEST_F(CalendarScreenStart, TheNarrowTabShowsItsEventLoadOnALineUnderTheToolbar)
{
    CalendarScreen shown(providers());
    shown.resize(447, 700);
    shown.show();
    ASSERT_TRUE(test::spinUntil([&] { return shown.isLoaded() && shown.isNarrow() && shown.toolbar(); }, 15s));
    LoadState &load = shellNotifiers().loads.calendarTabEvents;
    EXPECT_TRUE(test::spinUntil([&] { return load.loading.value() == std::optional<bool>(false); }, 5s))
        << "the first load left the line loading";
    ui::LoadStatusLine *line = shown.progressLine();
    ASSERT_TRUE(line);
    ASSERT_TRUE(test::spinUntil([&] { return shown.toolbar()->width() == shown.width(); }, 5s));
    EXPECT_EQ(line->parentWidget(), shown.toolbar());
    EXPECT_EQ(line->geometry(), QRect(0, shown.toolbar()->height() - 2, shown.toolbar()->width(), 2));
    EXPECT_TRUE(line->isVisible());

    load.begin();
    EXPECT_EQ(line->content(), ui::LoadStatusLine::Content::shimmer);
    load.end(false);
    EXPECT_EQ(line->content(), ui::LoadStatusLine::Content::result);
    EXPECT_EQ(line->resultColour(), QColor(0xF4, 0x43, 0x36));

    // A new month gives a new toolbar, with its own line.
    shown.moveCalendarTo(QDateTime(QDate::currentDate().addMonths(2), QTime(9, 0)));
    ASSERT_TRUE(shown.progressLine());
    EXPECT_EQ(shown.progressLine()->parentWidget(), shown.toolbar());
    EXPECT_EQ(shown.progressLine()->content(), ui::LoadStatusLine::Content::result);

    shown.resize(600, 700);
    ASSERT_TRUE(test::spinUntil([&] { return !shown.isNarrow(); }, 5s));
    EXPECT_FALSE(shown.progressLine());
}

// Each return of the application to the foreground moves the home pane to the date of a
// pending calendar notification that is not on screen.
TEST_F(CalendarScreenStart, TheHomePaneLooksForAPendingNotificationWhenTheAppComesBack)
{
    CalendarPane *pane = homePane();
    ASSERT_TRUE(pane);
    const std::shared_ptr<LocalPrefController> prefs = providers().notifier(localPrefControllerProvider);
    const QDateTime target(QDate::currentDate().addDays(40), QTime(10, 7));
    LocalPrefUpdate update;
    update.notificationPayload = QMap<QString, QString>{{QStringLiteral("type"), QStringLiteral("gcal")},
                                                        {QStringLiteral("date"), QString::number(target.toMSecsSinceEpoch())}};
    test::runAsync(prefs->update(update));
    ASSERT_TRUE(test::spinUntil([&] { return pane->focusedDate().date() == target.date(); }, 5s));

    // Once the pane's loads have settled nothing else moves it.
    ASSERT_TRUE(test::spinUntil([&] { return pane->isLoaded(); }, 10s));
    test::spin(500ms);
    pane->goToToday();
    test::spin(1s);
    ASSERT_EQ(pane->focusedDate().date(), QDate::currentDate()) << "the pane went back without a return";
    ui::AppLifecycleWatcher *watcher = pane->lifecycleWatcher();
    ASSERT_TRUE(watcher);
    watcher->onLeft();
    test::spin(300ms);
    EXPECT_EQ(pane->focusedDate().date(), QDate::currentDate()) << "leaving moves nothing";
    watcher->onResumed();
    ASSERT_TRUE(test::spinUntil([&] { return pane->focusedDate().date() == target.date(); }, 2s));
    EXPECT_EQ(pane->focusedDate().time(), QTime(10, 0));

    LocalPrefUpdate cleared;
    cleared.notificationPayload = QMap<QString, QString>();
    test::runAsync(prefs->update(cleared));
}

// The program's copy of a task dropped with Alt: a new task at the new times, with an id
// of its own, not done and out of any series, beside the unchanged original.
TEST_F(CalendarScreenStart, AnAltCopiedPaneTaskIsANewTaskBesideTheOriginal)
{
    ASSERT_TRUE(homePane());
    const std::shared_ptr<calendar_view::CalendarTaskHooks> hooks = providers().read(calendar_view::calendarTaskHooksProvider);
    ASSERT_TRUE(hooks && hooks->copyTask);
    const auto list = providers().notifier(calendarTaskListControllerProvider);
    std::optional<TaskEntity> original;
    for (const TaskEntity &task : list->tasks())
        if (!task.linkedEvent && task.id && taskStartAt(task) && taskEndAt(task) && !task.rrule && !original)
            original = task;
    ASSERT_TRUE(original) << "no plain demonstration task";
    const qsizetype before = list->tasks().size();
    const QDateTime start(QDate::currentDate().addDays(3), QTime(14, 15));
    const QDateTime end = start.addSecs(45 * 60);
    hooks->copyTask(QVariant::fromValue(*original), start, end, false, TabType::home, CalendarTaskEditSourceType::drag,
                    *taskStartAt(*original), *taskEndAt(*original));
    std::optional<TaskEntity> copy;
    ASSERT_TRUE(test::spinUntil([&] {
        for (const TaskEntity &task : list->tasks())
            if (task.id != original->id && task.title == original->title && taskStartAt(task) == start)
                copy = task;
        return copy.has_value();
    }, 5s));
    EXPECT_EQ(list->tasks().size(), before + 1);
    EXPECT_EQ(taskEndAt(*copy), end);
    EXPECT_EQ(copy->status, TaskStatus::none);
    EXPECT_FALSE(copy->rrule);
    EXPECT_FALSE(copy->recurringTaskId);
    EXPECT_FALSE(copy->occurrenceStart);
    bool originalKept = false;
    for (const TaskEntity &task : list->tasks())
        if (task.id == original->id)
            originalKept = taskStartAt(task) == taskStartAt(*original) && taskEndAt(task) == taskEndAt(*original);
    EXPECT_TRUE(originalKept);
}

// The calendar reads from the program's device record what its popups and the pane's next
// item follow: the stored pixel ratio and the kind of item created last.
TEST_F(CalendarScreenStart, TheCalendarReadsThePixelRatioAndTheLastCreatedKindFromTheDeviceRecord)
{
    const std::shared_ptr<LocalPrefController> prefs = providers().notifier(localPrefControllerProvider);
    LocalPrefUpdate update;
    update.devicePixelRatio = 2.0;
    update.inboxLastCreateEventType = InboxLastCreateEventType::task;
    test::runAsync(prefs->update(update));
    std::optional<CalendarLocalSettings> read = readLocalSettings(providers());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->devicePixelRatio, 2.0);
    EXPECT_EQ(read->inboxLastCreateEventType, QStringLiteral("task"));
    update.inboxLastCreateEventType = InboxLastCreateEventType::calendar;
    test::runAsync(prefs->update(update));
    read = readLocalSettings(providers());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->inboxLastCreateEventType, QStringLiteral("calendar"));
}

// Today, Previous and Next read as one segmented control: the fill reaches the corners
// where two buttons meet and is rounded only on the group's outer corners.
TEST_F(CalendarScreenStart, TheNavigationGroupIsRoundedOnlyOnItsOuterCorners)
{
    while (window.routes().size() > 1)
        window.pop();
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isVisible() && screen()->toolbar(); }, 10s));
    const auto shown = [&](const char *name) -> QWidget * {
        for (QWidget *found : screen()->toolbar()->findChildren<QWidget *>(QLatin1String(name)))
            if (found->isVisible())
                return found;
        return nullptr;
    };
    struct Case {
        const char *button;
        bool leftSquare;
        bool rightSquare;
    };
    const Case cases[] = {{"calendarTodayButton", false, true},
                          {"calendarPreviousButton", true, true},
                          {"calendarNextButton", true, false}};
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QWidget *button = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (button = shown(c.button)) != nullptr; }, 5s));
        QWidget *bar = button->parentWidget();
        const QImage image = bar->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRect box(button->mapTo(bar, QPoint(0, 0)) * ratio, button->size() * ratio);
        const QColor fill = image.pixelColor(box.center().x(), box.top());
        const QColor behind = image.pixelColor(box.center().x(), box.top() - qRound(3 * ratio));
        ASSERT_GT(distance(fill, behind), 12) << "the button's fill stands out from the bar";
        for (const bool right : {false, true}) {
            const int x = right ? box.right() : box.left();
            for (const int y : {box.top(), box.bottom()}) {
                const QColor corner = image.pixelColor(x, y);
                if (right ? c.rightSquare : c.leftSquare)
                    EXPECT_LE(distance(corner, fill), 6) << "a corner inside the group is square at " << x << "," << y;
                else
                    EXPECT_GT(distance(corner, fill), distance(fill, behind) / 2) << "an outer corner is rounded at " << x << "," << y;
            }
        }
    }
}

// A hint shown over a toolbar button goes once the button opens its menu or its panel,
// instead of standing over what opened.
TEST_F(CalendarScreenStart, AButtonsHintGoesWhenItOpensItsPopup)
{
    while (window.routes().size() > 1)
        window.pop();
    test::pressWithControl(window, Qt::Key_5);
    ASSERT_TRUE(test::spinUntil([&] { return screen() && screen()->isVisible() && screen()->toolbar(); }, 10s));
    for (const char *name : {"calendarViewMenu", "calendarVisibilityButton"}) {
        SCOPED_TRACE(name);
        auto *anchor = screen()->toolbar()->findChild<ui::PopupAnchor *>(QLatin1String(name));
        ASSERT_TRUE(anchor && anchor->button());
        ui::QuorinButton *button = anchor->button();
        const auto hintShown = [&] {
            return button->tooltip() && button->tooltip()->box() && button->tooltip()->box()->isVisible()
                   && button->tooltip()->box()->fadeOpacity() > 0;
        };
        // What the box follows: a pointer that leaves and comes back within its fade
        // hides the box for a moment, not the hint.
        const auto hintWanted = [&] { return button->tooltip() && button->tooltip()->controller()->isShow(); };
        // The dialogs of the start may still be fading out over the tab: the pointer comes
        // again, as a hand does, until the hint shows.
        ASSERT_TRUE(test::spinUntil([&] {
            // A start dialog that came late (on a loaded machine) covers the tab.
            while (window.routes().size() > 1)
                window.pop();
            QTest::mouseMove(&window, button->mapTo(&window, QPoint(-6, button->height() / 2)));
            QTest::mouseMove(button, button->rect().center());
            return test::spinUntil(hintShown, 700ms);
        }, 10s)) << "hovering the button shows its hint";
        // The press holds the pointer on the button (it is not left), the release opens.
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        EXPECT_FALSE(hintWanted()) << "the hint goes with the press";
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        ASSERT_TRUE(test::spinUntil([&] { return anchor->openRoute() != nullptr; }, 3s)) << "the button opens its popup";
        test::spin(400ms);
        EXPECT_FALSE(hintWanted() || hintShown()) << "the hint stays gone over the open popup";
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        test::spinUntil([&] { return anchor->openRoute() == nullptr; }, 2s);
        QTest::mouseMove(&window, QPoint(5, window.height() - 5));
    }
}
