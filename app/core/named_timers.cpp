#include "app/core/named_timers.h"

#include "app/core/errors.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace quorin::named {

namespace {

Q_LOGGING_CATEGORY(lcNamedTimers, "quorin.named")

struct Pending {
    Pending() = default;
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;
    // The entry may be dropped from inside its own timer's signal, so the timer is
    // stopped now and deleted by the event loop.
    ~Pending()
    {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }

    QTimer *timer = nullptr;
    Action action;
};

// Forgets the tag when `context` goes, if `entry` is still the tag's entry by then. The
// connection lives on the entry's timer, so it ends with the entry.
template<typename Entry>
void forgetWith(QObject *context, QHash<QString, std::shared_ptr<Entry>> &table, const QString &tag,
                const std::shared_ptr<Entry> &entry)
{
    std::weak_ptr<Entry> weak = entry;
    QObject::connect(context, &QObject::destroyed, entry->timer, [&table, tag, weak] {
        const std::shared_ptr<Entry> current = weak.lock();
        if (current && table.value(tag) == current)
            table.remove(tag);
    });
}

// Debounces and throttles keep separate tables, as a tag names one of each at most.
QHash<QString, std::shared_ptr<Pending>> &debounces()
{
    static QHash<QString, std::shared_ptr<Pending>> table;
    return table;
}

QHash<QString, std::shared_ptr<Pending>> &throttles()
{
    static QHash<QString, std::shared_ptr<Pending>> table;
    return table;
}

// Starts a single-shot timer that, if `entry` is still the tag's entry when it fires,
// forgets the tag and then runs the entry's action.
void arm(QHash<QString, std::shared_ptr<Pending>> &table, const QString &tag,
         const std::shared_ptr<Pending> &entry, Duration duration, QObject *context)
{
    entry->timer = new QTimer;
    entry->timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a debounce waits its whole time.
    entry->timer->setTimerType(Qt::PreciseTimer);
    forgetWith(context, table, tag, entry);
    std::weak_ptr<Pending> weak = entry;
    // Delivered to the context, so nothing runs once it has gone.
    QObject::connect(entry->timer, &QTimer::timeout, context, [&table, tag, weak] {
        const std::shared_ptr<Pending> fired = weak.lock();
        if (!fired || table.value(tag) != fired)
            return;
        table.remove(tag);
        // The action may start a new debounce or throttle of the same tag, so it runs
        // after the removal.
        if (fired->action)
            fired->action();
    });
    entry->timer->start(duration);
}

// A throttleLatest tag: its window, whether a job runs, and the job kept for later.
struct Latest {
    Latest() = default;
    Latest(const Latest &) = delete;
    Latest &operator=(const Latest &) = delete;
    ~Latest()
    {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }

    QTimer *timer = nullptr;
    Duration duration{};
    bool windowOpen = false;
    bool running = false;
    // A debounced tag: a job opens no window of its own; only calls restart the wait.
    bool debounced = false;
    Job kept;
};

QHash<QString, std::shared_ptr<Latest>> &latests()
{
    static QHash<QString, std::shared_ptr<Latest>> table;
    return table;
}

void startLatest(const QString &tag, const std::shared_ptr<Latest> &entry, Job job);

// Runs the kept job once the window has ended and nothing runs; forgets a quiet tag. An
// entry that is no longer the tag's (cancelled) does nothing more.
void advanceLatest(const QString &tag, const std::shared_ptr<Latest> &entry)
{
    if (latests().value(tag) != entry || entry->windowOpen || entry->running)
        return;
    if (entry->kept) {
        startLatest(tag, entry, std::exchange(entry->kept, Job()));
        return;
    }
    latests().remove(tag);
}

// The job object stays alive until its task has ended: a coroutine lambda's captures
// live in it.
QCoro::Task<> runLatest(QString tag, std::shared_ptr<Latest> entry, std::shared_ptr<Job> job)
{
    try {
        auto task = (*job)();
        co_await task;
    } catch (...) {
        qCWarning(lcNamedTimers).noquote() << "job of" << tag << "failed:" << describeException(std::current_exception());
    }
    entry->running = false;
    advanceLatest(tag, entry);
}

void startLatest(const QString &tag, const std::shared_ptr<Latest> &entry, Job job)
{
    entry->running = true;
    if (!entry->debounced) {
        entry->windowOpen = true;
        entry->timer->start(entry->duration);
    }
    // The task frees itself when it ends; its end is seen through `entry`.
    auto task = runLatest(tag, entry, std::make_shared<Job>(std::move(job)));
    (void)task; // ends by itself; its failures are logged inside
}

std::shared_ptr<Latest> newLatest(const QString &tag, Duration duration, QObject *context)
{
    auto entry = std::make_shared<Latest>();
    entry->duration = std::max(duration, Duration::zero());
    entry->timer = new QTimer;
    entry->timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a debounce waits its whole time.
    entry->timer->setTimerType(Qt::PreciseTimer);
    forgetWith(context, latests(), tag, entry);
    std::weak_ptr<Latest> weak = entry;
    QObject::connect(entry->timer, &QTimer::timeout, context, [tag, weak] {
        const std::shared_ptr<Latest> fired = weak.lock();
        if (!fired)
            return;
        fired->windowOpen = false;
        advanceLatest(tag, fired);
    });
    latests().insert(tag, entry);
    return entry;
}

} // namespace

void throttleLatest(const QString &tag, Duration duration, QObject *context, Job job)
{
    Q_ASSERT(context);
    if (const std::shared_ptr<Latest> entry = latests().value(tag)) {
        entry->kept = std::move(job);
        return;
    }
    startLatest(tag, newLatest(tag, duration, context), std::move(job));
}

void debounceLatest(const QString &tag, Duration duration, QObject *context, Job job)
{
    Q_ASSERT(context);
    std::shared_ptr<Latest> entry = latests().value(tag);
    if (!entry) {
        entry = newLatest(tag, duration, context);
        entry->debounced = true;
    }
    entry->kept = std::move(job);
    entry->windowOpen = true;
    entry->timer->start(entry->duration);
}

void debounce(const QString &tag, Duration duration, QObject *context, Action action)
{
    Q_ASSERT(context);
    debounces().remove(tag);
    if (duration <= Duration::zero()) {
        if (action)
            action();
        return;
    }
    auto entry = std::make_shared<Pending>();
    entry->action = std::move(action);
    debounces().insert(tag, entry);
    arm(debounces(), tag, entry, duration, context);
}

bool throttle(const QString &tag, Duration duration, QObject *context, Action action, Action after)
{
    Q_ASSERT(context);
    if (throttles().contains(tag))
        return true;
    auto entry = std::make_shared<Pending>();
    entry->action = std::move(after);
    throttles().insert(tag, entry);
    arm(throttles(), tag, entry, std::max(duration, Duration::zero()), context);
    if (action)
        action();
    return false;
}

void cancel(const QString &tag)
{
    debounces().remove(tag);
    throttles().remove(tag);
    latests().remove(tag);
}

bool isActive(const QString &tag)
{
    return debounces().contains(tag) || throttles().contains(tag) || latests().contains(tag);
}

} // namespace quorin::named
