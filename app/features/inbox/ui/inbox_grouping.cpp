#include "app/features/inbox/ui/inbox_grouping.h"

#include "app/features/inbox/application/inbox_items.h"

#include <QHash>

#include <algorithm>

namespace quorin::inbox_ui {

using namespace inbox;

QString inboxItemMessageId(const InboxEntity &item)
{
    if (item.linkedMail)
        return item.linkedMail->messageId;
    if (item.linkedMessage)
        return item.linkedMessage->messageId;
    return {};
}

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
    if (item.config && item.config->isRead)
        return !*item.config->isRead;
    if (item.linkedMail)
        return item.linkedMail->labelIds.value_or(QStringList()).contains(QStringLiteral("UNREAD"));
    if (item.linkedMessage) {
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
        const MailInboxFilterType mode = user.mailFilterTypes.value(mail.hostMail, MailInboxFilterType::all);
        if (mode == MailInboxFilterType::none)
            return false;
        if (mode == MailInboxFilterType::withSpecificLables) {
            const QStringList chosen = user.mailFilterLabelIds.value(mail.hostMail);
            const QStringList labels = mail.labelIds.value_or(QStringList());
            if (std::none_of(labels.begin(), labels.end(), [&chosen](const QString &id) { return chosen.contains(id); }))
                return false;
        }
    }
    if (item.linkedMessage) {
        const LinkedMessageEntity &message = *item.linkedMessage;
        const auto account = user.slackAccounts.constFind(message.teamId);
        if (account == user.slackAccounts.constEnd())
            return true;
        const QString key = message.teamId + account.value();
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

TimeSectionOfDay timeSectionOfItem(const InboxEntity &item, bool searchMode)
{
    if (searchMode)
        return TimeSectionOfDay::night;
    return sectionOfHour(inboxItemDate(item).toLocalTime().time().hour());
}

namespace {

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

GroupedInboxItems groupInboxItems(const GroupingInputs &inputs)
{
    // Each kept item with its date, read once: sorting compares them many times.
    struct Dated {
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
        const TimeSectionOfDay section =
            inputs.searchMode ? TimeSectionOfDay::night : sectionOfHour(date.toLocalTime().time().hour());
        auto found = bySection.find(int(section));
        if (found == bySection.end()) {
            order << section;
            found = bySection.insert(int(section), {});
        }
        found->append({&item, date.toMSecsSinceEpoch()});
    }
    QList<qint64> separators;
    for (const QDateTime &separator : inputs.separators)
        separators << separator.toMSecsSinceEpoch();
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
            remaining.removeIf([&](const Dated &dated) {
                if (dated.at < separator)
                    return false;
                const QString key = groupKeyOf(*dated.item, inputs.searchMode);
                if (key.isEmpty()) {
                    groups.append({dated});
                    return true;
                }
                const auto index = groupIndex.constFind(key);
                if (index == groupIndex.constEnd()) {
                    groupIndex.insert(key, groups.size());
                    groups.append({dated});
                } else {
                    groups[*index] << dated;
                }
                return true;
            });
            for (QList<Dated> &group : groups)
                std::stable_sort(group.begin(), group.end(), [](const Dated &a, const Dated &b) { return a.at > b.at; });
            std::stable_sort(groups.begin(), groups.end(),
                             [](const QList<Dated> &a, const QList<Dated> &b) { return a.last().at > b.last().at; });
            if (groups.isEmpty())
                continue;
            InboxBucket bucket;
            bucket.separator = QDateTime::fromMSecsSinceEpoch(separator);
            bucket.groups.reserve(groups.size());
            for (const QList<Dated> &group : groups) {
                QList<InboxEntity> members;
                members.reserve(group.size());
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
    static const QString none;
    if (group.size() > 1 && group.first().linkedMessage && !group.first().linkedMessage->channelName.isEmpty())
        return {group.first().linkedMessage->channelName, false};
    if (item.linkedMail)
        return {item.linkedMail->fromName, false};
    if (!item.linkedMessage)
        return {none, false};
    return {item.linkedMessage->channelName, !item.linkedMessage->isDm.value_or(false)};
}

// The case-folded text: a text of ASCII alone (nearly every title, preview and name) is
// folded here, where it is a lower-casing of A to Z; Qt folds the rest, character by
// character through its tables, which made the folding most of a first search.
QString caseFolded(const QString &text)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    QString folded;
    char16_t *to = nullptr;
    for (const char16_t *at = begin; at != end; ++at) {
        const char16_t c = *at;
        if (c >= 0x80)
            return text.toCaseFolded();
        const bool upper = c >= u'A' && c <= u'Z';
        if (upper && !to) {
            // The first capital: the text so far is its own folding.
            folded = QString(text.size(), Qt::Uninitialized);
            to = std::copy(begin, at, reinterpret_cast<char16_t *>(folded.data()));
        }
        if (to)
            *to++ = upper ? char16_t(c + (u'a' - u'A')) : c;
    }
    return to ? folded : text;
}

} // namespace

InboxSearchTexts inboxSearchTexts(const InboxEntity &item, const QList<InboxEntity> *group)
{
    InboxSearchTexts texts;
    texts.title = caseFolded(item.title);
    if (item.description)
        texts.description = caseFolded(*item.description);
    static const QList<InboxEntity> alone;
    const auto [label, hashLabel] = searchLabelSource(item, group ? *group : alone);
    texts.label = caseFolded(label);
    texts.hashLabel = hashLabel;
    return texts;
}

QList<InboxSearchTexts> InboxSearchTextCache::textsOf(const GroupedInboxItems &grouped)
{
    qsizetype rows = 0;
    for (const InboxSectionGroups &section : grouped) {
        for (const InboxBucket &bucket : section.buckets) {
            for (const QList<InboxEntity> &group : bucket.groups)
                rows += group.size();
        }
    }
    QHash<QString, Entry> kept;
    kept.reserve(rows);
    QList<InboxSearchTexts> texts;
    texts.reserve(rows);
    for (const InboxSectionGroups &section : grouped) {
        for (const InboxBucket &bucket : section.buckets) {
            for (const QList<InboxEntity> &group : bucket.groups) {
                for (const InboxEntity &item : group) {
                    const auto [label, hashLabel] = searchLabelSource(item, group);
                    const auto found = m_entries.constFind(item.id);
                    if (found == m_entries.cend() || found->title != item.title || found->description != item.description
                        || found->label != label || found->folded.hashLabel != hashLabel) {
                        // Folded once, straight into the entries kept for the next call.
                        texts << kept.insert(item.id, Entry{item.title, item.description, label, inboxSearchTexts(item, &group)})->folded;
                        continue;
                    }
                    texts << found->folded;
                    kept.insert(item.id, *found);
                }
            }
        }
    }
    m_entries = std::move(kept);
    return texts;
}

InboxSearchQuery::InboxSearchQuery(const QString &query)
    : folded(query.toCaseFolded()), matcher(folded, Qt::CaseSensitive)
{
}

bool matchesInboxSearch(const InboxSearchTexts &texts, const InboxSearchQuery &query)
{
    const QStringMatcher &matcher = query.matcher;
    if (matcher.indexIn(texts.title) >= 0 || matcher.indexIn(texts.description) >= 0 || matcher.indexIn(texts.label) >= 0)
        return true;
    // "#name" holds the query either inside the name (tested above) or from its first
    // character: the query is "#" and a start of the name.
    const QStringView pattern(query.folded);
    return texts.hashLabel && pattern.startsWith(QLatin1Char('#')) && QStringView(texts.label).startsWith(pattern.mid(1));
}

bool suggestionFilterMatches(const InboxEntity &item, InboxSuggestionFilterType filter)
{
    if (!item.suggestion)
        return false;
    const InboxSuggestionReason reason = item.suggestion->reason;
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
        return reason <= InboxSuggestionReason::important;
    case InboxSuggestionFilterType::actionRequired:
        return reason <= InboxSuggestionReason::action_required;
    }
    return false;
}

namespace {

int sign(qint64 value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int recency(const InboxEntity &a, const InboxEntity &b)
{
    return sign(inboxItemDate(a).msecsTo(inboxItemDate(b))) * 1; // newer first: b before a gives > 0
}

int due(const InboxEntity &a, const InboxEntity &b)
{
    static const QDateTime far(QDate(3000, 1, 1), QTime(0, 0));
    const QDateTime da = a.suggestion && a.suggestion->targetDate ? *a.suggestion->targetDate : far;
    const QDateTime db = b.suggestion && b.suggestion->targetDate ? *b.suggestion->targetDate : far;
    return sign(db.msecsTo(da));
}

int rank(const InboxEntity &a, const InboxEntity &b)
{
    const int ra = a.suggestion ? int(a.suggestion->reason) : int(InboxSuggestionReason::none);
    const int rb = b.suggestion ? int(b.suggestion->reason) : int(InboxSuggestionReason::none);
    return ra - rb;
}

} // namespace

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
        InboxEntity copy = item;
        copy.isSuggestion = true;
        rows << copy;
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [sort](const InboxEntity &a, const InboxEntity &b) { return compareSuggestionRows(a, b, sort) < 0; });
    return rows;
}

} // namespace quorin::inbox_ui
