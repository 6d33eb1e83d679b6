#pragma once

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QMap>
#include <QString>

#include <optional>

namespace quorin {

// What one tab's chat pane shows: the conversation, the thread to open beside it and the
// message to jump to.
struct TabChatSelection {
    MessageChannelEntity channel;
    std::optional<QString> threadTs{};
    std::optional<QString> messageTs{};

    bool operator==(const TabChatSelection &) const = default;
};

using TabChatSelections = QMap<TabType, TabChatSelection>;

class TabChatSelectionController : public state::Notifier<TabChatSelections> {
public:
    TabChatSelections build() override { return {}; }
    // Stores the entry of `tab`; an entry equal to the present one changes nothing.
    void select(TabType tab, TabChatSelection selection);
    std::optional<TabChatSelection> selection(TabType tab) const;
};

// "tabChatSelectionProvider"
extern const state::NotifierProvider<TabChatSelectionController> tabChatSelectionProvider;

} // namespace quorin
