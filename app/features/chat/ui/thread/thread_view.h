#pragma once

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/ui/channel/own_message_actions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace quorin {
class ChatWorkspaceCache;
class MessageReplyFileListController;
class MessageReplyListController;
} // namespace quorin

namespace quorin::ui {
struct KeyEventInfo;
}

namespace quorin::chat_ui {

class ChannelHistoryList;
class ComposerDraft;
class EmojiPicker;
class MessageComposer;
class NewMessagePill;

// The thread beside a conversation: the parent and its replies, a composer to reply, and
// the pill when replies arrive while the user reads earlier ones.
class ThreadView : public QWidget {
    Q_OBJECT
public:
    ThreadView(state::ProviderContainer &providers, TabType tab, MessageChannelEntity conversation,
               MessageEntity parent, QWidget *parent_ = nullptr);
    ~ThreadView() override;

    std::function<void()> onClose;
    // The message selected in the history beside the thread (empty: none), and dropping
    // it: one message is selected at a time, and the thread's arrows start from the
    // first reply when the selection lies in the history.
    std::function<QString()> hostSelectedTs;
    std::function<void()> clearHostSelection;
    ChannelHistoryList *replies() const { return m_replies; }
    MessageComposer *composer() const { return m_composer; }
    QWidget *closeButton() const { return m_close; }
    const MessageEntity &parentMessage() const { return m_parent; }
    // Shows the reply `ts` once the replies are loaded.
    void scrollToReply(const QString &ts);
    // One of the user's own replies in the composer to edit (Escape leaves the edit).
    void startEditingReply(const MessageEntity &reply);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    // The shown replies' keys: the arrows walk the replies (never the parent), Ctrl+Down
    // on the last goes back to typing, Escape drops the selection, Tab types.
    bool replyKey(const ui::KeyEventInfo &info);
    // The reply `steps` newer (negative: older) than the selected one; the first reply
    // when none of them is selected. Empty when there is none.
    QString replyBeside(int steps) const;
    void selectReply(const QString &ts);
    void pickReaction(const MessageEntity &message, const QPoint &globalPos);
    void send(const QString &html);
    // The user's own reply (never the parent: it is changed in its conversation).
    bool isOwnReply(const MessageEntity &message) const;
    std::shared_ptr<MessageReplyListController> list() const;
    std::shared_ptr<MessageReplyFileListController> fileList() const;

    state::ProviderContainer &m_providers;
    std::weak_ptr<const bool> m_lifetime;
    TabType m_tab;
    MessageChannelEntity m_conversation;
    MessageEntity m_parent;
    std::shared_ptr<ChatWorkspaceCache> m_cache;
    std::vector<state::ProviderSubscription> m_subscriptions;
    ChannelHistoryList *m_replies;
    MessageComposer *m_composer;
    ComposerDraft *m_draft;
    NewMessagePill *m_pill;
    QWidget *m_close;
    QPointer<EmojiPicker> m_reactionPicker;
    std::optional<ComposerEditing> m_editing;
    // Replies deleted while their Undo is offered: hidden, not yet gone.
    PendingDeletes *m_pendingDeletes;
    int m_shownCount = 0;
    QString m_replyToShow;
};

} // namespace quorin::chat_ui
