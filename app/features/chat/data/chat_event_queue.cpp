/*
 * Runs queued jobs through one coroutine at a time: enqueue starts a drain when none is running,
 * and later jobs join its loop. The drain shares ownership of the state, so it can finish after
 * the queue object is gone.
 */
#include "app/features/chat/data/chat_event_queue.h"

#include "app/core/errors.h"
#include "app/core/start_task.h"

#include <QLoggingCategory>

namespace quorin {

namespace {
Q_LOGGING_CATEGORY(lcChatEventQueue, "quorin.chat.events")
}

ChatEventQueue::~ChatEventQueue()
{
    m_state->closed = true;
    m_state->jobs.clear();
}

void ChatEventQueue::enqueue(QString label, Job job)
{
    if (m_state->closed)
        return;
    m_state->jobs.push_back({std::move(label), std::move(job)});
    if (!m_state->running)
        startTask(drain(m_state), "applying chat events in order");
}

QCoro::Task<> ChatEventQueue::drain(std::shared_ptr<State> state)
{
    state->running = true;
    while (!state->closed && !state->jobs.empty()) {
        // Kept in the coroutine frame until the job ends, since a lambda coroutine reads its
        // captures from this stored closure.
        Entry entry = std::move(state->jobs.front());
        state->jobs.pop_front();
        try {
            auto running = entry.job();
            co_await running;
        } catch (...) {
            qCWarning(lcChatEventQueue).noquote() << entry.label << "ended:" << describeException(std::current_exception());
        }
    }
    state->running = false;
}

} // namespace quorin
