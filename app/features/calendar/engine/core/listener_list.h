#pragma once

#include <QList>

#include <functional>
#include <memory>

namespace quorin::calendar_engine {

// Listeners called in the order they were added. Each notification runs over a snapshot,
// so a listener may add or remove listeners (itself included) while it runs: one added
// then is first called next time, one removed then is no longer called.
template<typename... Args>
class ListenerList {
public:
    using Listener = std::function<void(Args...)>;
    // A handle that removes the listener again.
    using Handle = std::shared_ptr<const Listener>;

    Handle add(Listener listener)
    {
        auto handle = std::make_shared<const Listener>(std::move(listener));
        m_listeners.append(handle);
        return handle;
    }

    void remove(const Handle &handle) { m_listeners.removeAll(handle); }

    bool isEmpty() const { return m_listeners.isEmpty(); }

    void notify(Args... args) const
    {
        const QList<Handle> snapshot = m_listeners;
        for (const Handle &listener : snapshot) {
            if (m_listeners.contains(listener))
                (*listener)(args...);
        }
    }

private:
    QList<Handle> m_listeners;
};

} // namespace quorin::calendar_engine
