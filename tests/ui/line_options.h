/*
 * Lets tests chain calls such as lineOptions().box(2).thick(2), where each call changes one field
 * in a copy and returns it, so the builder it was called on stays as it was.
 */
#pragma once

#include "app/ui/load_status_line.h"

namespace quorin::ui::test {

// Options built field by field (designated initialisers that skip fields warn on g++ 12).
struct LineOptionsBuilder : LoadStatusLineOptions {
    LineOptionsBuilder loading(std::optional<bool> v) const { auto c = *this; c.isLoading = v; return c; }
    LineOptionsBuilder success(std::optional<bool> v) const { auto c = *this; c.isSuccess = v; return c; }
    LineOptionsBuilder box(double v) const { auto c = *this; c.height = v; return c; }
    LineOptionsBuilder thick(double v) const { auto c = *this; c.thickness = v; return c; }
    LineOptionsBuilder line(ThemeColor v) const { auto c = *this; c.colour = v; return c; }
    LineOptionsBuilder flash(std::optional<ThemeColor> v) const { auto c = *this; c.statusColour = v; return c; }
    // The default argument lets a bare status() switch the status display on.
    LineOptionsBuilder status(bool v = true) const { auto c = *this; c.showStatus = v; return c; }
};
inline LineOptionsBuilder lineOptions()
{
    return {};
}

} // namespace quorin::ui::test
