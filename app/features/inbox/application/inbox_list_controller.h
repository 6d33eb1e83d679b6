#pragma once

// The inbox of one day or one search: loaded page by page (the cached list first), kept
// current by pushes, realtime events and the user's changes, with AI suggestions attached.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/inbox/application/inbox_feeds.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/features/inbox/data/inbox_repository.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace quorin::inbox {

// A boolean that may be unset, shared with the screens.
class NullableFlag : public state::Notifier<std::optional<bool>> {
public:
    std::optional<bool> build() override { return std::nullopt; }
    void set(std::optional<bool> value) { setState(value); }
};
class BooleanFlag : public state::Notifier<bool> {
public:
    bool build() override { return false; }
    void set(bool value) { setState(value); }
};
// True while a day or search page loads.
extern const state::NotifierProvider<NullableFlag> inboxFetchingNotifier;
// Unset while loading, true after success, false after a failure.
extern const state::NotifierProvider<NullableFlag> inboxFetchResultNotifier;

// Tasks linked to listed items, by the item's id ("mail_…", "message_slack_…").
using LinkedTaskMap = QHash<QString, QList<TaskEntity>>;
class LinkedTaskMapNotifier : public state::Notifier<LinkedTaskMap> {
public:
    LinkedTaskMap build() override { return {}; }
    void set(LinkedTaskMap map) { setState(std::move(map)); }
};

// What the user and the accounts decide: the signed-in user's id, whether it is a real
// user (false: the demonstration workspace), the mail and chat inbox filters.
struct InboxUser {
    QString userId;
    bool isRealUser = false;
    bool hasLocalPrefs = true;
    QMap<QString, MailInboxFilterType> mailFilterTypes;
    QMap<QString, QStringList> mailFilterLabelIds;
    QMap<QString, MessageInboxFilterType> dmFilterTypes;      // team id + account e-mail
    QMap<QString, MessageInboxFilterType> channelFilterTypes; // likewise
    QStringList mailAccounts;                                 // e-mails, in the accounts' order
    QMap<QString, QString> slackAccounts;                     // team id → account e-mail
    bool operator==(const InboxUser &) const = default;
};
class InboxUserController : public state::Notifier<InboxUser> {
public:
    InboxUser build() override { return {}; }
    void setUser(InboxUser user) { setState(std::move(user)); }
};
// "inboxUserProvider": kept current by the inbox module.
extern const state::NotifierProvider<InboxUserController> inboxUserProvider;

// The published list: none until the first publish.
using PublishedInbox = std::optional<InboxListEntity>;

class InboxListController : public state::Notifier<PublishedInbox>, public MailInboxSink {
public:
    InboxListController();
    ~InboxListController() override;

    PublishedInbox build() override;

    // ---- state read by the screens --------------------------------------------------
    QList<InboxEntity> inboxes() const;
    QList<QDateTime> separators() const;
    const QList<InboxEntity> &visibleItems() const { return m_visibleItems; }
    bool hasDeletedItems() const { return m_hasDeletedItems; }
    QDateTime selectedDate() const { return m_selectedDate; }
    const std::optional<QString> &searchText() const { return m_searchText; }
    const QList<MessageChannelEntity> &channels() const { return m_channels; }
    const QList<SharedSuggestion> &suggestions() const { return m_suggestions; }
    bool isRealUser() const;
    // Whether some source of the published list has a next page.
    bool hasMoreInboxPages() const;

    // Search mode on (the search field is open), the language model at work, search results published.
    ValueNotifier<bool> &searchModeNotifier() { return m_searchMode; }
    ValueNotifier<bool> &suggestionsThinkingNotifier() { return m_thinking; }
    ValueNotifier<bool> &searchResultsReadyNotifier() { return m_searchResultsReady; }
    ValueNotifier<LinkedTaskMap> &linkedTaskMapNotifier() { return m_linkedTasks; }

    // ---- loading --------------------------------------------------------------------
    // The conversations, then the whole day (page after page); the given day or the selected one.
    QCoro::Task<> load(bool cacheOnly = false, std::optional<QDateTime> day = std::nullopt);
    // True when a page was published (or a cache-only read ended); false when the answer
    // was dropped as stale or failed.
    QCoro::Task<bool> fetchDay(std::optional<QDateTime> day, std::optional<QString> query = std::nullopt,
                               bool reset = false, bool cacheOnly = false);
    // Publishes a list, unless it is for another day or search (force publishes anyway).
    void setInboxList(std::optional<InboxListEntity> list, std::optional<QString> query, bool fromCache = false,
                      bool force = false, std::optional<QDateTime> day = std::nullopt);
    QCoro::Task<> loadSuggestions(QList<InboxEntity> items, QDateTime day, std::optional<QString> query,
                                  bool showThinking = false, bool hideThinking = false);

    // ---- the screens' requests ------------------------------------------------------
    // Publishes the changed rows at once, then saves them; a failed save puts the
    // previous rows back and tells why.
    QCoro::Task<> saveItemStates(QList<InboxConfigEntity> rows);
    // The next page of the search, or of the selected day. False when it failed.
    QCoro::Task<bool> loadMore();
    // Starts a search: an empty list at once, then its first page.
    QCoro::Task<bool> search(QString query);
    // Opens the search with nothing found yet: an empty search text and an empty list.
    void clearSearchResults();
    // Leaves the search: the selected day is loaded again.
    QCoro::Task<> endSearch();
    // Why the last state save failed, once; listeners show it as a snack.
    ValueNotifier<std::optional<QString>> &stateSaveFailureNotifier() { return m_saveFailure; }

    // ---- live updates ---------------------------------------------------------------
    void upsertInboxMessage(const MessageEntity &message, const MessageChannelEntity &conversation);
    void addIncomingMails(const QList<MailEntity> &mails) override;
    // Drops the items of a mail (its provider message id).
    void removeItemsForMessage(const QString &messageId) override;
    // Drops the items of a Slack message of that conversation.
    void removeItemsForChatMessage(const QString &teamId, const QString &channelId, const QString &ts);
    // A state row changed on another device: the listed item of that row takes it.
    void applyRemoteStateRow(const InboxConfigEntity &row);
    void upsertLinkedTaskForInbox(const TaskEntity &task, std::optional<QJsonObject> event = std::nullopt);
    void removeLinkedTaskForInbox(const TaskEntity &task);
    void refileTasksOfSavedEvent(const QString &eventId, const QJsonObject &event);
    void dropTasksOfDeletedEvent(const QString &eventId);

    // What mail actions change: the items of these mail threads.
    bool isLive() const override;
    void removeInboxItemsOfThreads(const QStringList &threadIds) override;
    void pinInboxItems(const QStringList &threadIds) override;
    void unpinInboxItems(const QStringList &threadIds) override;
    void markInboxItemsRead(const QStringList &threadIds) override;
    void markInboxItemsUnread(const QStringList &threadIds) override;

    // Tests shorten the one second between a day's pages, and the second a day's cache
    // waits for later changes before it is written.
    void setPageDelayForTesting(std::chrono::milliseconds delay) { m_pageDelay = delay; }
    void setCacheDelayForTesting(std::chrono::milliseconds delay) { m_cacheDelay = delay; }

private:
    // Publishes a change of the shown list: its items carry their suggestions, and new
    // ones have been given theirs (attachSuggestions).
    void publish(QList<InboxEntity> items);
    void attachSuggestions(QList<InboxEntity> &items) const;
    // suggestionsAttached: the items have the suggestions of the last publish, so they are
    // looked up again only when the suggestions changed since.
    void publishList(std::optional<InboxListEntity> list, std::optional<QString> query, bool fromCache, bool force,
                     std::optional<QDateTime> day, bool mergeShown, bool suggestionsAttached);
    // The published list with only these items' state rows changed: the order and the
    // visible cut stay, so the visible list is changed in place.
    void publishStates(QList<InboxEntity> items, const QHash<QString, std::optional<InboxConfigEntity>> &rowOfItem);
    void setSuggestions(QList<SharedSuggestion> suggestions);
    // Writes the day's list to the cache after a quiet moment; the latest list wins.
    void cacheLater(InboxListEntity list, QDateTime day);
    QCoro::Task<> loadLinkedTasks(QList<InboxEntity> items);
    void republishCurrent();
    // The published list again, when the suggestions changed since it was published.
    void republishIfSuggestionsChanged();
    QList<QDateTime> separatorsOfPublished() const;
    void finishLoadIfDone(quint64 generation, bool pagesEnded);
    void setFlag(const state::NotifierProvider<NullableFlag> &flag, std::optional<bool> value);
    std::optional<bool> flag(const state::NotifierProvider<NullableFlag> &flag) const;
    void changeItemsOfThreads(const QStringList &threadIds,
                              const std::function<std::optional<InboxEntity>(const InboxEntity &)> &change);

    std::shared_ptr<InboxRepository> m_repository;
    std::shared_ptr<InboxFeeds> m_feeds;
    InboxUser m_user;
    QDateTime m_selectedDate = QDateTime::currentDateTime();
    std::optional<QString> m_searchText;
    QList<MessageChannelEntity> m_channels;
    QList<QDateTime> m_separators;
    QList<SharedSuggestion> m_suggestions;
    QHash<QString, SharedSuggestion> m_suggestionOf; // the first of each id
    // Counts the changes of the suggestions; the published list carries those of m_attachedSuggestions.
    quint64 m_suggestionsVersion = 0;
    quint64 m_attachedSuggestions = 0;
    QList<InboxEntity> m_visibleItems;
    bool m_hasDeletedItems = false;
    ValueNotifier<bool> m_searchMode{false};
    ValueNotifier<bool> m_thinking{false};
    ValueNotifier<bool> m_searchResultsReady{false};
    ValueNotifier<LinkedTaskMap> m_linkedTasks{};
    ValueNotifier<std::optional<QString>> m_saveFailure{};
    std::chrono::milliseconds m_pageDelay{1000};
    std::chrono::milliseconds m_cacheDelay{1000};
    std::optional<std::pair<InboxListEntity, QDateTime>> m_pendingCache;
    bool m_cacheWriterRunning = false;
    // Counts the loads of the container; a load's last page turns the indicator off.
    quint64 m_loadGeneration = 0;
    int m_pendingSuggestions = 0;
    bool m_pagesEnded = false;
    bool m_sampleSuggestionsLoaded = false;
};

// "inboxListControllerProvider"
extern const state::NotifierProvider<InboxListController> inboxListControllerProvider;

} // namespace quorin::inbox
