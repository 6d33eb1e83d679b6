/*
 * Defines the fixed choices the inbox works with and, for each, the table of texts its values are
 * written as. The enums give no explicit numbers, so a value is its position, and each table lists
 * its texts in that same order: an enum and its table have to change together. The cache reader
 * goes from text to value with enumFromName. Only suggestionFilterOfMenuEntry ties two of the
 * enums to each other.
 */
#pragma once

// The inbox's settings, filters, sort orders and menu entries. Each serialises by its
// value name; the declared order is stored and compared, so values are only appended.

#include "app/core/record/enum_names.h"

#include <array>

namespace quorin::inbox {

enum class MailInboxFilterType { none, withSpecificLables, all };
enum class MessageInboxFilterType { none, mentions, all };
enum class InboxCalendarActionType { calendar, task, lastCreated };
enum class InboxLastCreateEventType { calendar, task };
// Here none is a reason like the others, with a text of its own, and the one a new suggestion
// starts with.
enum class InboxSuggestionReason { urgent, important, action_required, need_review, none };
enum class InboxSuggestionDateType { task, event };
enum class InboxFilterType { all, unread, chat, mail, deleted };
// Section, sort and filter entries share one enum, so code given an entry must first tell which
// kind it holds.
enum class InboxAISortOrFilterType {
    section_sort,
    sort_by_recent,
    sort_by_importance,
    sort_by_due,
    section_filter,
    filter_all,
    filter_urgent,
    filter_important,
    filter_action_required,
    filter_none,
};
enum class InboxSuggestionSortType { date, due, importance };
// The order differs from the menu's, so no cast or offset converts one to the other: filter_all is
// 5 and becomes all, 1, while filter_none is 9 and becomes none, 0.
enum class InboxSuggestionFilterType { none, all, urgent, important, actionRequired };
// The underscore is there because delete is a C++ keyword; the text in the table goes without it.
enum class InboxRightClickOptionType { read, delete_ };

// The suggestion filter a menu entry from filter_all to filter_none chooses; none for
// the other entries.
std::optional<InboxSuggestionFilterType> suggestionFilterOfMenuEntry(InboxAISortOrFilterType entry);

} // namespace quorin::inbox

namespace quorin {

// The tables specialise a template of quorin, which cannot be done from inside quorin::inbox.
template<> struct EnumNames<inbox::MailInboxFilterType> {
    static constexpr const char *typeName = "MailInboxFilterType";
    static constexpr std::array names{"none", "withSpecificLables", "all"};
};
template<> struct EnumNames<inbox::MessageInboxFilterType> {
    static constexpr const char *typeName = "MessageInboxFilterType";
    static constexpr std::array names{"none", "mentions", "all"};
};
template<> struct EnumNames<inbox::InboxCalendarActionType> {
    static constexpr const char *typeName = "InboxCalendarActionType";
    static constexpr std::array names{"calendar", "task", "lastCreated"};
};
template<> struct EnumNames<inbox::InboxLastCreateEventType> {
    static constexpr const char *typeName = "InboxLastCreateEventType";
    static constexpr std::array names{"calendar", "task"};
};
template<> struct EnumNames<inbox::InboxSuggestionReason> {
    static constexpr const char *typeName = "InboxSuggestionReason";
    static constexpr std::array names{"urgent", "important", "action_required", "need_review", "none"};
};
template<> struct EnumNames<inbox::InboxSuggestionDateType> {
    static constexpr const char *typeName = "InboxSuggestionDateType";
    static constexpr std::array names{"task", "event"};
};
template<> struct EnumNames<inbox::InboxFilterType> {
    static constexpr const char *typeName = "InboxFilterType";
    static constexpr std::array names{"all", "unread", "chat", "mail", "deleted"};
};
template<> struct EnumNames<inbox::InboxAISortOrFilterType> {
    static constexpr const char *typeName = "InboxAISortOrFilterType";
    static constexpr std::array names{"section_sort",  "sort_by_recent",   "sort_by_importance", "sort_by_due",
                                      "section_filter", "filter_all",      "filter_urgent",      "filter_important",
                                      "filter_action_required", "filter_none"};
};
template<> struct EnumNames<inbox::InboxSuggestionSortType> {
    static constexpr const char *typeName = "InboxSuggestionSortType";
    static constexpr std::array names{"date", "due", "importance"};
};
template<> struct EnumNames<inbox::InboxSuggestionFilterType> {
    static constexpr const char *typeName = "InboxSuggestionFilterType";
    // Written actionRequired here but action_required in the reason's table, so a text of one enum
    // does not read as the other.
    static constexpr std::array names{"none", "all", "urgent", "important", "actionRequired"};
};
template<> struct EnumNames<inbox::InboxRightClickOptionType> {
    static constexpr const char *typeName = "InboxRightClickOptionType";
    static constexpr std::array names{"read", "delete"};
};

} // namespace quorin
