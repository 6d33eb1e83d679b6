#include "app/core/named_timers.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quorin::named {

namespace {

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
         const std::shared_ptr<Pending> &entry, Duration duration)
{
    entry->timer = new QTimer;
    entry->timer->setSingleShot(true);
    std::weak_ptr<Pending> weak = entry;
    QObject::connect(entry->timer, &QTimer::timeout, entry->timer, [&table, tag, weak] {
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

} // namespace

void debounce(const QString &tag, Duration duration, Action action)
{
    debounces().remove(tag);
    if (duration <= Duration::zero()) {
        if (action)
            action();
        return;
    }
    auto entry = std::make_shared<Pending>();
    entry->action = std::move(action);
    debounces().insert(tag, entry);
    arm(debounces(), tag, entry, duration);
}

bool throttle(const QString &tag, Duration duration, Action action, Action after)
{
    if (throttles().contains(tag))
        return true;
    auto entry = std::make_shared<Pending>();
    entry->action = std::move(after);
    throttles().insert(tag, entry);
    arm(throttles(), tag, entry, std::max(duration, Duration::zero()));
    if (action)
        action();
    return false;
}

void cancel(const QString &tag)
{
    debounces().remove(tag);
    throttles().remove(tag);
}

bool isActive(const QString &tag)
{
    return debounces().contains(tag) || throttles().contains(tag);
}

} // namespace quorin::named
