#pragma once

// How the person wants the conversation sidebar: set on the settings window's Chat page
// and kept in the user record, which lives in another feature. The program fills the
// value once per container and follows every change of the record.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"

#include <QStringList>

#include <functional>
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

// The card that points a new user to the channel list's settings. Whether it is done
// with lives in the device's preferences (another feature): the program keeps `pending`
// up to date and fills `complete`, which marks it done (kept for a signed-in user, for the
// session while signed out).
struct ChannelListTutorial {
    ValueNotifier<bool> pending{false};
    std::function<void()> complete;
};

// "chatChannelListTutorialProvider": the card of one container; never pending until filled.
extern const state::Provider<std::shared_ptr<ChannelListTutorial>> chatChannelListTutorialProvider;

} // namespace quorin::chat_ui
