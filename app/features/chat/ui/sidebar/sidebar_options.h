#pragma once

// How the person wants the conversation sidebar: set on the settings window's Chat page
// and kept in the user record, which lives in another feature. The program fills the
// value once per container and follows every change of the record.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"

#include <QStringList>

#include <memory>

namespace quorin::chat_ui {

struct SidebarOptions {
    // Conversations never listed.
    QStringList hiddenIds;
    // Each section lists only its unread conversations (and the open one) while no
    // search text is typed.
    bool unreadChannelsOnly = false;
    bool unreadDmsOnly = false;
    // Channels newest first instead of by name.
    bool channelsByRecent = false;
    bool operator==(const SidebarOptions &) const = default;
};

// "chatSidebarOptionsProvider": the options of one container, the defaults until filled.
extern const state::Provider<std::shared_ptr<ValueNotifier<SidebarOptions>>> chatSidebarOptionsProvider;

} // namespace quorin::chat_ui
