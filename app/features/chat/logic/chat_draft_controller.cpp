#include "app/features/chat/logic/chat_draft_controller.h"

#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_repository.h"

#include <chrono>

namespace quorin {

namespace {

QCoro::Task<> storeDraft(std::shared_ptr<MessageRepository> repository, ChatDraftEntity draft)
{
    auto storing = repository->storeDraft(std::move(draft));
    // A failed write leaves the text in the composer; the repository has filed it.
    (void)co_await storing;
}

} // namespace

const state::NotifierFamily<ChatDraftKey, ChatDraftController> chatDraftControllerProvider{
    QStringLiteral("chatDraftControllerProvider")};

state::AsyncValue<std::optional<ChatDraftEntity>> ChatDraftController::build()
{
    m_repository = ref().watch(messageRepositoryProvider);
    return state::AsyncValue<std::optional<ChatDraftEntity>>::data(std::nullopt);
}

QCoro::Task<> ChatDraftController::loadDraft()
{
    const std::shared_ptr<ChatDraftController> keep = std::static_pointer_cast<ChatDraftController>(shared_from_this());
    const std::shared_ptr<MessageRepository> repository = m_repository;
    auto reading = repository->loadDraft(m_key.channelId, m_key.teamId, m_key.threadId);
    const Result<std::optional<ChatDraftEntity>> stored = co_await reading;
    if (!mounted())
        co_return;
    setState(state::AsyncValue<std::optional<ChatDraftEntity>>::data(stored.isValue() ? stored.value() : std::nullopt));
}

QCoro::Task<> ChatDraftController::saveDraftContent(QString content, std::optional<QString> editingMessageId)
{
    const ChatDraftEntity draft = newChatDraft(m_key.teamId, m_key.channelId, m_key.threadId, content, editingMessageId);
    auto storing = storeDraft(m_repository, draft);
    co_await storing;
}

QString ChatDraftController::debounceTag() const
{
    return QStringLiteral("onChangeContent:") + chatDraftId(m_key.teamId, m_key.channelId, m_key.threadId);
}

void ChatDraftController::scheduleDraftSave(QString content, std::optional<QString> editingMessageId)
{
    m_pending = Pending{std::move(content), std::move(editingMessageId)};
    const std::weak_ptr<ChatDraftController> self = std::static_pointer_cast<ChatDraftController>(shared_from_this());
    named::debounce(debounceTag(), std::chrono::milliseconds(kSaveDelayMs), m_timerContext.get(), [self] {
        if (const auto controller = self.lock(); controller && controller->mounted())
            controller->savePendingNow();
    });
}

void ChatDraftController::cancelDraftSave()
{
    named::cancel(debounceTag());
    m_pending.reset();
}

void ChatDraftController::flushDraftSave()
{
    named::cancel(debounceTag());
    savePendingNow();
}

void ChatDraftController::savePendingNow()
{
    if (!m_pending || !m_repository)
        return;
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    startTask(storeDraft(m_repository, newChatDraft(m_key.teamId, m_key.channelId, m_key.threadId, pending.content,
                                                    pending.editingMessageId)),
              "saving a chat draft");
}

void ChatDraftController::dispose()
{
    // What the user typed in the last second is not lost with the container.
    flushDraftSave();
}

} // namespace quorin
