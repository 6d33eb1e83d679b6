#pragma once

#include "app/core/state/provider.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/logic/chat_draft_controller.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace quorin::chat_ui {

class MessageComposer;

// The draft of a conversation itself (no thread) or of one of its threads.
ChatDraftKey draftKeyOf(const MessageChannelEntity &conversation, std::optional<QString> threadTs = std::nullopt);

// Keeps a composer's unsent text as the draft of its conversation or thread: the stored
// draft comes back when the composer opens, each edit is saved a second later, a send
// stores the empty draft, and a composer that goes stores what was still pending.
class ComposerDraft : public QObject {
    Q_OBJECT
public:
    ComposerDraft(state::ProviderContainer &providers, ChatDraftKey key, MessageComposer *composer);
    ~ComposerDraft() override;

    // The composer was emptied by a send.
    void sent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void flush();
    std::shared_ptr<ChatDraftController> controller() const;

    state::ProviderContainer &m_providers;
    std::weak_ptr<const bool> m_lifetime;
    ChatDraftKey m_key;
    QPointer<MessageComposer> m_composer;
    // Edits before the stored draft came back are the user's: the draft does not replace them.
    bool m_edited = false;
};

} // namespace quorin::chat_ui
