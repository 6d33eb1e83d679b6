/*
 * Turns mails and chat messages into inbox items joined with the user's stored state rows, and
 * works out which items a list shows and which page token continues each source. The builders look
 * a row up by an id made from the user and the message, so the id functions here and the code that
 * stores rows must agree to the letter. Lists are deduplicated by message, ordered newest first
 * and cut where an unfinished source ends. Page tokens travel on the items themselves: grouping
 * the items by account or workspace gives back the paging state, and nothing is remembered between
 * calls.
 */
#include "app/features/inbox/application/inbox_items.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quorin::inbox {

namespace {

const QString kNoSubject = QStringLiteral("(No Subject)");

QString chatDedupeKey(const LinkedMessageEntity &message)
{
    // Must stay the same text as the three chat parts in dedupeKeyParts, since dedupedNewestFirst
    // compares by those and inboxItemKey uses this one.
    return message.teamId + QLatin1Char(':') + message.channelId + QLatin1Char(':') + message.messageId;
}

// The chat source of an item: direct and channel messages of a workspace page apart.
QString chatSource(const LinkedMessageEntity &message)
{
    // isDm alone decides: a message with isDm unset, or one marked only as isGroupDm, goes with
    // the channel messages. Workspace T1 can so give two groups, "dmT1" and "cmT1", each with its
    // own paging.
    return (message.isDm.value_or(false) ? QStringLiteral("dm") : QStringLiteral("cm")) + message.teamId;
}

// An item's duplicate key (inboxDedupeKey) read in place: the parts it is joined from,
// with ':' between them, hashed and compared as that joined text without making it.
struct DedupeKeyParts {
    // Views into the item's own strings: a key may be read only while that item is alive and its
    // strings are unchanged.
    std::array<QStringView, 3> parts;
    int count = 0;
    // Length of the joined text, separators included: the parts "T1", "C1" and "5" give 2 + 3 + 2
    // = 7, as in "T1:C1:5".
    qsizetype length = 0;
    quint64 hash = 0;
};

// A linked mail takes precedence over a linked message, as in inboxDedupeKey. An item with neither
// has no key and so can't count as a duplicate.
std::optional<DedupeKeyParts> dedupeKeyParts(const InboxEntity &item)
{
    DedupeKeyParts key;
    if (item.linkedMail) {
        key.parts[0] = item.linkedMail->messageId;
        key.count = 1;
    } else if (item.linkedMessage) {
        key.parts = {item.linkedMessage->teamId, item.linkedMessage->channelId, item.linkedMessage->messageId};
        key.count = 3;
    } else {
        return std::nullopt;
    }
    // FNV-1a over the joined text's UTF-16 units.
    quint64 hash = 14695981039346656037ull;
    // Takes a whole 16-bit unit at a time, not bytes. The multiplication is meant to wrap, which
    // unsigned arithmetic defines. Hashes are compared only with others made here, so they need
    // not match another FNV-1a routine.
    const auto add = [&hash](char16_t unit) { hash = (hash ^ unit) * 1099511628211ull; };
    for (int p = 0; p < key.count; ++p) {
        if (p > 0)
            add(u':');
        for (const QChar c : key.parts[std::size_t(p)])
            add(c.unicode());
        key.length += key.parts[std::size_t(p)].size() + (p > 0 ? 1 : 0);
    }
    key.hash = hash;
    return key;
}

QString joinedKey(const DedupeKeyParts &key)
{
    QString joined;
    joined.reserve(key.length);
    for (int p = 0; p < key.count; ++p) {
        if (p > 0)
            joined += QLatin1Char(':');
        joined += key.parts[std::size_t(p)];
    }
    return joined;
}

// Hash and length rule out most pairs cheaply, but equal hashes prove nothing, so the text is
// still compared.
bool sameJoinedKey(const DedupeKeyParts &a, const DedupeKeyParts &b)
{
    if (a.hash != b.hash || a.length != b.length)
        return false;
    bool partsAlike = a.count == b.count;
    for (int p = 0; partsAlike && p < a.count; ++p)
        partsAlike = a.parts[std::size_t(p)].size() == b.parts[std::size_t(p)].size();
    // Keys split differently can still join to the same text: the single part "T:C:1" equals the
    // parts "T", "C" and "1". Only then are the strings built.
    if (!partsAlike)
        return joinedKey(a) == joinedKey(b);
    for (int p = 0; p < a.count; ++p) {
        if (a.parts[std::size_t(p)] != b.parts[std::size_t(p)])
            return false;
    }
    return true;
}

// Empty both for an item without a link and for a linked record that carries no token; callers
// treat the two alike.
std::optional<QString> pageTokenOf(const InboxEntity &item)
{
    if (item.linkedMail)
        return item.linkedMail->pageToken;
    if (item.linkedMessage)
        return item.linkedMessage->pageToken;
    return std::nullopt;
}

// Chat page tokens are decimal page numbers: page 10 follows page 9.
bool pageTokenLess(const QString &a, const QString &b)
{
    bool aNumber = false;
    bool bNumber = false;
    const qlonglong x = a.toLongLong(&aNumber);
    const qlonglong y = b.toLongLong(&bNumber);
    // As text "10" would sort before "9", so numbers are compared when both tokens parse. If
    // either fails to parse, both are compared as text.
    if (aNumber && bNumber)
        return x < y;
    return a < b;
}

// Returns a copy, so a caller may change the row without touching the indexed ones.
std::optional<InboxConfigEntity> rowFor(const StateRows &rows, const QString &id)
{
    const auto found = rows.constFind(id);
    if (found == rows.cend())
        return std::nullopt;
    return *found;
}

// The grouping of items by a source key, keeping first-seen order of the groups.
template<typename Key>
QList<std::pair<QString, QList<const InboxEntity *>>> groupedBy(const QList<InboxEntity> &items, Key key)
{
    // The groups point into `items`, so the list must outlive the result and stay unmodified. A
    // group is made only when an item falls into it, so none is empty and first() or oldestOf() on
    // one has an item to give.
    QList<std::pair<QString, QList<const InboxEntity *>>> groups;
    QHash<QString, qsizetype> at;
    for (const InboxEntity &item : items) {
        const std::optional<QString> source = key(item);
        if (!source)
            continue;
        auto found = at.constFind(*source);
        if (found == at.cend()) {
            // The table holds positions, not pointers, because appending a group may move the
            // earlier ones in memory.
            found = at.insert(*source, groups.size());
            groups.append({*source, {}});
        }
        groups[*found].second.append(&item);
    }
    return groups;
}

std::optional<QString> mailSourceOf(const InboxEntity &item)
{
    return item.linkedMail ? std::optional<QString>(item.linkedMail->hostMail) : std::nullopt;
}
std::optional<QString> chatSourceOf(const InboxEntity &item)
{
    // An item linked to a mail is left out even if it also has a message, so it's counted for one
    // source, not two.
    return !item.linkedMail && item.linkedMessage ? std::optional<QString>(chatSource(*item.linkedMessage)) : std::nullopt;
}
// A search pages a workspace as a whole, so direct and channel messages share the plain team id
// here, unlike in chatSource.
std::optional<QString> searchSourceOf(const InboxEntity &item)
{
    if (item.linkedMail)
        return item.linkedMail->hostMail;
    if (item.linkedMessage)
        return item.linkedMessage->teamId;
    return std::nullopt;
}

// Null for an empty group. Of items with the same date the first one is kept, as the comparison is
// strict.
const InboxEntity *oldestOf(const QList<const InboxEntity *> &group)
{
    const InboxEntity *oldest = nullptr;
    for (const InboxEntity *item : group) {
        if (!oldest || inboxItemDate(*item) < inboxItemDate(*oldest))
            oldest = item;
    }
    return oldest;
}

bool allHaveTokens(const QList<const InboxEntity *> &group)
{
    return std::all_of(group.cbegin(), group.cend(), [](const InboxEntity *item) { return pageTokenOf(*item).has_value(); });
}

// One item without a token makes the whole answer empty: tokens 1, 10 and 9 give 10, while 1, none
// and 9 give nothing.
std::optional<QString> largestToken(const QList<const InboxEntity *> &group)
{
    std::optional<QString> largest;
    for (const InboxEntity *item : group) {
        const std::optional<QString> token = pageTokenOf(*item);
        if (!token)
            return std::nullopt;
        if (!largest || pageTokenLess(*largest, *token))
            largest = token;
    }
    return largest;
}

// Made once: every mail item's id and row id carry it.
const QString &providerName(MailEntityType type)
{
    static const QString google = enumName(MailEntityType::google);
    static const QString microsoft = enumName(MailEntityType::microsoft);
    // Any type other than microsoft gets google's name.
    return type == MailEntityType::microsoft ? microsoft : google;
}

QString mailItemIdOf(MailEntityType type, const QString &hostEmail, const QString &messageId)
{
    return QStringLiteral("mail_") + providerName(type) + QLatin1Char('_') + hostEmail + QLatin1Char('_') + messageId;
}

// The account address is not part of the row id, though it is part of the item id.
// stateRowIdsOfResults asks for rows by this same id, so a change here must reach the stored rows
// too.
QString mailStateRowIdOf(const QString &userId, MailEntityType type, const QString &messageId)
{
    return userId + QStringLiteral("_mail_") + providerName(type) + QLatin1Char('_') + messageId;
}

} // namespace

QString mailItemId(const MailEntity &mail)
{
    // A mail without a message id still gets an id, ending in an empty last part.
    return mailItemIdOf(mail.type, mail.hostEmail, mail.messageIdOf().value_or(QString()));
}

QString chatItemId(const QString &teamId, const QString &channelId, const QString &ts)
{
    return QStringLiteral("message_slack_") + teamId + QLatin1Char('_') + channelId + QLatin1Char('_') + ts;
}

QString mailStateRowId(const QString &userId, const MailEntity &mail)
{
    return mailStateRowIdOf(userId, mail.type, mail.messageIdOf().value_or(QString()));
}

QString chatStateRowId(const QString &userId, const QString &teamId, const QString &channelId, const QString &ts)
{
    return userId + QStringLiteral("_message_slack_") + teamId + QLatin1Char('_') + channelId + QLatin1Char('_') + ts;
}

// The former id names neither team nor channel: "u1_message_slack_1700.5" where the present one
// reads "u1_message_slack_T1_C1_1700.5". It is used for lookup, and inboxItemFromChatMessage then
// renames the row it found.
QString legacyChatStateRowId(const QString &userId, const QString &ts)
{
    return userId + QStringLiteral("_message_slack_") + ts;
}

// If two rows share an id the later one in the list wins, as insert replaces the value.
StateRows stateRowsById(const QList<InboxConfigEntity> &rows)
{
    StateRows byId;
    byId.reserve(rows.size());
    for (const InboxConfigEntity &row : rows)
        byId.insert(row.id, row);
    return byId;
}

InboxEntity inboxItemFromMail(const MailEntity &mail, const StateRows &rows, const QString &userId)
{
    // The clock is read only for a mail without a date: reading it converts to local time.
    // A header's date is taken as its instant, with the local offset then, without making
    // the local time first.
    const std::optional<qint64> localMsecs = mail.receivedAtLocalMsecs();
    const std::optional<QDateTime> receivedAt = localMsecs ? std::nullopt : mail.receivedAt();
    // Three sources in order: the header's instant, the mail's own received date, then the current
    // time, so the item has a date to sort by even when the mail has none.
    const QDateTime received = localMsecs ? fixedOffsetDateAt(*localMsecs)
                                          : withFixedOffset(receivedAt ? *receivedAt : QDateTime::currentDateTime());
    const QString subject = mail.subject().value_or(QString());
    const std::optional<MailUserEntity> sender = mail.sender();
    const QString messageId = mail.messageIdOf().value_or(QString());
    const QString rowId = mailStateRowIdOf(userId, mail.type, messageId);

    InboxEntity item;
    item.id = mailItemIdOf(mail.type, mail.hostEmail, messageId);
    item.title = subject.isEmpty() ? kNoSubject : subject;
    item.description = mailPreviewText(mail);
    item.isPinned = mail.isPinned();
    item.config = rowFor(rows, rowId);
    // A mail without a stored row gets a fresh one with its flags unset, so the item has a config
    // either way; isInboxItemRead then falls through to the labels.
    if (!item.config)
        item.config = InboxConfigEntity{rowId, userId, received, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

    LinkedMailEntity linked;
    // The linked record keeps the subject as it is, possibly empty; the "(No Subject)" text goes
    // only into the item's title.
    linked.title = subject;
    linked.hostMail = mail.hostEmail;
    // A sender whose name is missing or empty is shown by the email address, and a mail without a
    // sender by nothing.
    linked.fromName = sender ? (sender->name && !sender->name->isEmpty() ? *sender->name : sender->email) : QString();
    linked.messageId = messageId;
    linked.threadId = mail.threadId().value_or(QString());
    linked.type = mail.type;
    linked.date = received;
    linked.link = mail.webLink();
    linked.pageToken = mail.pageToken;
    linked.labelIds = mail.headLabelIds().value_or(QStringList());
    linked.encrypted = true;
    linked.timezone = mail.timeZoneOffsetText();
    item.linkedMail = std::move(linked);
    return item;
}

// Gives no item when the conversation isn't in `channels`, when the message lacks a user or ts, or
// when its sender isn't in the cache. Members must therefore be loaded into the cache before the
// messages are turned into items, or those messages drop out of the list.
std::optional<InboxEntity> inboxItemFromChatMessage(const MessageEntity &message, const StateRows &rows,
                                                    const QString &userId, const QList<MessageChannelEntity> &channels,
                                                    const ChatWorkspaceCache &cache)
{
    const SlackMessageEntity &slack = message.slackMessage;
    const QString channelId = slack.channel.value_or(QString());
    const MessageChannelEntity *conversation = nullptr;
    for (const MessageChannelEntity &channel : channels) {
        if (channel.slackChannel && channel.slackChannel->id == channelId) {
            conversation = &channel;
            break;
        }
    }
    if (!conversation || !slack.user || !slack.ts)
        return std::nullopt;
    const MessageMemberEntity *sender = cache.member(*slack.user);
    if (!sender)
        return std::nullopt;
    // The conversation's workspace: a message of a search may not name its team.
    const QString teamId = conversation->teamId.isEmpty() ? slack.team.value_or(QString()) : conversation->teamId;
    const QString ts = *slack.ts;
    const std::optional<qint64> sent = messageMSecs(message);
    const QDateTime date = sent ? fixedOffsetDateAt(*sent) : withFixedOffset(QDateTime::currentDateTime());

    InboxEntity item;
    item.id = chatItemId(teamId, channelId, ts);
    item.title = chatMessageInboxTitle(message, *conversation, channels, cache);
    item.isPinned = slack.isStarred.value_or(false);
    const QString rowId = chatStateRowId(userId, teamId, channelId, ts);
    item.config = rowFor(rows, rowId);
    if (!item.config) {
        // A row stored under the former id (the ts alone) keeps its state under the new id.
        if (std::optional<InboxConfigEntity> legacy = rowFor(rows, legacyChatStateRowId(userId, ts))) {
            legacy->id = rowId;
            item.config = legacy;
        }
    }
    if (!item.config)
        item.config = InboxConfigEntity{rowId, userId, date, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

    // Can be dereferenced here because the search above accepts only a conversation whose
    // slackChannel is set.
    const SlackMessageChannelEntity &channel = *conversation->slackChannel;
    LinkedMessageEntity linked;
    linked.teamId = teamId;
    linked.channelId = channelId;
    linked.userId = *slack.user;
    linked.messageId = ts;
    linked.threadId = slack.threadTs.value_or(QString());
    linked.userName = memberDisplayName(*sender).value_or(QString());
    linked.channelName = conversation->customName.value_or(QString());
    linked.type = MessageEntityType::slack;
    linked.date = date;
    linked.link = slack.link;
    linked.pageToken = message.pageToken;
    linked.isDm = channel.isIm.value_or(false);
    linked.isGroupDm = channel.isMpim.value_or(false);
    linked.isChannel = isChannelConversation(*conversation);
    linked.isUserTagged = chatMessageMentions(message, cache, conversation->meId);
    linked.isMe = conversation->meId == *slack.user;
    item.linkedMessage = std::move(linked);
    return item;
}

QDateTime inboxItemDate(const InboxEntity &item)
{
    if (item.linkedMail && item.linkedMail->date.isValid())
        return item.linkedMail->date;
    if (item.linkedMessage && item.linkedMessage->date.isValid())
        return item.linkedMessage->date;
    // Undated items get the start of 1970, so they sort behind dated ones instead of failing the
    // comparison.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// A mail's key is the message id alone, without the account: two items carrying the same id from
// different accounts count as one message.
std::optional<QString> inboxDedupeKey(const InboxEntity &item)
{
    if (item.linkedMail)
        return item.linkedMail->messageId;
    if (item.linkedMessage)
        return chatDedupeKey(*item.linkedMessage);
    return std::nullopt;
}

QString inboxItemKey(const InboxEntity &item)
{
    // The prefix keeps a suggestion apart from the ordinary item of the same message. An item
    // without a link contributes an empty key, so such items can't be told apart by it.
    return (item.isSuggestion.value_or(false) ? QStringLiteral("suggestion_") : QString())
        + inboxDedupeKey(item).value_or(QString());
}

bool isInboxItemDeleted(const InboxEntity &item)
{
    return item.config && item.config->isDeleted.value_or(false);
}

// The user's stored choice wins over the mail's labels: a row with isRead true reads as read even
// while the label UNREAD is still there. Without a stored choice a mail lacking that label, or
// lacking labels altogether, counts as read, and so does a chat message.
bool isInboxItemRead(const InboxEntity &item)
{
    if (item.config && item.config->isRead)
        return *item.config->isRead;
    if (item.linkedMail)
        return !item.linkedMail->labelIds.value_or(QStringList()).contains(QStringLiteral("UNREAD"));
    return true;
}

// Of several items with one key the first in the incoming list survives, whatever its date, so the
// order in which a caller joins lists decides which copy is kept. Items without a key all stay.
QList<InboxEntity> dedupedNewestFirst(QList<InboxEntity> items)
{
    // The kept items by index with their dates, read once (the comparison runs n log n
    // times).
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(std::size_t(items.size()));
    // The keys seen, in an open table of places in `keys` (nothing allocated per item).
    std::vector<DedupeKeyParts> keys;
    keys.reserve(std::size_t(items.size()));
    // A power of two, so that `& (slots - 1)` replaces a division, and at least twice the item
    // count: 100 items give 256 slots. At least half the table thus stays empty, which guarantees
    // that the probing below reaches a free slot and ends.
    std::size_t slots = 16;
    while (slots < std::size_t(items.size()) * 2)
        slots *= 2;
    std::vector<qsizetype> table(slots, -1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const InboxEntity &item = std::as_const(items).at(i);
        if (std::optional<DedupeKeyParts> key = dedupeKeyParts(item)) {
            std::size_t slot = std::size_t(key->hash) & (slots - 1);
            bool seen = false;
            // Linear probing: walks on from the hashed slot until the key is found or a free slot
            // (-1) turns up. If nothing matched, `slot` rests on that free slot, where the new key
            // is entered.
            while (table[slot] >= 0 && !seen) {
                seen = sameJoinedKey(keys[std::size_t(table[slot])], *key);
                slot = (slot + 1) & (slots - 1);
            }
            if (seen)
                continue;
            table[slot] = qsizetype(keys.size());
            keys.push_back(*key);
        }
        order.push_back({inboxItemDate(item).toMSecsSinceEpoch(), i});
    }
    // Stable, so items of the same instant keep their incoming order and don't swap places between
    // loads.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // Put in order within the list itself: a day of thousands of items is megabytes, and a
    // second list of that size is fresh memory to fault in at every load. The kept items take
    // the first places, the dropped ones the rest in their order; each cycle of that
    // arrangement is followed once, so an item is moved once (a swap moves three times).
    const std::size_t count = std::size_t(items.size());
    std::vector<qsizetype> sourceOf(count); // which original item each place receives
    std::vector<bool> kept(count, false);
    for (std::size_t place = 0; place < order.size(); ++place) {
        sourceOf[place] = order[place].second;
        kept[std::size_t(order[place].second)] = true;
    }
    // Dropped items must have places too: the cycles below close only if sourceOf names each
    // original index exactly once.
    std::size_t next = order.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!kept[i])
            sourceOf[next++] = qsizetype(i);
    }
    std::vector<bool> placed(count, false);
    for (std::size_t start = 0; start < count; ++start) {
        if (placed[start] || sourceOf[start] == qsizetype(start))
            continue;
        // Lifting one item out frees its place; each place is then filled from its source until
        // the cycle returns to the start. With A, B, A again and C, dated 1, 3, 1 and 2, sourceOf
        // is 1, 3, 0, 2: B moves to place 0, C to 1, the second A to 3, and the held A to 2,
        // leaving B, C, A after the resize. The views in `keys` must not be used from here on.
        InboxEntity held = std::move(items[qsizetype(start)]);
        std::size_t place = start;
        while (true) {
            placed[place] = true;
            const std::size_t from = std::size_t(sourceOf[place]);
            if (from == start) {
                items[qsizetype(place)] = std::move(held);
                break;
            }
            items[qsizetype(place)] = std::move(items[qsizetype(from)]);
            place = from;
        }
    }
    items.resize(qsizetype(order.size()));
    return items;
}

// Keeps what is on screen unless the incoming item is strictly newer by its row's updatedAt. If
// the shown row is from 10:05 and the incoming one from 10:02, the shown title, pin and state
// stay. An equal time also keeps the shown item; a missing time on either side lets the incoming
// one through.
InboxEntity mergeRepublishedItem(const InboxEntity &item, const QHash<QString, const InboxEntity *> &shownById)
{
    const InboxEntity *shown = shownById.value(item.id);
    if (!shown || !shown->config || !shown->config->updatedAt)
        return item;
    if (!item.config || !item.config->updatedAt)
        return item;
    if (*item.config->updatedAt > *shown->config->updatedAt)
        return item;
    InboxEntity kept = *shown;
    // The linked records come from the incoming item even so, because they carry the page tokens
    // and labels of the latest fetch.
    kept.linkedMail = item.linkedMail;
    kept.linkedMessage = item.linkedMessage;
    return kept;
}

// Hides items older than the point down to which the unfinished sources are loaded, since further
// pages could still put items between them. If account A reaches back to 10:00 and B to 08:00,
// both with more to fetch, the cut is 10:00 and B's 09:00 mail waits until A has loaded further.
QList<InboxEntity> visibleInboxItems(const QList<InboxEntity> &items, bool searching)
{
    // Dates read once as instants: comparing local times converts them at every step.
    std::vector<qint64> dates(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        dates[std::size_t(i)] = inboxItemDate(items.at(i)).toMSecsSinceEpoch();
    // Takes the latest of the dates considered. It stays empty when no group has more to load, and
    // then nothing is hidden.
    std::optional<qint64> cut;
    const auto consider = [&cut](qint64 date) {
        if (!cut || date > *cut)
            cut = date;
    };
    struct Group {
        // Points at a string inside `items`, which isn't changed while the groups exist.
        const QString *source = nullptr;
        qint64 oldest = std::numeric_limits<qint64>::max();
        bool oldestHasToken = false;
        bool allHaveTokens = true;
    };
    // Mail accounts, direct and channel messages of a workspace kept apart, as their names
    // may look alike; a search groups by account or workspace alone. A day has a handful
    // of sources and runs of items of one source: the last group found is tried first, the
    // others one by one, by the items' own strings (nothing hashed or allocated per item).
    enum Kind { mailKind, dmKind, channelKind };
    std::vector<std::pair<Kind, Group>> groups;
    qsizetype last = -1;
    const auto groupOf = [&groups, &last](Kind kind, const QString &source) -> Group & {
        const auto matches = [kind, &source](const std::pair<Kind, Group> &group) {
            return group.first == kind
                && (group.second.source->constData() == source.constData() || *group.second.source == source);
        };
        if (last >= 0 && matches(groups[std::size_t(last)]))
            return groups[std::size_t(last)].second;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (matches(groups[g])) {
                last = qsizetype(g);
                return groups[g].second;
            }
        }
        groups.push_back({kind, Group{&source}});
        last = qsizetype(groups.size()) - 1;
        return groups.back().second;
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const InboxEntity &item = items.at(i);
        Group *group = nullptr;
        if (item.linkedMail)
            group = &groupOf(mailKind, item.linkedMail->hostMail);
        else if (item.linkedMessage && searching)
            group = &groupOf(mailKind, item.linkedMessage->teamId);
        else if (item.linkedMessage)
            group = &groupOf(item.linkedMessage->isDm.value_or(false) ? dmKind : channelKind, item.linkedMessage->teamId);
        // An item without a link belongs to no source, so it can't set the cut, though it can be
        // hidden by it.
        if (!group)
            continue;
        const bool hasToken = pageTokenOf(item).has_value();
        group->allHaveTokens = group->allHaveTokens && hasToken;
        if (dates[std::size_t(i)] < group->oldest) {
            group->oldest = dates[std::size_t(i)];
            group->oldestHasToken = hasToken;
        }
    }
    for (const auto &[kind, group] : groups) {
        // A search looks at the token of the group's oldest item; a day requires a token on each
        // item of the group, so one item without it takes the source out of the cut.
        if (searching ? group.oldestHasToken : group.allHaveTokens)
            consider(group.oldest);
    }
    std::vector<qsizetype> order;
    order.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Inclusive, so the item that set the cut remains visible.
        if (!cut || dates[std::size_t(i)] >= *cut)
            order.push_back(i);
    }
    // A list kept newest first (every publish after the first) needs no sort: a stable
    // sort of an ordered run leaves it as it is.
    const auto newer = [&dates](qsizetype a, qsizetype b) { return dates[std::size_t(a)] > dates[std::size_t(b)]; };
    if (!std::is_sorted(order.begin(), order.end(), newer))
        std::stable_sort(order.begin(), order.end(), newer);
    // The usual case, every item in its order already: the list itself, shared, not copied.
    if (qsizetype(order.size()) == items.size()) {
        bool same = true;
        for (std::size_t i = 0; same && i < order.size(); ++i)
            same = order[i] == qsizetype(i);
        if (same)
            return items;
    }
    QList<InboxEntity> visible;
    visible.reserve(qsizetype(order.size()));
    for (const qsizetype index : order)
        visible.append(items.at(index));
    return visible;
}

// Continues each account from its oldest mail's token. An account whose oldest mail has none stays
// in the map with an empty value, which differs from an account not listed at all.
QMap<QString, std::optional<QString>> mailNextPageTokens(const QList<InboxEntity> &items)
{
    QMap<QString, std::optional<QString>> tokens;
    for (const auto &[source, group] : groupedBy(items, mailSourceOf))
        tokens.insert(source, pageTokenOf(*oldestOf(group)));
    return tokens;
}

QMap<QString, std::optional<QString>> chatNextPageTokens(const QList<InboxEntity> &items)
{
    QMap<QString, std::optional<QString>> tokens;
    // Chat takes the highest page number in the group, not the oldest message's token, and direct
    // and channel messages have separate entries.
    for (const auto &[source, group] : groupedBy(items, chatSourceOf))
        tokens.insert(source, largestToken(group));
    return tokens;
}

QMap<QString, std::optional<QString>> sourceMoreTokens(const QList<InboxEntity> &items, bool searchMode)
{
    QMap<QString, std::optional<QString>> tokens;
    if (searchMode) {
        for (const auto &[source, group] : groupedBy(items, searchSourceOf))
            tokens.insert(source, pageTokenOf(*oldestOf(group)));
        return tokens;
    }
    // On a day an account's tokens are read from its first item in list order, and only if the
    // whole group has tokens; a search goes by the oldest item instead.
    for (const auto &[source, group] : groupedBy(items, mailSourceOf))
        tokens.insert(source, allHaveTokens(group) ? pageTokenOf(*group.first()) : std::nullopt);
    for (const auto &[source, group] : groupedBy(items, chatSourceOf))
        tokens.insert(source, largestToken(group));
    return tokens;
}

// Lists the ids of the rows to look up for fetched results. A chat message contributes two, the
// present id and the former one, so that inboxItemFromChatMessage can find state stored under
// either.
QStringList stateRowIdsOfResults(const MailPages &mails, const MessageFetchResultEntity &chat, const QString &userId,
                                 const QList<MessageChannelEntity> &channels)
{
    QHash<QString, QString> teamOf;
    for (const MessageChannelEntity &channel : channels) {
        if (channel.slackChannel && channel.slackChannel->id)
            teamOf.insert(*channel.slackChannel->id, channel.teamId);
    }
    QStringList ids;
    for (const MailFetchResultEntity &page : mails) {
        for (const MailEntity &mail : page.messages)
            ids.append(mailStateRowId(userId, mail));
    }
    for (const MessageEntity &message : chat.messages) {
        const QString channel = message.slackMessage.channel.value_or(QString());
        const QString ts = message.slackMessage.ts.value_or(QString());
        // The message's own team is used only if its channel isn't among `channels`.
        ids.append(chatStateRowId(userId, teamOf.value(channel, message.slackMessage.team.value_or(QString())), channel, ts));
        ids.append(legacyChatStateRowId(userId, ts));
    }
    return ids;
}

// A task's first mail decides, and its messages are looked at only when it has no mail; further
// links play no part. A task with neither has no key.
std::optional<QString> linkedTaskKey(const TaskEntity &task)
{
    const QList<LinkedMailEntity> &mails = task.mails();
    if (!mails.isEmpty()) {
        const LinkedMailEntity &mail = mails.first();
        return mailItemIdOf(mail.type, mail.hostMail, mail.messageId);
    }
    const QList<LinkedMessageEntity> &messages = task.messages();
    if (!messages.isEmpty()) {
        // The same id as the message's item, so the tile finds its tasks.
        const LinkedMessageEntity &message = messages.first();
        return chatItemId(message.teamId, message.channelId, message.messageId);
    }
    return std::nullopt;
}

} // namespace quorin::inbox
