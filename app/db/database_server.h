#pragma once

// The background database server: one worker thread per database file and process owns
// the SQLite connection and runs jobs one at a time, in the order they were posted.
// Callers on the UI thread get a QFuture and await it; they never block on the file.

#include "app/db/connection.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorin::db {

class DatabaseServer {
public:
    // The server of the file at `path`, started when none runs yet in this process. An
    // empty path stands for a folder that could not be resolved: every job then fails.
    static std::shared_ptr<DatabaseServer> forPath(const QString &path);

    ~DatabaseServer();
    DatabaseServer(const DatabaseServer &) = delete;
    DatabaseServer &operator=(const DatabaseServer &) = delete;

    const QString &path() const { return m_path; }

    // Runs `job` on the worker thread once the file is open (created or migrated on the
    // first job). When the open failed, the job does not run and the future carries the
    // open error; the next job tries the open again.
    template<typename R>
    QFuture<R> post(std::function<R(Connection &)> job)
    {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        enqueue([promise, job = std::move(job)](Connection *connection, const std::exception_ptr &openError) {
            try {
                if (openError)
                    std::rethrow_exception(openError);
                if constexpr (std::is_void_v<R>)
                    job(*connection);
                else
                    promise->addResult(job(*connection));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    explicit DatabaseServer(QString path);
    using Job = std::function<void(Connection *, const std::exception_ptr &)>;
    void enqueue(Job job);
    void loop();
    void open();

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;

    // Touched only by the worker thread.
    std::unique_ptr<Connection> m_connection;
    std::exception_ptr m_openError;

    std::thread m_thread; // last: starts once everything above exists
};

} // namespace quorin::db
