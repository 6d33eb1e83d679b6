/*
 * Turns an entry of the sort-and-filter menu into the suggestion filter it selects, through a
 * plain switch that keeps no state.
 */
#include "app/features/inbox/data/inbox_enums.h"

namespace quorin::inbox {

std::optional<InboxSuggestionFilterType> suggestionFilterOfMenuEntry(InboxAISortOrFilterType entry)
{
    switch (entry) {
    case InboxAISortOrFilterType::filter_all: return InboxSuggestionFilterType::all;
    case InboxAISortOrFilterType::filter_urgent: return InboxSuggestionFilterType::urgent;
    case InboxAISortOrFilterType::filter_important: return InboxSuggestionFilterType::important;
    case InboxAISortOrFilterType::filter_action_required: return InboxSuggestionFilterType::actionRequired;
    case InboxAISortOrFilterType::filter_none: return InboxSuggestionFilterType::none;
    // Sort and section entries end here, as would a new entry given no case.
    default: return std::nullopt;
    }
}

} // namespace quorin::inbox
