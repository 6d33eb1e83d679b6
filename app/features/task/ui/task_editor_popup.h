#pragma once

// The dialog-sized counterpart of the create popup: the full task editor or the full event
// editor of a new item, an "Event" / "Task" header switch, and what was typed kept across
// switches. Each editor saves its own item.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_popup_sides.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class ModalDialogRoute;
class QuorinButton;
} // namespace quorin::ui

namespace quorin::task {

struct TaskEditorPopupInputs {
    bool isEvent = false;
    bool isAllDay = true;
    QDateTime start;
    QDateTime end;
    TabType tabType = TabType::mail;
    CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::mail;
    std::optional<QString> suggestedTitle;
    std::optional<QString> suggestedDescription;
    std::optional<LinkedMessageEntity> linkedMessage;
    std::optional<LinkedMailEntity> linkedMail;
};

class TaskEditorPopup : public QWidget {
    Q_OBJECT
public:
    TaskEditorPopup(state::ProviderContainer &providers, TaskEditorPopupInputs inputs, QWidget *parent = nullptr);

    bool showsTask() const { return m_showsTask; }
    // Shown while a calendar account is connected and the program gave an event editor.
    bool hasSwitch() const;
    // What the editors reported so far.
    const EventEditorFields &remembered() const { return m_remembered; }
    QWidget *editor() const { return m_editor; }
    ui::QuorinButton *eventButton() const { return m_eventButton; }
    ui::QuorinButton *taskButton() const { return m_taskButton; }

    void switchToTask();
    void switchToEvent();

protected:
    // A tap on empty space takes the keyboard focus from the fields.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void build();
    QWidget *buildHeader();

    state::ProviderContainer &m_providers;
    TaskEditorPopupInputs m_inputs;
    std::shared_ptr<TaskPopupSides> m_sides;
    EventEditorFields m_remembered;
    bool m_showsTask = true;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_editor;
    ui::QuorinButton *m_eventButton = nullptr;
    ui::QuorinButton *m_taskButton = nullptr;
};

// Shows the editor popup in an app dialog, as the inbox and the mail "Create task" do;
// none without a root window.
ui::ModalDialogRoute *showTaskEditorPopup(state::ProviderContainer &providers, TaskEditorPopupInputs inputs);

} // namespace quorin::task
