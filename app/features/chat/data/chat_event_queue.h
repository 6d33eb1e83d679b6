#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

namespace quorin {

// Runs asynchronous jobs one after another in the order they were added: a job starts
// only once the one before it has ended, whatever it waited on. Realtime events go
// through one queue so that a later event never overtakes an earlier one (a delete never
// runs before its insert). A job that throws is logged and the next one runs.
class ChatEventQueue {
public:
    using Job = std::function<QCoro::Task<>()>;

    ChatEventQueue() = default;
    ChatEventQueue(const ChatEventQueue &) = delete;
    ChatEventQueue &operator=(const ChatEventQueue &) = delete;
    // Jobs not yet started are dropped; a running one finishes without a successor.
    ~ChatEventQueue();

    void enqueue(QString label, Job job);
    // Jobs waiting or running.
    int pending() const { return static_cast<int>(m_state->jobs.size()) + (m_state->running ? 1 : 0); }
    bool isIdle() const { return pending() == 0; }

private:
    struct Entry {
        QString label;
        Job job;
    };
    struct State {
        std::deque<Entry> jobs;
        bool running = false;
        bool closed = false;
    };
    static QCoro::Task<> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quorin
