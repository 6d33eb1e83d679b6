#pragma once

#include "app/core/state/provider.h"
#include "app/features/chat/data/chat_event_queue.h"
#include "app/features/chat/data/slack_message_event.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorin {

// Applies realtime Slack events (new, edited and deleted messages, reactions) to the
// conversations' cached pages and to the message lists of the messages, home and inbox
// tabs that show the event's conversation. Events go through one FIFO queue: each is
// applied whole, to the newest state, before the next one starts. Nothing is created for
// an event; lists that do not exist are skipped.
class ChatRealtimeDispatcher {
public:
    // A conversation's message (not a thread reply) that arrived, changed or was deleted,
    // told once the open lists have it; `message` is unset for a deletion.
    struct MessageChange {
        MessageChannelEntity channel;
        QString ts;
        std::optional<MessageEntity> message;
    };
    using MessageListener = std::function<void(const MessageChange &)>;

    explicit ChatRealtimeDispatcher(state::ProviderContainer &container);

    // Listeners are told in the order they were added, for as long as the dispatcher lives.
    void addMessageListener(MessageListener listener);

    void handleSlackRealtimeEvent(MessageEventEntity event);
    // The backend's broadcast form ({"messageEventType": ..., "_messageEvent": {...}});
    // an event that does not read is logged and dropped.
    void handleSlackRealtimePayload(const QJsonObject &payload);

    // Events waiting or being applied.
    int pendingEvents() const { return m_queue.pending(); }

private:
    state::ProviderContainer *m_container;
    std::weak_ptr<const bool> m_lifetime;
    std::shared_ptr<std::vector<MessageListener>> m_listeners = std::make_shared<std::vector<MessageListener>>();
    ChatEventQueue m_queue;
};

// "chatRealtimeDispatcherProvider": one per container, kept from the warm-up on.
extern const state::Provider<std::shared_ptr<ChatRealtimeDispatcher>> chatRealtimeDispatcherProvider;

// Brings the cached pages of a conversation up to date with one event (a conversation
// never opened gets a first page holding the event's message), keeping at most as many
// messages as the lists cache; the first page only when `firstPage` (a list that shows
// the conversation writes its own).
QCoro::Task<> applyEventToCachedPages(std::shared_ptr<class MessageRepository> repository, MessageChannelEntity channel,
                                      MessageEventEntity event, bool firstPage);

} // namespace quorin
