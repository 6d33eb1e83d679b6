#pragma once

#include "app/core/flags/shell_notifiers.h"
#include "app/core/tab_type.h"

#include <memory>

namespace quorin {

// One load of a messages-tab list as the title bar's refresh button sees it: begun when
// made, ended with its outcome, dropped when it goes without one (an answer no longer
// wanted). Loads of the other tabs mark nothing.
class ShellLoadMark {
public:
    ShellLoadMark(TabType tab, LoadState LoadStates::*member)
    {
        if (tab != TabType::messages)
            return;
        m_notifiers = currentShellNotifiers();
        m_state = &(m_notifiers->loads.*member);
        m_state->begin();
    }
    ~ShellLoadMark()
    {
        if (m_state)
            m_state->drop();
    }
    ShellLoadMark(const ShellLoadMark &) = delete;
    ShellLoadMark &operator=(const ShellLoadMark &) = delete;

    void end(bool succeeded)
    {
        if (m_state)
            m_state->end(succeeded);
        m_state = nullptr;
    }

private:
    // The notifiers of when the load began: a sign-in screen replacing them meanwhile
    // leaves the new ones alone.
    std::shared_ptr<ShellNotifiers> m_notifiers;
    LoadState *m_state = nullptr;
};

} // namespace quorin
