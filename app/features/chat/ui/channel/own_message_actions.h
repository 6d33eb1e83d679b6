#pragma once

#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin {
class ChatWorkspaceCache;
}

namespace quorin::chat_ui {

class MessageComposer;

// The edit of one of the user's own messages in a view's composer. Unsent text is put
// aside while a message is edited, not lost, and comes back when the edit is sent or left.
class ComposerEditing {
public:
    explicit ComposerEditing(MessageComposer *composer) : m_composer(composer) {}

    // `html` of the message `ts` in the composer; what the composer held (unless it was
    // another edit) is put aside.
    void start(const QString &ts, const QString &html);
    // `message` of `conversation` as the composer writes it (mentions of `conversations`
    // and of the cache's members and groups, its emoji).
    void start(const MessageEntity &message, const MessageChannelEntity &conversation,
               const QList<MessageChannelEntity> &conversations, const ChatWorkspaceCache &cache);
    // Escape: the edit is left and the put-aside text comes back. False when none ran.
    bool cancel();
    // The composer was emptied to send: an edit ends and the put-aside text comes back.
    void sent();
    // What was sent did not go: an edit comes back into the composer as an edit (what the
    // composer holds by now is put aside again), a new message as its text.
    void failed(const QString &html, const std::optional<QString> &editedTs);

private:
    MessageComposer *m_composer;
    std::optional<QString> m_stashedHtml;
};

// Deletes of the user's own messages in a view: a deleted message is hidden at once with
// "Message deleted" and its Undo offered, and deleted for real once the Undo is gone.
class PendingDeletes : public QObject {
    Q_OBJECT
public:
    // `remove` deletes a message for real; `changed` redraws the view.
    PendingDeletes(std::function<void(const MessageEntity &)> remove, std::function<void()> changed,
                   QObject *parent);

    void ask(const MessageEntity &message);
    bool hides(const MessageEntity &message) const;
    // The view's composer: the Undo snack rests above it, leaving Send free.
    void keepAbove(QWidget *composer);
    // What still waits for its Undo to go is deleted now (the view closes).
    void flush();

private:
    std::function<void(const MessageEntity &)> m_remove;
    std::function<void()> m_changed;
    QHash<QString, MessageEntity> m_pending;
    QPointer<QWidget> m_composer;
};

} // namespace quorin::chat_ui
