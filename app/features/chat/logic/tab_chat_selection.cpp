#include "app/features/chat/logic/tab_chat_selection.h"

namespace quorin {

const state::NotifierProvider<TabChatSelectionController> tabChatSelectionProvider{
    QStringLiteral("tabChatSelectionProvider")};

void TabChatSelectionController::select(TabType tab, TabChatSelection selection)
{
    const TabChatSelections *current = stateOrNull();
    TabChatSelections next = current ? *current : TabChatSelections();
    if (const auto present = next.constFind(tab); present != next.cend() && *present == selection)
        return;
    next.insert(tab, std::move(selection));
    setState(std::move(next));
}

std::optional<TabChatSelection> TabChatSelectionController::selection(TabType tab) const
{
    const TabChatSelections *current = stateOrNull();
    if (!current || !current->contains(tab))
        return std::nullopt;
    return current->value(tab);
}

} // namespace quorin
