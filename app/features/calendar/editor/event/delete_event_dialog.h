#pragma once

#include "app/core/tab_type.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quorin {
struct EventEntity;
}
namespace quorin::state {
class ProviderContainer;
}
namespace quorin::ui {
class LoadingSpinner;
class ModalDialogRoute;
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::event_popup {

// "Are you sure?" before an event (or a task) is deleted. It deletes nothing itself:
// Delete runs the caller's deletion once, then closes its own dialog; Cancel closes it
// without running anything, also while the deletion runs.
class DeleteEventDialog : public QWidget {
    Q_OBJECT
public:
    explicit DeleteEventDialog(std::function<QCoro::Task<>()> onConfirm, QWidget *parent = nullptr);

    static constexpr double kWidth = 320;

    bool isBusy() const { return m_busy; }
    int confirmRuns() const { return m_runs; }
    ui::QuorinButton *deleteButton() const { return m_delete; }
    ui::QuorinButton *cancelButton() const { return m_cancel; }
    ui::LoadingSpinner *spinner() const { return m_spinner; }

    void confirm();
    void cancel();

private:
    void setBusy(bool busy);
    void closeOwnDialog();

    std::function<QCoro::Task<>()> m_onConfirm;
    bool m_busy = false;
    int m_runs = 0;
    ui::QuorinButton *m_delete;
    ui::QuorinButton *m_cancel;
    ui::TextLabel *m_deleteLabel;
    ui::LoadingSpinner *m_spinner;
};

// Shows the dialog modally, 320 wide and as tall as its content.
ui::ModalDialogRoute *showDeleteEventDialog(std::function<QCoro::Task<>()> onConfirm);

// The calendar's question before it deletes an event: `done` hears true once Delete is
// pressed, false when the dialog went away otherwise; exactly once either way.
ui::ModalDialogRoute *confirmDeleteEvent(state::ProviderContainer &container, const EventEntity &event, TabType tab,
                                         std::function<void(bool confirmed)> done);

} // namespace quorin::event_popup
