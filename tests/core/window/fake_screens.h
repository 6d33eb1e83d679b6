#pragma once

#include "engine/plugins/screen_info.h"

#include <memory>
#include <utility>
#include <vector>

namespace quorin::test {

// A screen plug-in whose screens the test decides, and which tells of a change when asked.
class FakeScreens final : public engine::ScreenInfo {
public:
    explicit FakeScreens(std::vector<Screen> screens = {}) : list(std::move(screens)) {}

    std::vector<Screen> list;

    std::vector<Screen> screens() const override { return list; }
    Subscription listen(Handler handler) override
    {
        auto subscription = std::make_shared<Handler>(std::move(handler));
        m_listeners.push_back(subscription);
        return subscription;
    }

    void change()
    {
        const auto listeners = m_listeners;
        for (const auto &listener : listeners) {
            if (const Subscription handler = listener.lock())
                (*handler)();
        }
    }

private:
    std::vector<std::weak_ptr<Handler>> m_listeners;
};

} // namespace quorin::test
