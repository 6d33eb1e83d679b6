#pragma once

#include "app/core/state/value_notifier.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// True while the settings window is open: the window sets it when it is made and clears it
// when it closes, so that a second request to open it does nothing.
ValueNotifier<bool> &preferenceWindowOpen();

// Opens the settings window on the page of a sidebar id ("integration", "chat", ...), or
// on the page the current tab chooses when none is given. The settings module installs
// the opener at start; until then (and in programs without it) nothing opens.
using PreferenceWindowOpener = std::function<void(const std::optional<QString> &page)>;
void setPreferenceWindowOpener(PreferenceWindowOpener opener);
void openPreferenceWindowOn(const std::optional<QString> &page);

} // namespace quorin
