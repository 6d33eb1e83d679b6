#pragma once

// How the inbox panel arranges the controller's items: the item filter and the account
// filters, sections of the day, buckets under the list's separators and thread groups,
// and the AI suggestion rows with their filter and order.

#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/inbox/ui/inbox_sections.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringMatcher>

#include <array>
#include <optional>

namespace quorin::inbox_ui {

using inbox::InboxEntity;

// The items of one separator's bucket, as thread groups: each newest first, the groups
// newest first by their oldest item.
struct InboxBucket {
    QDateTime separator;
    QList<QList<InboxEntity>> groups;
};
struct InboxSectionGroups {
    TimeSectionOfDay section = TimeSectionOfDay::midnight;
    QList<InboxBucket> buckets; // newest separator first
};
// Sections in display order (latest first).
using GroupedInboxItems = QList<InboxSectionGroups>;

struct GroupingInputs {
    QList<InboxEntity> items;
    QList<QDateTime> separators;
    bool searchMode = false;
    inbox::InboxFilterType filter = inbox::InboxFilterType::all;
    std::optional<QStringList> unreadSnapshot;
    QList<MessageChannelEntity> conversations;
    inbox::InboxUser user;
};

// The message id of an item: its mail's, else its chat message's.
QString inboxItemMessageId(const InboxEntity &item);
// "suggestion_" for a suggestion copy, then the mail's thread id, else the conversation id.
QString inboxThreadKey(const InboxEntity &item);
// Unread by the state row when it says, else by the mail's "UNREAD" label, else by the
// conversation's unread count.
bool isInboxItemUnread(const InboxEntity &item, const QList<MessageChannelEntity> &conversations);
bool passesItemFilter(const InboxEntity &item, inbox::InboxFilterType filter, const std::optional<QStringList> &snapshot,
                      const QList<MessageChannelEntity> &conversations);
bool passesAccountFilters(const InboxEntity &item, const inbox::InboxUser &user);
TimeSectionOfDay timeSectionOfItem(const InboxEntity &item, bool searchMode);

GroupedInboxItems groupInboxItems(const GroupingInputs &inputs);
// Every item of the groups, section by section, bucket by bucket, group by group.
QList<InboxEntity> flatItems(const GroupedInboxItems &grouped);
// The group that holds the item (by id), or none.
std::optional<QList<InboxEntity>> groupOfItem(const GroupedInboxItems &grouped, const QString &itemId);

// A search result row shows when its title, its match label (the first source's label, or
// the channel of a conversation group) or its description holds the query, in any case.
// A text whose folding changes nothing but capitals A to Z is kept as it stands and searched
// with its capitals read as small letters; any other is case-folded when a search first
// runs over a grouping. Each search then runs over them without folding or allocating.
struct InboxSearchTexts {
    enum : quint8 { kTitle = 1, kDescription = 2, kLabel = 4 };
    QString title;
    QString description;
    QString label;
    // A channel's label reads "#" and its name.
    bool hashLabel = false;
    // The texts (bits above) kept as they stand, not folded.
    quint8 asIs = 0;
};
InboxSearchTexts inboxSearchTexts(const InboxEntity &item, const QList<InboxEntity> *group);
// Texts of every item of the groups, in flatItems' order.
QList<InboxSearchTexts> inboxSearchTextsOf(const GroupedInboxItems &grouped);
// The query folded as the texts are, with its matcher for folded texts and its skips for
// texts kept as they stand.
struct InboxSearchQuery {
    explicit InboxSearchQuery(const QString &query);
    QString folded;
    QStringMatcher matcher;
    std::array<qsizetype, 256> skips{};
};
bool matchesInboxSearch(const InboxSearchTexts &texts, const InboxSearchQuery &query);

// The AI suggestion rows: items whose suggestion passes the filter, copied as suggestion
// rows and ordered by the sort.
bool suggestionFilterMatches(const InboxEntity &item, inbox::InboxSuggestionFilterType filter);
// Negative when a comes first.
int compareSuggestionRows(const InboxEntity &a, const InboxEntity &b, inbox::InboxSuggestionSortType sort);
QList<InboxEntity> suggestionRows(const QList<InboxEntity> &items, inbox::InboxSuggestionFilterType filter,
                                  inbox::InboxSuggestionSortType sort);

} // namespace quorin::inbox_ui
