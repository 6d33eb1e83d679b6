// Dragged pane widths land in the device-local preference record on disk and are where the
// next session's layout starts.
#include "app/core/secrets/user_key_store.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "app/ui/resizable_side_panel.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include <gtest/gtest.h>

namespace quorin::test {
namespace {

void drag(QSplitter *splitter, int dx)
{
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)), QPointF(handle->mapToGlobal(start + QPoint(dx, 0))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
    QCoreApplication::processEvents();
}

enum class Pane { taskSidebar, inboxList };

TEST(PaneWidthStore, DraggedWidthsSurviveARestart)
{
    struct Case {
        const char *name;
        Pane pane;
        double firstStart; // with nothing stored
        int dx;
        double stored;     // the bounded width that must come back
    };
    const Case cases[] = {
        {"task sidebar", Pane::taskSidebar, 180, 400, 240},
        {"task sidebar below its minimum", Pane::taskSidebar, 180, -300, 120},
        {"inbox list", Pane::inboxList, 280, 400, 480},
        {"inbox list below its minimum", Pane::inboxList, 280, -300, 260},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString path = home.filePath(QStringLiteral("quorin.sqlite"));
        secrets::UserKeyStoreOptions options;
        options.secretName = QStringLiteral("local-data-key");
        options.keyFilePath = home.filePath(QStringLiteral("local-data.key"));

        // One session: the record from the file, a layout built from it, a drag, the save.
        const auto session = [&](int dx) {
            db::AppDatabase database(path);
            auto keys = std::make_shared<secrets::UserKeyStore>(options);
            state::ProviderContainer container(
                {driftLocalPrefDatasourceProvider.overrideWithValue(std::make_shared<DriftLocalPrefDatasource>(database, keys)),
                 signedInIsRealUserProvider.overrideWithValue(true)});
            container.read(localPrefControllerProvider);
            EXPECT_TRUE(spinUntil([&] { return !container.read(localPrefControllerProvider).isLoading(); }));
            LocalPrefController *controller = &*container.notifier(localPrefControllerProvider);
            const LocalPrefEntity record = *controller->state().valueOrNull();
            int saves = 0;
            int requested = 0;
            auto save = [&](LocalPrefUpdate change) {
                ++requested;
                auto saving = [](LocalPrefController *target, LocalPrefUpdate update, int *done) -> QCoro::Task<> {
                    co_await target->update(update);
                    ++*done;
                };
                startTask(saving(controller, change, &saves), "storing a pane width");
            };
            QWidget window;
            window.resize(1200, 500);
            double started = 0;
            QSplitter *splitter = nullptr;
            if (c.pane == Pane::taskSidebar) {
                auto *panel = new ui::ResizableSidePanel({.sidePanel = new QWidget, .main = new QWidget,
                                                          .sideWidth = record.taskSidebarWidth.value_or(180),
                                                          .onSideResized = [&](double w) { save({.taskSidebarWidth = w}); }},
                                                         &window);
                panel->setGeometry(window.rect());
                splitter = panel->splitter();
                window.show();
                QCoreApplication::processEvents();
                started = panel->sideWidth();
            } else {
                auto *layout = new ui::InboxCalendarLayout({.list = new QWidget, .calendar = new QWidget,
                                                            .storedListWidth = record.inboxListWidth,
                                                            .storeListWidth = [&](double w) { save({.inboxListWidth = w}); }},
                                                           &window);
                layout->setGeometry(window.rect());
                splitter = layout->splitter();
                window.show();
                QCoreApplication::processEvents();
                started = layout->listWidth();
            }
            if (dx != 0) {
                const int before = saves;
                drag(splitter, dx);
                EXPECT_TRUE(spinUntil([&] { return saves > before; }));
            }
            // Every save started in this session ends before its database closes.
            QCoreApplication::processEvents();
            EXPECT_TRUE(spinUntil([&] { return saves == requested; }));
            return started;
        };
        EXPECT_DOUBLE_EQ(session(c.dx), c.firstStart);
        EXPECT_DOUBLE_EQ(session(0), c.stored) << "the next session starts at the stored width";
    }
}

} // namespace
} // namespace quorin::test
