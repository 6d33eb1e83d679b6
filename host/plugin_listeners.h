#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorin::host {

// The listeners of a plug-in's stream. Each listener lasts as long as the token it got;
// a token dropped while its handler runs is honoured from the next delivery on.
template<typename... Args>
class Listeners {
public:
    using Handler = std::function<void(Args...)>;
    using Subscription = std::shared_ptr<Handler>;

    Subscription add(Handler handler)
    {
        auto subscription = std::make_shared<Handler>(std::move(handler));
        m_listeners.push_back(subscription);
        return subscription;
    }

    void deliver(const Args &...args)
    {
        std::erase_if(m_listeners, [](const std::weak_ptr<Handler> &listener) { return listener.expired(); });
        const auto listeners = m_listeners; // a handler may subscribe
        for (const auto &listener : listeners) {
            if (const Subscription handler = listener.lock())
                (*handler)(args...);
        }
    }

private:
    std::vector<std::weak_ptr<Handler>> m_listeners;
};

} // namespace quorin::host
