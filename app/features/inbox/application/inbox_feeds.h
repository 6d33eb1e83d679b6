#pragma once

// What the inbox asks of the mail and chat features for a day or a search: their pages,
// the conversations, the chat references. The inbox module fills these from the mail and
// chat application layers (the demonstration data signed out); tests fill them with
// scripted sources. An unset feed answers an empty page.

#include "app/core/result.h"
#include "app/core/state/provider.h"
// The mail and chat records, through their application layers.
#include "app/features/chat/logic/chat_inbox_feed.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/task/application/task_actions.h"

#include <QDateTime>
#include <QMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::inbox {

struct InboxFeeds {
    // The conversations of every connected workspace.
    std::function<QCoro::Task<QList<MessageChannelEntity>>(QString userId)> conversations;
    std::function<QCoro::Task<Result<MailPages>>(MailInboxRequest)> mailPages;
    std::function<QCoro::Task<Result<MessageFetchResultEntity>>(ChatInboxRequest)> chatMessages;
    // Makes the members, user groups and emoji the messages name known.
    std::function<QCoro::Task<>(QList<MessageChannelEntity>, QList<MessageEntity>, bool realUser)> loadChatReferences;
    // The members, user groups and emoji known so far.
    std::function<std::shared_ptr<ChatWorkspaceCache>()> workspaceCache;
    // The tasks linked to these mails ("account:message id") and messages ("team:channel:ts").
    std::function<QCoro::Task<Result<QMap<QString, QList<TaskEntity>>>>(QStringList mailKeys, QStringList messageKeys,
                                                                         QString userId)> linkedTasks;
};

// "inboxFeedsProvider": the mail, chat and task application layers of the container.
extern const state::Provider<std::shared_ptr<InboxFeeds>> inboxFeedsProvider;

} // namespace quorin::inbox
