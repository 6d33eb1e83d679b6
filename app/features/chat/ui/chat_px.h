#pragma once

#include "app/ui/ui_metrics.h"

#include <cmath>

namespace quorin::chat_ui {

// A logical size in whole device-independent pixels at the current zoom.
inline int px(double logical) { return static_cast<int>(std::lround(ui::px(logical))); }

} // namespace quorin::chat_ui
