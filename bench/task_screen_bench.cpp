// The task list pane over 2,000 tasks in 300 day sections: building the pane (its rows
// from the controller) with its first paint, and one scrolling frame; each beside a plain
// QListView over 2,000 plain strings whose delegate paints through the same button row
// painter. Prints both figures, their ratios and the limits (16.7 ms, 8 ms) at the end.
//   quorin_task_screen_bench

#include "app/core/flags/app_flags.h"
#include "app/core/state/provider.h"
#include "host/system_time_zone.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/data/task_repository.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/ui/app_fonts.h"
#include "app/ui/button_painter.h"
#include "app/ui/keyed_item_list_view.h"
#include "tests/features/task/recording_task_source.h"
#include "tests/support/build_paths.h"

#include "bench/list_frames.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace quorin;
using quorin::bench::paintViewport;

// Tasks per day are uneven: 2000 over 300 days leaves 200 over, so the first 200 days hold seven
// tasks and the rest six.
constexpr int kTasks = 2000;
constexpr int kDays = 300;
constexpr QSize kPane(900, 700);
// Pixels moved per frame. At the plain list's 41-pixel rows that is just under three rows, so each
// frame brings new rows into view.
constexpr int kScrollStep = 120;

// Days count from the current date, so the tasks lie between today and 299 days ahead whenever the
// bench is run.
QList<TaskEntity> benchTasks()
{
    QList<TaskEntity> tasks;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < kTasks; ++i) {
        TaskEntity task;
        task.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
        task.ownerId = QStringLiteral("bench-user");
        task.title = QStringLiteral("Task number %1 with a title of ordinary length").arg(i);
        if (i % 5 == 0)
            task.description = QStringLiteral("A short description of what the task is about");
        // Spreads starts over the day in quarter hours: task 7 falls on day 7 at 8 + 7 = 15 hours
        // and 3 * 15 = 45 minutes, 15:45.
        const QDateTime start(today.addDays(i % kDays), QTime(8 + i % 10, (i % 4) * 15), Qt::LocalTime);
        task.startAt = start;
        task.endAt = start.addSecs(3600);
        task.isAllDay = false;
        task.createdAt = start.addDays(-2);
        task.updatedAt = task.createdAt;
        task.backgroundColor = QColor(QStringLiteral("#F44336"));
        // Empty lists rather than null pointers, so the rows have no linked items to show.
        task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
        task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
        tasks.append(task);
    }
    return tasks;
}

// Keeps the in-memory sources, the provider container and its controller alive across the
// benchmarks. Members are destroyed in reverse order, so the sources go last.
struct BenchState {
    std::shared_ptr<test::RecordingTaskSource> remote = std::make_shared<test::RecordingTaskSource>();
    std::shared_ptr<test::RecordingCacheSource> cache = std::make_shared<test::RecordingCacheSource>();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<TaskListController> controller;
};

// Loads everything once, on first use, and hands every pane the same filled container. Being lazy
// matters: QCoro::waitFor spins an event loop, so the first call has to come after main has
// created the QApplication.
BenchState &benchState()
{
    static BenchState bench = [] {
        BenchState made;
        signedInNotifier().setValue(true);
        // The remote source gets the tasks both as its seed and as its next answer; the cache
        // source starts without any.
        made.remote->seed(benchTasks());
        made.remote->nextAnswer = benchTasks();
        auto repository = std::make_shared<TaskRepository>(std::map<DatasourceType, std::shared_ptr<TaskDatasource>>{
            {DatasourceType::supabase, made.remote}, {DatasourceType::drift, made.cache}});
        std::vector<state::Override> overrides;
        // The overrides put the recording sources and a fixed signed-in session in place of the
        // real providers. They have to be in the list before the container is built from it.
        overrides.push_back(taskRepositoryProvider.overrideWithValue(repository));
        overrides.push_back(taskSessionProvider.overrideWithValue([] {
            TaskSession session;
            session.signedIn = true;
            session.userId = QStringLiteral("bench-user");
            session.preferencesLoaded = true;
            session.deviceId = QStringLiteral("bench-device");
            return session;
        }));
        made.container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        made.controller = made.container->notifier(taskListControllerProvider);
        QCoro::waitFor(made.controller->refresh());
        // Pages on until all 300 days and two further sections are there, 302 in all, so no
        // benchmark measures a half-filled list. The loop ends only if loadMore keeps adding
        // sections up to that number.
        while (made.controller->sectionDates().value().size() < kDays + 2)
            QCoro::waitFor(made.controller->loadMore());
        return made;
    }();
    return bench;
}

// Returns a pane without a parent, which the caller has to delete. It reads from the shared
// container, so it must be gone before main resets that.
task::TaskListPane *makePane()
{
    auto *pane = new task::TaskListPane(*benchState().container, {}, {});
    // Lets show() run the polish and layout work without putting a window on screen. The plain
    // list does the same, to keep the two comparable.
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->resize(kPane);
    pane->show();
    // What the program does once the pane is shown: the rows are laid out again for the
    // shown width.
    QCoreApplication::processEvents();
    return pane;
}

// Paints each string as the task rows paint their line: the button row painter, then text.
class PlainRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ui::QuorinButtonStyle style;
        style.borderRadius = 6;
        style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.05);
        ui::ButtonPaintState look;
        // Hover is the one part of the look taken from the view's state; the rest is the same for
        // each row.
        look.highlighted = option.state & QStyle::State_MouseOver;
        ui::paintButton(*painter, option.rect, style, ui::QuorinButtonAnimationType::scale, look,
                        [&](QPainter &p, const QRectF &content) {
                            p.setFont(ui::titleSmallTextStyle().font());
                            p.setPen(ui::themeOnSurfaceColor());
                            p.drawText(content.adjusted(40, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                       index.data().toString());
                        });
    }
    // A constant height, as setUniformItemSizes on the plain list requires: the view measures one
    // row and applies the result to all 2000.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(400, 41); }
};

// The baseline: same row count, title text and size as the pane. The caller owns the returned
// view.
QListView *makePlainList()
{
    QStringList strings;
    for (int i = 0; i < kTasks; ++i)
        strings << QStringLiteral("Task number %1 with a title of ordinary length").arg(i);
    auto *view = new QListView;
    auto *model = new QStringListModel(strings, view);
    view->setModel(model);
    // setItemDelegate does not take ownership, so the view is passed as parent; deleting the view
    // then frees both the delegate and the model.
    view->setItemDelegate(new PlainRowDelegate(view));
    view->setUniformItemSizes(true);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kPane);
    view->show();
    return view;
}

void BM_TaskPaneBuildAndFirstPaint(benchmark::State &state)
{
    // Forces the one-time load ahead of the loop; otherwise the first timed build would include
    // it.
    benchState();
    for (auto _ : state) {
        task::TaskListPane *pane = makePane();
        benchmark::DoNotOptimize(paintViewport(pane->listView()->listArea()->viewport()));
        // Destroying the pane is kept out of the figure, but it still happens in each iteration so
        // that panes don't pile up.
        state.PauseTiming();
        delete pane;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TaskPaneBuildAndFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainListBuildAndFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        QListView *view = makePlainList();
        benchmark::DoNotOptimize(paintViewport(view->viewport()));
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainListBuildAndFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The pane is built once outside the timing. It shares the scrolling helper and step with the
// plain list, so the two differ only in the widget being scrolled.
void BM_TaskPaneScrollFrame(benchmark::State &state)
{
    std::unique_ptr<task::TaskListPane> pane(makePane());
    QScrollBar *bar = pane->listView()->listArea()->verticalScrollBar();
    QWidget *viewport = pane->listView()->listArea()->viewport();
    bench::scrollFrames(state, bar, viewport, kScrollStep);
    // Reports how many rows the pane holds, to show that the frames were measured over the full
    // list.
    state.counters["rows"] = double(pane->rows().size());
}
// MinTime adds a suffix to the printed benchmark name. The reporter stores results under the
// function name alone, which is what main asks for.
BENCHMARK(BM_TaskPaneScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainListScrollFrame(benchmark::State &state)
{
    std::unique_ptr<QListView> view(makePlainList());
    QScrollBar *bar = view->verticalScrollBar();
    bench::scrollFrames(state, bar, view->viewport(), kScrollStep);
}
BENCHMARK(BM_PlainListScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps single runs and skips aggregates, so under repetitions the last run's time stands. Times
// stay in the registered unit; every benchmark in this program uses milliseconds, and printRatio
// relies on that.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The limit applies to the task pane's own time; the ratio is for information. With 12 ms against
// 4 ms and a 16.7 ms limit it prints ratio 3.00 and "met". If either benchmark was filtered out,
// nothing is printed.
void printRatio(const RatioReporter &reporter, const char *name, const char *ours, const char *plain, double limitMs)
{
    const auto a = reporter.times.find(ours);
    const auto b = reporter.times.find(plain);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
        return;
    std::printf("%s: task pane %.3f ms, plain QListView %.3f ms, ratio %.2f; limit %.1f ms: %s\n", name, a->second,
                b->second, a->second / b->second, limitMs, a->second <= limitMs ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    host::readSystemTimeZoneOnce(); // as the program does
    // Has to precede the QApplication, whose constructor picks the platform plugin. The 0 lets a
    // platform set in the environment win.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Needs the QApplication to exist, and comes before the benchmarks so that text is measured
    // and painted with the program's fonts.
    ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "build + first paint", "BM_TaskPaneBuildAndFirstPaint", "BM_PlainListBuildAndFirstPaint", 16.7);
    printRatio(reporter, "scroll frame", "BM_TaskPaneScrollFrame", "BM_PlainListScrollFrame", 8.0);
    // The bench state is a static and would otherwise outlive app, which ends with main. Resetting
    // the container here tears the providers down while the application still exists.
    benchState().container.reset();
    benchmark::Shutdown();
    return 0;
}
