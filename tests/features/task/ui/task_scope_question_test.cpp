#include "app/core/startup/app_module.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/task/application/task_session.h"
#include "app/features/task/module/task_module.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"

#include "tests/features/task/ui/task_form_ui_fixture.h"

#include <QPointer>
#include <QTest>

using namespace quorin;

namespace {

class TaskScopeQuestionTest : public test::TaskUiFixture<> {
protected:
    // A program started by an earlier test leaves its question set.
    void SetUp() override
    {
        setTaskScopeQuestion({});
        test::TaskUiFixture<>::SetUp();
    }
    void TearDown() override
    {
        setTaskScopeQuestion({});
        test::TaskUiFixture<>::TearDown();
    }

    void startTaskModule()
    {
        engine::PluginRegistrar plugins;
        startup::AppStart start{plugins};
        for (const auto &hook : taskModule().onStart)
            hook(start);
    }

    calendar_editor::RecurringEditDialog *openDialog() const
    {
        for (auto *dialog : root->findChildren<calendar_editor::RecurringEditDialog *>()) {
            if (!routeOf(dialog)->isClosed())
                return dialog;
        }
        return nullptr;
    }
    static ui::Route *routeOf(QObject *object)
    {
        while (object && !qobject_cast<ui::Route *>(object))
            object = object->parent();
        return qobject_cast<ui::Route *>(object);
    }
};

} // namespace

// Without the task screens' module nothing asks, so a change needing a scope saves nothing;
// once the module started, the question is the recurring-edit dialog in its task wording,
// which closes before its answer is applied.
TEST_F(TaskScopeQuestionTest, TheProgramAsksInTheRecurringEditDialogAndClosesItBeforeTheAnswer)
{
    {
        state::ProviderContainer before;
        EXPECT_FALSE(before.read(taskScopeQuestionProvider));
    }
    startTaskModule();
    state::ProviderContainer container;
    const TaskScopeQuestion question = container.read(taskScopeQuestionProvider);
    ASSERT_TRUE(question);

    QList<RecurringTaskEditType> answers;
    int dismissals = 0;
    bool dialogOpenAtAnswer = true;
    question(
        [&](RecurringTaskEditType scope) {
            dialogOpenAtAnswer = openDialog() != nullptr;
            answers << scope;
        },
        [&] { ++dismissals; });
    flush();
    QPointer<calendar_editor::RecurringEditDialog> dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isTask());
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Edit recurring task"));

    dialog->choose(calendar_editor::RecurringEditScope::thisAndFollowing);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton, {}, QPoint(10, 10));
    flush();
    EXPECT_EQ(answers, QList<RecurringTaskEditType>{RecurringTaskEditType::thisAndFollowingTasks});
    EXPECT_FALSE(dialogOpenAtAnswer);
    EXPECT_EQ(dismissals, 0) << "an answered question is not dismissed as it closes";

    // A cancelled question answers nothing and tells of its dismissal once.
    question([&](RecurringTaskEditType scope) { answers << scope; }, [&] { ++dismissals; });
    flush();
    ASSERT_NE(openDialog(), nullptr);
    openDialog()->cancel();
    flush();
    EXPECT_EQ(answers.size(), 1);
    EXPECT_EQ(dismissals, 1);
}
