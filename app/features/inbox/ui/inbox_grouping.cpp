/*
 * Turns a flat list of inbox items into what the inbox panel lists, and answers its search and
 * suggestion queries. Grouping filters the items, splits them by part of the day, cuts each part
 * into buckets at the separators and gathers a bucket's items by thread or channel. Search works
 * in two steps: each row's title, description and label are prepared once, then every query is
 * tested against those prepared texts. A text is kept unfolded when lowering A to Z is all its
 * folding would do, and a bit per text records which of the two scans must read it. Suggestions
 * take a separate path, filtered by reason and sorted by a chain of comparisons.
 */
#include "app/features/inbox/ui/inbox_grouping.h"

#include "app/features/inbox/application/inbox_items.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace quorin::inbox_ui {

using namespace inbox;

// The mail wins when an item carries both links, and an item with neither gives an empty id.
// Unread snapshots and search-mode groups are both keyed by this id.
QString inboxItemMessageId(const InboxEntity &item)
{
    if (item.linkedMail)
        return item.linkedMail->messageId;
    if (item.linkedMessage)
        return item.linkedMessage->messageId;
    return {};
}

// A suggestion gets a prefix, so the same thread has one key as an inbox row and another as a
// suggestion: thread "T1" gives "T1" and "suggestion_T1". An item with no link still gives the
// bare prefix when it is a suggestion, so an empty key means a plain item with no link.
QString inboxThreadKey(const InboxEntity &item)
{
    QString key = item.isSuggestion.value_or(false) ? QStringLiteral("suggestion_") : QString();
    if (item.linkedMail)
        key += item.linkedMail->threadId;
    else if (item.linkedMessage)
        key += item.linkedMessage->channelId;
    return key;
}

bool isInboxItemUnread(const InboxEntity &item, const QList<MessageChannelEntity> &conversations)
{
    // A read state stored in the item's own config overrides what the mail labels or the channel
    // count say.
    if (item.config && item.config->isRead)
        return !*item.config->isRead;
    if (item.linkedMail)
        return item.linkedMail->labelIds.value_or(QStringList()).contains(QStringLiteral("UNREAD"));
    if (item.linkedMessage) {
        // A chat message has no read state of its own here: it counts as unread while its channel
        // shows an unread count above zero. A channel that is not among the conversations counts
        // as read.
        for (const MessageChannelEntity &conversation : conversations) {
            if (conversation.slackChannel && conversation.slackChannel->id == item.linkedMessage->channelId)
                return conversation.slackChannel->unreadCountDisplay.value_or(0) > 0;
        }
    }
    return false;
}

bool passesItemFilter(const InboxEntity &item, InboxFilterType filter, const std::optional<QStringList> &snapshot,
                      const QList<MessageChannelEntity> &conversations)
{
    const bool deleted = isInboxItemDeleted(item);
    switch (filter) {
    case InboxFilterType::all:
        return !deleted;
    case InboxFilterType::unread:
        // With a snapshot, membership alone decides, so a row that was unread when the snapshot
        // was taken stays listed after it is read. A snapshot that is present but empty lets
        // nothing through, unlike no snapshot, which falls back to the live state.
        if (snapshot)
            return snapshot->contains(inboxItemMessageId(item));
        return isInboxItemUnread(item, conversations) && !deleted;
    case InboxFilterType::chat:
        return item.linkedMessage.has_value() && !deleted;
    case InboxFilterType::mail:
        return item.linkedMail.has_value() && !deleted;
    case InboxFilterType::deleted:
        return deleted;
    }
    return false;
}

bool passesAccountFilters(const InboxEntity &item, const InboxUser &user)
{
    if (item.linkedMail) {
        const LinkedMailEntity &mail = *item.linkedMail;
        // An account with no stored choice shows all its mail.
        const MailInboxFilterType mode = user.mailFilterTypes.value(mail.hostMail, MailInboxFilterType::all);
        if (mode == MailInboxFilterType::none)
            return false;
        if (mode == MailInboxFilterType::withSpecificLables) {
            const QStringList chosen = user.mailFilterLabelIds.value(mail.hostMail);
            const QStringList labels = mail.labelIds.value_or(QStringList());
            // One shared label is enough. A mail without labels, or an account with no label
            // chosen, fails here because there is nothing to match.
            if (std::none_of(labels.begin(), labels.end(), [&chosen](const QString &id) { return chosen.contains(id); }))
                return false;
        }
    }
    if (item.linkedMessage) {
        const LinkedMessageEntity &message = *item.linkedMessage;
        const auto account = user.slackAccounts.constFind(message.teamId);
        // A team without an entry in the accounts has no filter key to look up, so its messages
        // pass.
        if (account == user.slackAccounts.constEnd())
            return true;
        const QString key = message.teamId + account.value();
        // The defaults differ: direct messages show in full, channel messages need a mention. The
        // key is the team id followed directly by the account's value, and both maps must be
        // filled with keys built the same way.
        const MessageInboxFilterType mode = message.isDm.value_or(false)
            ? user.dmFilterTypes.value(key, MessageInboxFilterType::all)
            : user.channelFilterTypes.value(key, MessageInboxFilterType::mentions);
        if (mode == MessageInboxFilterType::none)
            return false;
        if (mode == MessageInboxFilterType::mentions)
            return message.isUserTagged.value_or(false);
    }
    return true;
}

// Must give the same section as groupInboxItems computes for the item, or a lookup by section
// would miss the row. Search mode puts everything in one section, so results are not split by
// hour.
TimeSectionOfDay timeSectionOfItem(const InboxEntity &item, bool searchMode)
{
    if (searchMode)
        return TimeSectionOfDay::night;
    return sectionOfHour(inboxItemDate(item).toLocalTime().time().hour());
}

namespace {

// In search mode the key is the message id, so messages of one thread stand as separate rows.
// Otherwise a thread or a channel folds into one group.
QString groupKeyOf(const InboxEntity &item, bool searchMode)
{
    if (searchMode)
        return inboxItemMessageId(item);
    if (item.linkedMail)
        return item.linkedMail->threadId;
    if (item.linkedMessage)
        return item.linkedMessage->channelId;
    return {};
}

} // namespace

// Sections, buckets and groups nest in that order, so a thread whose items fall in two sections or
// on both sides of a separator appears as a group in each. An item older than the last separator
// ends up in no bucket and is left out, and with no separators the result is empty.
GroupedInboxItems groupInboxItems(const GroupingInputs &inputs)
{
    // Each kept item with its date, read once: sorting compares them many times.
    struct Dated {
        // Points into inputs.items, which must stay unchanged until the members are copied out at
        // the end.
        const InboxEntity *item;
        qint64 at;
    };
    QList<TimeSectionOfDay> order;
    QHash<int, QList<Dated>> bySection;
    for (const InboxEntity &item : inputs.items) {
        if (!passesItemFilter(item, inputs.filter, inputs.unreadSnapshot, inputs.conversations)
            || !passesAccountFilters(item, inputs.user))
            continue;
        const QDateTime date = inboxItemDate(item);
        // The hour is taken in local time, whatever time zone the date is stored in.
        const TimeSectionOfDay section =
            inputs.searchMode ? TimeSectionOfDay::night : sectionOfHour(date.toLocalTime().time().hour());
        auto found = bySection.find(int(section));
        if (found == bySection.end()) {
            order << section;
            // The insertion may rehash, so the iterator it returns replaces the old one before the
            // append below.
            found = bySection.insert(int(section), {});
        }
        found->append({&item, date.toMSecsSinceEpoch()});
    }
    QList<qint64> separators;
    for (const QDateTime &separator : inputs.separators)
        separators << separator.toMSecsSinceEpoch();
    // Latest first is required: each pass takes what lies at or after its separator and leaves the
    // rest for the next. With separators at 12:00 and 00:00, an item of 13:00 goes to the first
    // and one of 09:00 to the second.
    std::sort(separators.begin(), separators.end(), std::greater<>());
    // Sections latest first, as the list shows them.
    std::sort(order.begin(), order.end(), std::greater<>());
    GroupedInboxItems grouped;
    for (TimeSectionOfDay section : order) {
        QList<Dated> remaining = bySection.value(int(section));
        InboxSectionGroups entry;
        entry.section = section;
        for (const qint64 separator : separators) {
            QList<QList<Dated>> groups;
            QHash<QString, qsizetype> groupIndex;
            // The predicate does the grouping as well as the removal, so it counts on running once
            // per item in list order. Items it takes are gone for the older separators; those it
            // leaves are tried again.
            remaining.removeIf([&](const Dated &dated) {
                if (dated.at < separator)
                    return false;
                const QString key = groupKeyOf(*dated.item, inputs.searchMode);
                // Items without a key must not be lumped together under the empty string, so each
                // becomes a group of its own.
                if (key.isEmpty()) {
                    groups.append({dated});
                    return true;
                }
                const auto index = groupIndex.constFind(key);
                if (index == groupIndex.constEnd()) {
                    // Stores the index the group is about to get, so this has to come before the
                    // append.
                    groupIndex.insert(key, groups.size());
                    groups.append({dated});
                } else {
                    groups[*index] << dated;
                }
                return true;
            });
            // Newest first within a group. The sort between groups below relies on it, since it
            // reads last() as the oldest member.
            for (QList<Dated> &group : groups)
                std::stable_sort(group.begin(), group.end(), [](const Dated &a, const Dated &b) { return a.at > b.at; });
            // Groups are ordered by their oldest member, not their newest: a group spanning 10:00
            // to 08:00 comes after a single item of 09:00. Each group holds at least one item, so
            // last() is valid.
            std::stable_sort(groups.begin(), groups.end(),
                             [](const QList<Dated> &a, const QList<Dated> &b) { return a.last().at > b.last().at; });
            if (groups.isEmpty())
                continue;
            InboxBucket bucket;
            // The same instant as the separator passed in, but expressed in local time.
            bucket.separator = QDateTime::fromMSecsSinceEpoch(separator);
            bucket.groups.reserve(groups.size());
            for (const QList<Dated> &group : groups) {
                QList<InboxEntity> members;
                members.reserve(group.size());
                // Items are copied here, so the result does not depend on the inputs staying
                // alive.
                for (const Dated &dated : group)
                    members << *dated.item;
                bucket.groups << members;
            }
            entry.buckets << bucket;
        }
        if (!entry.buckets.isEmpty())
            grouped.append(entry);
    }
    return grouped;
}

// The order is the display order, and inboxSearchTextsOf walks the groups the same way, so entry n
// of one list belongs to entry n of the other.
QList<InboxEntity> flatItems(const GroupedInboxItems &grouped)
{
    QList<InboxEntity> items;
    for (const InboxSectionGroups &section : grouped) {
        for (const InboxBucket &bucket : section.buckets) {
            for (const QList<InboxEntity> &group : bucket.groups)
                items << group;
        }
    }
    return items;
}

// Returns a copy of the first group that holds the id, or nullopt when no group does.
std::optional<QList<InboxEntity>> groupOfItem(const GroupedInboxItems &grouped, const QString &itemId)
{
    for (const InboxSectionGroups &section : grouped) {
        for (const InboxBucket &bucket : section.buckets) {
            for (const QList<InboxEntity> &group : bucket.groups) {
                if (std::any_of(group.begin(), group.end(), [&itemId](const InboxEntity &item) { return item.id == itemId; }))
                    return group;
            }
        }
    }
    return std::nullopt;
}

namespace {

// The unfolded label a row is searched by, and whether it reads "#" and the label.
std::pair<const QString &, bool> searchLabelSource(const InboxEntity &item, const QList<InboxEntity> &group)
{
    // The label is returned by reference, so the empty one must outlive the call. The other
    // branches refer into the item or the group, which the caller has to keep alive while it reads
    // the label.
    static const QString none;
    // A row standing for several chat messages is searched by the first one's channel name,
    // without the "#" form.
    if (group.size() > 1 && group.first().linkedMessage && !group.first().linkedMessage->channelName.isEmpty())
        return {group.first().linkedMessage->channelName, false};
    if (item.linkedMail)
        return {item.linkedMail->fromName, false};
    if (!item.linkedMessage)
        return {none, false};
    return {item.linkedMessage->channelName, !item.linkedMessage->isDm.value_or(false)};
}

// The case folding of every unit of the Basic Multilingual Plane, as QChar folds it (a
// surrogate stands for itself), made once: a lookup a unit where Qt's folding of a text
// spent most of a first search over a new list.
const std::array<char16_t, 0x10000> &unitFolds()
{
    // Built on the first call and kept for the life of the program. At 65536 units of two bytes it
    // takes 128 KB, so it is made on the heap rather than the stack.
    static const std::unique_ptr<const std::array<char16_t, 0x10000>> table = [] {
        auto folds = std::make_unique<std::array<char16_t, 0x10000>>();
        for (char32_t unit = 0; unit < 0x10000; ++unit)
            (*folds)[unit] = QChar::isSurrogate(unit) ? char16_t(unit) : char16_t(QChar::toCaseFolded(unit));
        return folds;
    }();
    return *table;
}

char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

// The text's units (constData: utf16() copies a text it does not own, the null one too).
const char16_t *unitsOf(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.constData());
}

// Whether the units are ASCII, four at a time.
bool isAscii(const char16_t *at, const char16_t *end)
{
    for (; end - at >= 4; at += 4) {
        quint64 units = 0;
        // The copy avoids an unaligned read through a wider pointer. The mask is the same for each
        // of the four units, so byte order does not matter: U+00E9 leaves 0x80 and is caught,
        // while "z" (0x7A) leaves 0.
        std::memcpy(&units, at, sizeof units);
        if (units & 0xff80'ff80'ff80'ff80ULL)
            return false;
    }
    for (; at != end; ++at) {
        if (*at >= 0x80)
            return false;
    }
    return true;
}

// Whether the text's folding changes nothing but capitals A to Z (nearly every title,
// preview and name, accents, quotes and emoji included): such a text is searched as it
// stands, its capitals read as small letters. A text with a lone surrogate is folded.
bool foldsAsAscii(const QString &text, const std::array<char16_t, 0x10000> &folds)
{
    const char16_t *at = unitsOf(text);
    const char16_t *const end = at + text.size();
    if (isAscii(at, end))
        return true;
    while (at != end) {
        const char16_t unit = *at++;
        // ASCII capitals are let through although they fold, because the scans lower them while
        // reading.
        if (unit < 0x80)
            continue;
        if (QChar::isSurrogate(unit)) {
            // The end is tested before the next unit is read, so a high surrogate at the end of
            // the text is rejected without reading past it.
            if (!QChar::isHighSurrogate(unit) || at == end || !QChar::isLowSurrogate(*at))
                return false;
            const char32_t code = QChar::surrogateToUcs4(unit, *at++);
            if (QChar::toCaseFolded(code) != code)
                return false;
            continue;
        }
        // A capital outside ASCII ends it here: U+00C9 folds to U+00E9, which the scans' ASCII
        // lowering would not do.
        if (folds[unit] != unit)
            return false;
    }
    return true;
}

// The text's case folding, as QString::toCaseFolded makes it: from the first character
// that changes on, each character folded and a lone surrogate made U+FFFD; high
// surrogates that end the text stay.
QString caseFolded(const QString &text, const std::array<char16_t, 0x10000> &folds)
{
    const char16_t *const begin = unitsOf(text);
    const char16_t *end = begin + text.size();
    // Moving the end back keeps these units out of both loops. They still reach the result,
    // because it starts as a copy of the whole text.
    while (end != begin && QChar::isHighSurrogate(end[-1]))
        --end;
    // The character at `at`, and where the next one begins.
    const auto character = [&](const char16_t *at, const char16_t *&next) -> char32_t {
        const char16_t unit = *at;
        next = at + 1;
        if (!QChar::isSurrogate(unit))
            return unit;
        if (QChar::isHighSurrogate(unit) && next != end && QChar::isLowSurrogate(*next))
            return QChar::surrogateToUcs4(unit, *next++);
        return QChar::ReplacementCharacter;
    };
    const auto folding = [&](char32_t code) { return code < 0x10000 ? char32_t(folds[code]) : QChar::toCaseFolded(code); };
    const char16_t *at = begin;
    const char16_t *next = nullptr;
    for (; at != end; at = next) {
        const char32_t code = character(at, next);
        // A lone surrogate reads as U+FFFD, which folds to itself, so it does not stop this loop.
        // A text in which nothing changes is returned as it is, without a new buffer.
        if (folding(code) != code)
            break;
    }
    if (at == end)
        return text;
    QString folded = text;
    // data() gives the copy its own buffer, so the loop can go on reading from the original.
    // Writing starts at the same offset as reading.
    char16_t *to = reinterpret_cast<char16_t *>(folded.data()) + (at - begin);
    for (; at != end; at = next) {
        const char32_t code = folding(character(at, next));
        // The copy has the text's length, so each character must fold to as many units as it was
        // read from. That keeps the write position level with the read position and inside the
        // buffer.
        if (QChar::requiresSurrogates(code) != (next - at == 2))
            return text.toCaseFolded(); // a folding of another length: Qt's own
        if (QChar::requiresSurrogates(code)) {
            *to++ = QChar::highSurrogate(code);
            *to++ = QChar::lowSurrogate(code);
        } else {
            *to++ = char16_t(code);
        }
    }
    return folded;
}

InboxSearchTexts searchTextsOf(const InboxEntity &item, const QList<InboxEntity> &group,
                               const std::array<char16_t, 0x10000> &folds)
{
    InboxSearchTexts texts;
    // Fills one text and sets its bit when it is stored unfolded. The bit and the stored form must
    // agree, since matchesInboxSearch picks its scan by the bit.
    const auto take = [&](QString &into, const QString &text, quint8 bit) {
        if (foldsAsAscii(text, folds)) {
            into = text;
            texts.asIs |= bit;
        } else {
            into = caseFolded(text, folds);
        }
    };
    take(texts.title, item.title, InboxSearchTexts::kTitle);
    if (item.description)
        take(texts.description, *item.description, InboxSearchTexts::kDescription);
    else
        texts.asIs |= InboxSearchTexts::kDescription;
    const auto [label, hashLabel] = searchLabelSource(item, group);
    take(texts.label, label, InboxSearchTexts::kLabel);
    texts.hashLabel = hashLabel;
    return texts;
}

// Whether a text taken as it stands holds the folded query, its capitals read as small
// letters: a Boyer-Moore-Horspool scan over the query's skips.
bool textAsItStandsHolds(const QString &text, const InboxSearchQuery &query)
{
    const qsizetype length = query.folded.size();
    const qsizetype size = text.size();
    // Must come first: an empty query has no last unit to read below.
    if (length == 0)
        return true;
    if (length > size)
        return false;
    const char16_t *const units = unitsOf(text);
    const char16_t *const pattern = unitsOf(query.folded);
    const char16_t last = pattern[length - 1];
    // The window's last unit is compared first, then the units before it. For "box" in "Inbox" the
    // first window ends on "b", whose skip is 2. The next window ends on "x", and "b" and "o"
    // match before it.
    for (qsizetype at = 0; at <= size - length;) {
        const char16_t unit = asciiLower(units[at + length - 1]);
        if (unit == last) {
            qsizetype k = 0;
            while (k < length - 1 && asciiLower(units[at + k]) == pattern[k])
                ++k;
            if (k == length - 1)
                return true;
        }
        // The unit is already lowered, as the skips were made from the folded query. Each skip is
        // at least 1, so the loop always moves on.
        at += query.skips[unit & 0xff];
    }
    return false;
}

// Expects a prefix that is already folded, since the text's capitals alone are lowered. An empty
// prefix matches any text.
bool textAsItStandsStartsWith(const QString &text, QStringView folded)
{
    if (folded.size() > text.size())
        return false;
    const char16_t *const units = unitsOf(text);
    for (qsizetype k = 0; k < folded.size(); ++k) {
        if (asciiLower(units[k]) != folded[k].unicode())
            return false;
    }
    return true;
}

} // namespace

// A null group means the row stands alone, so the label comes from the item itself. Pass the row's
// group to get the same label as inboxSearchTextsOf gives it.
InboxSearchTexts inboxSearchTexts(const InboxEntity &item, const QList<InboxEntity> *group)
{
    static const QList<InboxEntity> alone;
    return searchTextsOf(item, group ? *group : alone, unitFolds());
}

QList<InboxSearchTexts> inboxSearchTextsOf(const GroupedInboxItems &grouped)
{
    // Counts the rows first, so the list is allocated once.
    qsizetype rows = 0;
    for (const InboxSectionGroups &section : grouped) {
        for (const InboxBucket &bucket : section.buckets) {
            for (const QList<InboxEntity> &group : bucket.groups)
                rows += group.size();
        }
    }
    const std::array<char16_t, 0x10000> &folds = unitFolds();
    QList<InboxSearchTexts> texts;
    texts.reserve(rows);
    for (const InboxSectionGroups &section : grouped) {
        for (const InboxBucket &bucket : section.buckets) {
            for (const QList<InboxEntity> &group : bucket.groups) {
                for (const InboxEntity &item : group)
                    texts << searchTextsOf(item, group, folds);
            }
        }
    }
    return texts;
}

// The matcher is built from the folded member, so that member must be declared before it in the
// class. It can compare case-sensitively because the texts it is run on are folded too.
InboxSearchQuery::InboxSearchQuery(const QString &query)
    : folded(query.toCaseFolded()), matcher(folded, Qt::CaseSensitive)
{
    // The distance from a unit's last place in the query (its end left out) to the end; units
    // sharing their low byte share the shortest.
    const qsizetype length = folded.size();
    // A unit not found in the query lets the window jump by the query's whole length. The minimum
    // of 1 keeps the skip above zero for an empty query.
    skips.fill(std::max<qsizetype>(length, 1));
    // Going left to right lets later places overwrite earlier ones with shorter distances. "box"
    // gives 2 for "b" and 1 for "o", and "x" keeps 3. Two units sharing a low byte can only
    // shorten a skip, which costs time but misses no match.
    for (qsizetype i = 0; i + 1 < length; ++i)
        skips[folded.at(i).unicode() & 0xff] = length - 1 - i;
}

bool matchesInboxSearch(const InboxSearchTexts &texts, const InboxSearchQuery &query)
{
    // An unfolded text needs the scan that lowers capitals as it reads; the matcher would miss
    // them.
    const auto holds = [&](const QString &text, quint8 bit) {
        return (texts.asIs & bit) ? textAsItStandsHolds(text, query) : query.matcher.indexIn(text) >= 0;
    };
    if (holds(texts.title, InboxSearchTexts::kTitle) || holds(texts.description, InboxSearchTexts::kDescription)
        || holds(texts.label, InboxSearchTexts::kLabel))
        return true;
    // "#name" holds the query either inside the name (tested above) or from its first
    // character: the query is "#" and a start of the name.
    const QStringView pattern(query.folded);
    // For a channel named "General", "#gen" matches through its start, while "#eral" does not. A
    // lone "#" matches every row that has the "#" form.
    if (!texts.hashLabel || !pattern.startsWith(QLatin1Char('#')))
        return false;
    return (texts.asIs & InboxSearchTexts::kLabel) ? textAsItStandsStartsWith(texts.label, pattern.mid(1))
                                                   : QStringView(texts.label).startsWith(pattern.mid(1));
}

bool suggestionFilterMatches(const InboxEntity &item, InboxSuggestionFilterType filter)
{
    if (!item.suggestion)
        return false;
    const InboxSuggestionReason reason = item.suggestion->reason;
    // Removed before the comparisons below, so this reason never passes, wherever it stands in the
    // enum.
    if (reason == InboxSuggestionReason::none)
        return false;
    switch (filter) {
    case InboxSuggestionFilterType::none:
        return false;
    case InboxSuggestionFilterType::all:
        return true;
    case InboxSuggestionFilterType::urgent:
        return reason == InboxSuggestionReason::urgent;
    case InboxSuggestionFilterType::important:
        // Compares by the enum's order, so this filter also lets through each reason with a lower
        // value than important. Reordering the enum would change what it and the next filter show.
        return reason <= InboxSuggestionReason::important;
    case InboxSuggestionFilterType::actionRequired:
        return reason <= InboxSuggestionReason::action_required;
    }
    return false;
}

namespace {

// Reduces a 64-bit difference in milliseconds to -1, 0 or 1, since a plain conversion to int could
// lose its sign.
int sign(qint64 value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int recency(const InboxEntity &a, const InboxEntity &b)
{
    return sign(inboxItemDate(a).msecsTo(inboxItemDate(b))) * 1; // newer first: b before a gives > 0
}

int due(const InboxEntity &a, const InboxEntity &b)
{
    // Stands in for a missing target date, so undated suggestions sort after dated ones. Two
    // undated ones compare equal, which leaves the choice to the next comparison.
    static const QDateTime far(QDate(3000, 1, 1), QTime(0, 0));
    const QDateTime da = a.suggestion && a.suggestion->targetDate ? *a.suggestion->targetDate : far;
    const QDateTime db = b.suggestion && b.suggestion->targetDate ? *b.suggestion->targetDate : far;
    // Negative when a is due earlier, which puts the nearest date first.
    return sign(db.msecsTo(da));
}

// The lower enum value comes first, and an item without a suggestion ranks as none.
int rank(const InboxEntity &a, const InboxEntity &b)
{
    const int ra = a.suggestion ? int(a.suggestion->reason) : int(InboxSuggestionReason::none);
    const int rb = b.suggestion ? int(b.suggestion->reason) : int(InboxSuggestionReason::none);
    return ra - rb;
}

} // namespace

// Negative puts a first. The chosen sort sets the first comparison and the other two break ties:
// sorting by due date, two undated rows go on to recency, then to rank. The default starts with
// recency.
int compareSuggestionRows(const InboxEntity &a, const InboxEntity &b, InboxSuggestionSortType sort)
{
    using Compare = int (*)(const InboxEntity &, const InboxEntity &);
    Compare order[3] = {recency, rank, due};
    if (sort == InboxSuggestionSortType::due)
        order[0] = due, order[1] = recency, order[2] = rank;
    else if (sort == InboxSuggestionSortType::importance)
        order[0] = rank, order[1] = recency, order[2] = due;
    for (Compare compare : order) {
        if (const int result = compare(a, b))
            return result;
    }
    return 0;
}

QList<InboxEntity> suggestionRows(const QList<InboxEntity> &items, InboxSuggestionFilterType filter,
                                  InboxSuggestionSortType sort)
{
    QList<InboxEntity> rows;
    for (const InboxEntity &item : items) {
        if (!suggestionFilterMatches(item, filter))
            continue;
        // The mark goes on a copy, so the caller's items stay as they are. It is what gives the
        // row its separate key in inboxThreadKey.
        InboxEntity copy = item;
        copy.isSuggestion = true;
        rows << copy;
    }
    // Rows equal in all three comparisons keep the order they had in the input.
    std::stable_sort(rows.begin(), rows.end(),
                     [sort](const InboxEntity &a, const InboxEntity &b) { return compareSuggestionRows(a, b, sort) < 0; });
    return rows;
}

} // namespace quorin::inbox_ui
