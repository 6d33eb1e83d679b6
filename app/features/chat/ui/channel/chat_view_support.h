#pragma once

#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/ui/network_image_view.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDragEnterEvent;
class QDropEvent;

namespace quorin {
class ChatWorkspaceCache;
class MessageFileListController;
namespace state {
class ProviderContainer;
}
} // namespace quorin

namespace quorin::chat_ui {

class ChannelHistoryList;
class EmojiPicker;

// The credentials of the workspace's connected account for its own hosts; none without
// one (the sample workspace has none).
std::optional<ui::ImageCredentials> workspaceCredentials(state::ProviderContainer &providers, const QString &teamId);

// The mentions to offer for `query`: broadcasts in a channel, then members not deleted,
// user groups with members and the channels of the conversation's workspace (among
// `conversations`) that the user has joined and that are not archived, whose names begin
// with it, ignoring case.
QList<MentionCandidate> mentionCandidates(const ChatWorkspaceCache &cache, const MessageChannelEntity &conversation,
                                          const QString &query, const QList<MessageChannelEntity> &conversations = {});

// What the send flow resolves a message's mentions against: every known conversation, the
// workspace's groups and members, each followed by those chosen in `composer`'s mention
// list and not among them yet.
struct MentionSources {
    QList<MessageChannelEntity> channels;
    QList<MessageGroupEntity> groups;
    QList<MessageMemberEntity> members;
};
MentionSources mentionSources(state::ProviderContainer &providers, const ChatWorkspaceCache &cache,
                              const MessageComposer &composer);

// Every conversation the container's list knows, for mentions of conversations.
QList<MessageChannelEntity> knownConversations(state::ProviderContainer &providers);
// A message loaded into `composer` (an edit, a draft) keeps its mentions: their members,
// groups and conversations join the composer's picked lists, so the send flow names the
// same targets again.
void keepLoadedMentions(MessageComposer *composer, state::ProviderContainer &providers,
                        std::shared_ptr<ChatWorkspaceCache> cache);

// The picker shows the container's frequently used emoji and the custom emoji of the
// workspace `teamId`: those known so far, then its cached list once read; their pictures
// come through `list`'s image store.
void fillEmojiPicker(EmojiPicker &picker, state::ProviderContainer &providers, const QString &teamId,
                     ChannelHistoryList *list);

// Ties a composer to the file list of its tab (`files` gives it while it lives): picked
// and pasted files go up through it, the strip's remove buttons take them out, and the
// composer learns whether files wait or are ready to send.
void bindComposerFiles(MessageComposer *composer, std::function<std::shared_ptr<MessageFileListController>()> files,
                       const char *what);
// A drag that carries local files is taken; their drop attaches them one after another.
void acceptFileDrag(QDragEnterEvent *event);
void attachDroppedFiles(QDropEvent *event, const std::function<void(const LocalFileEntity &)> &attach);
// Says that a message waits for its files to go up.
void showUploadWaitSnack();

// Opens the create-task popup for `message` of `conversation` beside `anchorRect` of
// `history`'s viewport, through the hook the program fills (nothing while it is empty).
void openChatTaskPopup(state::ProviderContainer &providers, TabType tab, const MessageEntity &message,
                       const MessageChannelEntity &conversation, const ChatWorkspaceCache &cache, QWidget *anchor,
                       const QRect &anchorRect);

// Whether `userId` is among those who reacted `name` to the message.
bool reactedBy(const MessageEntity &message, const QString &name, const QString &userId);

} // namespace quorin::chat_ui
