#pragma once

// The signed-out session's tasks. Signed out, nothing reaches the backend: the sample file
// is read once per session into one store that the task tab's list and the calendars' list
// both load from, and every change either list makes is written there and reaches the other
// live list the way the backend's push of the row does when signed in. So a reload, the
// hourly refresh, a focus change or another tab shows what the person made, until the
// program quits (or someone signs in, which starts a new container and a new session).

#include "app/core/state/provider.h"
#include "app/features/task/data/task_entity.h"

#include <QSet>

#include <memory>
#include <optional>

namespace quorin::state {
class ProviderContainer;
class NotifierBase;
} // namespace quorin::state

namespace quorin {

class SignedOutTaskStore {
public:
    bool isLoaded() const { return m_loaded; }
    // The first read of the sample file seeds the store; a later one changes nothing.
    // `calendarRows` in the calendars' form; `taskTabHidden` the ids the task tab leaves out.
    void seed(const QList<TaskEntity> &calendarRows, const QSet<QString> &taskTabHidden);

    QList<TaskEntity> taskTabRows() const;
    QList<TaskEntity> calendarRows() const;
    // Whether the session removed the row `id` (a calendar's guide task included).
    bool isRemoved(const QString &id) const { return m_removed.contains(id); }

    void put(const TaskEntity &row);
    void remove(const QString &id);

private:
    bool m_loaded = false;
    QList<TaskEntity> m_rows;
    QSet<QString> m_taskTabHidden;
    QSet<QString> m_removed;
    // Changes made before the sample file was read, applied over it when it comes.
    QList<TaskEntity> m_early;
};

// "signedOutTaskStoreProvider": one store per container, so per signed-out session.
extern const state::Provider<std::shared_ptr<SignedOutTaskStore>> signedOutTaskStoreProvider;

// The row as it now stands (a cancelled row included): into the store, then to every live
// task list but `writer`.
void echoSignedOutRow(state::ProviderContainer &providers, const state::NotifierBase *writer, const TaskEntity &row);
// The row a recurring task's removal leaves: cancelled, its end moved to its start.
TaskEntity cancelledTask(const TaskEntity &task);
// The row `id` is gone.
void echoSignedOutDeletion(state::ProviderContainer &providers, const state::NotifierBase *writer, const QString &id);

} // namespace quorin
