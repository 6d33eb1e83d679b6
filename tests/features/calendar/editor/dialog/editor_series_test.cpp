// The editor of a repeating event in the signed-out program, driven with the mouse and
// keys: a save or delete of the series asks which occurrences it reaches; dismissing that
// question leaves the editor open with what was typed, choosing closes it and stores the
// change once; a copy made with Duplicate is made once, and the next save stores the edit.

#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/recurring_event_edits.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/editor/dialog/event_editor.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "tests/features/calendar/editor/dialog/editor_routes.h"
#include "tests/features/calendar/view/signed_out_program.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kSeries = QStringLiteral("Weekly planning");

using test::clickCentre;

class EditorSeries : public test::SignedOutProgram {
protected:
    void SetUp() override
    {
        ready = [this] { return !titled(kSeries).isEmpty(); };
        test::SignedOutProgram::SetUp();
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::processEvents();
    }

    // The calendar tab's events of this title, cancelled occurrences left out.
    QList<EventEntity> titled(const QString &title)
    {
        QList<EventEntity> found;
        const auto controller = providers().notifier(calendarEventListControllerProvider(TabType::calendar));
        for (const EventEntity &event : controller->events())
            if (eventTitle(event) == title && !eventIsCancelled(event))
                found << event;
        return found;
    }

    calendar_editor::RecurringEditDialog *scopeQuestion() { return test::shownScopeQuestion(window); }

    QList<QJsonObject> stored(const QString &title)
    {
        QList<QJsonObject> records;
        for (const EventEntity &event : titled(title))
            records << eventToJson(event);
        return records;
    }

    // The series itself among the events of this title (its changed occurrences have no rule).
    std::optional<EventEntity> seriesTitled(const QString &title)
    {
        for (const EventEntity &event : titled(title))
            if (recurrenceRule(event))
                return event;
        return std::nullopt;
    }

    // Events of this title that stand alone: no rule and no series they belong to.
    int singlesTitled(const QString &title)
    {
        int count = 0;
        for (const EventEntity &event : titled(title))
            count += !recurrenceRule(event) && eventSeriesId(event).value_or(QString()).isEmpty();
        return count;
    }

    // The editor of an occurrence of the series that is neither changed nor cancelled (its
    // fourth), opened on the calendar tab.
    event_editor::EventEditor *openAnOccurrence(QPointer<ui::ModalDialogRoute> &route)
    {
        const std::optional<EventEntity> series = seriesTitled(kSeries);
        if (!series)
            return nullptr;
        master = *series;
        occurrenceStart = eventStartAt(master).addDays(21);
        route = event_editor::openExistingEventEditor(providers(), master, occurrenceStart, TabType::calendar);
        event_editor::EventEditor *editor = test::editorIn(route);
        if (editor)
            test::spinUntil([&] { return editor->isVisible(); }, 2s);
        return editor;
    }

    // A title-bar button pressed once it stands on screen (the bar is built again after an
    // edit, and shows with the next frame).
    static void press(event_editor::EventEditor *editor, ui::QuorinButton *(event_editor::EventEditor::*button)() const)
    {
        test::spinUntil([&] { return (editor->*button)() && (editor->*button)()->isVisible(); }, 2s);
        ASSERT_TRUE((editor->*button)() && (editor->*button)()->isVisible());
        clickCentre((editor->*button)());
    }

    static bool isOpen(const QPointer<ui::ModalDialogRoute> &route)
    {
        return route && !route->isClosed();
    }

    EventEntity master;
    QDateTime occurrenceStart;
};

} // namespace

TEST_F(EditorSeries, ADismissedScopeQuestionKeepsTheEditorOpenWithItsEdits)
{
    QPointer<ui::ModalDialogRoute> route;
    event_editor::EventEditor *editor = openAnOccurrence(route);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->saveButton(), nullptr) << "the sample series may be changed";
    const QList<QJsonObject> before = stored(kSeries);

    // 1. A new title, Save, and the question dismissed with Cancel.
    QLineEdit *title = editor->titleField();
    clickCentre(title);
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, QStringLiteral("Planning in room 4"));
    press(editor, &event_editor::EventEditor::saveButton);
    calendar_editor::RecurringEditDialog *question = scopeQuestion();
    ASSERT_NE(question, nullptr) << "a change to a series asks its scope";
    clickCentre(question->cancelButton());
    ASSERT_TRUE(test::spinUntil([&] { return scopeQuestion() == nullptr; }, 3s));
    test::spin(400ms);
    ASSERT_TRUE(isOpen(route)) << "a dismissed question leaves the editor open";
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Planning in room 4"));
    EXPECT_FALSE(editor->controller()->isBusy()) << "the editor takes another save";
    EXPECT_EQ(stored(kSeries), before) << "nothing was stored";
    EXPECT_TRUE(titled(QStringLiteral("Planning in room 4")).isEmpty());

    // 2. A new description on top of the kept title, Save again, "This event only".
    clickCentre(editor->descriptionField());
    QTest::keyClick(editor->descriptionField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor->descriptionField(), QStringLiteral("Bring the roadmap"));
    press(editor, &event_editor::EventEditor::saveButton);
    question = scopeQuestion();
    ASSERT_NE(question, nullptr) << "the second save asks again";
    ASSERT_FALSE(question->rows().isEmpty());
    clickCentre(question->rows().at(0));
    clickCentre(question->okButton());
    ASSERT_TRUE(test::spinUntil([&] { return !isOpen(route); }, 5s)) << "a chosen scope closes the editor";

    // Only the opened occurrence carries both edits; the series keeps its title.
    ASSERT_TRUE(test::spinUntil([&] { return !titled(QStringLiteral("Planning in room 4")).isEmpty(); }, 5s));
    const QList<EventEntity> changed = titled(QStringLiteral("Planning in room 4"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(eventDescription(changed.first()), QStringLiteral("Bring the roadmap"));
    EXPECT_EQ(eventStartAt(changed.first()), occurrenceStart);
    const std::optional<EventEntity> series = seriesTitled(kSeries);
    ASSERT_TRUE(series) << "the series keeps its title";
    EXPECT_EQ(eventStartAt(*series), eventStartAt(master));
}

TEST_F(EditorSeries, ADismissedDeleteQuestionKeepsTheSeriesAndAChosenOneClosesTheEditor)
{
    QPointer<ui::ModalDialogRoute> route;
    event_editor::EventEditor *editor = openAnOccurrence(route);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->deleteButton(), nullptr);

    press(editor, &event_editor::EventEditor::deleteButton);
    calendar_editor::RecurringEditDialog *question = scopeQuestion();
    ASSERT_NE(question, nullptr) << "deleting from a series asks its scope";
    clickCentre(question->cancelButton());
    ASSERT_TRUE(test::spinUntil([&] { return scopeQuestion() == nullptr; }, 3s));
    test::spin(400ms);
    ASSERT_TRUE(isOpen(route));
    EXPECT_TRUE(seriesTitled(kSeries)) << "nothing was deleted";

    press(editor, &event_editor::EventEditor::deleteButton);
    question = scopeQuestion();
    ASSERT_NE(question, nullptr);
    clickCentre(question->rows().at(2)); // every occurrence
    clickCentre(question->okButton());
    ASSERT_TRUE(test::spinUntil([&] { return !isOpen(route); }, 5s))
        << "the editor does not stay open over a deleted series";
    EXPECT_TRUE(test::spinUntil([&] { return !seriesTitled(kSeries); }, 5s));
}

TEST_F(EditorSeries, DuplicateMakesOneCopyAndTheNextSaveStoresTheEdit)
{
    QPointer<ui::ModalDialogRoute> route;
    event_editor::EventEditor *editor = openAnOccurrence(route);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->duplicateButton(), nullptr);

    // The copy goes in at once, without a question; the editor of the series stays.
    ASSERT_EQ(singlesTitled(kSeries), 0);
    press(editor, &event_editor::EventEditor::duplicateButton);
    ASSERT_TRUE(test::spinUntil([&] { return singlesTitled(kSeries) == 1; }, 5s)) << "the copy is stored";
    EXPECT_EQ(scopeQuestion(), nullptr);
    ASSERT_TRUE(isOpen(route));
    ASSERT_TRUE(test::spinUntil([&] { return !editor->controller()->isBusy(); }, 3s));

    // The edit after it is a change of the series, not another copy.
    QLineEdit *title = editor->titleField();
    clickCentre(title);
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, QStringLiteral("Planning, all hands"));
    press(editor, &event_editor::EventEditor::saveButton);
    calendar_editor::RecurringEditDialog *question = scopeQuestion();
    ASSERT_NE(question, nullptr) << "a save after Duplicate changes the series";
    clickCentre(question->rows().at(2));
    clickCentre(question->okButton());
    ASSERT_TRUE(test::spinUntil([&] { return !isOpen(route); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return !titled(QStringLiteral("Planning, all hands")).isEmpty(); }, 5s));
    test::spin(400ms);
    EXPECT_TRUE(seriesTitled(QStringLiteral("Planning, all hands"))) << "the series itself took the new title";
    EXPECT_FALSE(seriesTitled(kSeries));
    EXPECT_EQ(singlesTitled(kSeries), 1) << "one copy, made by Duplicate";
}
