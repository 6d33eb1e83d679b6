/*
 * Keeps the files attached to one tab's composer, uploads each as soon as it is added and shares
 * the finished uploads together with the message. The same class serves the conversation composer
 * and the thread composer; m_forThread decides whether the open thread matters. Changes are made
 * on a copy of the list, which setState then publishes whole. An upload finds its entry again by
 * identifier after its wait, since the list may have changed by then. Another conversation, or
 * another thread for the thread composer, rebuilds the controller, which starts with an empty
 * list.
 */
#include "app/features/chat/logic/message_file_list_controller.h"

#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/format/outgoing_message.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/data/slack_message_writes.h"
#include "app/features/chat/logic/tab_chat_selection.h"

#include <algorithm>

namespace quorin {

const state::NotifierFamily<TabType, MessageFileListController> messageFileListControllerProvider{
    QStringLiteral("messageFileListControllerProvider")};
const state::NotifierFamily<TabType, MessageReplyFileListController> messageReplyFileListControllerProvider{
    QStringLiteral("messageReplyFileListControllerProvider")};

namespace {

// None both when nothing is selected and when the entity carries no Slack channel, so callers test
// one value for the two cases.
std::optional<QString> conversationId(const std::optional<MessageChannelEntity> &channel)
{
    if (!channel || !channel->slackChannel)
        return std::nullopt;
    return channel->slackChannel->id;
}

// Used twice by addComposerFile: to refuse an identifier already in the list, and to find the
// entry again after the upload.
qsizetype indexOf(const QList<MessageFileUploadEntity> &list, const QString &identifier)
{
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const MessageFileUploadEntity &entry) {
        return entry.file.identifier == identifier;
    });
    return found == list.cend() ? -1 : found - list.cbegin();
}

} // namespace

QList<MessageFileUploadEntity> MessageFileListController::build()
{
    m_repository = ref().watch(messageRepositoryProvider);
    const std::optional<TabChatSelection> selection = ref().notifier(tabChatSelectionProvider)->selection(m_tab);
    m_channel = selection ? std::optional<MessageChannelEntity>(selection->channel) : std::nullopt;
    // Stays none for the conversation composer even while a thread is open, so a change of thread
    // does not empty that composer's list.
    m_threadTs = selection && m_forThread ? selection->threadTs : std::nullopt;
    const std::optional<QString> shownId = conversationId(m_channel);
    const std::optional<QString> shownThread = m_threadTs;
    const std::weak_ptr<MessageFileListController> self =
        std::static_pointer_cast<MessageFileListController>(shared_from_this());
    // Another conversation in the tab starts with no files; the same one keeps them.
    ref().listen(tabChatSelectionProvider, [self, tab = m_tab, shownId, shownThread](const auto *, const TabChatSelections &next) {
        const std::shared_ptr<MessageFileListController> controller = self.lock();
        if (!controller || !controller->mounted())
            return;
        const auto entry = next.constFind(tab);
        const std::optional<MessageChannelEntity> channel =
            entry == next.cend() ? std::nullopt : std::optional<MessageChannelEntity>(entry->channel);
        const std::optional<QString> thread =
            entry == next.cend() || !controller->m_forThread ? std::nullopt : entry->threadTs;
        // Compared with the ids captured at build time. When they are the same, the newer entity
        // is stored, and the next upload or share reads its team id from there.
        if (conversationId(channel) != shownId || thread != shownThread)
            controller->ref().invalidateSelf();
        else
            controller->m_channel = channel;
    });
    return {};
}

const QList<MessageFileUploadEntity> &MessageFileListController::files() const
{
    // Lets the method return a reference before there is a state. The reference otherwise leads
    // into the state, so code that goes on to call setState copies the list first.
    static const QList<MessageFileUploadEntity> none;
    const auto *current = stateOrNull();
    return current ? *current : none;
}

QCoro::Task<> MessageFileListController::addComposerFile(LocalFileEntity file)
{
    // Keeps the object alive while the coroutine is suspended, because the code after the wait
    // reads its members.
    const std::shared_ptr<MessageFileListController> keep =
        std::static_pointer_cast<MessageFileListController>(shared_from_this());
    if (!m_channel || !conversationId(m_channel) || (m_forThread && !m_threadTs) || indexOf(files(), file.identifier) >= 0)
        co_return;
    const std::shared_ptr<MessageRepository> repository = m_repository;
    const std::optional<QString> channelId = conversationId(m_channel);
    QList<MessageFileUploadEntity> next = files();
    // Listed as uploading before the first wait: a second add of the same identifier is refused
    // from here on, and removeComposerFile leaves the entry alone.
    next << MessageFileUploadEntity{file, true};
    setState(next);
    auto uploading = repository->uploadFile(file.name, file.bytes, m_channel->teamId);
    const Result<SlackUploadedFile> answer = co_await uploading;
    // The list may have changed meanwhile; a file removed, or a list another conversation
    // rebuilt, drops the answer.
    if (!mounted() || conversationId(m_channel) != channelId)
        co_return;
    QList<MessageFileUploadEntity> current = files();
    const qsizetype at = indexOf(current, file.identifier);
    if (at < 0)
        co_return;
    // With both flags false the entry counts as failed, so only a value in the answer has to
    // change anything.
    MessageFileUploadEntity done{file, false};
    if (answer.isValue()) {
        done.uploadedFileId = answer.value().fileId;
        done.isUploaded = true;
    }
    current[at] = done;
    setState(current);
}

void MessageFileListController::removeComposerFile(const QString &identifier)
{
    QList<MessageFileUploadEntity> next = files();
    const auto removed = std::remove_if(next.begin(), next.end(), [&](const MessageFileUploadEntity &entry) {
        return entry.file.identifier == identifier && !entry.isUploading;
    });
    if (removed == next.end())
        return;
    next.erase(removed, next.end());
    setState(next);
}

bool MessageFileListController::hasUploadingFiles() const
{
    return std::any_of(files().cbegin(), files().cend(), [](const MessageFileUploadEntity &entry) { return entry.isUploading; });
}

bool MessageFileListController::hasUploadedFiles() const
{
    return std::any_of(files().cbegin(), files().cend(), [](const MessageFileUploadEntity &entry) { return entry.isUploaded; });
}

// Takes the uploads that are finished at the time of the call. Entries still uploading or failed
// are not sent, but they leave the strip with the others.
QCoro::Task<std::optional<QList<MessageFileEntity>>> MessageFileListController::shareComposerFiles(
    QList<MessageChannelEntity> channels, QList<MessageGroupEntity> groups, QString html, QList<MessageMemberEntity> members)
{
    const std::shared_ptr<MessageFileListController> keep =
        std::static_pointer_cast<MessageFileListController>(shared_from_this());
    const QList<MessageFileUploadEntity> attached = files();
    QList<SlackUploadedFile> uploaded;
    for (const MessageFileUploadEntity &entry : attached) {
        if (entry.isUploaded && entry.uploadedFileId)
            uploaded << SlackUploadedFile{*entry.uploadedFileId, entry.file.name};
    }
    if (!m_channel || !conversationId(m_channel) || uploaded.isEmpty())
        co_return QList<MessageFileEntity>();
    // A copy from before the wait: afterwards its id tells whether the tab still shows the
    // conversation the files went to.
    const MessageChannelEntity channel = *m_channel;
    const MessageEntity message = buildOutgoingMessage(channels, channel, {}, groups, html, channel.meId, members);
    // The strip empties at once; a refused share brings the entries back.
    setState({});
    if (m_forThread && !m_threadTs)
        co_return QList<MessageFileEntity>();
    auto sharing = m_repository->sendFiles(*conversationId(m_channel), uploaded, message, channel.teamId, m_threadTs);
    const Result<QList<MessageFileEntity>> answer = co_await sharing;
    // An answer without files counts as a refusal too. The entries come back only while the same
    // conversation is shown, so they cannot turn up in another one's composer.
    if (answer.isFailure() || answer.value().isEmpty()) {
        if (mounted() && conversationId(m_channel) == conversationId(channel))
            setState(attached);
        co_return std::nullopt;
    }
    co_return answer.value();
}

} // namespace quorin
