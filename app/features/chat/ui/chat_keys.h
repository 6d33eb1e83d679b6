#pragma once

#include "app/ui/key_router.h"

#include <Qt>

namespace quorin::chat_ui {

// Whether a key press is `key` with exactly `modifiers` (Control, Shift, Alt, Meta) held.
bool isPress(const ui::KeyEventInfo &info, ui::LogicalKey key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A letter key ('f', 'r', ...).
ui::LogicalKey letterKey(char letter);

} // namespace quorin::chat_ui
