#include "app/db/database_server.h"

#include "app/db/database_error.h"
#include "app/db/migration.h"
#include "app/db/tables.h"
#include "app/core/desktop_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <chrono>

namespace quorin::db {

namespace {
std::mutex g_registryMutex;

// A server can outlive its last database object: an answer that nobody will await any
// more (its awaiting code was left suspended when the program ended) keeps it alive. At
// the process's end the servers still running are stopped here, after finishing what
// was posted to them, before the statics their jobs read are destroyed.
struct ServerRegistry {
    QHash<QString, std::weak_ptr<DatabaseServer>> servers;
    ~ServerRegistry()
    {
        for (const std::weak_ptr<DatabaseServer> &weak : std::as_const(servers)) {
            if (auto server = weak.lock())
                server->stop();
        }
    }
};

QHash<QString, std::weak_ptr<DatabaseServer>> &registry()
{
    // The table definitions the worker creates tables from exist before the registry,
    // so they are destroyed after it.
    allTables();
    static ServerRegistry registry;
    return registry.servers;
}
// Whether the application object that awaiting UI code is resumed through is still
// there: its destructor runs the post routine before anything of it goes, and the worker
// posts a resumption only while holding the lock, so none reaches a dying object.
std::mutex g_applicationMutex;
QObject *g_watchedApplication = nullptr;
bool g_applicationGone = false;
// The watched application while it lives, read without the lock: the worker that wakes
// this thread may still hold the lock, and waiting for it here would cost two more
// switches between the threads on every answer.
std::atomic<QObject *> g_liveApplication{nullptr};

void applicationGoing()
{
    std::lock_guard lock(g_applicationMutex);
    g_applicationGone = true;
    g_liveApplication.store(nullptr, std::memory_order_release);
}

void watchApplication(QObject *application)
{
    if (g_liveApplication.load(std::memory_order_acquire) == application)
        return;
    std::lock_guard lock(g_applicationMutex);
    if (g_watchedApplication == application && !g_applicationGone)
        return;
    qAddPostRoutine(applicationGoing);
    g_watchedApplication = application;
    g_applicationGone = false;
    g_liveApplication.store(application, std::memory_order_release);
}
} // namespace

namespace detail {

void ReplyState::finish(std::exception_ptr error)
{
    std::coroutine_handle<> waiter;
    QObject *context = nullptr;
    bool onApplication = false;
    {
        std::lock_guard lock(m_mutex);
        m_error = std::move(error);
        m_done = true;
        waiter = std::exchange(m_waiter, {});
        context = m_context;
        onApplication = m_onApplication;
    }
    m_finished.notify_all();
    if (!waiter)
        return;
    // One queued call straight to the awaiting thread; no watcher, no further hops.
    const auto resume = [waiter, context, onApplication] {
        if (!onApplication)
            context->deleteLater();
        waiter.resume();
    };
    if (!onApplication) {
        QMetaObject::invokeMethod(context, resume, Qt::QueuedConnection);
        return;
    }
    std::lock_guard lock(g_applicationMutex);
    // The program is ending: nothing will run the awaiting code any more.
    if (g_applicationGone)
        return;
    QMetaObject::invokeMethod(context, resume, Qt::QueuedConnection);
}

bool ReplyState::suspend(std::coroutine_handle<> waiter)
{
    // The application object receives the resumption on the UI thread; another thread
    // gets a receiver of its own for this one call.
    QObject *context = QCoreApplication::instance();
    const bool onApplication = context && context->thread() == QThread::currentThread();
    if (onApplication)
        watchApplication(context);
    else
        context = new QObject();
    std::lock_guard lock(m_mutex);
    if (m_done) {
        if (!onApplication)
            delete context;
        return false;
    }
    m_waiter = waiter;
    m_context = context;
    m_onApplication = onApplication;
    return true;
}

void ReplyState::wait()
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_done; });
}

bool ReplyState::isFinished()
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

} // namespace detail

std::shared_ptr<DatabaseServer> DatabaseServer::forPath(const QString &path)
{
    const QString key = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(g_registryMutex);
    auto &servers = registry();
    if (auto running = servers.value(key).lock())
        return running;
    std::shared_ptr<DatabaseServer> server(new DatabaseServer(key));
    servers.insert(key, server);
    return server;
}

DatabaseServer::DatabaseServer(QString path) : m_path(std::move(path)), m_thread([this] { loop(); }) {}

DatabaseServer::~DatabaseServer()
{
    stop();
}

void DatabaseServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void DatabaseServer::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_jobs.push_back(std::move(job));
            m_waiting.store(m_jobs.size(), std::memory_order_release);
            m_wake.notify_one();
            return;
        }
    }
    // Posted after the stop: it fails at once rather than waiting for a worker that is gone.
    job(nullptr, std::make_exception_ptr(DatabaseError(QStringLiteral("The database is closed: the program is ending"))));
}

void DatabaseServer::loop()
{
    for (;;) {
        Job job;
        awaitNextJobBriefly();
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                break; // stopping, and every posted job has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_waiting.store(m_jobs.size(), std::memory_order_relaxed);
        }
        // A failed open is tried again by the next job, so a mended file or folder is
        // picked up without a restart.
        if (!m_connection)
            open();
        job(m_connection.get(), m_openError);
    }
    // The connection is closed by the thread that used it.
    m_connection.reset();
}

// Callers often post the next job as soon as the last answer arrives (a read after a
// write, a page after a page). Sleeping on the condition variable at once makes every
// such job pay the thread's wake-up and, on a machine whose other cores idle, a move to
// a core with cold caches; watching the queue for a moment first keeps the worker hot.
void DatabaseServer::awaitNextJobBriefly()
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::microseconds(100);
    while (m_waiting.load(std::memory_order_acquire) == 0) {
        for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (Clock::now() >= until)
            return;
    }
}

void DatabaseServer::open()
{
    m_openError = nullptr;
    try {
        if (m_path.isEmpty())
            throw DatabaseError(QStringLiteral("The application-support folder cannot be found, so the database has no place"));
        const QString folder = QFileInfo(m_path).absolutePath();
        if (!makePrivateFolder(folder))
            throw DatabaseError(QStringLiteral("The database folder %1 cannot be created").arg(folder));
        // SQLite gives the -wal and -shm files the mode of the database file, so the file
        // is made private before SQLite first opens it; companions of an older build are
        // made private too. A file that cannot be made so is left to SQLite's own error.
        makePrivateFile(m_path);
        for (const char *suffix : {"-wal", "-shm", "-journal"}) {
            if (QFileInfo::exists(m_path + QLatin1String(suffix)))
                makePrivateFile(m_path + QLatin1String(suffix));
        }
        auto connection = std::make_unique<Connection>(m_path);
        connection->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        // Deleted rows are overwritten, not left readable in free pages.
        connection->exec(QStringLiteral("PRAGMA secure_delete = ON"));
        // Reading the version first makes a file that is not a database fail here, before
        // anything is written to it.
        const int version = connection->userVersion();
        connection->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        connection->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        if (version == 0) {
            connection->transaction([&] {
                createAllTables(*connection);
                connection->setUserVersion(kSchemaVersion);
            });
        } else if (version < kSchemaVersion) {
            // One transaction: an upgrade that fails leaves the file exactly as it was.
            connection->transaction([&] {
                migrateDatabase(*connection, version, kSchemaVersion);
                connection->setUserVersion(kSchemaVersion);
            });
        } else if (version > kSchemaVersion) {
            // A newer build's file keeps its version, so that build still knows what it holds.
            migrateDatabase(*connection, version, kSchemaVersion);
        }
        m_connection = std::move(connection);
    } catch (...) {
        m_openError = std::current_exception();
    }
}

} // namespace quorin::db
