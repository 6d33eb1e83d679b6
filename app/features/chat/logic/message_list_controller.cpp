/*
 * Holds the messages a tab shows for its open conversation and brings together fetched pages,
 * realtime events and the user's own actions. Changes to a page go through applyChange, which
 * looks up unknown members, groups and emoji, edits the page, publishes it and plans a write of
 * the first page to the cache. The user's actions show their result first and ask the service
 * afterwards; a refusal puts the earlier state back. While a fetch runs, deletions and newer
 * versions are recorded, so that an older page cannot undo them. After a wait, the conversation
 * id, and for an opening also m_loadToken, decides whether an answer still counts.
 */
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/shell_load_mark.h"

#include "app/core/flags/app_flags.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/format/outgoing_message.h"
#include "app/features/chat/data/format/referenced_ids.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/data/slack_ts.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/tab_chat_selection.h"

#include <QLoggingCategory>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <vector>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcMessageList, "quorin.chat.messages")

std::optional<QString> idOfConversation(const std::optional<MessageChannelEntity> &channel)
{
    if (!channel || !channel->slackChannel)
        return std::nullopt;
    return channel->slackChannel->id;
}

// Sort key: messages with a ts first, newest first, the ts text breaking ties.
std::tuple<int, qint64, QStringView> newestFirstKey(const MessageEntity &message)
{
    // Tuples compare from the left, so the smallest key belongs to the newest message; group 1
    // holds messages with a missing or unreadable ts. The key carries a view of the ts text, so it
    // is valid only while the message stays unchanged.
    const std::optional<QString> &ts = message.slackMessage.ts;
    if (!ts)
        return {1, 0, QStringView()};
    // Slack's own form ("1726023600.123456") is read here directly: sorting reads every
    // ts of a list that may hold thousands.
    const qsizetype dot = ts->size() - 7;
    // The dot must be the seventh character from the end, with 1 to 12 digits before it. That
    // makes at most 18 digits, which fit in a qint64. For "1726023600.123456" the size is 17, dot
    // is 10 and the value becomes 1726023600123456.
    if (dot > 0 && dot <= 12 && ts->at(dot) == QLatin1Char('.')) {
        qint64 value = 0;
        bool plain = true;
        for (qsizetype i = 0; i < ts->size() && plain; ++i) {
            if (i == dot)
                continue;
            const char16_t c = ts->at(i).unicode();
            plain = c >= u'0' && c <= u'9';
            // For a character that is no digit this gives a meaningless value, but plain is false
            // by then, so the loop ends and the value is not used.
            value = value * 10 + (c - u'0');
        }
        // Negated so that ascending order means newest first: -1726023601000000 sorts before
        // -1726023600123456.
        if (plain)
            return {0, -value, *ts};
    }
    // Another form goes through slackTsMicros. When that throws, the message joins group 1, so one
    // unreadable ts does not break the sorting of the whole list.
    qint64 micros = 0;
    try {
        micros = slackTsMicros(*ts);
    } catch (const std::exception &) {
        return {1, 0, *ts};
    }
    return {0, -micros, *ts};
}

bool sameTs(const MessageEntity &message, const QString &ts) { return message.slackMessage.ts == ts; }

// A file without an id gives an empty string, so the result has one entry per file and two
// messages can be compared position by position.
QStringList fileIds(const MessageEntity &message)
{
    QStringList ids;
    for (const MessageFileEntity &file : messageFiles(message))
        ids << file.slackMessageFile.id.value_or(QString());
    return ids;
}

// Gives the first match or -1. Callers search again inside each change, because positions found
// before a wait may no longer hold.
qsizetype indexOfTs(const QList<MessageEntity> &messages, const QString &ts)
{
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (sameTs(messages.at(i), ts))
            return i;
    }
    return -1;
}

} // namespace

ValueNotifier<std::optional<bool>> &messageListLoadingNotifier()
{
    // Made at the first call and shared by the lists of all tabs, so loads in different tabs write
    // to the same notifier.
    static ValueNotifier<std::optional<bool>> notifier(std::nullopt);
    return notifier;
}

ValueNotifier<std::optional<bool>> &messageListLoadedNotifier()
{
    static ValueNotifier<std::optional<bool>> notifier(std::nullopt);
    return notifier;
}

const state::NotifierFamily<TabType, MessageListController> messageListControllerProvider{
    QStringLiteral("messageListControllerProvider")};

// With onlyOnce a user who is listed already changes nothing, which suits realtime events that may
// come twice. Without it the count rises even then, while the user stays listed once. For count 2
// and users A and B, adding B gives count 3 with A and B, or leaves count 2 when onlyOnce is set.
QList<MessageReactionEntity> reactionsWithAdded(QList<MessageReactionEntity> reactions, const QString &name,
                                                const QString &userId, bool onlyOnce)
{
    for (MessageReactionEntity &reaction : reactions) {
        SlackMessageReactionEntity &slack = reaction.slackMessageReaction;
        if (slack.name != name)
            continue;
        QStringList users = slack.users.value_or(QStringList());
        if (onlyOnce && users.contains(userId))
            return reactions;
        users << userId;
        users.removeDuplicates();
        slack.count = slack.count.value_or(0) + 1;
        slack.users = users;
        return reactions;
    }
    reactions << newReaction(name, 1, {userId});
    return reactions;
}

QList<MessageReactionEntity> reactionsWithRemoved(QList<MessageReactionEntity> reactions, const QString &name,
                                                  const QString &userId)
{
    for (qsizetype i = 0; i < reactions.size(); ++i) {
        SlackMessageReactionEntity &slack = reactions[i].slackMessageReaction;
        if (slack.name != name)
            continue;
        // Removing a user who is not listed changes nothing, so a repeated removal does not lower
        // the count twice.
        QStringList users = slack.users.value_or(QStringList());
        if (!users.contains(userId))
            return reactions;
        users.removeAll(userId);
        // When the last listed user goes, the whole reaction goes, whatever its count says. The
        // reference slack points into the list, so it must not be used after the erase.
        if (users.isEmpty()) {
            reactions.erase(std::remove_if(reactions.begin(), reactions.end(),
                                           [&](const MessageReactionEntity &r) { return r.slackMessageReaction.name == name; }),
                            reactions.end());
            return reactions;
        }
        // A missing count is taken as 1, and the result stops at 0. Count 3 with users A and B
        // becomes 2 with B when A is removed.
        slack.count = std::max<qint64>(slack.count.value_or(1) - 1, 0);
        slack.users = users;
        return reactions;
    }
    return reactions;
}

void sortNewestFirst(QList<MessageEntity> &messages)
{
    // Each ts is read once; a list already in order (the common case) is left untouched.
    using Key = std::tuple<int, qint64, QStringView>;
    std::vector<Key> keys;
    keys.reserve(messages.size());
    for (const MessageEntity &message : messages)
        keys.push_back(newestFirstKey(message));
    if (std::is_sorted(keys.cbegin(), keys.cend()))
        return;
    // Positions are sorted instead of messages, because the keys hold views of the ts texts: the
    // messages may be moved only once the sort is done with the keys. The sort is stable, so
    // messages with equal keys, such as those without a ts, keep their order.
    std::vector<qsizetype> order(keys.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(order.size()); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<MessageEntity> sorted;
    sorted.reserve(messages.size());
    for (const qsizetype at : order)
        sorted.append(std::move(messages[at]));
    messages = std::move(sorted);
}

// Puts an older page behind the shown one without repeating a ts. With 5, 4, 3 shown and a page of
// 3, 2, 1, incoming starts as 3, 2, 1, loses 3 to the shown list, and 2 and 1 are appended.
MessageFetchResultEntity withOlderPage(MessagePage current, MessageFetchResultEntity older)
{
    // The list is unique by ts already: only the page's messages are checked against it.
    QSet<QString> incoming;
    for (const MessageEntity &message : older.messages) {
        if (message.slackMessage.ts)
            incoming.insert(*message.slackMessage.ts);
    }
    QList<MessageEntity> merged = current ? std::move(current->messages) : QList<MessageEntity>();
    if (!incoming.isEmpty()) {
        for (const MessageEntity &message : merged) {
            if (message.slackMessage.ts)
                incoming.remove(*message.slackMessage.ts);
        }
    }
    for (MessageEntity &message : older.messages) {
        // The removal succeeds once per ts, so a ts repeated inside the page is appended once as
        // well. Messages without a ts cannot be compared and are all appended.
        if (!message.slackMessage.ts || incoming.remove(*message.slackMessage.ts))
            merged.append(std::move(message));
    }
    // The older page's result is reused as the container, so its cursor and its hasMore are what
    // loadMoreMessages reads next time.
    older.messages = std::move(merged);
    return older;
}

// The first message of each ts stays, so callers place the copy that should win in front. Messages
// without a ts all stay.
QList<MessageEntity> uniqueByTs(QList<MessageEntity> messages)
{
    QSet<QString> seen;
    seen.reserve(messages.size());
    messages.removeIf([&](const MessageEntity &message) {
        if (!message.slackMessage.ts)
            return false;
        // The set grows only for a ts not met before; an unchanged size marks a repeat.
        const qsizetype before = seen.size();
        seen.insert(*message.slackMessage.ts);
        return seen.size() == before;
    });
    return messages;
}

state::AsyncValue<MessagePage> MessageListController::build()
{
    m_repository = ref().watch(messageRepositoryProvider);
    m_cache = ref().read(chatWorkspaceCacheProvider);
    const std::optional<TabChatSelection> selection = ref().notifier(tabChatSelectionProvider)->selection(m_tab);
    m_channel = selection ? std::optional<MessageChannelEntity>(selection->channel) : std::nullopt;
    const std::optional<QString> shownId = currentChannelId();
    const std::weak_ptr<MessageListController> self = std::static_pointer_cast<MessageListController>(shared_from_this());
    // Only another conversation of this tab reloads the list; an updated object of the
    // same conversation (or another thread or jump target) is only taken over.
    ref().listen(tabChatSelectionProvider, [self, tab = m_tab, shownId](const auto *, const TabChatSelections &next) {
        const std::shared_ptr<MessageListController> controller = self.lock();
        if (!controller || !controller->mounted())
            return;
        const auto entry = next.constFind(tab);
        const std::optional<MessageChannelEntity> channel =
            entry == next.cend() ? std::nullopt : std::optional<MessageChannelEntity>(entry->channel);
        if (idOfConversation(channel) != shownId)
            controller->ref().invalidateSelf();
        else
            controller->m_channel = channel;
    });
    m_isRealUser = signedInNotifier().value();
    // A load begun before this rebuild now holds an old token, so loadMessage drops its answer
    // even if the conversation is the same.
    ++m_loadToken;
    if (m_channel) {
        // m_channel is filled only from the selection, so the selection has a value here.
        const std::optional<QString> anchor = selection->messageTs;
        // After the build has set its first state, which an answer must not precede.
        startTask([](std::weak_ptr<MessageListController> weak, std::optional<QString> anchorTs) -> QCoro::Task<> {
            // A sleep of zero goes back to the event loop once, which lets build return first. The
            // controller is locked only after it, since it may be gone or unmounted by then.
            auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await yielding;
            const std::shared_ptr<MessageListController> controller = weak.lock();
            if (!controller || !controller->mounted())
                co_return;
            auto loading = controller->loadMessage(anchorTs);
            co_await loading;
        }(self, anchor), "loading a conversation's messages");
    }
    // A value that holds no page: messages() gives an empty list until the load brings something.
    return state::AsyncValue<MessagePage>::data(std::nullopt);
}

std::optional<QString> MessageListController::currentChannelId() const { return idOfConversation(m_channel); }

MessagePage MessageListController::currentPage() const
{
    const state::AsyncValue<MessagePage> *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return std::nullopt;
    return *current->valueOrNull();
}

// The pointer leads into the state and holds only until the state changes, so code that waits or
// publishes first copies what it needs.
const MessageFetchResultEntity *MessageListController::page() const
{
    const state::AsyncValue<MessagePage> *current = stateOrNull();
    // Three things can be absent: the state, a value in it, and a page in that value.
    if (!current || !current->valueOrNull() || !*current->valueOrNull())
        return nullptr;
    return &**current->valueOrNull();
}

QList<MessageEntity> MessageListController::messages() const
{
    const MessageFetchResultEntity *shown = page();
    return shown ? shown->messages : QList<MessageEntity>();
}

bool MessageListController::containsMessage(const QString &ts) const
{
    const MessageFetchResultEntity *shown = page();
    return shown && std::any_of(shown->messages.cbegin(), shown->messages.cend(),
                                [&](const MessageEntity &m) { return sameTs(m, ts); });
}

void MessageListController::beginLoad()
{
    // The earlier outcome is cleared before loading turns true, so a listener told that loading
    // has begun does not find the last load's result.
    messageListLoadedNotifier().setValue(std::nullopt);
    messageListLoadingNotifier().setValue(true);
}

void MessageListController::endLoad(bool loaded, ShellLoadMark &mark)
{
    mark.end(loaded);
    // The outcome is set before loading turns false, so a listener told that loading has ended can
    // read it at once.
    messageListLoadedNotifier().setValue(loaded);
    messageListLoadingNotifier().setValue(false);
}

// Counts a running load for as long as the object lives, so each way out of the coroutine, an
// exception included, counts down again. It holds a plain pointer: loadMessage and fetchIntoList
// declare keep before it, and as locals are destroyed in reverse order, the list still exists when
// the destructor runs.
MessageListController::LoadInFlight::LoadInFlight(MessageListController *list) : m_list(list)
{
    ++m_list->m_loadsInFlight;
}

MessageListController::LoadInFlight::~LoadInFlight()
{
    // Once no page is on its way, nothing needs what the events did meanwhile.
    if (--m_list->m_loadsInFlight <= 0) {
        m_list->m_loadsInFlight = 0;
        // Loads can overlap, so the records are cleared by the last one to end. With two running,
        // the first to finish lowers the count to 1 and leaves them for the other.
        m_list->m_deletedTs.clear();
        m_list->m_realtimeVersions.clear();
    }
}

// Lays the recorded events over a fetched page: deleted messages are left out and changed ones
// replaced by their newer version. Messages that are recorded but not in the page are not added
// here; loadMessage does that itself.
QList<MessageEntity> MessageListController::withRealtimeSeen(QList<MessageEntity> messages) const
{
    if (m_deletedTs.isEmpty() && m_realtimeVersions.isEmpty())
        return messages;
    QList<MessageEntity> seen;
    seen.reserve(messages.size());
    for (MessageEntity &message : messages) {
        const QString ts = message.slackMessage.ts.value_or(QString());
        if (m_deletedTs.contains(ts))
            continue;
        const auto newer = m_realtimeVersions.constFind(ts);
        seen.append(newer == m_realtimeVersions.cend() ? std::move(message) : *newer);
    }
    return seen;
}

QCoro::Task<bool> MessageListController::loadMembers(QStringList ids)
{
    if (!m_channel || !m_repository || !m_cache)
        co_return false;
    auto loading = loadWorkspaceMembers(m_repository, m_cache, m_channel->teamId, ids, m_isRealUser);
    const bool loaded = co_await loading;
    co_return loaded;
}

// Runs one change of the page for the conversation shown at the call. The messages in incoming are
// those whose authors, mentions and emoji should be known before they are shown. The change may
// run after a wait, so it has to look for its message in the page it is given. It returns false
// when it altered nothing, and then nothing is published.
QCoro::Task<> MessageListController::applyChange(Change change, QList<MessageEntity> incoming, bool keepOrder,
                                                bool skipCache)
{
    const std::shared_ptr<MessageListController> keep = std::static_pointer_cast<MessageListController>(shared_from_this());
    const std::optional<QString> channelId = currentChannelId();
    if (!channelId)
        co_return;
    if (m_repository && m_cache && !incoming.isEmpty()) {
        // The ids of all incoming messages are gathered first, so a whole page needs at most one
        // lookup each for members, groups and emoji.
        ReferencedIds wanted;
        for (const MessageEntity &message : incoming) {
            if (const std::optional<ReferencedIds> ids = collectMessageReferencedIds(message))
                wanted.append(*ids);
        }
        wanted.removeRepeats();
        const QString teamId = m_channel->teamId;
        // Ids already known are not asked again: a change whose messages name no one new
        // is published at once, without a wait.
        const QStringList users = m_cache->unknownMemberIds(wanted.userIds);
        const QStringList groups = m_cache->unknownGroupIds(wanted.groupIds);
        const QStringList emojis = m_cache->unknownEmojiNames(wanted.emojiIds);
        if (!users.isEmpty() || !groups.isEmpty() || !emojis.isEmpty()) {
            // The lookups run one after another. If one throws, those after it are skipped and the
            // failure is logged, but the messages are still shown.
            try {
                if (!users.isEmpty()) {
                    auto members = loadWorkspaceMembers(m_repository, m_cache, teamId, users, m_isRealUser);
                    co_await members;
                }
                if (!groups.isEmpty()) {
                    auto loadingGroups = loadWorkspaceGroups(m_repository, m_cache, teamId, groups, m_isRealUser);
                    co_await loadingGroups;
                }
                if (!emojis.isEmpty()) {
                    auto loadingEmojis = loadWorkspaceEmojis(m_repository, m_cache, teamId, emojis, m_isRealUser);
                    co_await loadingEmojis;
                }
            } catch (...) {
                qCInfo(lcMessageList).noquote() << "a lookup of members, groups or emoji ended:"
                                                << describeException(std::current_exception());
            }
            // The lookups may have taken a while. A change meant for one conversation must not
            // reach the page of another opened meanwhile.
            if (!mounted() || currentChannelId() != channelId)
                co_return;
            // Authors Slack could not give still get their messages shown.
            QList<MessageMemberEntity> placeholders;
            // Checked again after the lookup: only ids that the cache still lacks get a
            // placeholder.
            for (const QString &author : users) {
                if (!m_cache->member(author))
                    placeholders << placeholderMember(author);
            }
            m_cache->appendMembers(placeholders);
        }
    }
    // The page is taken out of the state while it changes, so the change edits the one
    // copy in place instead of copying every message of a long list.
    MessagePage next = currentPage();
    // From here until the page is back in the state there is no wait, so no other coroutine meets
    // the emptied state. The change itself does: page() and messages() give nothing while it runs,
    // so it must work only on its argument.
    setStateQuietly(state::AsyncValue<MessagePage>::data(std::nullopt));
    if (!change(next)) {
        // Nothing was altered, but the page was taken out above and has to go back.
        setStateQuietly(state::AsyncValue<MessagePage>::data(std::move(next)));
        co_return;
    }
    if (!next)
        co_return;
    // Changes that place their messages themselves pass keepOrder and are spared the sort.
    if (!keepOrder)
        sortNewestFirst(next->messages);
    setState(state::AsyncValue<MessagePage>::data(next));
    // Only a signed-in user's pages are written. The cached page passes skipCache, as it need not
    // be stored again.
    if (m_isRealUser && !skipCache && m_repository)
        scheduleFirstPageWrite();
}

void MessageListController::scheduleFirstPageWrite()
{
    if (!m_writeContext)
        m_writeContext = std::make_unique<QObject>();
    // At most one write a window, the newest first page at its end: a burst of events
    // does not serialise the page once for each.
    const std::weak_ptr<MessageListController> self = std::static_pointer_cast<MessageListController>(shared_from_this());
    // The name joins the tab and the conversation, so each such pair has its own. The task gets a
    // weak pointer, so a waiting write does not keep the controller alive.
    named::throttleLatest(QStringLiteral("chatFirstPage:%1:%2").arg(toString(m_tab), currentChannelId().value_or(QString())),
                          std::chrono::milliseconds(kFirstPageWriteWindowMs), m_writeContext.get(),
                          [self]() { return writeFirstPage(self); });
}

QCoro::Task<> MessageListController::writeFirstPage(std::weak_ptr<MessageListController> weak)
{
    std::shared_ptr<MessageListController> controller = weak.lock();
    if (!controller || !controller->mounted() || !controller->page() || !controller->m_channel)
        co_return;
    // Copied out of the state, because the controller is released before the write.
    MessageFetchResultEntity firstPage = *controller->page();
    firstPage.messages = firstPage.messages.mid(0, kCachedPageMessages);
    // A change further down the list leaves the first page as it was written.
    if (firstPage.messages == controller->m_lastCached)
        co_return;
    // Remembered before the write starts, so a later call with the same first page ends at the
    // comparison above.
    controller->m_lastCached = firstPage.messages;
    const std::shared_ptr<MessageRepository> repository = controller->m_repository;
    const MessageChannelEntity channel = *controller->m_channel;
    // From here the write needs only its copies and the repository, so the controller may be
    // destroyed while it runs.
    controller.reset();
    auto caching = repository->cacheMessages(channel, std::move(firstPage));
    co_await caching;
}

// Opens the conversation: the list is emptied, the cached page may appear first, and the fetched
// page then takes its place. With an anchor the cached page is not read at all. Gives none when
// the fetch failed or a later load or another conversation overtook this one.
QCoro::Task<MessagePage> MessageListController::loadMessage(std::optional<QString> anchorTs)
{
    const std::shared_ptr<MessageListController> keep = std::static_pointer_cast<MessageListController>(shared_from_this());
    if (!m_channel || !m_repository)
        co_return std::nullopt;
    const std::optional<QString> channelId = currentChannelId();
    // Two loads of the same conversation share its id, so only the token tells them apart: the
    // latest load wins.
    const quint64 token = ++m_loadToken;
    m_slackPageApplied = false;
    const LoadInFlight inFlight(this);
    setState(state::AsyncValue<MessagePage>::data(std::nullopt));
    beginLoad();
    ShellLoadMark mark(m_tab, &LoadStates::chatMessages);
    const MessageChannelEntity channel = *m_channel;
    // The cached page is read in a task of its own, so neither read waits for the other. What the
    // task needs is passed as parameters, which live in the coroutine's frame; captures would
    // belong to the lambda object, which is a temporary here.
    if (!anchorTs) {
        startTask([](std::weak_ptr<MessageListController> weak, std::shared_ptr<MessageRepository> repository,
                     MessageChannelEntity conversation, quint64 loadToken) -> QCoro::Task<> {
            auto reading = repository->fetchMessages(conversation, std::nullopt, true);
            const Result<MessageFetchResultEntity> cached = co_await reading;
            const std::shared_ptr<MessageListController> controller = weak.lock();
            // This open's own cached page, and only while Slack's has not come.
            if (!controller || !controller->mounted() || controller->m_loadToken != loadToken
                || controller->m_slackPageApplied || cached.isFailure() || cached.value().messages.isEmpty())
                co_return;
            const MessageFetchResultEntity page = cached.value();
            // The last two arguments keep the order of the list and skip the cache write.
            auto applying = controller->applyChange(
                [page, controller](MessagePage &current) {
                    // Checked a second time, because applyChange may have waited for lookups while
                    // Slack's page came in.
                    if (controller->m_slackPageApplied)
                        return false;
                    // What is shown already stands first, so uniqueByTs prefers a message that an
                    // event brought to the cached copy of it.
                    QList<MessageEntity> merged = current ? std::move(current->messages) : QList<MessageEntity>();
                    merged << controller->withRealtimeSeen(page.messages);
                    current = page;
                    current->messages = uniqueByTs(std::move(merged));
                    return true;
                },
                page.messages, true, true);
            co_await applying;
        }(std::static_pointer_cast<MessageListController>(shared_from_this()), m_repository, channel, token),
                  "showing a conversation's cached page");
    }
    auto fetching = m_repository->fetchMessages(channel, anchorTs);
    const Result<MessageFetchResultEntity> answer = co_await fetching;
    if (!mounted() || currentChannelId() != channelId || m_loadToken != token) {
        qCDebug(lcMessageList).noquote() << "dropped the answer for" << channelId.value_or(QString());
        co_return std::nullopt;
    }
    if (answer.isFailure()) {
        endLoad(false, mark);
        co_return std::nullopt;
    }
    const MessageFetchResultEntity fetched = answer.value();
    // Set before applyChange can wait for lookups, so a cached page that arrives during that wait
    // is refused.
    m_slackPageApplied = true;
    auto applying = applyChange([this, fetched](MessagePage &current) {
        // Messages that realtime events put in while the page travelled stay; the page's
        // own copies of what they changed give way to the events.
        QList<MessageEntity> merged = withRealtimeSeen(fetched.messages);
        if (current) {
            for (const MessageEntity &message : current->messages) {
                if (message.slackMessage.ts && m_realtimeVersions.contains(*message.slackMessage.ts))
                    merged.prepend(message);
            }
        }
        // Takes the cursor and the other fields from the fetched page; its messages are then
        // replaced by the merged ones.
        current = fetched;
        current->messages = uniqueByTs(std::move(merged));
        return true;
    }, fetched.messages);
    co_await applying;
    // applyChange may have waited as well, so the conversation is compared once more before the
    // load is reported as done.
    if (!mounted() || currentChannelId() != channelId)
        co_return std::nullopt;
    endLoad(true, mark);
    co_return currentPage();
}

// Refreshes the list with the newest page but keeps the older messages already loaded. With a
// local message, 5, 4 and 3 shown and a page of 6, 5, 4, only 3 is kept from the list; the page is
// added behind it, which gives 3, 6, 5, 4 before any sorting.
QCoro::Task<MessagePage> MessageListController::loadMessages()
{
    auto loading = fetchIntoList(std::nullopt, [this](MessagePage &current, const MessageFetchResultEntity &fetched) {
        // The newest page on top of what is shown; local messages give way to it.
        QList<MessageEntity> merged = current ? std::move(current->messages) : QList<MessageEntity>();
        const QList<MessageEntity> page = withRealtimeSeen(fetched.messages);
        QSet<QString> inPage;
        for (const MessageEntity &message : page)
            inPage.insert(message.slackMessage.ts.value_or(QString()));
        merged.removeIf([&](const MessageEntity &message) {
            // Shown copies of the page's messages are removed, since uniqueByTs would otherwise
            // keep them as the first ones and lose the newer copies.
            return inPage.contains(message.slackMessage.ts.value_or(QString()))
                   || message.slackMessage.isLocalTempMessage.value_or(false);
        });
        merged << page;
        current = fetched;
        current->messages = uniqueByTs(std::move(merged));
    });
    MessagePage fetched = co_await loading;
    co_return fetched;
}

QCoro::Task<MessagePage> MessageListController::loadMoreMessages()
{
    const MessageFetchResultEntity *shown = page();
    // Without a page, a further page or a cursor there is nothing to ask for, and no load is
    // begun.
    if (!shown || !shown->hasMore || !shown->nextCursor)
        co_return std::nullopt;
    // The cursor is handed over as a copy, so it stays valid when the shown page is replaced
    // during the fetch.
    auto loading = fetchIntoList(*shown->nextCursor, [this](MessagePage &current, const MessageFetchResultEntity &fetched) {
        MessageFetchResultEntity older = fetched;
        older.messages = withRealtimeSeen(older.messages);
        // Both pages are moved in, so a long list is extended without copying its messages.
        current = withOlderPage(std::move(current), std::move(older));
    });
    MessagePage fetched = co_await loading;
    co_return fetched;
}

// The common course of loadMessages and loadMoreMessages, which differ only in their cursor and in
// merge. Unlike loadMessage it leaves the shown page in place while it waits and does not touch
// m_loadToken, so it does not overtake an opening. The result is the page as fetched, not the
// merged list.
QCoro::Task<MessagePage> MessageListController::fetchIntoList(std::optional<QString> cursor, Merge merge)
{
    const std::shared_ptr<MessageListController> keep = std::static_pointer_cast<MessageListController>(shared_from_this());
    if (!m_channel || !m_repository)
        co_return std::nullopt;
    const std::optional<QString> channelId = currentChannelId();
    const LoadInFlight inFlight(this);
    beginLoad();
    ShellLoadMark mark(m_tab, &LoadStates::chatMessages);
    auto fetching = m_repository->fetchMessages(*m_channel, std::nullopt, false, cursor);
    const Result<MessageFetchResultEntity> answer = co_await fetching;
    if (!mounted() || currentChannelId() != channelId)
        co_return std::nullopt;
    if (answer.isFailure()) {
        endLoad(false, mark);
        co_return std::nullopt;
    }
    const MessageFetchResultEntity fetched = answer.value();
    // The change may run after a wait for lookups, so merge and the page are copied into it.
    auto applying = applyChange([merge, fetched](MessagePage &current) {
        merge(current, fetched);
        return true;
    }, fetched.messages);
    co_await applying;
    if (!mounted() || currentChannelId() != channelId)
        co_return std::nullopt;
    endLoad(true, mark);
    co_return fetched;
}

// Takes only the text and the blocks from the edit. While the edit is pending the message is
// marked as local; the final copy has the mark cleared.
MessageEntity withEditedText(MessageEntity message, const MessageEntity &edit, bool pending)
{
    message.slackMessage.text = edit.slackMessage.text;
    message.slackMessage.blocks = edit.slackMessage.blocks;
    if (pending)
        message.slackMessage.isLocalTempMessage = true;
    else
        message.slackMessage.isLocalTempMessage.reset();
    return message;
}

// Shows a new or edited message at once, posts it, and then replaces the shown entry with the
// final one. Only the list of the tab the message came from posts it; a list of another tab shows
// it and returns the temporary message.
QCoro::Task<std::optional<MessageEntity>> MessageListController::sendMessage(OutgoingChatMessage outgoing, TabType origin)
{
    const std::shared_ptr<MessageListController> keep = std::static_pointer_cast<MessageListController>(shared_from_this());
    const std::optional<QString> conversationId = idOfConversation(outgoing.conversation);
    // An empty text is not sent, and neither is a message written for a conversation other than
    // the one this list shows.
    if (outgoing.html.isEmpty() || !m_channel || currentChannelId() != conversationId || !conversationId)
        co_return std::nullopt;
    const MessageEntity temporary =
        buildOutgoingMessage(outgoing.channels, outgoing.conversation, outgoing.files, outgoing.groups, outgoing.html,
                             outgoing.conversation.meId, outgoing.members, outgoing.editedTs);
    // The ts under which the shown entry is found again once the service has answered.
    const QString tempTs = temporary.slackMessage.ts.value_or(QString());
    std::optional<MessageEntity> original;
    if (outgoing.editedTs) {
        // Saved before the insertion, which overwrites the text: a refused edit needs the old
        // message back.
        for (const MessageEntity &message : messages()) {
            if (sameTs(message, *outgoing.editedTs)) {
                original = message;
                break;
            }
        }
    }
    const std::optional<QString> editedTs = outgoing.editedTs;
    // No page yet counts as an empty one: the message shows whatever state the list is in.
    // An edit changes the message's text only: its reactions and thread stay.
    auto inserting = applyChange(
        [temporary, editedTs](MessagePage &current) {
            if (!current)
                current.emplace();
            QList<MessageEntity> &list = current->messages;
            // A new message goes to the top, and applyChange is told to keep that order. An edited
            // one stays where it is.
            if (!editedTs) {
                list.prepend(temporary);
            } else {
                for (MessageEntity &message : list) {
                    if (sameTs(message, *editedTs))
                        message = withEditedText(message, temporary, true);
                }
            }
            return true;
        },
        {temporary}, true);
    co_await inserting;
    if (origin != m_tab)
        co_return temporary;
    auto posting = m_repository->postMessage(outgoing.conversation, editedTs.has_value(), temporary);
    const Result<std::optional<MessageEntity>> answer = co_await posting;
    if (!mounted() || currentChannelId() != conversationId)
        co_return std::nullopt;
    if (answer.isFailure()) {
        if (original) {
            // A refused edit leaves the message as it was, not gone.
            auto restoring = applyChange(
                [original, tempTs](MessagePage &current) {
                    if (!current)
                        return false;
                    for (MessageEntity &message : current->messages) {
                        if (sameTs(message, tempTs))
                            message = *original;
                    }
                    current->messages = uniqueByTs(std::move(current->messages));
                    return true;
                },
                {}, true);
            co_await restoring;
        } else {
            // A refused new message has no earlier form to return to, so its temporary entry is
            // taken out.
            auto removing = removeMessage(tempTs);
            co_await removing;
        }
        co_return std::nullopt;
    }
    // An edit ends as the earlier message with the new text, or as the temporary one when the list
    // did not hold it. A new message ends as the service's copy, or as the temporary one when the
    // answer carries none.
    const MessageEntity posted = editedTs ? withEditedText(original.value_or(temporary), temporary, false)
                                          : answer.value().value_or(temporary);
    // The posted message can carry a ts other than the temporary one, so the entry to replace is
    // looked up by tempTs, and it keeps its place.
    auto replacing = replaceMessage(posted, true, tempTs);
    co_await replacing;
    co_return posted;
}

// Takes the message out of the list first and asks the service afterwards. A list in a tab other
// than origin stops after the first step, so it sends no request of its own.
QCoro::Task<bool> MessageListController::deleteChannelMessage(MessageEntity message, TabType origin)
{
    const std::shared_ptr<MessageListController> keep = std::static_pointer_cast<MessageListController>(shared_from_this());
    if (!message.slackMessage.ts || !m_channel)
        co_return false;
    const std::optional<QString> channelId = currentChannelId();
    const QString ts = *message.slackMessage.ts;
    // Copied from the list before the removal, to be put back if the service refuses. When the
    // list did not hold the message, nothing is restored.
    std::optional<MessageEntity> removed;
    for (const MessageEntity &shown : messages()) {
        if (sameTs(shown, ts)) {
            removed = shown;
            break;
        }
    }
    auto removing = removeMessage(ts);
    co_await removing;
    if (origin != m_tab)
        co_return true;
    auto deleting = m_repository->deleteMessage(*channelId, ts, m_channel->teamId);
    const Result<bool> answer = co_await deleting;
    if (!mounted() || currentChannelId() != channelId)
        co_return false;
    // A failed call and an answer of false both count as a refusal.
    if (answer.isFailure() || !answer.value()) {
        // Only the message comes back: what arrived meanwhile stays.
        if (removed) {
            // removeMessage records the ts as deleted while a page is on its way. If the mark
            // stayed, merging that page would leave the restored message out.
            m_deletedTs.remove(ts);
            auto restoring = replaceMessage(*removed);
            co_await restoring;
        }
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> MessageListController::addReaction(QString name, MessageEntity message, TabType origin, QString userId)
{
    auto reacting = react(std::move(name), std::move(message), origin, std::move(userId), true);
    const bool done = co_await reacting;
    co_return done;
}

QCoro::Task<bool> MessageListController::removeReaction(QString name, MessageEntity message, TabType origin,
                                                        QString userId)
{
    auto reacting = react(std::move(name), std::move(message), origin, std::move(userId), false);
    const bool done = co_await reacting;
    co_return done;
}

// The common course of adding and removing: the new reactions are shown at once, and the reactions
// the message had when the user acted are put back if the service refuses.
QCoro::Task<bool> MessageListController::react(QString name, MessageEntity message, TabType origin, QString userId,
                                               bool add)
{
    const std::shared_ptr<MessageListController> keep = std::static_pointer_cast<MessageListController>(shared_from_this());
    if (!m_channel || !message.slackMessage.ts)
        co_return false;
    const std::optional<QString> channelId = currentChannelId();
    const QString ts = *message.slackMessage.ts;
    // From the reactions of the message the user acted on: counted again when the user
    // had reacted already, as the chip shows it.
    const QList<MessageReactionEntity> before = messageReactions(message);
    auto updating = updateMessageReactions(ts, add ? reactionsWithAdded(before, name, userId, false)
                                                   : reactionsWithRemoved(before, name, userId));
    co_await updating;
    // In any other tab the change is only shown; the list of the origin tab makes the request.
    if (origin != m_tab)
        co_return true;
    auto asking = add ? m_repository->addReactionRemote(*channelId, name, ts, m_channel->teamId)
                      : m_repository->removeReactionRemote(*channelId, name, ts, m_channel->teamId);
    const Result<bool> answer = co_await asking;
    if (!mounted() || currentChannelId() != channelId)
        co_return false;
    if (answer.isFailure() || !answer.value()) {
        auto restoring = updateMessageReactions(ts, before);
        co_await restoring;
        co_return false;
    }
    co_return true;
}

// Replaces the message's whole list of reactions, so the same call serves to show a reaction and
// to take it back. A message that is not in the page changes nothing and nothing is published.
QCoro::Task<> MessageListController::updateMessageReactions(QString ts, QList<MessageReactionEntity> reactions)
{
    auto applying = applyChange([ts, reactions](MessagePage &current) {
        const qsizetype at = current ? indexOfTs(current->messages, ts) : -1;
        if (at < 0)
            return false;
        MessageEntity &message = current->messages[at];
        message = copyMessageWith(message, MessageCopy{.reactions = reactions});
        return true;
    }, {}, true);
    co_await applying;
}

// Puts a message over the entry it replaces, or adds it when there is none. matchTs names an entry
// stored under another ts, as when a posted message takes the place of its temporary one. At most
// one entry with the message's ts is left afterwards.
QCoro::Task<> MessageListController::replaceMessage(MessageEntity message, bool keepOrder, std::optional<QString> matchTs)
{
    if (message.slackMessage.ts && m_loadsInFlight > 0) {
        // A page already asked for may hold an older copy, so this version is recorded to win over
        // it. Putting a message in also cancels an earlier record of its deletion.
        m_deletedTs.remove(*message.slackMessage.ts);
        m_realtimeVersions.insert(*message.slackMessage.ts, message);
    }
    auto applying = applyChange(
        [message, matchTs, keepOrder](MessagePage &current) {
            // An event or a posted message can come before the first page has been shown, so a
            // missing page is treated as an empty one.
            if (!current)
                current.emplace();
            QList<MessageEntity> &list = current->messages;
            const std::optional<QString> wanted = matchTs ? matchTs : message.slackMessage.ts;
            const QStringList files = fileIds(message);
            const std::optional<QString> &ts = message.slackMessage.ts;
            // One pass: the entry to replace, and every other entry of the message's ts
            // (a realtime copy that came before the post's answer, or the local message it
            // replaces), which must not stay beside it.
            qsizetype at = -1;
            QList<qsizetype> sameTsAt;
            for (qsizetype i = 0; i < list.size(); ++i) {
                const MessageEntity &shown = list.at(i);
                const bool ofTs = ts && shown.slackMessage.ts == ts;
                if (at < 0) {
                    // The author has to match along with the ts.
                    const bool byTs = shown.slackMessage.ts == wanted && shown.slackMessage.user == message.slackMessage.user;
                    // A message with files is also recognised by the same file ids in the same
                    // order, even when its ts differs.
                    const bool byFiles = !files.isEmpty() && shown.slackMessage.files && !shown.slackMessage.files->isEmpty()
                                         && fileIds(shown) == files;
                    if (byTs || byFiles) {
                        at = i;
                        // The entry to replace is not put among the repeats, which are removed
                        // below.
                        continue;
                    }
                }
                if (ofTs)
                    sameTsAt << i;
            }
            // Has to be read before the entry is overwritten, when its old ts is lost.
            const bool movedTs = at >= 0 && list.at(at).slackMessage.ts != ts;
            // Removing from the back keeps the positions still to come valid, and at moves up by
            // one for each entry removed before it. With at 3 and repeats at 1 and 5, removing 5
            // leaves at alone and removing 1 makes it 2.
            for (qsizetype i = sameTsAt.size() - 1; i >= 0; --i) {
                list.removeAt(sameTsAt.at(i));
                if (at > sameTsAt.at(i))
                    --at;
            }
            if (at >= 0) {
                list[at] = message;
            } else if (keepOrder) {
                list.prepend(message);
            } else {
                // Into its place by ts: new messages land at the top, a late one among
                // its neighbours, with no sort of the whole list.
                const auto key = newestFirstKey(message);
                // The binary search relies on the list being in newest-first order. With 50, 40,
                // 20 in the list, a message of 30 lands before 20.
                const auto place = std::lower_bound(list.begin(), list.end(), key, [](const MessageEntity &shown, const auto &wanted) {
                    return newestFirstKey(shown) < wanted;
                });
                list.insert(place - list.begin(), message);
            }
            // A replaced entry whose ts changed may no longer stand in its right place. With an
            // unchanged ts the order still holds and the sort is spared.
            if (movedTs && !keepOrder)
                sortNewestFirst(list);
            return true;
        },
        {message}, true);
    co_await applying;
}

// An edit replaces a message in the list but does not add one that is not shown, such as a message
// older than the loaded pages.
QCoro::Task<> MessageListController::applyEdit(MessageEntity message)
{
    const std::optional<QString> ts = message.slackMessage.ts;
    if (!ts)
        co_return;
    if (containsMessage(*ts)) {
        auto replacing = replaceMessage(std::move(message));
        co_await replacing;
    } else if (m_loadsInFlight > 0) {
        // The message is not shown yet, but the page on its way may hold its old text. The
        // recorded version then takes its place in withRealtimeSeen.
        m_deletedTs.remove(*ts);
        m_realtimeVersions.insert(*ts, std::move(message));
    }
}

QCoro::Task<> MessageListController::removeMessage(QString ts)
{
    // Recorded even when the list does not hold the message, because the page on its way may still
    // contain it.
    if (m_loadsInFlight > 0) {
        m_deletedTs.insert(ts);
        m_realtimeVersions.remove(ts);
    }
    auto applying = applyChange([ts](MessagePage &current) {
        if (!current)
            return false;
        bool removed = false;
        QList<MessageEntity> &list = current->messages;
        // Goes from the back so that a removal does not shift entries still to be checked, and
        // removes each entry with this ts.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (sameTs(list.at(i), ts)) {
                list.removeAt(i);
                removed = true;
            }
        }
        return removed;
    }, {}, true);
    co_await applying;
}

// Counts one thread reply on its parent message in the list: the number of replies, the newest
// reply and the people who replied. A parent that is not loaded changes nothing.
QCoro::Task<> MessageListController::recordThreadReply(QString threadTs, MessageEntity reply, bool ownReply,
                                                       bool threadOpen)
{
    auto applying = applyChange([threadTs, reply, ownReply, threadOpen](MessagePage &current) {
        const qsizetype at = current ? indexOfTs(current->messages, threadTs) : -1;
        if (at < 0)
            return false;
        {
            MessageEntity &parent = current->messages[at];
            const QString replyTs = reply.slackMessage.ts.value_or(QString());
            const QStringList counted = parent.countedReplyTs.value_or(QStringList());
            // The same reply can be reported more than once. It is known again as the parent's
            // latest reply or by its ts among those counted; without this check a count of 2 would
            // go to 4 for one reply.
            if (parent.slackMessage.latestReply == replyTs || counted.contains(replyTs))
                return false;
            QStringList users = messageReplyUsers(parent);
            if (reply.slackMessage.user)
                users << *reply.slackMessage.user;
            users.removeDuplicates();
            MessageCopy copy;
            copy.replyCount = parent.slackMessage.replyCount.value_or(0) + 1;
            copy.latestReply = replyTs;
            copy.replyUsers = users;
            copy.replyUsersCount = users.size();
            copy.countedReplyTs = counted + QStringList{replyTs};
            // The user has seen the thread up to this reply when they wrote it or have the thread
            // open. Otherwise the time is not set here.
            if (ownReply || threadOpen)
                copy.repliesSeenAt = messageDateTime(reply);
            parent = copyMessageWith(parent, copy);
        }
        return true;
    }, {reply}, true);
    co_await applying;
}

// The counterpart of recordThreadReply: lowers the parent's count and takes the reply's ts off the
// counted ones.
QCoro::Task<> MessageListController::removeReplyFromParent(QString threadTs, QString deletedTs, QString authorId)
{
    // The user's own deletion and Slack's event of it both tell of it: counted once.
    if (m_uncountedReplyTs.contains(deletedTs))
        co_return;
    m_uncountedReplyTs.insert(deletedTs);
    auto applying = applyChange([threadTs, deletedTs, authorId](MessagePage &current) {
        const qsizetype at = current ? indexOfTs(current->messages, threadTs) : -1;
        if (at < 0)
            return false;
        {
            MessageEntity &parent = current->messages[at];
            QStringList users = messageReplyUsers(parent);
            users.removeOne(authorId);
            users.removeDuplicates();
            QStringList counted = parent.countedReplyTs.value_or(QStringList());
            counted.removeAll(deletedTs);
            MessageCopy copy;
            // A missing or zero count stays at 0 instead of going negative.
            copy.replyCount = std::max<qint64>(parent.slackMessage.replyCount.value_or(0) - 1, 0);
            copy.replyUsers = users;
            copy.replyUsersCount = users.size();
            copy.countedReplyTs = counted;
            std::optional<QString> latest = parent.slackMessage.latestReply;
            if (latest == deletedTs) {
                // The newest reply this device still knows of, else none.
                latest.reset();
                // With 10, 12 and 11 counted and 12 deleted, 10 and 11 are left and 11 becomes the
                // latest. Times are compared through slackTsMicros, not as text. When no counted
                // reply is left, the latest stays none.
                for (const QString &ts : counted) {
                    if (!latest || slackTsMicros(ts) > slackTsMicros(*latest))
                        latest = ts;
                }
            }
            parent = copyMessageWith(parent, copy);
            // Written straight to the message, so that none too replaces the old value.
            parent.slackMessage.latestReply = latest;
        }
        return true;
    }, {}, true);
    co_await applying;
}

QCoro::Task<> MessageListController::addMessageReactionRealtime(QString ts, QString name, QString userId)
{
    auto changing = changeReactionRealtime(std::move(ts), std::move(name), std::move(userId), true);
    co_await changing;
}

QCoro::Task<> MessageListController::removeMessageReactionRealtime(QString ts, QString name, QString userId)
{
    auto changing = changeReactionRealtime(std::move(ts), std::move(name), std::move(userId), false);
    co_await changing;
}

// Starts from the reactions the list holds at this moment, unlike react, which starts from the
// message the user acted on.
QCoro::Task<> MessageListController::changeReactionRealtime(QString ts, QString name, QString userId, bool add)
{
    auto applying = applyChange([this, ts, name, userId, add](MessagePage &current) {
        const qsizetype at = current ? indexOfTs(current->messages, ts) : -1;
        if (at < 0)
            return false;
        const QList<MessageReactionEntity> before = messageReactions(current->messages.at(at));
        // Each user once: a second delivery of the same event changes nothing.
        const QList<MessageReactionEntity> after = add ? reactionsWithAdded(before, name, userId, true)
                                                       : reactionsWithRemoved(before, name, userId);
        // The event may tell of something already shown, such as the user's own reaction; then
        // nothing is published or recorded.
        if (after == before)
            return false;
        MessageEntity &message = current->messages[at];
        message = copyMessageWith(message, MessageCopy{.reactions = after});
        // A page on its way was answered before this reaction: the reacted copy stays over it.
        if (m_loadsInFlight > 0)
            m_realtimeVersions.insert(ts, message);
        return true;
    }, {}, true);
    co_await applying;
}

} // namespace quorin
