/*
 * Keeps the inbox list of one chosen day, or of one search, and publishes it as a single state
 * value. A load shows the day's cached list first, then asks the mail and chat feeds together,
 * joins their answers with the stored state rows, and repeats for later pages while a source still
 * has a token. Live changes and the user's state changes edit the published list in place and go
 * out through the same publishing methods, which also refresh the visible list and queue the disk
 * cache. Loads, suggestions and saves are coroutines that overlap, so after a wait they check that
 * the controller is still mounted, and the chosen day, the search text and a load generation tell
 * a current answer from a stale one. Suggestions and linked tasks arrive separately, each held
 * beside the list.
 */
#include "app/features/inbox/application/inbox_list_controller.h"

#include "app/core/errors.h"
#include "app/core/start_task.h"
#include "app/features/inbox/application/sample_inbox.h"
#include "app/features/mail/application/demo_mail_store.h"

#include <QLoggingCategory>
#include <QSet>

#include <qcoro/qcorotimer.h>

namespace quorin::inbox {

namespace {

Q_LOGGING_CATEGORY(lcInbox, "quorin.inbox")

const QString kInboxLabel = QStringLiteral("INBOX");

QDateTime dayStartOf(const QDateTime &day)
{
    return inboxDayWindow(day).first;
}

// The next day's midnight: a calendar day, 23 or 25 hours long when the clock changes.
QDateTime dayEndOf(const QDateTime &day)
{
    return inboxDayWindow(day).second;
}

// Compares local calendar dates, not distance in time: 23:50 and 00:10 are twenty minutes apart
// and still different days. Both sides are converted first, so a UTC time and a local time can be
// compared.
bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

QMap<QString, QString> filterNames(const QMap<QString, MessageInboxFilterType> &filters)
{
    QMap<QString, QString> names;
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        names.insert(it.key(), enumName(it.value()));
    return names;
}

// Translates the user's filter settings into the request's own types, account by account. An
// account without a setting gets no entry here, so the request says nothing about it.
MailInboxFilters mailFiltersOf(const InboxUser &user)
{
    MailInboxFilters filters;
    for (auto it = user.mailFilterTypes.cbegin(); it != user.mailFilterTypes.cend(); ++it) {
        switch (it.value()) {
        case MailInboxFilterType::none: filters.types.insert(it.key(), MailInboxFilterKind::none); break;
        case MailInboxFilterType::withSpecificLables:
            filters.types.insert(it.key(), MailInboxFilterKind::withSpecificLabels);
            break;
        case MailInboxFilterType::all: filters.types.insert(it.key(), MailInboxFilterKind::all); break;
        }
    }
    filters.labelIds = user.mailFilterLabelIds;
    return filters;
}

// Whether one arrived mail may enter the inbox by its own account's filter.
bool mailPassesFilter(const MailEntity &mail, const InboxUser &user)
{
    // An account with no filter set lets its mail through here; addIncomingMails still asks for
    // the inbox label afterwards.
    const auto type = user.mailFilterTypes.constFind(mail.hostEmail);
    if (type == user.mailFilterTypes.cend())
        return true;
    switch (*type) {
    case MailInboxFilterType::none: return false;
    // One matching label is enough. With no label chosen the search over an empty list is false,
    // so no mail of that account passes.
    case MailInboxFilterType::withSpecificLables: {
        const QStringList wanted = user.mailFilterLabelIds.value(mail.hostEmail);
        return std::any_of(wanted.cbegin(), wanted.cend(), [&mail](const QString &label) { return mail.hasLabel(label); });
    }
    case MailInboxFilterType::all: return mail.hasLabel(kInboxLabel);
    }
    return true;
}

// One side of a page: the feed's answer, or an empty page where no feed is set.
template<typename Request, typename Answer>
QCoro::Task<> fetchInto(std::function<QCoro::Task<Result<Answer>>(Request)> feed, Request request,
                        std::optional<Result<Answer>> *into)
{
    // The empty page counts as a success, so an inbox with one service connected still shows that
    // service's items and is not reported as a failed load.
    if (!feed) {
        into->emplace(Answer{});
        co_return;
    }
    // The answer is written through the pointer after the wait, so the optional it points to must
    // outlive this task. fetchDay declares both optionals outside the block in which it awaits the
    // tasks.
    auto fetching = feed(std::move(request));
    into->emplace(co_await fetching);
}

// A few strings found by comparing them, more through a hash: a live change names one or
// two items, and hashing each of the thousands of shown items costs more than comparing.
class FewStrings {
public:
    void insert(QString value)
    {
        // Once the values have moved to the hash they stay there, and m_few remains empty.
        if (m_many) {
            m_set.insert(std::move(value));
            return;
        }
        m_few.append(std::move(value));
        // The seventeenth value causes the switch: sixteen are still compared one by one, then all
        // seventeen are put into the set together. Repeated values count towards the limit while
        // they are in the list.
        if (m_few.size() > kFew) {
            m_many = true;
            m_set = QSet<QString>(m_few.cbegin(), m_few.cend());
            m_few.clear();
        }
    }
    bool contains(const QString &value) const
    {
        if (m_many)
            return m_set.contains(value);
        // Ids and keys of one kind share long beginnings and differ at their ends.
        return std::any_of(m_few.cbegin(), m_few.cend(), [&value](const QString &few) {
            // The size and the last character are compared before the whole string, because a full
            // comparison would walk the long common beginning first. The isEmpty test keeps back()
            // from being called on an empty string; the sizes are already equal at that point, so
            // both are empty.
            return few.size() == value.size() && (few.isEmpty() || few.back() == value.back()) && few == value;
        });
    }

private:
    static constexpr qsizetype kFew = 16;
    bool m_many = false;
    QList<QString> m_few;
    QSet<QString> m_set;
};

// The shown list (newest first, without duplicates) with `replaced` ids taken out and the
// new items put in at their places: a live change costs one pass, not a rebuild and sort.
QList<InboxEntity> withItemsReplaced(const QList<InboxEntity> &shown, const QStringList &replacedIds, QList<InboxEntity> added)
{
    FewStrings replaced;
    for (const QString &id : replacedIds)
        replaced.insert(id);
    // The duplicate keys of the new items: a mail's message id, a message's conversation
    // and ts, compared field by field (no key is built per shown item).
    FewStrings addedMailIds;
    // The ts is tested first because it is cheap and rules out most shown messages; the pointers
    // in addedMessages serve the full comparison for the few that are left.
    FewStrings addedMessageTs;
    QList<const LinkedMessageEntity *> addedMessages;
    for (const InboxEntity &item : added) {
        if (item.linkedMail) {
            addedMailIds.insert(item.linkedMail->messageId);
        } else if (item.linkedMessage) {
            addedMessageTs.insert(item.linkedMessage->messageId);
            addedMessages.append(&*item.linkedMessage);
        }
    }
    const auto sameMessageAdded = [&](const LinkedMessageEntity &message) {
        // A ts repeats across conversations, so an equal ts alone must not drop a shown item. With
        // ts 5 added in channel A, a shown ts 5 in channel B stays.
        return addedMessageTs.contains(message.messageId)
            && std::any_of(addedMessages.cbegin(), addedMessages.cend(), [&message](const LinkedMessageEntity *added) {
                   return added->messageId == message.messageId && added->teamId == message.teamId
                       && added->channelId == message.channelId;
               });
    };
    // Milliseconds are the one measure for both the sort and the merge below; two different
    // measures could put an item out of order.
    const auto dateOf = [](const InboxEntity &item) { return inboxItemDate(item).toMSecsSinceEpoch(); };
    // Which shown items give way, decided before `added` is sorted (the checks point into it).
    std::vector<bool> dropped(std::size_t(shown.size()));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const InboxEntity &item = shown.at(i);
        // A shown item of the same mail or message as a new one gives way to it.
        dropped[std::size_t(i)] = replaced.contains(item.id)
            || (item.linkedMail ? addedMailIds.contains(item.linkedMail->messageId)
                                : item.linkedMessage && sameMessageAdded(*item.linkedMessage));
    }
    added = dedupedNewestFirst(std::move(added));
    // The merge needs `added` ordered by exactly the value dateOf gives. The sort is stable, so
    // items of the same millisecond keep the order they came in.
    std::stable_sort(added.begin(), added.end(),
                     [&dateOf](const InboxEntity &a, const InboxEntity &b) { return dateOf(a) > dateOf(b); });
    // One merging pass: a new item stands after every shown item at least as new as it,
    // so the list is written once (an insert before the newest would move all of it).
    QList<InboxEntity> items;
    items.reserve(shown.size() + added.size());
    auto next = added.begin();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (dropped[std::size_t(i)])
            continue;
        const InboxEntity &item = shown.at(i);
        if (next != added.end()) {
            // The comparison is strict, so a new item of equal date goes after the shown one. With
            // shown dates 50, 40 (dropped) and 30, and new dates 45 and 30, the result is 50, 45,
            // the shown 30, then the new 30.
            const qint64 date = dateOf(item);
            for (; next != added.end() && dateOf(*next) > date; ++next)
                items.append(std::move(*next));
        }
        items.append(item);
    }
    // What is left is no newer than the last kept item. When the shown list is empty or wholly
    // dropped, this loop writes all the new items.
    for (; next != added.end(); ++next)
        items.append(std::move(*next));
    return items;
}

} // namespace

// Both flags have three values. fetchDay sets fetching to true and the result to null at its
// start, and the result to true or false when the load ends, so a null result means that no
// outcome is known yet.
const state::NotifierProvider<NullableFlag> inboxFetchingNotifier{QStringLiteral("inboxFetchingNotifier")};
const state::NotifierProvider<NullableFlag> inboxFetchResultNotifier{QStringLiteral("inboxFetchResultNotifier")};
const state::NotifierProvider<InboxUserController> inboxUserProvider{QStringLiteral("inboxUserProvider")};
const state::NotifierProvider<InboxListController> inboxListControllerProvider{QStringLiteral("inboxListControllerProvider")};

InboxListController::InboxListController() = default;
InboxListController::~InboxListController() = default;

bool InboxListController::isLive() const
{
    return mounted();
}

// Runs again whenever a watched provider changes. It returns the list already on screen for the
// same user, so the screen does not go empty while the new load runs.
PublishedInbox InboxListController::build()
{
    m_repository = ref().watch(inboxRepositoryProvider);
    m_feeds = ref().watch(inboxFeedsProvider);
    const InboxUser user = ref().watch(inboxUserProvider);
    bool sampleReady = true;
    if (!user.isRealUser) {
        // The demonstration mailbox of the session: the inbox loads again when it is read
        // and after each change the user makes to it.
        const auto store = ref().watch(demoMailStoreProvider);
        // While the store is still loading no load is started. The store is watched, so its change
        // runs build again and the load starts then.
        sampleReady = !store.isLoading();
    }
    // Must be worked out before m_user is overwritten on the next line. Other changes of the same
    // user, such as new filters, cause a reload but keep the list.
    const bool kindChanged = user.isRealUser != m_user.isRealUser || user.userId != m_user.userId;
    m_user = user;
    if (kindChanged) {
        // Another person's inbox: nothing of the last one's is shown or attached.
        setSuggestions({});
        m_pendingCache.reset();
        m_separators.clear();
        m_visibleItems.clear();
        m_hasDeletedItems = false;
        m_linkedTasks.setValue({});
    }
    if (sampleReady) {
        // The task holds a weak pointer while it waits, so a controller dropped in the meantime is
        // not kept alive just to begin a load.
        const std::weak_ptr<InboxListController> weak = std::static_pointer_cast<InboxListController>(shared_from_this());
        startTask(
            [](std::weak_ptr<InboxListController> weak) -> QCoro::Task<> {
                // After the build has given its state, which a publish must not precede.
                auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await yielding;
                const auto self = weak.lock();
                if (!self || !self->mounted())
                    co_return;
                auto loading = self->load(false, self->m_selectedDate);
                co_await loading;
            }(weak),
            "loading the inbox");
    }
    // After a change of user the old list must not be handed back, so the state starts empty
    // although the previous one is still readable here.
    const PublishedInbox *current = stateOrNull();
    return current && !kindChanged ? *current : PublishedInbox{};
}

QList<InboxEntity> InboxListController::inboxes() const
{
    const PublishedInbox *published = stateOrNull();
    return published && *published ? (*published)->inboxes : QList<InboxEntity>();
}

QList<QDateTime> InboxListController::separators() const
{
    const PublishedInbox *published = stateOrNull();
    return published && *published ? (*published)->separator : QList<QDateTime>();
}

bool InboxListController::isRealUser() const
{
    return m_user.isRealUser;
}

bool InboxListController::hasMoreInboxPages() const
{
    // The tokens are derived from the published items themselves; no separate page counter is
    // kept. A source whose entry has no token has no further page.
    const QMap<QString, std::optional<QString>> tokens = sourceMoreTokens(inboxes(), m_searchMode.value());
    return std::any_of(tokens.cbegin(), tokens.cend(), [](const std::optional<QString> &token) { return token.has_value(); });
}

void InboxListController::setFlag(const state::NotifierProvider<NullableFlag> &flag, std::optional<bool> value)
{
    if (!mounted())
        return;
    if (const auto notifier = ref().container().notifier(flag))
        notifier->set(value);
}

std::optional<bool> InboxListController::flag(const state::NotifierProvider<NullableFlag> &flag) const
{
    // An unmounted controller answers as if the flag were unset, so a caller needs no check of its
    // own.
    if (!mounted())
        return std::nullopt;
    return ref().container().read(flag);
}

// ---- loading --------------------------------------------------------------------------

QCoro::Task<> InboxListController::load(bool cacheOnly, std::optional<QDateTime> day)
{
    // Holding a strong pointer to itself keeps the object alive across the waits below. The other
    // coroutines do the same; being alive is not the same as being mounted, which is why both are
    // looked after.
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    // A day load must not replace search results, so it does nothing in search mode. endSearch
    // turns that mode off before it calls this method.
    if (m_searchMode.value() || !mounted() || !m_user.hasLocalPrefs)
        co_return;
    if (m_feeds && m_feeds->conversations) {
        // The conversations are read before the pages because fetchDay puts them into the chat
        // request and needs them again to turn messages into items.
        auto reading = m_feeds->conversations(m_user.userId);
        QList<MessageChannelEntity> conversations = co_await reading;
        if (!mounted())
            co_return;
        m_channels = std::move(conversations);
    }
    // Without a given day the one already chosen is kept. It is set before the fetch, which
    // compares its answers with this member.
    m_selectedDate = day.value_or(m_selectedDate);
    auto fetching = fetchDay(m_selectedDate, std::nullopt, true, cacheOnly);
    const bool done = co_await fetching;
    Q_UNUSED(done)
}

// Loads one page and publishes it. With `reset` it starts a new load from the first page; without,
// it continues from the tokens of the shown items. A day gives the day's list, a missing day gives
// a search. The result is false when the controller went away, the answer became stale or a source
// failed.
QCoro::Task<bool> InboxListController::fetchDay(std::optional<QDateTime> day, std::optional<QString> query, bool reset,
                                                bool cacheOnly)
{
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    if (!mounted() || !m_user.hasLocalPrefs)
        co_return false;
    // A copy, because m_user can change during the waits. The request, the state rows and the
    // items of one page must all belong to the same user.
    const InboxUser user = m_user;
    const bool sample = !user.isRealUser;
    // This member is also the mark of what is wanted now: a later search overwrites it, and the
    // older one finds the difference when its answer arrives.
    m_searchText = query;
    setFlag(inboxFetchResultNotifier, std::nullopt);
    setFlag(inboxFetchingNotifier, true);
    // A continuing page belongs to the load already running and takes its number. A reset takes
    // the next number, which makes late endings of the earlier load count for nothing.
    quint64 generation = m_loadGeneration;
    if (reset) {
        generation = ++m_loadGeneration;
        // Requests of the earlier load may still be running. They compare generations before they
        // count down, so setting this to zero cannot lead to a negative count.
        m_pendingSuggestions = 0;
        m_pagesEnded = false;
        m_linkedTasks.setValue({});
    }

    if (day) {
        // Cut to midnight so that the cache is read under the same day value cacheLater stores
        // under, whatever time of day the caller passed.
        day = dayStartOf(*day);
        if (sample) {
            // The demonstration workspace keeps nothing on disk; a list cached for a real
            // user of this device must not show in it.
            if (reset && !stateOrNull()->has_value())
                setInboxList(InboxListEntity{}, query, true, false, day);
        } else {
            auto reading = m_repository->fetchCachedInboxList(*day);
            const Result<InboxListEntity> cached = co_await reading;
            if (!mounted())
                co_return false;
            // Reading the cache is a wait, so another load may have finished meanwhile. The cached
            // list is shown only while fetching is still on and no result is known; otherwise it
            // could cover newer items.
            if (cached.isValue() && flag(inboxFetchingNotifier) == true && !flag(inboxFetchResultNotifier).has_value())
                setInboxList(cached.value(), query, true, false, day);
        }
    } else if (reset) {
        // A new search begins with an empty list, so the day's items do not stand under the search
        // text while the feeds answer.
        setInboxList(std::nullopt, query, true, false, std::nullopt);
    }

    // The caller asked for the stored list only: the load is reported as finished without a
    // question to either feed.
    if (cacheOnly) {
        setFlag(inboxFetchResultNotifier, true);
        setFlag(inboxFetchingNotifier, false);
        co_return true;
    }

    // Tokens come from the items on screen, so a reset passes an empty list and both feeds start
    // from their first page.
    const QList<InboxEntity> shown = reset ? QList<InboxEntity>() : inboxes();
    const QMap<QString, std::optional<QString>> mailTokens = mailNextPageTokens(shown);
    const QMap<QString, std::optional<QString>> chatTokens = chatNextPageTokens(shown);

    MailInboxRequest mailRequest;
    mailRequest.sample = sample;
    mailRequest.filters = mailFiltersOf(user);
    mailRequest.searchText = query.value_or(QString());
    if (!mailTokens.isEmpty())
        mailRequest.pageTokens = mailTokens;
    ChatInboxRequest chatRequest;
    chatRequest.sample = sample;
    chatRequest.conversations = m_channels;
    chatRequest.searchText = query.value_or(QString());
    chatRequest.channelFilters = filterNames(user.channelFilterTypes);
    chatRequest.dmFilters = filterNames(user.dmFilterTypes);
    if (!chatTokens.isEmpty()) {
        QMap<QString, QString> tokens;
        for (auto it = chatTokens.cbegin(); it != chatTokens.cend(); ++it) {
            // A conversation without a next token is left out of the chat map, while the mail map
            // above is passed with its empty entries.
            if (*it)
                tokens.insert(it.key(), **it);
        }
        chatRequest.pageTokens = tokens;
    }
    if (day) {
        // Both services get the same window: for 10 March it runs from local midnight of the 10th
        // to local midnight of the 11th. A search has no window and covers all days.
        mailRequest.after = chatRequest.after = *day;
        mailRequest.before = chatRequest.before = dayEndOf(*day);
    }

    // Both services at once.
    std::optional<Result<MailPages>> mailResult;
    std::optional<Result<MessageFetchResultEntity>> chatResult;
    {
        // A QCoro task starts running when it is created, so both requests are under way before
        // the first is awaited. Awaiting inside push_back's place would make the second wait for
        // the first.
        std::vector<QCoro::Task<>> steps;
        steps.push_back(fetchInto(m_feeds ? m_feeds->mailPages : nullptr, mailRequest, &mailResult));
        steps.push_back(fetchInto(m_feeds ? m_feeds->chatMessages : nullptr, chatRequest, &chatResult));
        for (QCoro::Task<> &step : steps)
            co_await step;
    }
    if (!mounted())
        co_return false;

    // State rows: by the delivered ids for a search, by the day otherwise.
    std::optional<Result<QList<InboxConfigEntity>>> rows;
    if (sample) {
        rows.emplace(QList<InboxConfigEntity>{});
    } else {
        std::optional<QStringList> ids;
        // Search results come from many days, so their rows are asked for by id. A failed side
        // adds no ids here; the failure itself is handled below, after the rows have arrived.
        if (!day)
            ids = stateRowIdsOfResults(mailResult->isValue() ? mailResult->value() : MailPages(),
                                       chatResult->isValue() ? chatResult->value() : MessageFetchResultEntity(),
                                       user.userId, m_channels);
        auto fetching = m_repository->fetchConfigs(user.userId, ids, day);
        rows.emplace(co_await fetching);
        if (!mounted())
            co_return false;
    }

    // An answer for a day or search no longer shown is dropped.
    if ((query && query != m_searchText) || (day && !sameDay(*day, m_selectedDate)))
        co_return false;

    // One failed source fails the whole page. Nothing is published, so the list on screen and its
    // tokens stay as they were and the page can be asked for again.
    if (rows->isFailure() || mailResult->isFailure() || chatResult->isFailure()) {
        setFlag(inboxFetchResultNotifier, false);
        setFlag(inboxFetchingNotifier, false);
        // A failure also ends the paging of this load; without this call the thinking row could
        // stay on after it.
        finishLoadIfDone(generation, true);
        co_return false;
    }

    // A reference into chatResult, which lives until the coroutine ends, so it stays valid across
    // the wait below.
    const QList<MessageEntity> &messages = chatResult->value().messages;
    if (m_feeds && m_feeds->loadChatReferences && !messages.isEmpty()) {
        // Must finish before the items are built: a message whose sender is still unknown gives no
        // item and would be missing from the page.
        auto loading = m_feeds->loadChatReferences(m_channels, messages, user.isRealUser);
        co_await loading;
        if (!mounted())
            co_return false;
    }

    // The items: every delivered mail, then every delivered message.
    const StateRows stateRows = stateRowsById(rows->value());
    QList<InboxEntity> built;
    // Just an upper estimate for the reservation; duplicates and messages that give no item make
    // the real count smaller.
    qsizetype delivered = messages.size() + (reset ? 0 : inboxes().size());
    for (const MailFetchResultEntity &page : mailResult->value())
        delivered += page.messages.size();
    built.reserve(delivered);
    for (const MailFetchResultEntity &page : mailResult->value()) {
        for (const MailEntity &mail : page.messages)
            built.append(inboxItemFromMail(mail, stateRows, user.userId));
    }
    // Without a workspace cache senders cannot be looked up, so the messages of this page are left
    // out and the mails are still shown.
    const std::shared_ptr<ChatWorkspaceCache> cache = m_feeds && m_feeds->workspaceCache ? m_feeds->workspaceCache() : nullptr;
    if (cache) {
        for (const MessageEntity &message : messages) {
            if (std::optional<InboxEntity> item = inboxItemFromChatMessage(message, stateRows, user.userId, m_channels, *cache))
                built.append(std::move(*item));
        }
    }
    // The shown items go after the new ones because the first of two duplicates is kept: a freshly
    // delivered copy replaces the one on screen. The list is read again here, so live changes made
    // during the waits are included.
    if (!reset)
        built.append(inboxes());
    QList<InboxEntity> items = dedupedNewestFirst(std::move(built));

    // The page end: the oldest visible item of this page.
    QList<QDateTime> separators = reset ? QList<QDateTime>() : separatorsOfPublished();
    const QList<InboxEntity> visible = visibleInboxItems(items, query && !query->isEmpty());
    // The list is newest first, so the last visible item is the oldest. If a page adds nothing
    // older, its end equals that of the page before, and the contains test prevents a second
    // separator at the same date.
    if (!visible.isEmpty()) {
        const QDateTime end = inboxItemDate(visible.last());
        if (!separators.contains(end))
            separators.append(end);
    }

    if (!query) {
        // The thinking row is turned off once the load's last page and last suggestion
        // request have ended (finishLoadIfDone), not by whichever page ends first.
        const bool hideThinking = false;
        // Counted before the task starts, so that a page ending at once finds the request pending
        // and leaves the thinking row on.
        ++m_pendingSuggestions;
        const std::weak_ptr<InboxListController> weak = self;
        startTask(
            [](std::weak_ptr<InboxListController> weak, QList<InboxEntity> items, QDateTime day, bool show, bool hide,
               quint64 generation) -> QCoro::Task<> {
                const auto controller = weak.lock();
                if (!controller)
                    co_return;
                auto loading = controller->loadSuggestions(std::move(items), day, std::nullopt, show, hide);
                co_await loading;
                // Reached however loadSuggestions ended, early returns included, so each counted
                // request is taken off again. After a reset the counter belongs to the new load
                // and must not be touched.
                if (controller->mounted() && generation == controller->m_loadGeneration) {
                    --controller->m_pendingSuggestions;
                    controller->finishLoadIfDone(generation, false);
                }
            }(weak, items, day.value_or(m_selectedDate), reset, hideThinking, generation),
            "asking for inbox suggestions");
    }

    // A first page is forced: it skips the tests for day and search text and replaces what is
    // shown. A later page is not, and passes through those tests and the merge with changed state
    // rows.
    setInboxList(InboxListEntity{items, separators}, query, false, reset, day);

    // A day loads all its pages by itself, one after the other with a pause between, and the
    // fetching flag stays on throughout. A search stops after each page and goes on when loadMore
    // is called.
    if (hasMoreInboxPages() && !query && day) {
        const std::weak_ptr<InboxListController> weak = self;
        startTask(
            [](std::weak_ptr<InboxListController> weak, QDateTime day, std::chrono::milliseconds delay) -> QCoro::Task<> {
                auto waiting = QCoro::sleepFor(delay);
                co_await waiting;
                // The weak pointer is taken up after the pause, so a waiting page does not keep a
                // closed inbox alive.
                const auto controller = weak.lock();
                if (!controller || !controller->mounted())
                    co_return;
                auto next = controller->fetchDay(day, std::nullopt, false, false);
                co_await next;
            }(weak, *day, m_pageDelay),
            "loading the inbox's next page");
    } else {
        setFlag(inboxFetchResultNotifier, true);
        setFlag(inboxFetchingNotifier, false);
        // The last page is in. The thinking row goes now if no suggestion request is pending,
        // otherwise when the last of them ends.
        finishLoadIfDone(generation, true);
        // Asked for once, at the end of the paging, with the whole list and not page by page.
        if (user.isRealUser && !items.isEmpty())
            startTask(loadLinkedTasks(items), "loading the inbox's linked tasks");
    }
    co_return true;
}

QList<QDateTime> InboxListController::separatorsOfPublished() const
{
    return separators();
}

void InboxListController::finishLoadIfDone(quint64 generation, bool pagesEnded)
{
    // A page or request of an earlier load must not turn off the thinking row of the current one.
    if (generation != m_loadGeneration)
        return;
    // Kept until the next reset, because the two conditions may come true in either order. If the
    // pages end with two requests pending, this call changes nothing more; the second request to
    // end brings the count to zero and turns the row off.
    if (pagesEnded)
        m_pagesEnded = true;
    // The thinking row goes once the load has no page and no suggestion request left.
    if (m_pagesEnded && m_pendingSuggestions <= 0 && m_thinking.value())
        m_thinking.setValue(false);
}

void InboxListController::setInboxList(std::optional<InboxListEntity> list, std::optional<QString> query, bool fromCache,
                                       bool force, std::optional<QDateTime> day)
{
    publishList(std::move(list), std::move(query), fromCache, force, std::move(day), true, false);
}

// The common way for a list to reach the screen. `force` skips the staleness tests and the merge,
// `mergeShown` lets changed state rows on screen win, and `suggestionsAttached` says that new
// items already carry their suggestions. `fromCache` keeps the list from being written to disk.
void InboxListController::publishList(std::optional<InboxListEntity> list, std::optional<QString> query, bool fromCache,
                                      bool force, std::optional<QDateTime> day, bool mergeShown, bool suggestionsAttached)
{
    if (!mounted())
        return;
    if (!force) {
        // Another day was chosen while this list was being prepared, so it is dropped without
        // touching the screen.
        if (day && !sameDay(*day, m_selectedDate))
            return;
        if (query && query != m_searchText)
            return;
        // Stops a day's list from appearing over a search: its query is null while a search text
        // is set.
        if (m_searchText && query != m_searchText)
            return;
    }
    QList<InboxEntity> items = list ? list->inboxes : QList<InboxEntity>();
    if (!force && mergeShown) {
        // Only shown items whose state the user changed can win over a rebuilt one.
        const QList<InboxEntity> shown = inboxes();
        // The pointers refer to items in `shown`, which holds its list until the end of this
        // block.
        QHash<QString, const InboxEntity *> changedById;
        for (const InboxEntity &item : shown) {
            // saveItemStates stamps updatedAt on the user's changes. A row without it carries no
            // change that could be lost to a rebuilt item.
            if (item.config && item.config->updatedAt)
                changedById.insert(item.id, &item);
        }
        if (!changedById.isEmpty()) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                // Items are read through as_const because a non-const access would detach the
                // shared list, and copy it, even when nothing changes.
                if (changedById.contains(std::as_const(items).at(i).id))
                    items[i] = mergeRepublishedItem(std::as_const(items).at(i), changedById);
            }
        }
    }
    // Items are touched only where their suggestion changes: a list shared with the one
    // on screen is then not copied item by item. A live change of the shown list whose
    // new items have theirs already, with no suggestion changed since the last publish,
    // has nothing to look up.
    if (!suggestionsAttached || m_attachedSuggestions != m_suggestionsVersion) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const InboxEntity &item = std::as_const(items).at(i);
            // An id without a suggestion gives a null pointer, so a suggestion that no longer
            // exists is taken off its item too.
            SharedSuggestion suggestion = m_suggestionOf.value(item.id);
            if (item.suggestion != suggestion)
                items[i].suggestion = std::move(suggestion);
        }
    }
    // Records which set of suggestions the published list carries; republishIfSuggestionsChanged
    // compares against it.
    m_attachedSuggestions = m_suggestionsVersion;
    // The visible list and the deleted flag are set before setState, so whoever reacts to the new
    // state reads values that match it.
    m_visibleItems = visibleInboxItems(items, query && !query->isEmpty());
    m_hasDeletedItems = std::any_of(m_visibleItems.cbegin(), m_visibleItems.cend(), isInboxItemDeleted);
    const QList<QDateTime> separators = list ? list->separator : QList<QDateTime>();
    InboxListEntity published{items, separators};
    // Written to disk only when it is a real user's day list that did not come from the cache.
    // Search results belong to no single day, and an absent list would overwrite a good one.
    const bool cache = !query && day && list && !fromCache && m_user.isRealUser;
    setState(published);
    if (cache)
        cacheLater(std::move(published), *day);
}

// The short way for changes of state rows alone. `items` must be the shown list with the same
// items in the same order; suggestions, separators and the choice of visible items are left as
// they are.
void InboxListController::publishStates(QList<InboxEntity> items, const QHash<QString, std::optional<InboxConfigEntity>> &rowOfItem)
{
    if (!mounted())
        return;
    const QList<InboxEntity> shown = inboxes();
    // Qt lists share their storage until one is changed, so equal data pointers and sizes prove
    // that both are the same list without comparing items.
    if (m_visibleItems.constData() == shown.constData() && m_visibleItems.size() == shown.size()) {
        // Every item is visible, in order: the visible list is the list.
        m_visibleItems = items;
    } else {
        for (qsizetype i = 0; i < m_visibleItems.size(); ++i) {
            const auto row = rowOfItem.constFind(std::as_const(m_visibleItems).at(i).id);
            if (row != rowOfItem.cend())
                m_visibleItems[i].config = *row;
        }
    }
    m_hasDeletedItems = std::any_of(m_visibleItems.cbegin(), m_visibleItems.cend(), isInboxItemDeleted);
    InboxListEntity published{std::move(items), separators()};
    setState(published);
    // During a search the shown items are not the chosen day's list and must not be stored as
    // such.
    if (!m_searchText && m_user.isRealUser)
        cacheLater(std::move(published), m_selectedDate);
}

void InboxListController::setSuggestions(QList<SharedSuggestion> suggestions)
{
    // The new version tells publishList that the items on screen may carry outdated suggestions
    // and must be looked up again.
    ++m_suggestionsVersion;
    m_suggestions = std::move(suggestions);
    m_suggestionOf.clear();
    m_suggestionOf.reserve(m_suggestions.size());
    // Inserted from the back, so the first suggestion of an id is the one kept.
    for (auto it = m_suggestions.crbegin(); it != m_suggestions.crend(); ++it)
        m_suggestionOf.insert((*it)->id, *it);
}

void InboxListController::cacheLater(InboxListEntity list, QDateTime day)
{
    // A change waits a moment for the next: a burst of live changes is one write, of the last list.
    m_pendingCache.emplace(std::move(list), dayStartOf(day));
    // The running writer takes whatever list is pending when its pause ends, so replacing the
    // pending one is enough. Starting a second writer would let two writes overlap.
    if (m_cacheWriterRunning)
        return;
    m_cacheWriterRunning = true;
    const std::weak_ptr<InboxListController> weak = std::static_pointer_cast<InboxListController>(shared_from_this());
    startTask(
        [](std::weak_ptr<InboxListController> weak, std::chrono::milliseconds delay) -> QCoro::Task<> {
            // Each round pauses, then writes the newest list. Three changes within one pause give
            // one write, of the third. A round that finds nothing pending ends the writer, and the
            // next change starts another.
            for (;;) {
                auto waiting = QCoro::sleepFor(delay);
                co_await waiting;
                std::shared_ptr<InboxRepository> repository;
                std::optional<std::pair<InboxListEntity, QDateTime>> next;
                // The controller is held only inside this block. The repository is kept
                // separately, so a write already begun can finish after the controller has gone.
                if (const auto self = weak.lock()) {
                    if (!self->mounted() || !self->m_pendingCache) {
                        self->m_cacheWriterRunning = false;
                        co_return;
                    }
                    next = std::move(self->m_pendingCache);
                    // A moved-from optional still counts as holding a value. Without the reset the
                    // next round would find a pending list again and write its emptied remains.
                    self->m_pendingCache.reset();
                    repository = self->m_repository;
                } else {
                    co_return;
                }
                // A failed write must not leave the loop: the running flag would stay set and no
                // later change would be cached.
                try {
                    auto writing = repository->cacheInboxList(std::move(next->first), std::move(next->second));
                    co_await writing;
                } catch (const std::exception &error) {
                    qCInfo(lcInbox).noquote() << "the day's inbox was not cached:" << error.what();
                }
            }
        }(weak, m_cacheDelay),
        "caching the inbox");
}

// Collects suggestions in two steps: the stored ones first, then fresh ones for the items that
// have neither a stored one nor one in memory. The results are added to m_suggestions, and the
// list is published again if they changed.
QCoro::Task<> InboxListController::loadSuggestions(QList<InboxEntity> items, QDateTime day, std::optional<QString> query,
                                                   bool showThinking, bool hideThinking)
{
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    if (!sameDay(day, m_selectedDate) && query != m_searchText)
        co_return;
    if (items.isEmpty())
        co_return;
    if (!m_user.isRealUser) {
        // The demonstration workspace: what the model would have said, read once.
        if (!m_sampleSuggestionsLoaded) {
            // The loaded flag is set after a successful read, so a failed one is tried again by
            // the next load.
            try {
                auto loading = loadSampleSuggestions();
                const QList<InboxSuggestionEntity> sample = co_await loading;
                if (!mounted())
                    co_return;
                QList<SharedSuggestion> shared;
                for (const InboxSuggestionEntity &suggestion : sample)
                    shared.append(std::make_shared<const InboxSuggestionEntity>(suggestion));
                setSuggestions(std::move(shared));
                m_sampleSuggestionsLoaded = true;
            } catch (const std::exception &error) {
                qCWarning(lcInbox).noquote() << "the sample suggestions could not be read:" << error.what();
                co_return;
            }
        }
        republishIfSuggestionsChanged();
        co_return;
    }

    auto reading = m_repository->fetchSuggestions(items, true);
    const Result<QList<InboxSuggestionEntity>> stored = co_await reading;
    if (!mounted() || stored.isFailure())
        co_return;
    QSet<QString> known;
    for (const InboxSuggestionEntity &suggestion : stored.value())
        known.insert(suggestion.id);
    // Suggestions in memory count as known too, so an item is not asked about again while its
    // suggestion is still being stored.
    for (const SharedSuggestion &suggestion : m_suggestions)
        known.insert(suggestion->id);
    QList<InboxEntity> missing;
    for (const InboxEntity &item : items) {
        if (!known.contains(item.id))
            missing.append(item);
    }
    // The row is shown only when there is something to ask for; a day whose suggestions are all
    // known does not make it flash.
    if (showThinking && !missing.isEmpty())
        m_thinking.setValue(true);
    auto asking = m_repository->fetchSuggestions(missing, false);
    const Result<QList<InboxSuggestionEntity>> fresh = co_await asking;
    if (!mounted())
        co_return;
    // Stands before the failure test, so that a failed request turns the row off as well.
    if (hideThinking)
        m_thinking.setValue(false);
    if (fresh.isFailure())
        co_return;
    if (!fresh.value().isEmpty()) {
        // Saving runs in its own task and its result is ignored: the suggestions appear without
        // waiting for the disk.
        startTask(
            [](std::shared_ptr<InboxRepository> repository, QList<InboxSuggestionEntity> suggestions) -> QCoro::Task<> {
                auto saving = repository->saveSuggestions(std::move(suggestions));
                const UnitResult saved = co_await saving;
                Q_UNUSED(saved)
            }(m_repository, fresh.value()),
            "storing inbox suggestions");
    }
    QSet<QString> seen;
    QList<SharedSuggestion> merged;
    // m_suggestions is read again after the waits, so what another request added meanwhile is
    // kept. Those in memory come first, then stored, then fresh, and the first of each id wins.
    for (const SharedSuggestion &suggestion : m_suggestions) {
        if (!seen.contains(suggestion->id)) {
            seen.insert(suggestion->id);
            merged.append(suggestion);
        }
    }
    // Compared below in two ways. Five in memory with one repeat give kept = 4: even with nothing
    // added, 4 differs from 5 and the cleaned list is set.
    const qsizetype kept = merged.size();
    for (const QList<InboxSuggestionEntity> *list : {&stored.value(), &fresh.value()}) {
        for (const InboxSuggestionEntity &suggestion : *list) {
            if (!seen.contains(suggestion.id)) {
                seen.insert(suggestion.id);
                merged.append(std::make_shared<const InboxSuggestionEntity>(suggestion));
            }
        }
    }
    // Nothing new (every stored or fresh answer was known) and no repeat dropped: the
    // published list has them all.
    if (merged.size() != kept || kept != m_suggestions.size())
        setSuggestions(std::move(merged));
    // Called even when this request added nothing: another may have changed the suggestions since
    // the last publish.
    republishIfSuggestionsChanged();
}

void InboxListController::republishIfSuggestionsChanged()
{
    if (m_attachedSuggestions != m_suggestionsVersion)
        republishCurrent();
}

void InboxListController::republishCurrent()
{
    const PublishedInbox *published = stateOrNull();
    if (!published || !*published)
        return;
    // Passed as coming from the cache so that new suggestions alone cause no disk write. The items
    // are the shown ones, so there is nothing to merge, but their suggestions must be looked up.
    publishList(**published, m_searchText, true, false, m_searchText ? std::nullopt : std::optional(m_selectedDate), false,
                false);
}

// Live changes call this before publish, which tells publishList that the new items need no
// lookup.
void InboxListController::attachSuggestions(QList<InboxEntity> &items) const
{
    for (InboxEntity &item : items)
        item.suggestion = m_suggestionOf.value(item.id);
}

void InboxListController::publish(QList<InboxEntity> items)
{
    // Every change keeps the separators of the list on screen. The items come from the
    // shown list, so none has a newer state on screen to merge.
    publishList(InboxListEntity{std::move(items), separators()}, m_searchText, false, false,
                m_searchText ? std::nullopt : std::optional(m_selectedDate), false, true);
}

QCoro::Task<> InboxListController::loadLinkedTasks(QList<InboxEntity> items)
{
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    if (!m_feeds || !m_feeds->linkedTasks)
        co_return;
    // Mails are asked for as account, colon, message id, and messages as team, channel and ts
    // joined by colons. The account and the conversation are needed because the last part alone is
    // not unique.
    QStringList mailKeys;
    QStringList messageKeys;
    for (const InboxEntity &item : items) {
        if (item.linkedMail)
            mailKeys.append(item.linkedMail->hostMail + QLatin1Char(':') + item.linkedMail->messageId);
        if (item.linkedMessage)
            messageKeys.append(item.linkedMessage->teamId + QLatin1Char(':') + item.linkedMessage->channelId
                               + QLatin1Char(':') + item.linkedMessage->messageId);
    }
    mailKeys.removeDuplicates();
    messageKeys.removeDuplicates();
    if (mailKeys.isEmpty() && messageKeys.isEmpty())
        co_return;
    auto fetching = m_feeds->linkedTasks(mailKeys, messageKeys, m_user.userId);
    const Result<QMap<QString, QList<TaskEntity>>> fetched = co_await fetching;
    // After a failure the map stays as it is; a new load has already emptied it at its start.
    if (!mounted() || fetched.isFailure())
        co_return;
    LinkedTaskMap map;
    for (auto it = fetched.value().cbegin(); it != fetched.value().cend(); ++it)
        map.insert(it.key(), it.value());
    m_linkedTasks.setValue(std::move(map));
}

// ---- the screens' requests ------------------------------------------------------------

QCoro::Task<> InboxListController::saveItemStates(QList<InboxConfigEntity> rows)
{
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    // One time for all rows of the call. Together with the row id it later shows whether an item
    // still carries this change or a newer one.
    const QDateTime now = QDateTime::currentDateTime();
    for (InboxConfigEntity &row : rows)
        row.updatedAt = now;
    // The rows each changed item had before, to put back when the save fails.
    QHash<QString, std::optional<InboxConfigEntity>> before;
    QHash<QString, std::optional<InboxConfigEntity>> changed;
    QList<InboxEntity> items = inboxes();
    QHash<QString, qsizetype> rowById;
    QHash<QString, qsizetype> rowByItem;
    // Runs backwards because a hash insert replaces the earlier entry: the lowest index is written
    // last and stays.
    for (qsizetype r = rows.size() - 1; r >= 0; --r) {
        rowById.insert(rows.at(r).id, r);
        if (rows.at(r).inboxId)
            rowByItem.insert(*rows.at(r).inboxId, r);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const InboxEntity &item = std::as_const(items).at(i);
        // The first row given for the item wins, by its item id or by its row id.
        std::optional<qsizetype> match;
        if (const auto byItem = rowByItem.constFind(item.id); byItem != rowByItem.cend())
            match = *byItem;
        if (item.config) {
            // The lower index wins between the two ways of matching. If row 1 names the item and
            // row 0 is its present state row, match is first 1, then 0.
            if (const auto byRow = rowById.constFind(item.config->id); byRow != rowById.cend() && (!match || *byRow < *match))
                match = *byRow;
        }
        if (!match)
            continue;
        // An item that had no row is stored with an empty value, so a failed save can take the row
        // away again.
        before.insert(item.id, item.config);
        items[i].config = rows.at(*match);
        changed.insert(item.id, rows.at(*match));
    }
    // Shown before it is saved, so the screen answers at once; a failed save is undone below.
    publishStates(std::move(items), changed);
    if (!m_user.isRealUser)
        co_return; // the demonstration workspace keeps its changes in memory
    auto saving = m_repository->saveConfigs(rows);
    const Result<QList<InboxConfigEntity>> saved = co_await saving;
    if (!mounted() || saved.isValue())
        co_return;
    // Put back what the failed save changed, unless the item changed again since.
    QList<InboxEntity> current = inboxes();
    QHash<QString, std::optional<InboxConfigEntity>> restored;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const InboxEntity &item = std::as_const(current).at(i);
        const auto previous = before.constFind(item.id);
        if (previous == before.cend() || !item.config)
            continue;
        // Same row id and same time mean that the item still shows what this call set. A later
        // change has its own time and is left alone.
        const bool ours = std::any_of(rows.cbegin(), rows.cend(), [&item](const InboxConfigEntity &row) {
            return row.id == item.config->id && row.updatedAt == item.config->updatedAt;
        });
        if (ours) {
            current[i].config = *previous;
            restored.insert(item.id, *previous);
        }
    }
    publishStates(std::move(current), restored);
    // Cleared first, so that a second failure with the same text is again a change of the value.
    m_saveFailure.setValue(std::nullopt);
    m_saveFailure.setValue(QStringLiteral("The change could not be saved."));
}

QCoro::Task<bool> InboxListController::loadMore()
{
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    // A search goes on without a day, over all of them. An empty search text counts as no search,
    // and the chosen day is continued.
    if (m_searchText && !m_searchText->isEmpty()) {
        auto fetching = fetchDay(std::nullopt, m_searchText, false, false);
        co_return co_await fetching;
    }
    auto fetching = fetchDay(m_selectedDate, std::nullopt, false, false);
    co_return co_await fetching;
}

QCoro::Task<bool> InboxListController::search(QString query)
{
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    if (!m_user.hasLocalPrefs)
        co_return false;
    if (m_feeds && m_feeds->conversations) {
        auto reading = m_feeds->conversations(m_user.userId);
        QList<MessageChannelEntity> conversations = co_await reading;
        if (!mounted())
            co_return false;
        m_channels = std::move(conversations);
    }
    m_searchResultsReady.setValue(false);
    auto fetching = fetchDay(std::nullopt, query, true, false);
    const bool done = co_await fetching;
    // Set only when this search is still the wanted one. If the text changed during the wait, the
    // newer search reports its own results.
    if (mounted() && done && m_searchText == query)
        m_searchResultsReady.setValue(true);
    co_return done;
}

void InboxListController::clearSearchResults()
{
    if (!mounted())
        return;
    // An empty text, not an absent one: the inbox stays in its search state, so a day's list that
    // arrives late is still refused by publishList. endSearch is what removes the text.
    m_searchText = QString();
    m_searchResultsReady.setValue(false);
    // Forced, as the emptied list must appear whatever was being searched for.
    setInboxList(std::nullopt, m_searchText, true, true, std::nullopt);
}

QCoro::Task<> InboxListController::endSearch()
{
    const auto self = std::static_pointer_cast<InboxListController>(shared_from_this());
    // Turned off before the load, which returns at once in search mode. The text must be gone as
    // well, or the day's list would be refused.
    m_searchMode.setValue(false);
    m_searchText.reset();
    // A normal day load: the cached list at once, then the day's pages again.
    auto loading = load(false, m_selectedDate);
    co_await loading;
}

// ---- live updates ---------------------------------------------------------------------

void InboxListController::upsertInboxMessage(const MessageEntity &message, const MessageChannelEntity &conversation)
{
    if (!mounted())
        return;
    const QString email = m_user.slackAccounts.value(conversation.teamId);
    // A message from a workspace the user has not connected does not enter the inbox.
    if (conversation.teamId.isEmpty() || !m_user.slackAccounts.contains(conversation.teamId))
        return;
    const QString key = conversation.teamId + email;
    const bool channel = isChannelConversation(conversation);
    // Without a setting, channels let in only messages that mention the user, while direct
    // messages all enter. The setting is looked up by team id followed directly by the account's
    // e-mail.
    const MessageInboxFilterType filter = channel ? m_user.channelFilterTypes.value(key, MessageInboxFilterType::mentions)
                                                  : m_user.dmFilterTypes.value(key, MessageInboxFilterType::all);
    const std::shared_ptr<ChatWorkspaceCache> cache = m_feeds && m_feeds->workspaceCache ? m_feeds->workspaceCache() : nullptr;
    if (filter == MessageInboxFilterType::none || !cache)
        return;
    if (filter == MessageInboxFilterType::mentions && !chatMessageMentions(message, *cache, conversation.meId))
        return;
    // A live message may lack its channel; the conversation it arrived with then supplies it. The
    // item id is built from this value and must match the shown item's for an edit to replace it.
    const QString channelId = message.slackMessage.channel.value_or(conversation.slackChannel ? conversation.slackChannel->id.value_or(QString()) : QString());
    const QString id = chatItemId(conversation.teamId, channelId, message.slackMessage.ts.value_or(QString()));
    QList<InboxEntity> items = inboxes();
    std::optional<InboxConfigEntity> row;
    for (const InboxEntity &item : items) {
        // The shown item's row is carried over to the rebuilt one, so an edited message keeps its
        // state.
        if (item.id == id)
            row = item.config;
    }
    // Returns before the list is touched: going on would take the shown item out below without a
    // new one to put in its place.
    if (!message.slackMessage.user || !cache->member(*message.slackMessage.user))
        return;
    QList<MessageChannelEntity> channels = m_channels;
    // A conversation that began after the last load is not in m_channels yet. It is added to a
    // local copy, because no item is built for an unknown conversation.
    if (std::none_of(channels.cbegin(), channels.cend(), [&](const MessageChannelEntity &known) {
            return known.slackChannel && known.slackChannel->id == channelId;
        }))
        channels.append(conversation);
    std::optional<InboxEntity> rebuilt;
    // A message without a readable date counts as having arrived now.
    const QDateTime date = messageDateTime(message).value_or(QDateTime::currentDateTime());
    if (sameDay(date, m_selectedDate)) {
        StateRows rows;
        if (row)
            rows.insert(row->id, *row);
        rebuilt = inboxItemFromChatMessage(message, rows, m_user.userId, channels, *cache);
    }
    QList<InboxEntity> added;
    if (rebuilt) {
        startTask(loadSuggestions({*rebuilt}, m_selectedDate, m_searchText), "asking for a message's suggestion");
        added.append(*rebuilt);
    }
    attachSuggestions(added);
    // The id is taken out even when nothing was built, so an item whose message now belongs to
    // another day leaves the list.
    publish(withItemsReplaced(items, {id}, added));
}

void InboxListController::addIncomingMails(const QList<MailEntity> &mails)
{
    if (!mounted())
        return;
    // Each mail by its own account's filter: a batch may mix accounts.
    const QSet<QString> accounts(m_user.mailAccounts.cbegin(), m_user.mailAccounts.cend());
    const QList<InboxEntity> items = inboxes();
    QList<InboxEntity> added;
    QStringList addedIds;
    // The pointers refer to items in `items`, which is const and stays unchanged to the end of the
    // method.
    QHash<QString, const InboxEntity *> listed;
    FewStrings arrivedIds;
    for (const MailEntity &mail : mails)
        arrivedIds.insert(mailItemId(mail));
    for (const InboxEntity &item : items) {
        if (arrivedIds.contains(item.id))
            listed.insert(item.id, &item);
    }
    for (const MailEntity &mail : mails) {
        // With no account list known, mails of all accounts are let through to the filters.
        if (!accounts.isEmpty() && !accounts.contains(mail.hostEmail))
            continue;
        // The inbox label is required on top of the account's filter: a mail with a chosen label
        // that is not in the inbox stays out.
        if (!mailPassesFilter(mail, m_user) || !mail.hasLabel(kInboxLabel))
            continue;
        const std::optional<QDateTime> received = mail.receivedAt();
        // Mails of other days are skipped here and appear when their own day is loaded.
        if (!received || !sameDay(*received, m_selectedDate))
            continue;
        const QString id = mailItemId(mail);
        StateRows rows;
        // A mail that is already listed is rebuilt from its new content with its present state
        // row, so a repeated delivery does not reset what the user did to it.
        if (const InboxEntity *shown = listed.value(id); shown && shown->config)
            rows.insert(shown->config->id, *shown->config);
        added.append(inboxItemFromMail(mail, rows, m_user.userId));
        addedIds.append(id);
    }
    // When no mail of the batch qualifies, the list is not published again and no suggestions are
    // asked for.
    if (added.isEmpty())
        return;
    startTask(loadSuggestions(added, m_selectedDate, m_searchText), "asking for arrived mails' suggestions");
    attachSuggestions(added);
    publish(withItemsReplaced(items, addedIds, added));
}

void InboxListController::removeItemsForMessage(const QString &messageId)
{
    if (!mounted())
        return;
    QList<InboxEntity> items = inboxes();
    items.removeIf([&messageId](const InboxEntity &item) { return item.linkedMail && item.linkedMail->messageId == messageId; });
    publish(items);
}

void InboxListController::removeItemsForChatMessage(const QString &teamId, const QString &channelId, const QString &ts)
{
    if (!mounted())
        return;
    QList<InboxEntity> items = inboxes();
    items.removeIf([&](const InboxEntity &item) {
        // The ts needs its channel to name one message. An empty team id matches any team, for
        // callers that do not know it.
        return item.linkedMessage && item.linkedMessage->messageId == ts && item.linkedMessage->channelId == channelId
            && (teamId.isEmpty() || item.linkedMessage->teamId == teamId);
    });
    publish(items);
}

void InboxListController::applyRemoteStateRow(const InboxConfigEntity &row)
{
    if (!mounted())
        return;
    QList<InboxEntity> items = inboxes();
    QHash<QString, std::optional<InboxConfigEntity>> changed;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const InboxEntity &item = std::as_const(items).at(i);
        // The row arrives already stored elsewhere, so it is shown and cached but not saved back.
        if (item.config && item.config->id == row.id) {
            changed.insert(item.id, row);
            items[i].config = row;
        }
    }
    if (!changed.isEmpty())
        publishStates(std::move(items), changed);
}

// Applies `change` to each mail of the given threads and publishes once. An empty answer removes
// the item; a changed one stays at its place, so `change` must not alter the date the order rests
// on. Chat items pass through untouched.
void InboxListController::changeItemsOfThreads(const QStringList &threadIds,
                                               const std::function<std::optional<InboxEntity>(const InboxEntity &)> &change)
{
    if (!mounted())
        return;
    const QSet<QString> threads(threadIds.cbegin(), threadIds.cend());
    QList<InboxEntity> items;
    for (const InboxEntity &item : inboxes()) {
        if (item.linkedMail && threads.contains(item.linkedMail->threadId)) {
            if (std::optional<InboxEntity> changed = change(item))
                items.append(std::move(*changed));
        } else {
            items.append(item);
        }
    }
    publish(items);
}

namespace {

// The item must have a linked mail, which changeItemsOfThreads guarantees for its callers.
InboxEntity withLabel(InboxEntity item, const QString &label, bool present)
{
    QStringList labels = item.linkedMail->labelIds.value_or(QStringList());
    // Removed before it is added, so the label stands once however often this is called: INBOX,
    // STARRED with STARRED set again gives the same two labels.
    labels.removeAll(label);
    if (present)
        labels.append(label);
    item.linkedMail->labelIds = labels;
    return item;
}

} // namespace

void InboxListController::removeInboxItemsOfThreads(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const InboxEntity &) { return std::nullopt; });
}

void InboxListController::pinInboxItems(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const InboxEntity &item) {
        // Label and pinned flag are changed together, so that code reading either one sees the
        // same state.
        InboxEntity pinned = withLabel(item, QStringLiteral("STARRED"), true);
        pinned.isPinned = true;
        return std::optional(pinned);
    });
}

void InboxListController::unpinInboxItems(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const InboxEntity &item) {
        InboxEntity unpinned = withLabel(item, QStringLiteral("STARRED"), false);
        unpinned.isPinned = false;
        return std::optional(unpinned);
    });
}

void InboxListController::markInboxItemsRead(const QStringList &threadIds)
{
    // Read is stored as the absence of the UNREAD label, so marking as read removes it.
    changeItemsOfThreads(threadIds, [](const InboxEntity &item) { return std::optional(withLabel(item, QStringLiteral("UNREAD"), false)); });
}

void InboxListController::markInboxItemsUnread(const QStringList &threadIds)
{
    changeItemsOfThreads(threadIds, [](const InboxEntity &item) { return std::optional(withLabel(item, QStringLiteral("UNREAD"), true)); });
}

void InboxListController::upsertLinkedTaskForInbox(const TaskEntity &task, std::optional<QJsonObject> event)
{
    const std::optional<QString> key = linkedTaskKey(task);
    if (!key)
        return;
    LinkedTaskMap map = m_linkedTasks.value();
    QList<TaskEntity> tasks = map.value(*key);
    TaskEntity stored = task;
    // A given event replaces the one the task carries; without one the task keeps its own.
    if (event)
        stored.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{*event});
    // Found by task id and replaced in place, so an updated task keeps its position and is not
    // listed twice.
    const auto found = std::find_if(tasks.begin(), tasks.end(), [&task](const TaskEntity &known) { return known.id == task.id; });
    if (found != tasks.end())
        *found = stored;
    else
        tasks.append(stored);
    map.insert(*key, tasks);
    m_linkedTasks.setValue(std::move(map));
}

void InboxListController::removeLinkedTaskForInbox(const TaskEntity &task)
{
    const std::optional<QString> key = linkedTaskKey(task);
    if (!key)
        return;
    LinkedTaskMap map = m_linkedTasks.value();
    QList<TaskEntity> tasks = map.value(*key);
    tasks.removeIf([&task](const TaskEntity &known) { return known.id == task.id; });
    // When the last task goes, its key stays with an empty list.
    map.insert(*key, tasks);
    m_linkedTasks.setValue(std::move(map));
}

namespace {

// The provider's id of the event a task became: a linked event is kept as the calendar
// record, the provider's event inside it.
QString linkedEventId(const TaskEntity &task)
{
    if (!task.linkedEvent)
        return {};
    for (const QString &provider : {QStringLiteral("googleEvent"), QStringLiteral("msEvent")}) {
        // A missing provider or id gives an empty object and then an empty string at each step, so
        // no step needs its own test and the next provider is tried.
        const QString id = task.linkedEvent->json.value(provider).toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace

void InboxListController::refileTasksOfSavedEvent(const QString &eventId, const QJsonObject &event)
{
    // The matches are copied out first, because each upsert replaces the map this loop walks over.
    QList<TaskEntity> matching;
    for (const QList<TaskEntity> &tasks : m_linkedTasks.value()) {
        for (const TaskEntity &task : tasks) {
            if (linkedEventId(task) == eventId)
                matching.append(task);
        }
    }
    for (const TaskEntity &task : matching)
        upsertLinkedTaskForInbox(task, event);
}

void InboxListController::dropTasksOfDeletedEvent(const QString &eventId)
{
    // Collected before removing, as removal too replaces the map being walked.
    QList<TaskEntity> matching;
    for (const QList<TaskEntity> &tasks : m_linkedTasks.value()) {
        for (const TaskEntity &task : tasks) {
            if (linkedEventId(task) == eventId)
                matching.append(task);
        }
    }
    for (const TaskEntity &task : matching)
        removeLinkedTaskForInbox(task);
}

} // namespace quorin::inbox
