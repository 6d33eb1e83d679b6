#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/features/chat/data/message_pages.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class MessageRepository;

// Which draft: a conversation's own (no thread) or one of its threads'.
struct ChatDraftKey {
    QString teamId;
    QString channelId;
    std::optional<QString> threadId{};
    bool operator==(const ChatDraftKey &) const = default;
};

// The unsent composer content of one conversation or thread, kept on this device only.
class ChatDraftController : public state::Notifier<state::AsyncValue<std::optional<ChatDraftEntity>>> {
public:
    explicit ChatDraftController(ChatDraftKey key) : m_key(std::move(key)) {}

    state::AsyncValue<std::optional<ChatDraftEntity>> build() override;

    const ChatDraftKey &key() const { return m_key; }
    // The draft the last load published.
    std::optional<ChatDraftEntity> draft() const
    {
        const auto *current = stateOrNull();
        return current && current->valueOrNull() ? *current->valueOrNull() : std::nullopt;
    }
    // Publishes the stored draft; a failed read counts as none.
    QCoro::Task<> loadDraft();
    // Stores the draft now (empty content clears it, keeping its row).
    QCoro::Task<> saveDraftContent(QString content, std::optional<QString> editingMessageId);

    // The composer's edits: stored one second after the last, under this draft's own
    // debounce, so two composers never drop each other's text. A save still pending when
    // the controller goes (a sign-out, the container replaced) is stored then.
    void scheduleDraftSave(QString content, std::optional<QString> editingMessageId);
    // Sending cancels the pending save (the composer then stores the empty draft).
    void cancelDraftSave();
    // A composer that goes stores what it still had pending now.
    void flushDraftSave();
    bool hasPendingSave() const { return m_pending.has_value(); }

    static constexpr int kSaveDelayMs = 1000;

protected:
    void dispose() override;

private:
    struct Pending {
        QString content;
        std::optional<QString> editingMessageId;
    };
    QString debounceTag() const;
    void savePendingNow();

    ChatDraftKey m_key;
    std::shared_ptr<MessageRepository> m_repository;
    std::optional<Pending> m_pending;
    std::unique_ptr<QObject> m_timerContext = std::make_unique<QObject>();
};

} // namespace quorin

template<>
struct std::hash<quorin::ChatDraftKey> {
    size_t operator()(const quorin::ChatDraftKey &key) const noexcept
    {
        return qHash(key.teamId) ^ (qHash(key.channelId) << 1) ^ (qHash(key.threadId.value_or(QStringLiteral("null"))) << 2);
    }
};

namespace quorin {

// "chatDraftControllerProvider", one per conversation or thread.
extern const state::NotifierFamily<ChatDraftKey, ChatDraftController> chatDraftControllerProvider;

} // namespace quorin
