#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/chat/logic/message_list_controller.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

class MessageRepository;
class ChatWorkspaceCache;

// The thread one tab shows beside its conversation: the parent first, then the replies,
// oldest first as the service lists them. It follows the tab's chat selection; another
// thread or conversation rebuilds it.
class MessageReplyListController : public state::Notifier<state::AsyncValue<MessagePage>> {
public:
    explicit MessageReplyListController(TabType tab) : m_tab(tab) {}

    state::AsyncValue<MessagePage> build() override;

    TabType tab() const { return m_tab; }
    const std::optional<MessageChannelEntity> &channel() const { return m_channel; }
    const std::optional<QString> &threadTs() const { return m_threadTs; }
    std::optional<QString> currentChannelId() const;
    QList<MessageEntity> messages() const;

    // Every page of the thread; a thread whose service says nothing more stops there.
    QCoro::Task<MessagePage> loadReplies();
    // The user's operations: the list of the tab the user acted in (`origin`) changes at
    // once and talks to the service; the list of another tab only changes.
    //
    // A new reply shows at the end, an edited one (`editedTs`) in its place. The reply as
    // it now stands (the service's copy of a new one); none when nothing was done or the
    // service refused: a new reply is taken out again, an edited one is put back as it was.
    QCoro::Task<std::optional<MessageEntity>> sendReply(OutgoingChatMessage message, TabType origin);
    // The reply goes from the list at once; one the service refuses to delete comes back
    // in its place. True when deleted.
    QCoro::Task<bool> deleteReply(MessageEntity reply, TabType origin);

    // ---- list updates without the service ----
    // `reply` in place of the list's reply of `matchTs` (else of its own ts); at the end
    // when the list holds neither.
    QCoro::Task<> replaceReply(MessageEntity reply, std::optional<QString> matchTs = std::nullopt);
    QCoro::Task<> removeReply(QString ts);
    QCoro::Task<bool> react(QString name, MessageEntity message, QString userId, bool add);
    // Adds a reply the service already took (files shared into the thread) at the end.
    QCoro::Task<> appendReply(MessageEntity reply);
    // Shows the thread as a realtime event left it.
    QCoro::Task<> showRealtimeChange(QList<MessageEntity> messages);

private:
    QCoro::Task<> publish(QList<MessageEntity> messages);

    TabType m_tab;
    std::shared_ptr<MessageRepository> m_repository;
    std::shared_ptr<ChatWorkspaceCache> m_cache;
    std::optional<MessageChannelEntity> m_channel;
    std::optional<QString> m_threadTs;
    quint64 m_loadToken = 0;
};

// "messageReplyListControllerProvider", one per tab.
extern const state::NotifierFamily<TabType, MessageReplyListController> messageReplyListControllerProvider;

} // namespace quorin
