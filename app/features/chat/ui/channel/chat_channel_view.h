#pragma once

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include "app/features/chat/ui/channel/own_message_actions.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/ui/panel_header.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

class QLabel;

namespace quorin::ui {
struct KeyEventInfo;
}

namespace quorin {
class MessageListController;
class MessageFileListController;
struct LocalFileEntity;
class ChatWorkspaceCache;
} // namespace quorin

namespace quorin::chat_ui {

class ChannelHistoryList;
class ComposerDraft;
class MessageComposer;
class NewMessagePill;
class ThreadView;

// One conversation of a tab: its header, its history, the new-message pill and the
// composer, with the open thread beside them. It renders the tab's message list
// controller and acts through the chat flows.
class ChatChannelView : public QWidget {
    Q_OBJECT
public:
    // What a screen that shows the conversation as its quick view adds to it.
    struct QuickViewHost {
        // The close control before the title runs it.
        std::function<void()> close;
        // The host's own header actions, at the header's end.
        QList<ui::HeaderAction> headerActions;
        // True when the host handles the key itself: the view's own keys then stay quiet.
        std::function<bool(const ui::KeyEventInfo &)> keyProbe;
        // The message the quick view was opened for: with it the header offers "Open in
        // chat tab" and "Open in Slack" (unless `hideOpenActions`).
        struct LinkedChatMessage {
            QString teamId;
            QString channelId;
            QString messageId;
            QString threadId;
            std::optional<QString> link;
        };
        std::optional<LinkedChatMessage> linkedMessage;
        bool hideOpenActions = false;
    };

    // With a host the view is a quick view: its header carries the host's actions, and
    // the composer takes the focus only when clicked, leaving the keys to the host.
    ChatChannelView(state::ProviderContainer &providers, TabType tab, MessageChannelEntity conversation,
                    QWidget *parent = nullptr, std::optional<QuickViewHost> host = std::nullopt);
    ~ChatChannelView() override;

    const MessageChannelEntity &conversation() const { return m_conversation; }
    ChannelHistoryList *history() const { return m_history; }
    MessageComposer *composer() const { return m_composer; }
    NewMessagePill *pill() const { return m_pill; }
    ThreadView *threadView() const { return m_thread; }
    EmojiPicker *reactionPicker() const { return m_reactionPicker; }
    QLabel *title() const { return m_title; }
    // The quick view's own actions at the header's end; null without a host.
    ui::PanelHeader *hostHeader() const { return m_hostHeader; }
    // "Open in chat tab": the messages tab shows the linked message, the quick view closes.
    void openLinkedMessageInChatTab();
    // "Open in Slack": the linked message's link opens outside the program.
    void openLinkedMessageInSlack();

    // Opens the thread of `parent` beside the history.
    void openThread(const MessageEntity &parent);
    void closeThread();

    // A message asked for from outside the conversation (a tapped notification): the
    // history shows it, and for a reply (`threadTs` its parent's ts) the thread opens at
    // it. A message the loaded page lacks is looked for once, in the page around it; not
    // found there, the request is dropped. `onDone` runs when it is shown or dropped.
    struct Jump {
        QString messageTs;
        QString threadTs;
    };
    void jumpTo(Jump jump, std::function<void()> onDone);

    // The message in the composer to edit (Escape leaves the edit).
    void startEditingMessage(const MessageEntity &message);
    void cancelEditing();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuildHistory();
    void send(const QString &html);
    std::shared_ptr<MessageFileListController> fileList() const;
    void toggleReaction(const MessageEntity &message, const QString &name);
    void pickReaction(const MessageEntity &message, const QPoint &globalPos);
    void askDelete(const MessageEntity &message);
    // Opens the create-task popup for `message` beside `anchor` (history viewport
    // coordinates).
    void createTask(const MessageEntity &message, const QRect &anchor);
    // The arrow keys move the selection between messages; false when there is no
    // selection or no message further that way.
    bool moveSelection(int steps);
    bool isOwn(const MessageEntity &message) const;
    bool hostTakes(const ui::KeyEventInfo &info) const;
    void markReadIfSeen();
    void continueJump();
    void placePill();
    std::shared_ptr<MessageListController> list() const;
    // The tour's create-task step selects the sample conversation's sample message, its
    // actions showing, and points at them.
    void followTourStep();
    void showTourMessage();

    state::ProviderContainer &m_providers;
    std::weak_ptr<const bool> m_lifetime;
    TabType m_tab;
    MessageChannelEntity m_conversation;
    // As the conversation was when the view opened: the "New" marker stays where it was.
    std::optional<QString> m_openedLastRead;
    bool m_openedUnread = false;
    std::optional<Jump> m_jump;
    std::function<void()> m_jumpDone;
    bool m_jumpLoadAsked = false;
    std::optional<ValueNotifier<std::optional<bool>>::Subscription> m_loadingSubscription;
    std::optional<ValueNotifier<std::optional<bool>>::Subscription> m_loadedSubscription;
    std::optional<ValueNotifier<std::optional<bool>>::Subscription> m_loadEndSubscription;
    // A page Slack refused for its rate limit: told once, asked for again after a wait.
    void followRateLimit();
    int m_rateLimitAttempts = 0;
    bool m_rateLimitTold = false;
    bool m_rateLimitRetry = false;
    std::shared_ptr<ChatWorkspaceCache> m_cache;
    std::vector<state::ProviderSubscription> m_subscriptions;
    std::optional<QuickViewHost> m_host;
    QLabel *m_title;
    ui::PanelHeader *m_hostHeader = nullptr;
    ChannelHistoryList *m_history;
    NewMessagePill *m_pill;
    MessageComposer *m_composer;
    ComposerDraft *m_draft;
    QPointer<EmojiPicker> m_reactionPicker;
    ThreadView *m_thread = nullptr;
    QWidget *m_main;
    QString m_newestTs;
    // Messages deleted while their Undo is offered: hidden, not yet gone.
    PendingDeletes *m_pendingDeletes;
    std::optional<ComposerEditing> m_editing;
    std::optional<ValueNotifier<std::optional<QString>>::Subscription> m_tourSubscription;
    bool m_tourMessagePending = false;
};

} // namespace quorin::chat_ui
