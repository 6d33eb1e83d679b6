/*
 * Drives the program's whole window through the life of one task and checks each stage by what the
 * widgets and list rows report. The test starts the program on a temporary home, adds a weekly
 * task through the list's form, gives its series a reminder, ticks it done and undone, and opens
 * the popups before changing zoom and theme. The steps build on each other: the row index found
 * after saving is refreshed by later lookups and used for the ticks and the size check, so no step
 * can be moved alone. Results that arrive later are awaited by running the event loop until a
 * condition holds.
 */
#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/features/task/ui/task_detail_screen.h"
#include "app/features/task/ui/task_edit_dialog.h"
#include "app/features/task/ui/task_editor_popup.h"
#include "app/features/task/ui/task_form.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_tab.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/dialogs.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// The start gates of a program without a web runtime or a signed-in user (the sign-in
// prompt, the web runtime notice) stand over the tab in this headless run: they are closed
// as a click beside them would, so that each picture shows the step.
void closeStartGates(ui::RootHost &window)
{
    // The first route is left out because it carries the tab itself. The shortened list is a
    // separate one, so closing a route does not disturb the loop.
    for (ui::Route *route : window.routes().mid(1)) {
        const QString name = route->page() ? QString::fromLatin1(route->page()->metaObject()->className()) : QString();
        // A route holding one of these widgets was opened by the test and must stay. A new kind of
        // popup has to be added here, or the next picture step closes it.
        const bool ours = route->findChild<task::TaskDetailPopup *>() || route->findChild<task::TaskEditorPopup *>()
                          || route->findChild<calendar_editor::RecurringEditDialog *>();
        if (!ours && !route->isClosed())
            route->close();
    }
    QCoreApplication::processEvents();
}

// Pictures of each step go to QUORIN_WALKTHROUGH_DIR when it is set.
void grabStep(ui::RootHost &window, const QString &name)
{
    // Runs before the directory check, so a run without pictures closes the same gates and spends
    // the same time in the event loop as a run with them.
    closeStartGates(window);
    test::spin(std::chrono::milliseconds(200));
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    // Creates missing parent directories too, and succeeds when the directory is already there.
    QDir().mkpath(dir);
    window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Returns a copy of the first row's task whose display title matches, so the result stays usable
// after the list rebuilds its rows. Rows without a task are passed over. The index is written only
// on a match; a failed lookup leaves the caller's old value.
std::optional<TaskEntity> rowTask(task::TaskTab *tab, const QString &title, int *index = nullptr)
{
    const QList<task::TaskListRow> &rows = tab->listPane()->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].task && taskDisplayTitle(*rows[i].task) == title) {
            if (index)
                *index = i;
            return rows[i].task;
        }
    }
    return std::nullopt;
}

// The colour the window shows in the middle of `widget`'s lower part.
QColor shownColor(ui::RootHost &window, QWidget *widget)
{
    // The whole window is drawn, so the colour is that of whatever lies on top at that point. For
    // a widget of 400 by 200 the point is (200, 150) in its own coordinates, then moved into the
    // window's.
    const QImage image = window.grab().toImage();
    const QPoint point = widget->mapTo(&window, QPoint(widget->width() / 2, widget->height() * 3 / 4));
    return image.pixelColor(point);
}

} // namespace

// The signed-out demonstration workspace as a new user walks it: the task tab, a new
// task with a date, a weekly repetition and a reminder, done and undone; then zoom and
// theme changed with the tab and the edit dialog open.
TEST(TaskWalkthrough, ANewUserMakesATaskAndTheScreensFollowZoomAndTheme)
{
    // Locals are destroyed in reverse order, so the temporary home outlives the window, the
    // plugins and the modules declared below.
    test::TempHome home;
    test::SourceTreeProgram surroundings;

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    window.resize(1400, 900);
    // Start-up counts as finished when the container runs and a task tab exists. On a timeout the
    // splash's failure text becomes the message.
    ASSERT_TRUE(test::spinUntil([&] {
        return test::runningContainer(gate) && !window.findChildren<task::TaskTab *>().isEmpty();
    }, 20s)) << qPrintable(gate->splash()->failureText());
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();
    test::spin(300ms);
    closeStartGates(window);

    // 1. Ctrl+2: the task tab with the demonstration tasks.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    // The keys go to the focused widget, or to the window when nothing has focus.
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, Qt::Key_2, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
    task::TaskTab *tab = window.findChildren<task::TaskTab *>().first();
    // Some rows carry no task, so this count only tells that the list has filled, not how many
    // tasks it has.
    ASSERT_TRUE(test::spinUntil([&] { return tab->listPane()->rows().size() > 5; }, 10s));
    grabStep(window, QStringLiteral("01-task-tab"));

    // 2. "+ Add task" opens the form; a title is typed.
    const int addRow = tab->listPane()->rowIndexOf(QStringLiteral("topAddTask"));
    ASSERT_GE(addRow, 0);
    tab->listPane()->pressRow(addRow, task::TaskRowPart::addLine);
    ASSERT_TRUE(test::spinUntil([&] { return tab->listPane()->taskForm() != nullptr; }, 2s));
    auto *form = qobject_cast<task::TaskForm *>(tab->listPane()->taskForm());
    ASSERT_NE(form, nullptr);
    QTextEdit *titleField = form->titleField();
    ASSERT_NE(titleField, nullptr);
    titleField->setFocus();
    QTest::keyClicks(titleField, QStringLiteral("Renew library card"));
    grabStep(window, QStringLiteral("02-form-with-title"));

    // 3. A date and time, then a weekly repetition.
    form->setTime();
    ASSERT_TRUE(form->start().has_value());
    form->chooseRepeat(RecurrenceOptionType::weeklyByWeekDay);
    ASSERT_TRUE(form->rule().has_value());
    grabStep(window, QStringLiteral("03-form-dated-weekly"));
    form->save();
    int index = -1;
    // The saved task reaches the list later, so the lookup is repeated for up to five seconds. The
    // successful try also sets the index that the next steps open and press.
    ASSERT_TRUE(test::spinUntil([&] { return rowTask(tab, QStringLiteral("Renew library card"), &index).has_value(); }, 5s));
    const TaskEntity made = *rowTask(tab, QStringLiteral("Renew library card"));
    EXPECT_TRUE(made.rrule.has_value());
    EXPECT_EQ(taskDisplayStart(made).date(), QDate::currentDate());
    grabStep(window, QStringLiteral("04-task-in-list"));

    // 4. Its details: a reminder ten minutes before, saved for all tasks of the series.
    tab->openTaskItem(tab->listPane()->rows()[index].key);
    task::TaskDetailScreen *details = nullptr;
    // The search also finds hidden screens, so visibility is checked as well. Each try looks the
    // pointer up anew and leaves it set for the lines below.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto screens = window.findChildren<task::TaskDetailScreen *>();
        details = screens.isEmpty() ? nullptr : screens.first();
        return details && details->isVisible();
    }, 5s));
    // The chip appears on the screen at once, while the list row gets the reminder only after the
    // scope question is confirmed.
    details->addReminderOption(TaskReminderOptionType::tenMinutesBefore);
    EXPECT_EQ(details->reminderChipTexts(), QStringList{QStringLiteral("10 minutes before")});
    grabStep(window, QStringLiteral("05-details-reminder"));
    details->saveRecurringChanges();
    calendar_editor::RecurringEditDialog *question = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        const auto dialogs = window.findChildren<calendar_editor::RecurringEditDialog *>();
        question = dialogs.isEmpty() ? nullptr : dialogs.first();
        return question && question->isVisible();
    }, 5s));
    grabStep(window, QStringLiteral("06-scope-question"));
    // The scope has to be picked before confirming, since the confirmation is what lets the save
    // go on.
    question->choose(calendar_editor::RecurringEditScope::all);
    question->confirm();
    // The index is looked up again with each try, because a save may rebuild or reorder the rows
    // and the next press goes by position.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = rowTask(tab, QStringLiteral("Renew library card"), &index);
        return task && task->reminders && task->reminders->size() == 1;
    }, 5s));
    grabStep(window, QStringLiteral("07-saved-with-reminder"));

    // 5. Done from its row's box, and undone with a second press.
    tab->listPane()->pressRow(index, task::TaskRowPart::doneBox);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = rowTask(tab, QStringLiteral("Renew library card"), &index);
        return task && task->status == TaskStatus::done;
    }, 5s));
    grabStep(window, QStringLiteral("08-done"));
    test::spin(300ms);
    tab->listPane()->pressRow(index, task::TaskRowPart::doneBox);
    // An undone task goes back to the status none; the index is refreshed here for the last time
    // and serves the row height check below.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto task = rowTask(tab, QStringLiteral("Renew library card"), &index);
        return task && task->status == TaskStatus::none;
    }, 5s));
    grabStep(window, QStringLiteral("09-undone"));

    // 6. The task's popup, as the calendar pane opens it beside a tile.
    const TaskEntity shown = *rowTask(tab, QStringLiteral("Renew library card"));
    task::TaskPopupPlace place;
    place.anchor = tab;
    place.anchorRect = QRect(380, 160, 120, 40);
    QPointer<ui::DismissBarrierRoute> popupRoute =
        task::showTaskDetailPopup(providers, place, shown, taskDisplayStart(shown), TabType::home,
                                  CalendarTaskEditSourceType::editOriginal);
    ASSERT_TRUE(popupRoute);
    auto *popup = popupRoute->findChild<task::TaskDetailPopup *>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->reminderChipTexts(), QStringList{QStringLiteral("10 minutes before")});
    EXPECT_EQ(popup->statusText(), QStringLiteral("Mark done"));
    grabStep(window, QStringLiteral("10-task-popup"));
    // Cancelled explicitly because closeStartGates spares routes with a detail popup, so it would
    // otherwise stand in the following pictures.
    popup->cancel();
    QCoreApplication::processEvents();

    // 7. The editor popup (its task side is the edit dialog) over the tab; zoom and theme
    //    change while both are open.
    task::TaskEditorPopupInputs inputs;
    // Start and end are the same local midnight, so the input names a day but no span of time.
    inputs.start = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::LocalTime);
    inputs.end = inputs.start;
    inputs.tabType = TabType::task;
    inputs.suggestedTitle = QStringLiteral("Quarterly report");
    QPointer<ui::ModalDialogRoute> dialog = task::showTaskEditorPopup(providers, inputs);
    ASSERT_TRUE(dialog);
    auto *editDialog = dialog->findChild<task::TaskEditDialog *>();
    ASSERT_NE(editDialog, nullptr);
    grabStep(window, QStringLiteral("11-edit-dialog"));
    // Sizes are taken before the zoom changes and later compared only by direction, so the test
    // does not depend on exact pixels.
    const int titleWidthBefore = editDialog->titleField()->width();
    const int rowHeightBefore = tab->listPane()->rowRect(index).height();
    const double zoomBefore = ui::UiMetrics::instance().zoom();
    ui::UiMetrics::instance().setZoom(1.25);
    QCoreApplication::processEvents();
    EXPECT_GT(tab->listPane()->rowRect(index).height(), rowHeightBefore) << "the list follows the zoom";
    EXPECT_GT(editDialog->titleField()->width(), titleWidthBefore) << "the dialog follows the zoom";
    grabStep(window, QStringLiteral("12-zoomed"));
    test::spin(300ms);
    // The light colours are read after zooming, so both readings share one layout and differ only
    // by theme.
    const QColor dialogLight = shownColor(window, editDialog);
    const QColor listLight = window.grab().toImage().pixelColor(150, 600); // the sidebar, beside the dialog
    const ui::ThemeMode themeBefore = ui::UiGlobals::themeMode();
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    test::spin(300ms);
    EXPECT_TRUE(ui::isDarkMode());
    const QColor dialogDark = shownColor(window, editDialog);
    const QColor listDark = window.grab().toImage().pixelColor(150, 600);
    // Strictly darker is required, so the run has to begin in a light theme.
    EXPECT_LT(listDark.lightness(), listLight.lightness()) << "the list follows the theme";
    EXPECT_LT(dialogDark.lightness(), dialogLight.lightness()) << "the dialog follows the theme";
    grabStep(window, QStringLiteral("13-zoomed-dark"));

    // Zoom and theme belong to the whole process, so they are put back for tests that run after
    // this one.
    ui::UiGlobals::setThemeMode(themeBefore);
    ui::UiMetrics::instance().setZoom(zoomBefore);
    // The order matters: overlays are popped down to the first route, widgets waiting for deferred
    // deletion are destroyed, and only then does the gate go, while the window, plugins and
    // modules it was started with still exist.
    while (window.routes().size() > 1)
        window.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gate;
}
