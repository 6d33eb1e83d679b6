/*
 * Drives the dialog that asks how far an edit to a repeating event or task should reach, with
 * simulated clicks and keys as well as direct calls. The fixture opens it through
 * showRecurringEditDialog, keeps the returned route and collects the answers in one list per mode,
 * so a test sees which callback ran and how often. OK hands the chosen scope to the callback and
 * leaves the closing to others: here the dialog goes away through cancel(), the Cancel button or a
 * pop made inside the callback. After opening or closing it, tests call flush() before they look
 * at the outcome.
 */
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

#include "tests/ui/ui_fixture.h"

using namespace quorin;
using namespace quorin::calendar_editor;
using namespace quorin::ui;

namespace {

using S = RecurringEditScope;

class RecurringEditDialogTest : public ui::test::UiTest {
protected:
    // The callbacks capture the fixture and only record, so an answer does not close the dialog.
    // With withCallbacks false both stay default-constructed, which is how a test reaches the case
    // of nothing to call. A failed lookup is reported here but still returns null, so callers
    // assert on the result before using it.
    RecurringEditDialog *open(bool isTask, bool withCallbacks = true)
    {
        RecurringEditDialog::ScopeCallback onTask;
        RecurringEditDialog::ScopeCallback onEvent;
        if (withCallbacks) {
            onTask = [this](S scope) { taskAnswers << scope; };
            onEvent = [this](S scope) { eventAnswers << scope; };
        }
        route = showRecurringEditDialog(isTask, onTask, onEvent);
        flush();
        auto *dialog = route->findChild<RecurringEditDialog *>();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // The route can end in two ways: deleted, which nulls the QPointer, or still allocated but
    // marked closed. The null test has to come first, as isClosed() is called through the pointer.
    bool dialogOpen() const { return !route.isNull() && !route->isClosed(); }
    // Reads the first TextLabel found under each row, in row order. A row without one would give a
    // null pointer here, so rows must keep their caption as the first label.
    static QStringList rowLabels(RecurringEditDialog *dialog)
    {
        QStringList labels;
        for (QuorinButton *row : dialog->rows())
            labels << row->findChildren<TextLabel *>().value(0)->text();
        return labels;
    }

    // Replaced by each open(), so dialogOpen() speaks of the latest dialog only.
    QPointer<Route> route;
    QList<S> taskAnswers;
    QList<S> eventAnswers;
};

} // namespace

TEST_F(RecurringEditDialogTest, EachModeAsksInItsOwnWordsAndAnswersOnlyItsOwnCallback)
{
    RecurringEditDialog *events = open(false);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->titleText(), QStringLiteral("Edit recurring event"));
    EXPECT_EQ(rowLabels(events), (QStringList{QStringLiteral("This event only"), QStringLiteral("This and following events"),
                                              QStringLiteral("All events")}));
    // No row was picked before this click, so the answer checked below also fixes the default
    // choice: the first row, thisOnly.
    QTest::mouseClick(events->okButton(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    EXPECT_EQ(eventAnswers, QList<S>{S::thisOnly});
    EXPECT_TRUE(taskAnswers.isEmpty());
    // The recording callback left the dialog open, so it is closed by hand before the task dialog
    // is shown.
    events->cancel();
    flush();

    RecurringEditDialog *tasks = open(true);
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->titleText(), QStringLiteral("Edit recurring task"));
    EXPECT_EQ(rowLabels(tasks), (QStringList{QStringLiteral("This task only"), QStringLiteral("This and following tasks"),
                                             QStringLiteral("All tasks")}));
    // Picking a row must not answer by itself: if it did, taskAnswers would hold two entries after
    // OK instead of one.
    QTest::mouseClick(tasks->rows()[2], Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(tasks->okButton(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    EXPECT_EQ(taskAnswers, QList<S>{S::all});
    EXPECT_EQ(eventAnswers, QList<S>{S::thisOnly}) << "the event callback is not called again";
}

TEST_F(RecurringEditDialogTest, UpAndDownMoveTheChoiceAroundAndEnterAnswers)
{
    RecurringEditDialog *dialog = open(false);
    ASSERT_NE(dialog, nullptr);
    // The steps build on one another, starting from row 0: up to 2, up to 1, down to 2, down to 0,
    // down to 1. Reordering them changes the expected scopes.
    const struct {
        Qt::Key key;
        S chosen;
    } steps[] = {
        {Qt::Key_Up, S::all}, // the first row wraps to the last
        {Qt::Key_Up, S::thisAndFollowing},
        {Qt::Key_Down, S::all},
        {Qt::Key_Down, S::thisOnly}, // the last wraps to the first
        {Qt::Key_Down, S::thisAndFollowing},
    };
    for (const auto &step : steps) {
        // Keys go to the root widget, not to the dialog, so the test also covers their way from
        // there to the open dialog.
        QTest::keyClick(root.get(), step.key);
        flush();
        EXPECT_EQ(dialog->chosen(), step.chosen);
    }
    EXPECT_TRUE(eventAnswers.isEmpty());
    QTest::keyClick(root.get(), Qt::Key_Return);
    flush();
    EXPECT_EQ(eventAnswers, QList<S>{S::thisAndFollowing});
}

// A callback that presses OK again while it runs (a nested event loop) is not called twice.
TEST_F(RecurringEditDialogTest, ASecondOkWhileTheFirstIsHandledDoesNothing)
{
    // Declared before the route because the callback captures it by reference, and filled in only
    // once the dialog exists. The callback therefore checks it for null.
    QPointer<RecurringEditDialog> dialog;
    int calls = 0;
    bool busyInside = false;
    route = showRecurringEditDialog(
        false, {},
        [&](S) {
            ++calls;
            // Sampled before the nested confirm(), so it shows the state set up by the first OK
            // alone.
            busyInside = dialog && dialog->isBusy() && dialog->spinner()->isVisibleTo(dialog);
            if (dialog)
                dialog->confirm();
        });
    flush();
    dialog = route->findChild<RecurringEditDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->confirm();
    // There is no flush() before this check: confirm() has run the callback by the time it
    // returns. A nested call that got through would make this count exceed 1.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(busyInside) << "OK shows the spinner while its callback runs";
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_FALSE(dialog->spinner()->isVisibleTo(dialog));
}

// The callers' callbacks close the dialog before they apply the change; the dialog may be
// gone when the callback returns.
TEST_F(RecurringEditDialogTest, ACallbackMayCloseAndDeleteTheDialog)
{
    int calls = 0;
    route = showRecurringEditDialog(true,
                                    [&](S) {
                                        ++calls;
                                        // Pops the route and lets pending work run while confirm()
                                        // is still on the stack, so confirm() must not touch the
                                        // dialog afterwards without checking that it still exists.
                                        // The test itself uses only calls and dialogOpen() from
                                        // then on.
                                        root->pop();
                                        flush();
                                    },
                                    {});
    flush();
    auto *dialog = route->findChild<RecurringEditDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->confirm();
    flush();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(dialogOpen());
}

TEST_F(RecurringEditDialogTest, CancelOrAMissingCallbackAnswersNothing)
{
    RecurringEditDialog *dialog = open(false, false);
    ASSERT_NE(dialog, nullptr);
    dialog->confirm();
    flush();
    EXPECT_TRUE(dialogOpen()) << "without a callback OK leaves the dialog open";
    dialog->cancel();
    flush();
    EXPECT_FALSE(dialogOpen());

    dialog = open(true);
    ASSERT_NE(dialog, nullptr);
    // A choice other than the default is made first, to show that Cancel drops it rather than
    // reporting it.
    dialog->choose(S::all);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(taskAnswers.isEmpty());
    EXPECT_TRUE(eventAnswers.isEmpty());
}

// The chosen row's radio mark is a primary ring around a dot; the others hold no dot.
TEST_F(RecurringEditDialogTest, TheChosenRowShowsAFilledRadioMark)
{
    RecurringEditDialog *dialog = open(false);
    ASSERT_NE(dialog, nullptr);
    dialog->choose(S::thisAndFollowing);
    flush();
    // Takes the first widget inside the row's content as the mark and maps its centre into the
    // button's coordinates, because the grabbed picture covers the whole button. The centre is
    // where the dot shows; the ring alone would leave it unpainted.
    const auto markCentre = [dialog](int row) {
        QuorinButton *button = dialog->rows()[row];
        QWidget *mark = button->child()->findChildren<QWidget *>().value(0);
        const QImage picture = button->grab().toImage();
        const QPoint centre = mark->mapTo(button, mark->rect().center());
        return picture.pixelColor(centre);
    };
    // The limits differ on purpose: the chosen centre must match within 12, while the others must
    // still fail to match at 60, so a faintly tinted centre does not pass as empty.
    EXPECT_TRUE(ui::test::colorNear(markCentre(1), currentPrimaryColor(), 12));
    EXPECT_FALSE(ui::test::colorNear(markCentre(0), currentPrimaryColor(), 60));
    EXPECT_FALSE(ui::test::colorNear(markCentre(2), currentPrimaryColor(), 60));
    auto *modal = qobject_cast<ModalDialogRoute *>(route.data());
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->geometryNow().box.width(), 320);
    EXPECT_LT(modal->geometryNow().box.height(), 400) << "as tall as its content";
}
