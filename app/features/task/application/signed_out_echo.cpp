/*
 * Keeps task rows in a shared in-memory store and passes each change on to the other live task
 * lists. Changes may arrive before the store is seeded; they are held back and laid over the seed,
 * so a late seed can't undo them. The echo functions update the store first and then push to the
 * lists, leaving out the one that made the change.
 */
#include "app/features/task/application/signed_out_echo.h"

#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/application/task_list_steps.h"

namespace quorin {

namespace {

// Looks up existing controllers without creating any. The step is a template parameter because the
// two controllers have different types.
template<typename Step>
void forOtherLiveLists(state::ProviderContainer &providers, const state::NotifierBase *writer, Step step)
{
    if (providers.isDisposed())
        return;
    if (const auto list = providers.notifierIfExists(taskListControllerProvider);
        list && list->mounted() && list.get() != writer)
        step(*list);
    if (const auto calendar = providers.notifierIfExists(calendarTaskListControllerProvider);
        calendar && calendar->mounted() && calendar.get() != writer)
        step(*calendar);
}

} // namespace

void SignedOutTaskStore::seed(const QList<TaskEntity> &calendarRows, const QSet<QString> &taskTabHidden)
{
    // The first seed wins; a later one would overwrite rows changed since.
    if (m_loaded)
        return;
    m_loaded = true;
    m_taskTabHidden = taskTabHidden;
    m_rows.clear();
    for (const TaskEntity &row : calendarRows) {
        // Rows deleted before the seed arrived must not come back with it.
        if (!m_removed.contains(row.id.value_or(QString())))
            m_rows.append(row);
    }
    for (const TaskEntity &row : std::as_const(m_early))
        m_rows = replacedById(m_rows, row.id, row);
    m_early.clear();
}

QList<TaskEntity> SignedOutTaskStore::taskTabRows() const
{
    QList<TaskEntity> rows;
    for (const TaskEntity &row : m_rows) {
        if (!m_taskTabHidden.contains(row.id.value_or(QString())))
            rows.append(row);
    }
    return rows;
}

QList<TaskEntity> SignedOutTaskStore::calendarRows() const
{
    return m_rows;
}

// Cancels an earlier removal of the same id, so a task that is put back survives a seed that comes
// later.
void SignedOutTaskStore::put(const TaskEntity &row)
{
    const QString id = row.id.value_or(QString());
    m_removed.remove(id);
    // A row the person changed is theirs now: the task tab shows it like any other.
    m_taskTabHidden.remove(id);
    if (!m_loaded)
        m_early = replacedById(m_early, row.id, row);
    else
        m_rows = replacedById(m_rows, row.id, row);
}

void SignedOutTaskStore::remove(const QString &id)
{
    // Remembered even when no row matches, because the seed may still bring one with this id.
    m_removed.insert(id);
    m_rows = replacedById(m_rows, id, std::nullopt);
    m_early = replacedById(m_early, id, std::nullopt);
}

const state::Provider<std::shared_ptr<SignedOutTaskStore>> signedOutTaskStoreProvider{
    QStringLiteral("signedOutTaskStoreProvider"), [](state::Ref &) { return std::make_shared<SignedOutTaskStore>(); }};

TaskEntity cancelledTask(const TaskEntity &task)
{
    TaskChanges cancelling;
    cancelling.status = TaskStatus::cancelled;
    cancelling.startAt = taskStartAt(task);
    // The end is set to the start on purpose: a task from 10:00 to 11:00 is cancelled as 10:00 to
    // 10:00.
    cancelling.endAt = taskStartAt(task);
    return copyTask(task, cancelling);
}

void echoSignedOutRow(state::ProviderContainer &providers, const state::NotifierBase *writer, const TaskEntity &row)
{
    if (providers.isDisposed())
        return;
    // Stored even when no other list is alive to receive the push.
    providers.read(signedOutTaskStoreProvider)->put(row);
    forOtherLiveLists(providers, writer, [&](auto &list) { list.applyPushedTask(row); });
}

void echoSignedOutDeletion(state::ProviderContainer &providers, const state::NotifierBase *writer, const QString &id)
{
    if (providers.isDisposed())
        return;
    providers.read(signedOutTaskStoreProvider)->remove(id);
    forOtherLiveLists(providers, writer, [&](auto &list) { list.applyPushedDeletion(id); });
}

} // namespace quorin
