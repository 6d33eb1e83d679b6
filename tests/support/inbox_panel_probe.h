#pragma once

#include "app/features/inbox/ui/inbox_panel.h"

#include <QString>

namespace quorin::test {

// What the row's linked chip reads (the count of the item's tasks); empty without one.
inline QString linkedChipText(const inbox_ui::InboxPanel &panel, int row)
{
    if (row < 0 || row >= panel.rows().size() || !panel.rows()[row].tile)
        return {};
    for (const inbox_ui::InboxChip &chip : panel.rows()[row].tile->chips) {
        if (chip.kind == inbox_ui::InboxChip::Kind::linked)
            return chip.text;
    }
    return {};
}

} // namespace quorin::test
