#include "app/core/flags/shell_notifiers.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_sidebar.h"
#include "app/features/task/ui/task_tab.h"
#include "app/features/task/ui/task_tab_prefs.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/ui_metrics.h"
#include "tests/features/task/task_controller_fixture.h"
#include "app/ui/app_fonts.h"
#include "app/ui/app_icons.h"
#include "app/ui/root_host.h"
#include "app/ui/tooltip_overlay.h"
#include "app/ui/ui_globals.h"
#include "tests/support/build_paths.h"
#include "tests/support/theme_shots.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

using namespace quorin;
using namespace quorin::task;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

QDateTime at(int dayOffset, int hour, int minute = 0)
{
    return QDateTime(QDate::currentDate().addDays(dayOffset), QTime(hour, minute), Qt::LocalTime);
}

QDateTime midnight(int dayOffset)
{
    return QDate::currentDate().addDays(dayOffset).startOfDay(Qt::LocalTime);
}

// The inline form as the pane sees it: a widget of a fixed height that counts its resets.
class TestForm : public QWidget {
public:
    TestForm(std::optional<QDateTime> date, QWidget *parent) : QWidget(parent), lastDate(date) {}
    QSize sizeHint() const override { return QSize(300, 90); }
    std::optional<QDateTime> lastDate;
    int resets = 0;
};

class TaskTabTest : public TaskControllerFixture {
protected:
    void SetUp() override
    {
        TaskControllerFixture::SetUp();
        static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
        ASSERT_GT(fonts, 0);
        ui::setAssetsDir(quorin::test::buildPath("QUORIN_ASSETS_DIR"));
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        ui::UiMetrics::instance().setZoom(1.0);
        resetShellGlobals();
        shellNotifiers().currentTab.setValue(TabType::task);
        root = std::make_unique<ui::RootHost>();
        root->resize(1100, 760);
        ui::UiGlobals::setRootHost(root.get());
        root->show();
        prefs = container->read(taskTabPrefsProvider);
        prefs->storeSidebarWidth = [this](double width) { storedSidebar.append(width); };
        prefs->storeDetailWidth = [this](double width) { storedDetail.append(width); };
        prefs->completedTaskOption = [this] { return completedOption; };
    }
    void TearDown() override
    {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TaskControllerFixture::TearDown();
    }

    TaskPaneSlots testSlots()
    {
        TaskPaneSlots slots;
        slots.makeTaskForm = [this](std::optional<QDateTime> date, std::optional<QColor>, std::function<void()> onClose,
                                    QWidget *parent) {
            auto *form = new TestForm(date, parent);
            form->setObjectName(QStringLiteral("testTaskForm"));
            ++formsMade;
            closeForm = onClose;
            return form;
        };
        slots.resetTaskForm = [](QWidget *form, std::optional<QDateTime> date) {
            auto *test = static_cast<TestForm *>(form);
            ++test->resets;
            test->lastDate = date;
        };
        slots.makeTaskDetail = [](const TaskEntity &task, std::function<void()>, bool, QWidget *parent) {
            return new QLabel(taskDisplayTitle(task).value_or(QString()), parent);
        };
        return slots;
    }

    // The controller loads `tasks` from the backend, then the tab opens.
    TaskTab *openTab(const TaskList &tasks, TaskPaneSlots slots)
    {
        remote->seed(tasks);
        remote->nextAnswer = tasks;
        runAsync(taskList->refresh());
        tab = new TaskTab(*container, std::move(slots));
        root->pushPage(tab, QStringLiteral("/"));
        spin(150); // the first layout and frames
        return tab;
    }
    void spin(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool settleFor(const std::function<bool()> &done) { return spinUntil(done, 1s); }

    QStringList rowKeys() const
    {
        QStringList keys;
        for (const TaskListRow &row : tab->listPane()->rows())
            keys.append(row.key);
        return keys;
    }
    QWidget *viewport() const { return tab->listPane()->listView()->listArea()->viewport(); }

    std::unique_ptr<ui::RootHost> root;
    std::shared_ptr<TaskTabPrefs> prefs;
    std::optional<QString> completedOption;
    QList<double> storedSidebar;
    QList<double> storedDetail;
    int formsMade = 0;
    std::function<void()> closeForm;
    TaskTab *tab = nullptr;
};

// A row whose visible pixels hold something besides the list's background.
int inkPixels(const QImage &image, const QRect &rect, const QColor &background)
{
    int ink = 0;
    for (int y = std::max(0, rect.top()); y < std::min(image.height(), rect.bottom()); ++y) {
        for (int x = std::max(0, rect.left()); x < std::min(image.width(), rect.right()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                    std::abs(pixel.blue() - background.blue()) > 60)
                ++ink;
        }
    }
    return ink;
}

} // namespace

TEST_F(TaskTabTest, ListShowsTheControllersTasksInSectionsAsPaintedRows)
{
    const TaskEntity today = timedTask(QStringLiteral("t-today"), at(0, 9), QStringLiteral("Pay the rent"));
    const TaskEntity overdue = timedTask(QStringLiteral("t-late"), at(-2, 9), QStringLiteral("File the taxes"));
    TaskEntity undated = timedTask(QStringLiteral("t-undated"), at(0, 9), QStringLiteral("Read the book"));
    undated.startAt.reset();
    undated.endAt.reset();
    openTab({today, overdue, undated}, testSlots());

    const QStringList keys = rowKeys();
    ASSERT_GE(keys.size(), 5);
    EXPECT_EQ(keys.mid(0, 4), (QStringList{"topAddTask", "t-undated", "t-late", "t-today"}));
    EXPECT_EQ(keys[4], taskKeyDateText(midnight(1))) << "tomorrow is an empty day section";
    // The view holds exactly these rows, painted: there are no row widgets.
    QStringList viewKeys;
    for (const ui::ListSection &item : tab->listPane()->listView()->items())
        viewKeys.append(item.key);
    EXPECT_EQ(viewKeys, keys);
    EXPECT_LE(viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 1)
        << "no widget per row: at most the load-more footer";

    const QImage image = viewport()->grab().toImage();
    const QColor background = ui::themeSurfaceColor();
    const int todayRow = tab->listPane()->rowIndexOf(QStringLiteral("t-today"));
    const QRect rowRect = tab->listPane()->rowRect(todayRow);
    EXPECT_GT(rowRect.height(), 40);
    EXPECT_GT(inkPixels(image, rowRect, background), 200) << "the row's heading, box and title are painted";

    // The controller's next list is shown at once.
    taskList->applyPushedDeletion(QStringLiteral("t-late"));
    EXPECT_TRUE(settleFor([&] { return !rowKeys().contains(QStringLiteral("t-late")); }));
}

TEST_F(TaskTabTest, SidebarEntriesAndTodayCount)
{
    auto colored = [](TaskEntity task, const char *hex) {
        task.backgroundColor = QColor(QString::fromLatin1(hex));
        return task;
    };
    TaskEntity done = colored(timedTask(QStringLiteral("done"), at(0, 10)), "#4CAF50");
    done.status = TaskStatus::done;
    const TaskEntity yesterdayOpen = colored(timedTask(QStringLiteral("yesterday"), at(-1, 10)), "#F44336");
    const TaskEntity red1 = colored(timedTask(QStringLiteral("red1"), at(0, 11)), "#F44336");
    const TaskEntity red2 = colored(timedTask(QStringLiteral("red2"), at(0, 12)), "#F44336");
    const TaskEntity offPalette = colored(timedTask(QStringLiteral("off"), at(1, 12)), "#123456");
    TaskEntity overnight = timedTask(QStringLiteral("overnight"), at(-1, 22));
    overnight.endAt = at(0, 2);
    TaskEntity master = recurringTask(QStringLiteral("master"), at(-10, 7), QStringLiteral("FREQ=WEEKLY;COUNT=1"));

    struct Case {
        const char *name;
        TaskList tasks;
        std::optional<QString> option;
        QStringList titles;
        int todayCount;
    };
    const QList<Case> cases{
        {"no tasks", {}, std::nullopt, {"All Tasks", "Today", "Completed"}, 0},
        {"delete option", {}, QStringLiteral("delete"), {"All Tasks", "Today"}, 0},
        {"hide option", {}, QStringLiteral("hide"), {"All Tasks", "Today", "Completed"}, 0},
        {"colours and counts",
         {done, yesterdayOpen, red1, red2, offPalette, overnight, master},
         std::nullopt,
         {"All Tasks", "Today", "Completed", "Red"},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        completedOption = c.option;
        openTab(c.tasks, testSlots());
        const QList<ui::SidebarItem> leaves = tab->sidebar()->tabSidebar()->leaves();
        QStringList titles;
        for (const ui::SidebarItem &item : leaves)
            titles.append(item.shownTitle());
        EXPECT_EQ(titles, c.titles);
        ASSERT_GE(leaves.size(), 2);
        EXPECT_EQ(leaves[1].badgeCount, c.todayCount);
        if (titles.contains(QStringLiteral("Red"))) {
            EXPECT_EQ(leaves.last().key, QStringLiteral("color#F44336"));
            EXPECT_EQ(leaves.last().height, 25);
        }
        TearDown();
    }
}

TEST_F(TaskTabTest, ChoosingALabelClosesTheDetailsAndTheForm)
{
    const TaskEntity task = timedTask(QStringLiteral("t-open"), at(0, 9), QStringLiteral("Book the flight"));
    openTab({task}, testSlots());
    TaskListPane *pane = tab->listPane();

    tab->openNewTaskForm(midnight(1));
    ASSERT_TRUE(settleFor([&] { return pane->taskForm() != nullptr; }));
    pane->pressRow(pane->rowIndexOf(QStringLiteral("t-open")), TaskRowPart::line);
    ASSERT_TRUE(pane->listView()->selectedSection());
    ASSERT_TRUE(pane->listView()->currentDetailsPage());
    EXPECT_TRUE(pane->listView()->currentDetailsPage()->objectName().startsWith(
        QStringLiteral("task_list_task_details_screen_t-open_false")));

    ui::SidebarItem today;
    today.key = QStringLiteral("today");
    today.title = QStringLiteral("Today");
    tab->sidebar()->choose(today);
    EXPECT_EQ(taskList->selectedLabel().value().type, TaskLabelType::today);
    EXPECT_FALSE(pane->listView()->selectedSection()) << "details closed";
    EXPECT_TRUE(settleFor([&] { return pane->taskForm() == nullptr && !tab->newTaskDate(); })) << "form closed";
    EXPECT_EQ(tab->sidebar()->tabSidebar()->selectedKey(), QStringLiteral("today"));

    // An entry that matches no label any more selects the first one.
    ui::SidebarItem gone;
    gone.key = QStringLiteral("color#795548");
    tab->selectTaskLabel(gone);
    EXPECT_EQ(taskList->selectedLabel().value().type, TaskLabelType::all);
}

TEST_F(TaskTabTest, ReopeningTheOpenRowBuildsItsDetailsAfresh)
{
    const TaskEntity task = timedTask(QStringLiteral("t-open"), at(0, 9), QStringLiteral("Book the flight"));
    openTab({task}, testSlots());
    TaskListPane *pane = tab->listPane();
    const int row = pane->rowIndexOf(QStringLiteral("t-open"));
    pane->pressRow(row, TaskRowPart::line);
    QPointer<QWidget> first = pane->listView()->currentDetailsPage();
    ASSERT_TRUE(first);
    pane->pressRow(row, TaskRowPart::line);
    EXPECT_TRUE(pane->reopenFlag());
    ASSERT_TRUE(pane->listView()->currentDetailsPage());
    EXPECT_NE(pane->listView()->currentDetailsPage(), first.data());
    EXPECT_TRUE(pane->listView()->currentDetailsPage()->objectName().endsWith(QStringLiteral("_true")));
}

TEST_F(TaskTabTest, WidthsAreStored100MsAfterTheDividerStops)
{
    openTab({}, testSlots());
    EXPECT_DOUBLE_EQ(tab->sidebarWidth(), TaskTab::kDefaultSidebarWidth) << "no stored width: 180";
    EXPECT_DOUBLE_EQ(tab->listPane()->detailWidth(), TaskListPane::kDefaultDetailWidth);

    // The sidebar's divider is dragged in three steps; the width is stored once, no
    // sooner than 100 ms after the last step.
    QSplitter *splitter = tab->sidePanel()->splitter();
    QElapsedTimer sinceLastMove;
    for (int width : {150, 170, 200}) {
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({width, total - width});
        Q_EMIT splitter->splitterMoved(width, 1);
        sinceLastMove.start();
    }
    EXPECT_TRUE(storedSidebar.isEmpty()) << "nothing while the divider moves";
    ASSERT_TRUE(settleFor([&] { return !storedSidebar.isEmpty(); }));
    EXPECT_GE(sinceLastMove.elapsed(), TaskTab::kWidthSaveDelayMs);
    spin(150);
    ASSERT_EQ(storedSidebar.size(), 1);
    EXPECT_NEAR(storedSidebar.first(), 200, 1);
    EXPECT_NEAR(tab->sidebarWidth(), 200, 1);

    // The details divider the same way, through the list view's resize callback.
    ui::KeyedItemListView *view = tab->listPane()->listView();
    view->onPaneResized(300);
    view->onPaneResized(320);
    sinceLastMove.start();
    EXPECT_TRUE(storedDetail.isEmpty());
    ASSERT_TRUE(settleFor([&] { return !storedDetail.isEmpty(); }));
    EXPECT_GE(sinceLastMove.elapsed(), TaskListPane::kWidthSaveDelayMs);
    spin(150);
    EXPECT_EQ(storedDetail, QList<double>{320});
    EXPECT_EQ(view->breakpoint(), 600);
}

TEST_F(TaskTabTest, DraggingARowOntoAnotherDayMovesTheTaskThroughTheActions)
{
    const TaskEntity task = timedTask(QStringLiteral("t-move"), at(1, 9), QStringLiteral("Walk the dog"));
    openTab({task}, testSlots());
    TaskListPane *pane = tab->listPane();
    const int from = pane->rowIndexOf(QStringLiteral("t-move"));
    const int target = pane->rowIndexOf(taskKeyDateText(midnight(3)));
    ASSERT_GE(from, 0);
    ASSERT_GE(target, 0);

    pane->beginDrag(from);
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-quorin-task-row"), QByteArray("t-move"));
    QRect targetRect = pane->rowRect(target);
    if (!viewport()->rect().intersects(targetRect)) {
        pane->listView()->listArea()->verticalScrollBar()->setValue(targetRect.top());
        targetRect = pane->rowRect(target);
    }
    const QPointF point = targetRect.center();
    // As a real drag does: the entered widget becomes the target of the moves and the drop.
    QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(point.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    EXPECT_EQ(pane->hoverDate(), midnight(3));
    EXPECT_EQ(pane->dropHighlightOf(target), true);
    EXPECT_EQ(pane->dropHighlightOf(from), false) << "the origin section is not marked";

    QDropEvent drop(point, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &drop);
    EXPECT_FALSE(pane->hoverDate()) << "the drop ends the drag";
    ASSERT_TRUE(settleFor([&] { return remote->stored.value(QStringLiteral("t-move")).startAt == at(3, 9); }));
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-move")).endAt, at(3, 10));
    // A dated task is saved through the calendars' controller; the list learns of it
    // from the row the backend pushes.
    ASSERT_FALSE(remote->writes.isEmpty());
    EXPECT_EQ(remote->writes.last().kind, RecordedWrite::Kind::save);
    EXPECT_FALSE(remote->writes.last().task.linkedEvent);
    taskList->applyPushedTask(remote->stored.value(QStringLiteral("t-move")));
    EXPECT_TRUE(settleFor([&] {
        const int row = pane->rowIndexOf(QStringLiteral("t-move"));
        return row >= 0 && pane->rows()[row].sectionKey == midnight(3);
    }));
}

TEST_F(TaskTabTest, DoneBoxTogglesOnceWithin200Ms)
{
    const TaskEntity task = timedTask(QStringLiteral("t-done"), at(0, 9), QStringLiteral("Water the plants"));
    openTab({task}, testSlots());
    TaskListPane *pane = tab->listPane();
    const int row = pane->rowIndexOf(QStringLiteral("t-done"));
    pane->pressRow(row, TaskRowPart::doneBox);
    pane->pressRow(row, TaskRowPart::doneBox);
    ASSERT_TRUE(settleFor([&] { return remote->stored.value(QStringLiteral("t-done")).status == TaskStatus::done; }));
    spin(100);
    EXPECT_EQ(remote->stored.value(QStringLiteral("t-done")).status, TaskStatus::done) << "the second press was dropped";
    const std::optional<UserActionEntity> last = container->read(userLastActionProvider)->value();
    ASSERT_TRUE(last) << "a check is the user's last action";
    EXPECT_EQ(last->type, UserActionType::task);
}

TEST_F(TaskTabTest, FormMovesBetweenPlacesAndLeavingTheTabClosesIt)
{
    const TaskEntity task = timedTask(QStringLiteral("t-1"), at(0, 9), QStringLiteral("Plan the week"));
    openTab({task}, testSlots());
    TaskListPane *pane = tab->listPane();

    // "Add task" below today's section opens the form there.
    const int todayRow = pane->rowIndexOf(QStringLiteral("t-1"));
    pane->pressRow(todayRow, TaskRowPart::addLine);
    ASSERT_TRUE(settleFor([&] { return pane->taskForm() != nullptr; }));
    EXPECT_EQ(tab->newTaskDate(), midnight(0));
    QPointer<QWidget> form = pane->taskForm();
    EXPECT_TRUE(pane->rows()[pane->rowIndexOf(QStringLiteral("t-1"))].formHere);
    const QRect rowRect = pane->rowRect(pane->rowIndexOf(QStringLiteral("t-1")));
    EXPECT_TRUE(rowRect.contains(form->geometry().center())) << "the form stands in its row";
    EXPECT_TRUE(form->isVisible());

    // The top "Add task" moves the same form to the top, reset to today.
    pane->pressRow(0, TaskRowPart::addLine);
    ASSERT_TRUE(settleFor([&] { return isTopMarker(tab->newTaskDate()); }));
    EXPECT_EQ(pane->taskForm(), form.data()) << "one form moves between places";
    EXPECT_EQ(static_cast<TestForm *>(form.data())->resets, 1);
    EXPECT_FALSE(static_cast<TestForm *>(form.data())->lastDate) << "the top marker resets to today";
    EXPECT_EQ(formsMade, 1);

    taskList->selectedLabel().setValue({TaskLabelType::color, QStringLiteral("#F44336")});
    shellNotifiers().currentTab.setValue(TabType::mail);
    EXPECT_TRUE(settleFor([&] { return pane->taskForm() == nullptr && !tab->newTaskDate(); }));
    shellNotifiers().currentTab.setValue(TabType::task);
    EXPECT_EQ(taskList->selectedLabel().value().type, TaskLabelType::color) << "the label stays";
}

// The top "Add task" row says at the pointer what it does and its shortcut, Ctrl N; the
// hint goes with the pointer, stays away from other rows and from the form opened there.
TEST_F(TaskTabTest, TheTopAddTaskRowTellsItsShortcutAtThePointer)
{
    const TaskEntity task = timedTask(QStringLiteral("t-1"), at(0, 9), QStringLiteral("Plan the week"));
    openTab({task}, testSlots());
    TaskListPane *pane = tab->listPane();
    ASSERT_EQ(pane->rows().first().kind, TaskListRow::Kind::newTask);
    QWidget *viewport = pane->listView()->listArea()->viewport();
    const auto shownTip = [&]() -> QString {
        for (ui::TooltipBox *box : root->findChildren<ui::TooltipBox *>()) {
            if (box->isVisible() && box->fadeOpacity() > 0 && box->plainText().contains(QLatin1String("Add task")))
                return box->plainText().simplified();
        }
        return {};
    };
    const QPoint overAdd = pane->rowRect(0).center();
    QTest::mouseMove(viewport, overAdd);
    ASSERT_TRUE(settleFor([&] { return !shownTip().isEmpty(); })) << "a hint at the pointer";
    EXPECT_EQ(shownTip(), QStringLiteral("Add task Ctrl N"));
    test::grabLightAndDark(root.get(), QStringLiteral("add-task-tooltip"));

    QTest::mouseMove(viewport, pane->rowRect(pane->rowIndexOf(QStringLiteral("t-1"))).center());
    EXPECT_TRUE(settleFor([&] { return shownTip().isEmpty(); })) << "not over a task";

    QTest::mouseMove(viewport, overAdd);
    ASSERT_TRUE(settleFor([&] { return !shownTip().isEmpty(); }));
    pane->pressRow(0, TaskRowPart::addLine);
    ASSERT_TRUE(settleFor([&] { return isTopMarker(tab->newTaskDate()); }));
    QTest::mouseMove(viewport, overAdd + QPoint(1, 0));
    EXPECT_TRUE(settleFor([&] { return shownTip().isEmpty(); })) << "the form stands where the row was";
}

TEST_F(TaskTabTest, ALargerTextScaleWrapsADescriptionThatFittedOnOneLine)
{
    // Each first of its day, so both rows have a heading and differ only in the description.
    TaskEntity longer = timedTask(QStringLiteral("t-long"), at(0, 9), QStringLiteral("Call the bank"));
    longer.description = QStringLiteral("Ask about the card limit, the new branch hours and who signs the papers");
    TaskEntity shorter = timedTask(QStringLiteral("t-short"), at(1, 9), QStringLiteral("Call the bank"));
    shorter.description = QStringLiteral("Card");
    openTab({longer, shorter}, testSlots());
    TaskListPane *pane = tab->listPane();
    const auto height = [&](const char *key) { return pane->rowRect(pane->rowIndexOf(QString::fromLatin1(key))).height(); };
    ASSERT_EQ(height("t-long"), height("t-short")) << "one line each at the first scale";

    // Twice the text size: the width the description was measured at before is stale.
    ui::UiMetrics::instance().setTextScale(2.0);
    const bool wrapped = settleFor([&] { return height("t-long") > height("t-short"); });
    ui::UiMetrics::instance().setTextScale(1.0);
    EXPECT_TRUE(wrapped) << "the longer description takes a second line";
    EXPECT_TRUE(settleFor([&] { return height("t-long") == height("t-short"); })) << "one line again";
}

TEST_F(TaskTabTest, ThemeAndZoomApplyLiveWhileTheTabIsOpen)
{
    const TaskEntity task = timedTask(QStringLiteral("t-look"), at(0, 9), QStringLiteral("Renew the passport"));
    openTab({task}, testSlots());
    TaskListPane *pane = tab->listPane();
    const int row = pane->rowIndexOf(QStringLiteral("t-look"));
    const int heightBefore = pane->rowRect(row).height();
    const QColor lightBackground = viewport()->grab().toImage().pixelColor(viewport()->width() - 5, 2);

    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    spin(100);
    const QColor darkBackground = viewport()->grab().toImage().pixelColor(viewport()->width() - 5, 2);
    EXPECT_LT(darkBackground.lightness(), lightBackground.lightness() - 100) << "dark list background";
    const QColor surface = ui::themeSurfaceColor();
    EXPECT_LE(std::abs(darkBackground.red() - surface.red()) + std::abs(darkBackground.green() - surface.green()) +
                  std::abs(darkBackground.blue() - surface.blue()),
              12)
        << "the list paints the dark theme's surface";

    ui::UiMetrics::instance().setZoom(1.5);
    EXPECT_TRUE(settleFor([&] { return pane->rowRect(pane->rowIndexOf(QStringLiteral("t-look"))).height() > heightBefore * 1.3; }))
        << pane->rowRect(pane->rowIndexOf(QStringLiteral("t-look"))).height() << " vs " << heightBefore;
    ui::UiMetrics::instance().setZoom(1.0);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
}
