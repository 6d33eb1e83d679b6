#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorin {

// Holds one value and tells its listeners when it changes. Listeners are called over a
// snapshot of the list, so a listener may add or remove listeners while it runs.
template<typename T>
class ValueNotifier {
public:
    using Listener = std::function<void()>;

private:
    struct Entry {
        Listener call;
        bool active = true;
    };

public:

    // Removes its listener when closed or destroyed. It may outlive the notifier.
    class [[nodiscard]] Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription &&) noexcept = default;
        Subscription &operator=(Subscription &&other) noexcept
        {
            if (this != &other) {
                close();
                m_listener = std::move(other.m_listener);
            }
            return *this;
        }
        ~Subscription() { close(); }

        void close()
        {
            // Only marked: the listener may be running right now.
            if (auto entry = m_listener.lock())
                entry->active = false;
            m_listener.reset();
        }
        bool isActive() const { return !m_listener.expired(); }

    private:
        friend class ValueNotifier;
        explicit Subscription(std::weak_ptr<Entry> entry) : m_listener(std::move(entry)) {}
        std::weak_ptr<Entry> m_listener;
    };

    explicit ValueNotifier(T initial = T()) : m_value(std::move(initial)) {}
    ValueNotifier(const ValueNotifier &) = delete;
    ValueNotifier &operator=(const ValueNotifier &) = delete;

    const T &value() const { return m_value; }

    // Stores `next`; listeners hear of it only when it differs from the current value.
    void setValue(T next)
    {
        if (next == m_value)
            return;
        m_value = std::move(next);
        notifyListeners();
    }

    Subscription listen(Listener listener)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        m_listeners.push_back(entry);
        return Subscription(entry);
    }

    // Number of open subscriptions, for tests and diagnostics.
    int listenerCount() const
    {
        int count = 0;
        for (const auto &listener : m_listeners)
            count += listener->active ? 1 : 0;
        return count;
    }

protected:
    void notifyListeners()
    {
        std::erase_if(m_listeners, [](const std::shared_ptr<Entry> &entry) { return !entry->active; });
        const std::vector<std::shared_ptr<Entry>> snapshot = m_listeners;
        for (const auto &entry : snapshot) {
            if (entry->active)
                entry->call();
        }
    }

private:
    T m_value;
    std::vector<std::shared_ptr<Entry>> m_listeners;
};

} // namespace quorin
