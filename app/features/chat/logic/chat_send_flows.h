#pragma once

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/message_reply_list_controller.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// One action, every tab: the list of the tab the user acted in (the origin) changes
// first and makes the one Slack call; only when that went through do the lists of the
// other chat tabs that show the same conversation follow, without calling Slack. Lists
// that do not exist are skipped, never created.

// The message as Slack holds it (what the other tabs show too); none when nothing was
// sent. Mirrors take Slack's message, so a realtime copy of it never stands beside it.
QCoro::Task<std::optional<MessageEntity>> sendChatMessage(state::ProviderContainer &container, TabType origin,
                                                          OutgoingChatMessage message);
// Shares the uploaded files of the origin's composer with the message's text as their
// message (the text is not posted apart) and shows the local message in every tab that
// shows the conversation. True when shared.
QCoro::Task<bool> shareChatFiles(state::ProviderContainer &container, TabType origin, OutgoingChatMessage message);
// The same for the thread composer of the origin: the files and the text become a reply
// in the open thread, counted on its parent in the origin's history.
QCoro::Task<bool> shareChatReplyFiles(state::ProviderContainer &container, TabType origin, OutgoingChatMessage message);
// A reply written in the origin's thread composer, or the edit of one (`editedTs`): once
// Slack took it, the other tabs' lists of the same thread take Slack's copy (an edit stays
// where the reply stood), and every tab's history of the conversation counts a new reply
// on its parent. None when nothing was sent.
QCoro::Task<std::optional<MessageEntity>> sendThreadMessage(state::ProviderContainer &container, TabType origin,
                                                            OutgoingChatMessage message);
// The reply goes from the origin's thread at once and, once Slack deleted it, from the
// other tabs' lists of the thread; every tab's history of the conversation counts one
// reply less on its parent. True when deleted.
QCoro::Task<bool> deleteReplyInTabs(state::ProviderContainer &container, TabType origin, MessageEntity reply);
QCoro::Task<bool> deleteChatMessage(state::ProviderContainer &container, TabType origin, MessageEntity message);
QCoro::Task<bool> reactToChatMessage(state::ProviderContainer &container, TabType origin, QString name,
                                     MessageEntity message, QString userId, bool add);
// A reaction on a thread reply through the thread's list; an added one goes first in the
// frequently used emoji.
QCoro::Task<bool> reactToChatReply(state::ProviderContainer &container, std::shared_ptr<MessageReplyListController> list,
                                   QString name, MessageEntity message, QString userId, bool add);

} // namespace quorin
