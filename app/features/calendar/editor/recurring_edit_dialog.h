#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class LoadingSpinner;
class ModalDialogRoute;
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::calendar_editor {

// How far a change to one occurrence of a series reaches. The event and task owners map
// it onto their own scope types (thisEventOnly / thisTaskOnly, thisAndFutureEvents /
// thisAndFollowingTasks, allEvents / allTasks).
enum class RecurringEditScope { thisOnly, thisAndFollowing, all };

// "This event only", "This and following events", "All events", or the task wording
// ("This task only", "This and following tasks", "All tasks").
QString recurringEditScopeLabel(RecurringEditScope scope, bool isTask);

// Asks for the scope of a change to a recurring event or task. OK calls the callback of
// its mode (onTaskScope for a task, onEventScope for an event) with the chosen scope;
// the callback closes the dialog. Cancel closes it and calls nothing. Enter presses OK;
// Down and Up move the choice, wrapping around.
class RecurringEditDialog : public QWidget {
    Q_OBJECT
public:
    using ScopeCallback = std::function<void(RecurringEditScope)>;
    RecurringEditDialog(bool isTask, ScopeCallback onTaskScope, ScopeCallback onEventScope, QWidget *parent = nullptr);

    static constexpr double kWidth = 320;

    bool isTask() const { return m_isTask; }
    RecurringEditScope chosen() const { return m_chosen; }
    bool isBusy() const { return m_busy; }

    void choose(RecurringEditScope scope);
    void chooseNext();
    void choosePrevious();
    // OK: does nothing while a press is being handled.
    void confirm();
    void cancel();

    QString titleText() const;
    const QList<ui::QuorinButton *> &rows() const { return m_rows; }
    ui::QuorinButton *okButton() const { return m_ok; }
    ui::QuorinButton *cancelButton() const { return m_cancel; }
    ui::LoadingSpinner *spinner() const { return m_spinner; }

private:
    void setBusy(bool busy);
    void refresh();

    bool m_isTask;
    ScopeCallback m_onTaskScope;
    ScopeCallback m_onEventScope;
    RecurringEditScope m_chosen = RecurringEditScope::thisOnly;
    bool m_busy = false;
    ui::TextLabel *m_title;
    QList<ui::QuorinButton *> m_rows;
    QList<QWidget *> m_marks;
    ui::QuorinButton *m_ok;
    ui::TextLabel *m_okLabel;
    ui::LoadingSpinner *m_spinner;
    ui::QuorinButton *m_cancel;
};

// Shows the dialog modally, 320 wide and as tall as its content.
ui::ModalDialogRoute *showRecurringEditDialog(bool isTask, RecurringEditDialog::ScopeCallback onTaskScope,
                                              RecurringEditDialog::ScopeCallback onEventScope);

// Asks in the dialog and answers once: `onConfirm` with the chosen scope after the dialog
// closed, or `onCancel` when it closes without OK (or cannot be shown).
void askRecurringEditScope(bool isTask, RecurringEditDialog::ScopeCallback onConfirm, std::function<void()> onCancel);

} // namespace quorin::calendar_editor
