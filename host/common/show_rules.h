#pragma once

// How a later launch brings the running instance's window back: a minimised window is
// restored to what it was before (maximised included), a maximised one stays maximised,
// anything else is shown normally.

namespace quorin::host {

enum class ShownState { Minimized, Maximized, Other };
enum class Reshow { Restore, ShowMaximized, ShowNormal };

constexpr Reshow reshowFor(ShownState state)
{
    switch (state) {
    case ShownState::Minimized:
        return Reshow::Restore;
    case ShownState::Maximized:
        return Reshow::ShowMaximized;
    case ShownState::Other:
        break;
    }
    return Reshow::ShowNormal;
}

} // namespace quorin::host
