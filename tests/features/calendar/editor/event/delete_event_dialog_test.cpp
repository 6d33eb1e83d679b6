// The delete confirmation runs its caller's deletion once, closes its own dialog when
// that has finished, and lets Cancel close it at any time without running anything.
#include "app/features/calendar/editor/event/delete_event_dialog.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/core/state/settle_signal.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/data/event_entity.h"
#include "tests/support/async_test.h"
#include "tests/ui/ui_fixture.h"

#include <qcoro/qcorosignal.h>

using namespace quorin;
using namespace quorin::event_popup;

namespace {

// Drives the delete confirmation with clicks and direct calls, and watches the caller's coroutine,
// the dialog's busy state and the root's list of routes. A deletion that waits on a SettleSignal
// stays open until the test notifies it, which lets the tests look at the dialog in between or
// cancel it. The helper flushes before it searches the route and gives null when there is no route
// or no dialog in it, so callers assert on the result first.
class DeleteEventDialogTest : public ui::test::UiTest {
protected:
    DeleteEventDialog *shown(ui::ModalDialogRoute *route)
    {
        flush();
        return route ? route->findChild<DeleteEventDialog *>() : nullptr;
    }
};

} // namespace

TEST_F(DeleteEventDialogTest, DeleteRunsTheDeletionOnceAndClosesWhenItHasFinished)
{
    state::SettleSignal release;
    int runs = 0;
    ui::ModalDialogRoute *route = showDeleteEventDialog([&]() -> QCoro::Task<> {
        // Counted before the wait, so a second start would show even while the first is still
        // open.
        ++runs;
        co_await qCoro(&release, &state::SettleSignal::settled);
    });
    // The route may be deleted once it has closed. The guard then turns null, and the checks below
    // take null as closed.
    QPointer<ui::ModalDialogRoute> guard(route);
    DeleteEventDialog *dialog = shown(route);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton, Qt::NoModifier, dialog->deleteButton()->rect().center());
    // The second click comes while the first deletion is still waiting and must not start another.
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton, Qt::NoModifier, dialog->deleteButton()->rect().center());
    flush();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_TRUE(dialog->spinner()->isVisible());
    EXPECT_FALSE(route->isClosed());
    release.notify();
    test::spinUntil([&] { return !guard || guard->isClosed(); }, std::chrono::seconds(2));
    EXPECT_TRUE(!guard || guard->isClosed());
    // The one route left is the page below the dialog.
    EXPECT_EQ(root->routes().size(), 1);
}

TEST_F(DeleteEventDialogTest, CancelClosesWithoutTheDeletionAndALateFinishClosesNothingMore)
{
    int runs = 0;
    ui::ModalDialogRoute *route = showDeleteEventDialog([&]() -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    DeleteEventDialog *dialog = shown(route);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton, Qt::NoModifier, dialog->cancelButton()->rect().center());
    flush();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(root->routes().size(), 1);

    // Cancel while the deletion runs: the dialog goes; when the deletion ends, the page
    // below stays.
    state::SettleSignal release;
    route = showDeleteEventDialog([&]() -> QCoro::Task<> {
        auto settled = qCoro(&release, &state::SettleSignal::settled);
        co_await settled;
    });
    dialog = shown(route);
    ASSERT_TRUE(dialog);
    dialog->confirm();
    // Cancel follows with the deletion still waiting on release, so the dialog has to go without
    // waiting for it.
    dialog->cancel();
    flush();
    EXPECT_EQ(root->routes().size(), 1);
    release.notify();
    flush();
    EXPECT_EQ(root->routes().size(), 1);
    // The late finish may close only its own dialog. If it closed whatever is on top, it would now
    // take the page.
    EXPECT_FALSE(firstRoute->isClosed());
}

TEST_F(DeleteEventDialogTest, TheCalendarsQuestionAnswersOnceEitherWay)
{
    // A list and not a single bool, so that it shows the number of answers too: a second one would
    // give {true, true}.
    QList<bool> answers;
    EventEntity event;
    state::ProviderContainer container;
    ui::ModalDialogRoute *route =
        confirmDeleteEvent(container, event, TabType::calendar, [&](bool confirmed) { answers << confirmed; });
    DeleteEventDialog *dialog = shown(route);
    ASSERT_TRUE(dialog);
    dialog->confirm();
    flush();
    // Runs the event loop for another 50 ms, so an answer that comes twice would be in the list by
    // now.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(answers, QList<bool>{true});

    answers.clear();
    route = confirmDeleteEvent(container, event, TabType::calendar, [&](bool confirmed) { answers << confirmed; });
    dialog = shown(route);
    ASSERT_TRUE(dialog);
    // Cancel has to answer as well, with false; a caller waiting for the answer would otherwise
    // hear nothing.
    dialog->cancel();
    flush();
    EXPECT_EQ(answers, QList<bool>{false});
}
