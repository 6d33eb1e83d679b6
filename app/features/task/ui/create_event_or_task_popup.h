#pragma once

// The quick popup of a new item: an event draft and a task draft prepared together, one
// of them shown, an "Event" / "Task" switch that carries what was typed across, and the
// shown side stored when the popup closes.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/features/task/ui/task_popup_sides.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class DismissBarrierRoute;
class QuorinButton;
} // namespace quorin::ui

namespace quorin::task {

class TaskDetailPopup;
struct TaskPopupPlace;

struct CreateEventOrTaskInputs {
    bool isEvent = false;
    bool isAllDay = false;
    QDateTime start;
    QDateTime end;
    TabType tabType = TabType::home;
    CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::drag;
    std::function<void()> onClosed;
    std::function<void()> onSaved;
    std::function<void(const std::optional<QString> &title)> onTitleChanged;
    std::function<void(const QColor &color)> onColorChanged;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)> onDatesChanged;
    // True when the task side is shown, false for the event side.
    std::function<void(bool isTask)> onTypeChanged;
    std::optional<QString> suggestedTitle;
    std::optional<QString> suggestedDescription;
    std::optional<LinkedMessageEntity> linkedMessage;
    std::optional<LinkedMailEntity> linkedMail;
};

class CreateEventOrTaskPopup : public QWidget {
    Q_OBJECT
public:
    CreateEventOrTaskPopup(state::ProviderContainer &providers, CreateEventOrTaskInputs inputs,
                           QWidget *parent = nullptr);
    // Tells the opener through onClosed.
    ~CreateEventOrTaskPopup() override;

    bool showsTask() const { return m_showsTask; }
    // Whether an event can be drafted (the program's event side and a calendar for it):
    // only then is there a switch.
    bool hasSwitch() const { return m_canDraftEvent; }
    const TaskEntity &taskDraft() const { return m_taskDraft; }
    const EventDraftFields &eventDraft() const { return m_eventDraft; }
    bool hasChanges() const { return m_changed; }
    const QDateTime &timedStart() const { return m_timedStart; }
    const QDateTime &timedEnd() const { return m_timedEnd; }

    void switchToTask();
    void switchToEvent();
    // The route closed: the shown side stores its item (once).
    void storeOnClose();

    TaskDetailPopup *taskSide() const;
    QWidget *eventSide() const { return m_eventSide; }
    ui::QuorinButton *eventButton() const { return m_eventButton; }
    ui::QuorinButton *taskButton() const { return m_taskButton; }

private:
    void buildSide();
    void rebuildSwitch();
    void closeRoute(bool discard);

    state::ProviderContainer &m_providers;
    CreateEventOrTaskInputs m_inputs;
    std::shared_ptr<TaskPopupSides> m_sides;
    QString m_description;
    bool m_showsTask = true;
    bool m_canDraftEvent = false;
    TaskEntity m_taskDraft;
    EventDraftFields m_eventDraft;
    QDateTime m_timedStart;
    QDateTime m_timedEnd;
    bool m_changed = false;
    bool m_eventDiscarded = false;
    bool m_stored = false;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_switch = nullptr;
    ui::QuorinButton *m_eventButton = nullptr;
    ui::QuorinButton *m_taskButton = nullptr;
    QPointer<TaskDetailPopup> m_taskSide;
    QPointer<QWidget> m_eventSide;
};

// The new task's draft of a create popup at `now`: a new id, the user as owner, the
// dates, the user's default reminder and colour, marked as changed here.
TaskEntity newTaskDraft(const QDateTime &start, const QDateTime &end, bool isAllDay, const TaskUserSettings &settings,
                        const QDateTime &now);

// Opens the create popup beside the place, as the calendar pane, the inbox and the
// "Create task" actions do; none without a root window.
ui::DismissBarrierRoute *showCreateEventOrTaskPopup(state::ProviderContainer &providers, const TaskPopupPlace &place,
                                                    CreateEventOrTaskInputs inputs);

} // namespace quorin::task
