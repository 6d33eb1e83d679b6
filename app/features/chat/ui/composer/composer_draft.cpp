#include "app/features/chat/ui/composer/composer_draft.h"

#include "app/core/start_task.h"
#include "app/features/chat/ui/composer/message_composer.h"

#include <QEvent>

namespace quorin::chat_ui {

ChatDraftKey draftKeyOf(const MessageChannelEntity &conversation, std::optional<QString> threadTs)
{
    const QString channelId = conversation.slackChannel ? conversation.slackChannel->id.value_or(QString()) : QString();
    return ChatDraftKey{conversation.teamId, channelId, std::move(threadTs)};
}

ComposerDraft::ComposerDraft(state::ProviderContainer &providers, ChatDraftKey key, MessageComposer *composer)
    : QObject(composer), m_providers(providers), m_lifetime(providers.lifetime()), m_key(std::move(key)),
      m_composer(composer)
{
    composer->onEdited = [this](const QString &html) {
        m_edited = true;
        if (const std::shared_ptr<ChatDraftController> draft = controller())
            draft->scheduleDraftSave(m_composer->isEmpty() ? QString() : html, m_composer->editingTs);
    };
    composer->installEventFilter(this);
    const std::shared_ptr<ChatDraftController> draft = controller();
    if (!draft)
        return;
    QPointer<ComposerDraft> self(this);
    startTask(this, draft->loadDraft(), "loading a chat draft", [self] {
        if (!self || !self->m_composer || self->m_edited)
            return;
        const std::shared_ptr<ChatDraftController> loaded = self->controller();
        const std::optional<ChatDraftEntity> stored = loaded ? loaded->draft() : std::nullopt;
        if (!stored || stored->content.isEmpty())
            return;
        self->m_composer->setHtml(stored->content);
        self->m_composer->setEditingTs(stored->editingMessageId);
        // Restoring is no edit of the user's: nothing to save again.
        loaded->cancelDraftSave();
        self->m_edited = false;
    });
}

ComposerDraft::~ComposerDraft() { flush(); }

void ComposerDraft::flush()
{
    if (const std::shared_ptr<ChatDraftController> draft = controller())
        draft->flushDraftSave();
}

bool ComposerDraft::eventFilter(QObject *watched, QEvent *event)
{
    // A composer leaving the screen (a closed thread, another tab) may be replaced before
    // it is deleted: what it had pending is stored now, before its successor loads.
    if (watched == m_composer && event->type() == QEvent::Hide)
        flush();
    return QObject::eventFilter(watched, event);
}

std::shared_ptr<ChatDraftController> ComposerDraft::controller() const
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return nullptr;
    return m_providers.notifier(chatDraftControllerProvider(m_key));
}

void ComposerDraft::sent()
{
    const std::shared_ptr<ChatDraftController> draft = controller();
    if (!draft)
        return;
    draft->cancelDraftSave();
    startTask(draft->saveDraftContent(QString(), std::nullopt), "emptying a sent chat draft");
}

} // namespace quorin::chat_ui
