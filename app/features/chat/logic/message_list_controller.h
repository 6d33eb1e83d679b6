#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/message_pages.h"

#include <QHash>
#include <QObject>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class ShellLoadMark;

class MessageRepository;
class ChatWorkspaceCache;

// Load progress of the message lists, shared by every tab's channel view: loading is
// true while a load runs; loaded is none while one is pending, then its outcome.
ValueNotifier<std::optional<bool>> &messageListLoadingNotifier();
ValueNotifier<std::optional<bool>> &messageListLoadedNotifier();

using MessagePage = std::optional<MessageFetchResultEntity>;

// A message written in a composer, as the send operations take it.
struct OutgoingChatMessage {
    MessageChannelEntity conversation;
    QString html;
    // The message being edited; none for a new message.
    std::optional<QString> editedTs{};
    QList<MessageFileEntity> files{};
    QList<MessageChannelEntity> channels{};
    QList<MessageGroupEntity> groups{};
    QList<MessageMemberEntity> members{};
};

// The history of the conversation one tab shows, newest first: the newest page and the
// older pages added by scrolling, with the paging values of the last page fetched. It
// follows the tab's chat selection (another conversation rebuilds it and loads that one).
//
// Every change is a function of the list, applied to the newest state when it is
// published: a change waits for the members, groups and emoji its messages name, and
// whatever was published meanwhile (a realtime insert, an older page) stays.
class MessageListController : public state::Notifier<state::AsyncValue<MessagePage>> {
public:
    explicit MessageListController(TabType tab) : m_tab(tab) {}

    state::AsyncValue<MessagePage> build() override;

    TabType tab() const { return m_tab; }
    const std::optional<MessageChannelEntity> &channel() const { return m_channel; }
    std::optional<QString> currentChannelId() const;
    const MessageFetchResultEntity *page() const;
    QList<MessageEntity> messages() const;

    // Opens the conversation: empties the list, shows its cached first page (without an
    // anchor), then Slack's page (around the anchor when given).
    QCoro::Task<MessagePage> loadMessage(std::optional<QString> anchorTs = std::nullopt);
    // The newest page merged into the list (local temporary messages give way to it).
    QCoro::Task<MessagePage> loadMessages();
    // The next older page appended; nothing without one.
    QCoro::Task<MessagePage> loadMoreMessages();
    // The authors and mentions `ids` name, into the container's cache; false when Slack
    // failed.
    QCoro::Task<bool> loadMembers(QStringList ids);

    // ---- the user's operations: the origin tab's list talks to Slack, others mirror ----

    // The message now in the list (Slack's copy, or the local one where nothing was
    // sent); none when nothing was done or Slack refused. An edit that Slack refuses puts
    // the original back.
    QCoro::Task<std::optional<MessageEntity>> sendMessage(OutgoingChatMessage message, TabType origin);
    QCoro::Task<bool> deleteChannelMessage(MessageEntity message, TabType origin);
    QCoro::Task<bool> addReaction(QString name, MessageEntity message, TabType origin, QString userId);
    QCoro::Task<bool> removeReaction(QString name, MessageEntity message, TabType origin, QString userId);

    // ---- list updates without Slack ----
    bool containsMessage(const QString &ts) const;
    QCoro::Task<> updateMessageReactions(QString ts, QList<MessageReactionEntity> reactions);
    // Puts `message` in place of the list's copy of it (same ts and author, or the same
    // files), else on top; other entries of its ts go.
    QCoro::Task<> replaceMessage(MessageEntity message, bool keepOrder = false,
                                 std::optional<QString> matchTs = std::nullopt);
    QCoro::Task<> removeMessage(QString ts);
    // An edit made elsewhere: the list's copy is replaced; a message the list does not hold
    // is not pulled in, but a page on its way takes the edit when it arrives.
    QCoro::Task<> applyEdit(MessageEntity message);
    QCoro::Task<> recordThreadReply(QString threadTs, MessageEntity reply, bool ownReply, bool threadOpen);
    // A reply of the thread was deleted: the parent counts one reply less, and its latest
    // reply is the newest reply still counted (the deleted one never stands there). The
    // same reply told of again changes nothing.
    QCoro::Task<> removeReplyFromParent(QString threadTs, QString deletedTs, QString authorId);
    QCoro::Task<> addMessageReactionRealtime(QString ts, QString name, QString userId);
    QCoro::Task<> removeMessageReactionRealtime(QString ts, QString name, QString userId);

private:
    // Edits the page in place (it may create one); false when nothing changed.
    using Change = std::function<bool(MessagePage &page)>;
    // Applies `change` to the newest state once the members, groups and emoji that the
    // `incoming` messages name are known (at once when they are); dropped when the tab
    // moved to another conversation meanwhile. Unless `keepOrder`, the result is sorted.
    QCoro::Task<> applyChange(Change change, QList<MessageEntity> incoming, bool keepOrder = false,
                              bool skipCache = false);
    MessagePage currentPage() const;
    // A page from Slack as the list takes it: tombstoned messages out, realtime versions in.
    QList<MessageEntity> withRealtimeSeen(QList<MessageEntity> messages) const;
    // While a page is on its way: what realtime events changed is kept for it.
    class LoadInFlight {
    public:
        explicit LoadInFlight(MessageListController *list);
        ~LoadInFlight();
        LoadInFlight(const LoadInFlight &) = delete;
        LoadInFlight &operator=(const LoadInFlight &) = delete;

    private:
        MessageListController *m_list;
    };
    // Fetches the newest page (no cursor) or an older one and merges it into the list.
    using Merge = std::function<void(MessagePage &current, const MessageFetchResultEntity &fetched)>;
    QCoro::Task<MessagePage> fetchIntoList(std::optional<QString> cursor, Merge merge);
    static void beginLoad();
    static void endLoad(bool loaded, ShellLoadMark &mark);
    QCoro::Task<bool> react(QString name, MessageEntity message, TabType origin, QString userId, bool add);
    QCoro::Task<> changeReactionRealtime(QString ts, QString name, QString userId, bool add);
    void scheduleFirstPageWrite();
    static QCoro::Task<> writeFirstPage(std::weak_ptr<MessageListController> weak);

    TabType m_tab;
    std::shared_ptr<MessageRepository> m_repository;
    std::shared_ptr<ChatWorkspaceCache> m_cache;
    std::optional<MessageChannelEntity> m_channel;
    bool m_isRealUser = false;
    // Each open of a conversation gets its own token: a cached page of an earlier open
    // (of this tab, never another's) cannot land after the Slack page of a later one.
    quint64 m_loadToken = 0;
    bool m_slackPageApplied = false;
    // What realtime events did while a load was on its way, so a page that Slack answered
    // before an event reached it does not bring a deleted or old message back.
    int m_loadsInFlight = 0;
    QSet<QString> m_deletedTs;
    QHash<QString, MessageEntity> m_realtimeVersions;
    // Replies already taken off their parent's count.
    QSet<QString> m_uncountedReplyTs;
    // The first messages last written to the local cache, and what the write throttle
    // of this list lives with.
    QList<MessageEntity> m_lastCached;
    std::unique_ptr<QObject> m_writeContext;
};

// "messageListControllerProvider", one per tab.
extern const state::NotifierFamily<TabType, MessageListController> messageListControllerProvider;

// At most this many messages of a list are kept in the local cache, written at most once
// a window.
inline constexpr int kCachedPageMessages = 20;
inline constexpr int kFirstPageWriteWindowMs = 500;

// Newest first by exact ts (a ts tie-break keeps the order strict); messages without a
// ts last.
void sortNewestFirst(QList<MessageEntity> &messages);
// The reactions after `userId` added `name` (with `onlyOnce`, nothing changes for a user
// listed already), or removed it (the reaction goes with its last user).
QList<MessageReactionEntity> reactionsWithAdded(QList<MessageReactionEntity> reactions, const QString &name,
                                                const QString &userId, bool onlyOnce);
QList<MessageReactionEntity> reactionsWithRemoved(QList<MessageReactionEntity> reactions, const QString &name,
                                                  const QString &userId);
// `message` as the user's edit leaves it: the edit's text, and its own reactions, files
// and thread. While the edit is on its way (`pending`) it is drawn as a message not yet
// sent.
MessageEntity withEditedText(MessageEntity message, const MessageEntity &edit, bool pending);
// The first message of each ts, in order.
QList<MessageEntity> uniqueByTs(QList<MessageEntity> messages);
// `older` (the next older page) after the current list, repeats by ts dropped: every
// paging value is the older page's.
MessageFetchResultEntity withOlderPage(MessagePage current, MessageFetchResultEntity older);

} // namespace quorin
