// What a person waits for in the signed-out program's window, each from the input event
// to the frame that shows its result, beside the plain Qt equivalent of the same window
// size started the same way:
// - the calendar tab's first open (Ctrl+5 on a freshly started program) beside a plain
//   QTabWidget's first switch to a page it never showed;
// - a later tab switch (Ctrl+1 and Ctrl+2 between two shown tabs) beside the plain
//   QTabWidget's switch between two shown pages;
// - a typed key in the task details' title to its painted frame beside a key typed into a
//   plain QLineEdit;
// - a click on a task row to the first painted frame of its details' title (one task, then
//   another) beside a click on a plain list row that fills and shows a QStackedWidget page
//   of the same fields.
// Seven interleaved runs each unless told otherwise; medians and ratios at the end.
//   quorin_shell_bench

#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/task/ui/task_detail_screen.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_tab.h"
#include "app/ui/keyed_item_list_view.h"
#include "bench/bench_ratio_reporter.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorin;

namespace {

template<typename Done>
bool spinUntil(Done done, int ms)
{
    return test::spinUntil(done, std::chrono::milliseconds(ms));
}

// Counts the paints of the widgets `counts` accepts: by default `widget` and the widgets
// inside it (a screen may make its content afresh for what it shows).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::function<bool(QWidget *)> counts) : m_counts(std::move(counts))
    {
        qApp->installEventFilter(this);
    }
    explicit PaintCounter(QWidget *widget)
        : PaintCounter([guard = QPointer<QWidget>(widget)](QWidget *painted) {
              return guard && (painted == guard || guard->isAncestorOf(painted));
          })
    {
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            paints += m_counts(static_cast<QWidget *>(watched));
        return false;
    }

private:
    std::function<bool(QWidget *)> m_counts;
};

// Runs `input`, then the event loop until `counter` has counted a paint while `ready`
// holds: the seconds from the input to the end of that frame, or a negative figure when
// it never painted within 5 s.
template<typename Input, typename Ready>
double secondsToFrame(PaintCounter &counter, Input input, Ready ready)
{
    counter.paints = 0;
    QElapsedTimer clock;
    clock.start();
    input();
    const auto painted = [&] {
        if (!ready())
            counter.paints = 0;
        return counter.paints > 0;
    };
    while (!painted() && clock.elapsed() < 5000) {
        QCoreApplication::sendPostedEvents();
        if (!painted())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const qint64 ns = clock.nsecsElapsed();
    return painted() ? double(ns) / 1e9 : -1;
}

template<typename Input, typename Ready>
double secondsToFrame(QWidget *shown, Input input, Ready ready)
{
    PaintCounter counter(shown);
    return secondsToFrame(counter, input, ready);
}

template<typename Input>
double secondsToFrame(QWidget *shown, Input input)
{
    return secondsToFrame(shown, input, [] { return true; });
}

void pressCtrl(QWidget *window, Qt::Key key)
{
    QWidget *target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                          ? QApplication::focusWidget()
                          : window;
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
}

// The signed-out program as the tests start it, its start's dialogs closed and its start
// work done.
struct Program {
    test::TempHome home;
    test::SourceTreeProgram tree;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    bool ready = false;

    Program()
    {
        signedInNotifier().setValue(false);
        gate = test::startProgram(window, plugins, owner, modules);
        ready = spinUntil([&] { return test::runningContainer(gate) && !window.findChildren<task::TaskTab *>().isEmpty()
                                       && window.routes().size() > 1; },
                          20000);
        spinUntil([] { return false; }, 500);
        while (window.routes().size() > 1)
            window.pop();
        spinUntil([] { return false; }, 300);
    }
    ~Program()
    {
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gate;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    calendar_view::CalendarScreen *calendar() const
    {
        const auto screens = window.findChildren<calendar_view::CalendarScreen *>();
        return screens.isEmpty() ? nullptr : screens.first();
    }
    task::TaskTab *taskTab() const
    {
        const auto tabs = window.findChildren<task::TaskTab *>();
        return tabs.isEmpty() ? nullptr : tabs.first();
    }
};

// A plain window of the program's size: a tab widget of five pages, each a list of 50 rows
// beside a form that shows the current row, the digits with Ctrl switching them.
class PlainWindow : public QWidget {
public:
    PlainWindow()
    {
        auto *column = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        column->addWidget(tabs);
        for (int page = 0; page < 5; ++page) {
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            auto *list = new QListWidget(content);
            for (int i = 0; i < 50; ++i)
                list->addItem(QStringLiteral("Task %1 of page %2: review the contract draft").arg(i).arg(page));
            row->addWidget(list, 1);
            auto *form = new QWidget(content);
            auto *fields = new QFormLayout(form);
            auto *title = new QLineEdit(form);
            auto *notes = new QPlainTextEdit(form);
            fields->addRow(QStringLiteral("Title"), title);
            fields->addRow(QStringLiteral("Notes"), notes);
            fields->addRow(QStringLiteral("Due"), new QLabel(QStringLiteral("Tomorrow, 09:00"), form));
            row->addWidget(form, 1);
            QObject::connect(list, &QListWidget::currentTextChanged, form, [title, notes](const QString &text) {
                title->setText(text);
                notes->setPlainText(QStringLiteral("Notes of ") + text);
            });
            lists.push_back(list);
            titles.push_back(title);
            tabs->addTab(content, QStringLiteral("Tab %1").arg(page + 1));
        }
        resize(1280, 720);
        show();
    }
    QTabWidget *tabs;
    std::vector<QListWidget *> lists;
    std::vector<QLineEdit *> titles;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->modifiers() & Qt::ControlModifier && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_5) {
            tabs->setCurrentIndex(event->key() - Qt::Key_1);
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// One started program for the figures that repeat an input on it. The program's root
// host and shell state are the process's, so only one program runs at a time.
std::unique_ptr<Program> g_program;

Program *program()
{
    if (!g_program)
        g_program = std::make_unique<Program>();
    return g_program->ready ? g_program.get() : nullptr;
}

void BM_CalendarTabFirstOpen(benchmark::State &state)
{
    g_program.reset();
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<Program>();
        calendar_view::CalendarScreen *screen = program->ready ? program->calendar() : nullptr;
        if (!screen) {
            state.SkipWithError("the program did not start");
            return;
        }
        state.ResumeTiming();
        const double seconds = secondsToFrame(screen, [&] { pressCtrl(&program->window, Qt::Key_5); });
        state.PauseTiming();
        if (seconds < 0 || shellNotifiers().currentTab.value() != TabType::calendar) {
            state.SkipWithError("the calendar tab never painted");
            return;
        }
        state.SetIterationTime(seconds);
        program.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CalendarTabFirstOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainTabFirstSwitch(benchmark::State &state)
{
    for (auto _ : state) {
        PlainWindow plain;
        spinUntil([] { return false; }, 50);
        const double seconds = secondsToFrame(plain.tabs->widget(4), [&] { pressCtrl(&plain, Qt::Key_5); });
        if (seconds < 0) {
            state.SkipWithError("the plain tab never painted");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PlainTabFirstSwitch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TabSwitch(benchmark::State &state)
{
    Program *p = program();
    if (!p) {
        state.SkipWithError("the program did not start");
        return;
    }
    const auto page = [&](TabType tab) -> QWidget * {
        return tab == TabType::task ? static_cast<QWidget *>(p->taskTab()) : p->window.findChild<QWidget *>(QStringLiteral("inboxListSide"));
    };
    // Both tabs shown once before.
    pressCtrl(&p->window, Qt::Key_2);
    spinUntil([] { return false; }, 200);
    pressCtrl(&p->window, Qt::Key_1);
    spinUntil([] { return false; }, 200);
    int round = 0;
    for (auto _ : state) {
        const bool toTask = round++ % 2 == 0;
        const double seconds =
            secondsToFrame(page(toTask ? TabType::task : TabType::home), [&] { pressCtrl(&p->window, toTask ? Qt::Key_2 : Qt::Key_1); });
        if (seconds < 0) {
            state.SkipWithError("the tab never painted");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_TabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainTabSwitch(benchmark::State &state)
{
    PlainWindow plain;
    pressCtrl(&plain, Qt::Key_2);
    spinUntil([] { return false; }, 50);
    int round = 0;
    for (auto _ : state) {
        const int index = round++ % 2 == 0 ? 0 : 1;
        const double seconds =
            secondsToFrame(plain.tabs->widget(index), [&] { pressCtrl(&plain, index == 0 ? Qt::Key_1 : Qt::Key_2); });
        if (seconds < 0) {
            state.SkipWithError("the plain tab never painted");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PlainTabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

// Where a click on a task row's line lands, in the list's viewport; none without one.
std::optional<QPoint> taskLineAt(task::TaskListPane *pane, int row)
{
    const QRect rect = pane->rowRect(row);
    for (int x = rect.left() + 4; x < rect.right(); x += 8) {
        const QPoint at(x, rect.center().y());
        if (pane->partAt(row, at) == task::TaskRowPart::line)
            return at;
    }
    return std::nullopt;
}

// The details of the task tab's first task, opened by a click on its row; null when none
// opened.
task::TaskDetailScreen *openFirstTaskDetails(Program *p)
{
    task::TaskTab *tab = p->taskTab();
    pressCtrl(&p->window, Qt::Key_2);
    task::TaskListPane *pane = tab->listPane();
    spinUntil([&] { return pane->rows().size() > 5; }, 10000);
    const auto details = [&]() -> task::TaskDetailScreen * {
        const auto screens = p->window.findChildren<task::TaskDetailScreen *>();
        return screens.isEmpty() || !screens.first()->isVisible() ? nullptr : screens.first();
    };
    for (int i = 0; i < pane->rows().size() && !details(); ++i) {
        if (pane->rows()[i].kind != task::TaskListRow::Kind::task)
            continue;
        if (const std::optional<QPoint> at = taskLineAt(pane, i)) {
            QTest::mouseClick(pane->listView()->listArea()->viewport(), Qt::LeftButton, {}, *at);
            spinUntil([&] { return details() != nullptr; }, 5000);
        }
    }
    return details();
}

void BM_KeyToPaint(benchmark::State &state)
{
    Program *p = program();
    task::TaskDetailScreen *details = p && p->taskTab() ? openFirstTaskDetails(p) : nullptr;
    QPlainTextEdit *title = details ? details->titleField() : nullptr;
    if (!title || !title->isVisible()) {
        state.SkipWithError("no task's details are open");
        return;
    }
    title->setFocus();
    title->moveCursor(QTextCursor::End);
    spinUntil([] { return false; }, 50);
    int round = 0;
    for (auto _ : state) {
        const bool type = round++ % 2 == 0;
        const double seconds = secondsToFrame(title->viewport(), [&] {
            QTest::keyClick(title, type ? Qt::Key_A : Qt::Key_Backspace);
        });
        if (seconds < 0) {
            state.SkipWithError("the title never painted the key");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_KeyToPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainLineEditKeyToPaint(benchmark::State &state)
{
    PlainWindow plain;
    QLineEdit *title = plain.titles[0];
    title->setText(QStringLiteral("Review the contract draft"));
    title->setFocus();
    spinUntil([] { return false; }, 50);
    int round = 0;
    for (auto _ : state) {
        const bool type = round++ % 2 == 0;
        const double seconds =
            secondsToFrame(title, [&] { QTest::keyClick(title, type ? Qt::Key_A : Qt::Key_Backspace); });
        if (seconds < 0) {
            state.SkipWithError("the line edit never painted the key");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PlainLineEditKeyToPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// The task rows of the task tab's list with a place on their line a click lands on.
std::vector<int> clickableTaskRows(task::TaskListPane *pane)
{
    std::vector<int> rows;
    for (int i = 0; i < pane->rows().size(); ++i) {
        if (pane->rows()[i].kind == task::TaskListRow::Kind::task && pane->rows()[i].task && taskLineAt(pane, i))
            rows.push_back(i);
    }
    return rows;
}

// A click on one task row and then on another, each timed to the first painted frame of
// the title field of the details showing that task.
void BM_TaskDetailOpen(benchmark::State &state)
{
    Program *p = program();
    task::TaskTab *tab = p ? p->taskTab() : nullptr;
    if (!tab) {
        state.SkipWithError("the program did not start");
        return;
    }
    pressCtrl(&p->window, Qt::Key_2);
    task::TaskListPane *pane = tab->listPane();
    spinUntil([&] { return clickableTaskRows(pane).size() >= 2; }, 10000);
    const std::vector<int> rows = clickableTaskRows(pane);
    if (rows.size() < 2) {
        state.SkipWithError("the task list shows fewer than two tasks");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const int row = rows[round++ % 2];
        const QString title = pane->rows()[row].task->title.value_or(QString());
        const auto shownTitle = [title](QWidget *widget) -> bool {
            for (QWidget *at = widget; at; at = at->parentWidget()) {
                if (auto *screen = qobject_cast<task::TaskDetailScreen *>(at))
                    return screen->isVisible() && widget == screen->titleField()->viewport() &&
                           screen->titleField()->toPlainText() == title;
            }
            return false;
        };
        const std::optional<QPoint> at = taskLineAt(pane, row);
        PaintCounter counter(shownTitle);
        const double seconds = at ? secondsToFrame(
                                        counter,
                                        [&] { QTest::mouseClick(pane->listView()->listArea()->viewport(), Qt::LeftButton, {}, *at); },
                                        [] { return true; })
                                  : -1;
        if (seconds < 0) {
            state.SkipWithError("the task's details never painted its title");
            return;
        }
        state.SetIterationTime(seconds);
        // The list settles (its selection drawn, the old details gone) before the next click.
        spinUntil([] { return false; }, 100);
    }
}
BENCHMARK(BM_TaskDetailOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain way: a list of 50 rows beside a stacked widget of two pages with the
// fields the details show; a click fills the page not shown with the row's task and
// switches to it.
void BM_PlainStackedDetailOpen(benchmark::State &state)
{
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *list = new QListWidget(&window);
    for (int i = 0; i < 50; ++i)
        list->addItem(QStringLiteral("Task %1: review the contract draft").arg(i));
    row->addWidget(list, 1);
    auto *stack = new QStackedWidget(&window);
    row->addWidget(stack, 1);
    struct Page {
        QPlainTextEdit *title;
        QPlainTextEdit *notes;
        QLabel *date;
        QLabel *reminder;
        QLabel *repeat;
    };
    std::vector<Page> pages;
    for (int i = 0; i < 2; ++i) {
        auto *page = new QWidget(stack);
        auto *fields = new QFormLayout(page);
        Page fieldsOf{new QPlainTextEdit(page), new QPlainTextEdit(page), new QLabel(page), new QLabel(page), new QLabel(page)};
        fields->addRow(QStringLiteral("Title"), fieldsOf.title);
        fields->addRow(QStringLiteral("Date"), fieldsOf.date);
        fields->addRow(QStringLiteral("Reminder"), fieldsOf.reminder);
        fields->addRow(QStringLiteral("Repeat"), fieldsOf.repeat);
        fields->addRow(QStringLiteral("Notes"), fieldsOf.notes);
        stack->addWidget(page);
        pages.push_back(fieldsOf);
    }
    QObject::connect(list, &QListWidget::itemClicked, stack, [&, stack](QListWidgetItem *item) {
        const int next = 1 - stack->currentIndex();
        const Page &page = pages[next];
        page.title->setPlainText(item->text());
        page.notes->setPlainText(QStringLiteral("Notes of ") + item->text());
        page.date->setText(QStringLiteral("Tomorrow, 09:00 - 10:00"));
        page.reminder->setText(QStringLiteral("10 minutes before"));
        page.repeat->setText(QStringLiteral("Repeat"));
        stack->setCurrentIndex(next);
    });
    window.resize(1280, 720);
    window.show();
    spinUntil([] { return false; }, 50);
    int round = 0;
    for (auto _ : state) {
        const int index = round++ % 2;
        const QString title = list->item(index)->text();
        PaintCounter counter([&](QWidget *painted) {
            for (const Page &page : pages) {
                if (painted == page.title->viewport() && page.title->isVisible() && page.title->toPlainText() == title)
                    return true;
            }
            return false;
        });
        const QPoint at = list->visualItemRect(list->item(index)).center();
        const double seconds = secondsToFrame(
            counter, [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at); }, [] { return true; });
        if (seconds < 0) {
            state.SkipWithError("the plain details never painted");
            return;
        }
        state.SetIterationTime(seconds);
        spinUntil([] { return false; }, 100);
    }
}
BENCHMARK(BM_PlainStackedDetailOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    struct Pair {
        const char *what;
        const char *ours;
        const char *plain;
        double goal;
    };
    const Pair pairs[] = {
        {"calendar tab, first open", "BM_CalendarTabFirstOpen/iterations:1/manual_time",
         "BM_PlainTabFirstSwitch/iterations:1/manual_time", 2},
        {"tab switch", "BM_TabSwitch/manual_time", "BM_PlainTabSwitch/manual_time", 0},
        {"typed key to paint", "BM_KeyToPaint/manual_time", "BM_PlainLineEditKeyToPaint/manual_time", 0},
        {"task details open", "BM_TaskDetailOpen/manual_time", "BM_PlainStackedDetailOpen/manual_time", 0},
    };
    std::printf("\nmedians of interleaved runs, load average %.2f before, %.2f after\n", loadBefore, oneMinuteLoad());
    std::printf("%-26s %12s %10s %8s %6s\n", "", "Quorin ms", "plain ms", "ratio", "goal");
    for (const Pair &pair : pairs) {
        const double quorin = reporter.realMedian(pair.ours);
        const double reference = reporter.realMedian(pair.plain);
        if (quorin <= 0 || reference <= 0)
            continue;
        std::printf("%-26s %12.3f %10.3f %8.2f", pair.what, quorin, reference, quorin / reference);
        if (pair.goal > 0)
            std::printf(" %6.2f", pair.goal);
        std::printf("\n");
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    g_program.reset();
    return 0;
}
