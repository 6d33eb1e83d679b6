#pragma once

// The background database server: one worker thread per database file and process owns
// the SQLite connection and runs jobs one at a time, in the order they were posted.
// Callers on the UI thread await a DatabaseReply; they never block on the file.

#include "app/db/connection.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;

namespace quorin::db {

namespace detail {

// The completion of one job, shared by the worker thread and the caller. The worker
// resumes an awaiting coroutine with one queued call on the awaiting thread; a caller
// that blocks waits on the condition variable instead.
class ReplyState {
public:
    // Worker thread: the job is done (its value, if any, is already stored).
    void finish(std::exception_ptr error);
    // Caller: false when the job is already done, so the coroutine goes on at once.
    bool suspend(std::coroutine_handle<> waiter);
    // Caller: waits on the calling thread; rethrows the job's error.
    void wait();
    bool isFinished();
    void rethrowError() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
    QObject *m_context = nullptr;
    bool m_onApplication = false;
};

template<typename R>
struct ReplyValue : ReplyState {
    std::optional<R> value;
    R take()
    {
        rethrowError();
        return std::move(*value);
    }
};

template<>
struct ReplyValue<void> : ReplyState {
    void take() { rethrowError(); }
};

} // namespace detail

// The answer to one posted job: await it once (`co_await reply`), or block on result()
// (exit paths and tests only). The value is moved out, so it is taken once.
template<typename R>
class DatabaseReply {
public:
    explicit DatabaseReply(std::shared_ptr<detail::ReplyValue<R>> state) : m_state(std::move(state)) {}

    bool await_ready() const { return m_state->isFinished(); }
    bool await_suspend(std::coroutine_handle<> waiter) { return m_state->suspend(waiter); }
    R await_resume() { return m_state->take(); }

    R result()
    {
        m_state->wait();
        return m_state->take();
    }

private:
    std::shared_ptr<detail::ReplyValue<R>> m_state;
};

class DatabaseServer {
public:
    // The server of the file at `path`, started when none runs yet in this process. An
    // empty path stands for a folder that could not be resolved: every job then fails.
    static std::shared_ptr<DatabaseServer> forPath(const QString &path);

    ~DatabaseServer();
    DatabaseServer(const DatabaseServer &) = delete;
    DatabaseServer &operator=(const DatabaseServer &) = delete;

    const QString &path() const { return m_path; }

    // Runs what was posted, then ends the worker; later jobs fail with a closed-database
    // error. The destructor stops a server that is still running.
    void stop();

    // Runs `job` on the worker thread once the file is open (created or migrated on the
    // first job). When the open failed, the job does not run and the reply carries the
    // open error; the next job tries the open again.
    template<typename R>
    [[nodiscard]] DatabaseReply<R> post(std::function<R(Connection &)> job)
    {
        auto state = std::make_shared<detail::ReplyValue<R>>();
        enqueue([state, job = std::move(job)](Connection *connection, const std::exception_ptr &openError) {
            std::exception_ptr error;
            try {
                if (openError)
                    std::rethrow_exception(openError);
                if constexpr (std::is_void_v<R>)
                    job(*connection);
                else
                    state->value.emplace(job(*connection));
            } catch (...) {
                error = std::current_exception();
            }
            state->finish(std::move(error));
        });
        return DatabaseReply<R>(std::move(state));
    }

private:
    explicit DatabaseServer(QString path);
    using Job = std::function<void(Connection *, const std::exception_ptr &)>;
    void enqueue(Job job);
    void loop();
    void open();
    void awaitNextJobBriefly();

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    // Jobs posted and not yet taken, readable without the lock while the worker waits.
    std::atomic<std::size_t> m_waiting{0};

    // Touched only by the worker thread.
    std::unique_ptr<Connection> m_connection;
    std::exception_ptr m_openError;

    std::thread m_thread; // last: starts once everything above exists
};

} // namespace quorin::db
