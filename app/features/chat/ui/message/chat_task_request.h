#pragma once

// A task made from a chat message: what the chat screens hand to the task popups, which
// live in another feature. The program fills the hook once per container; while it is
// empty, "Create task" does nothing.

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {
class ChatWorkspaceCache;
}

namespace quorin::chat_ui {

struct ChatTaskRequest {
    // The popup's first title: the message as plain text.
    QString title;
    // The linked message.
    QString teamId;
    QString channelId;
    QString userId;
    QString messageTs;
    QString threadTs;
    QString userName;
    QString channelName;
    QDateTime date;
    std::optional<QString> link;
    std::optional<QString> pageToken;
    bool isDm = false;
    bool isGroupDm = false;
    bool isChannel = false;
    bool isUserTagged = false;
    bool isMe = false;
    // Where the popup opens: beside `anchorRect`, in `anchor`'s coordinates.
    TabType tab = TabType::messages;
    QPointer<QWidget> anchor;
    QRect anchorRect;
};

// The request for `message` of `conversation` as the chat views hold them.
ChatTaskRequest chatTaskRequest(const MessageEntity &message, const MessageChannelEntity &conversation,
                                const QList<MessageChannelEntity> &conversations, const ChatWorkspaceCache &cache);

// The new task's start for a request made at `now`: the current hour with the minute
// rounded down to a quarter, plus 15 minutes (10:07 → 10:15, 10:50 → 11:00).
QDateTime chatTaskStart(const QDateTime &now);

struct ChatTaskHooks {
    std::function<void(const ChatTaskRequest &request)> openCreateTask;
};

// "chatTaskHooksProvider": the hooks of one container.
extern const state::Provider<std::shared_ptr<ChatTaskHooks>> chatTaskHooksProvider;

} // namespace quorin::chat_ui
