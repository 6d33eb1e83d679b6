#include "app/features/chat/ui/channel/chat_view_support.h"

#include "app/core/integrations/slack_account_access.h"
#include "app/core/state/provider.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/logic/chat_app_hooks.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/core/start_task.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/message_file_list_controller.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/composer/upload_strip.h"
#include "app/features/chat/ui/message/chat_task_request.h"
#include "app/ui/snack.h"

#include <QDateTime>
#include <QPointer>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace quorin::chat_ui {

std::optional<ui::ImageCredentials> workspaceCredentials(state::ProviderContainer &providers, const QString &teamId)
{
    if (providers.isDisposed())
        return std::nullopt;
    const std::shared_ptr<SlackAccountAccess> access = providers.read(slackAccountAccessProvider);
    if (!access)
        return std::nullopt;
    for (const SlackAccount &account : access->slackAccounts()) {
        if (account.slackTeamId() != teamId)
            continue;
        const QString token = account.accessToken.value(QStringLiteral("access_token")).toString();
        const QJsonValue cookie = account.accessToken.value(QStringLiteral("cookie"));
        return ui::slackImageCredentials(token, cookie.isString() ? std::optional<QString>(cookie.toString()) : std::nullopt);
    }
    return std::nullopt;
}

QList<MentionCandidate> mentionCandidates(const ChatWorkspaceCache &cache, const MessageChannelEntity &conversation,
                                          const QString &query, const QList<MessageChannelEntity> &conversations)
{
    const QString lowered = query.toLower();
    QList<MentionCandidate> found;
    if (isChannelConversation(conversation)) {
        for (const char *broadcast : {"channel", "here"}) {
            if (QLatin1String(broadcast).startsWith(lowered))
                found << MentionCandidate{QString::fromLatin1(broadcast), QStringLiteral("broadcast"),
                                          QStringLiteral("Notify everyone")};
        }
    }
    // A label is listed once per kind, looked up in a set: tens of thousands of members
    // may match a short query. Every label offered begins with the query.
    const auto firstTime = [](QSet<QString> &labels, const QString &label) {
        const qsizetype before = labels.size();
        labels.insert(label);
        return labels.size() != before;
    };
    // The members whose name begins with the query, in the workspace's order.
    const QList<MessageMemberEntity> &members = cache.members();
    const QList<qsizetype> named = cache.memberPositionsNamedFrom(query);
    found.reserve(found.size() + named.size());
    QSet<QString> memberLabels;
    memberLabels.reserve(named.size());
    for (const qsizetype at : named) {
        const SlackMessageMemberEntity &member = members.at(at).slackMember;
        if (member.deleted.value_or(false) || !member.id || member.id == conversation.meId)
            continue;
        QString name = memberDisplayName(members.at(at)).value_or(QString());
        if (!firstTime(memberLabels, name))
            continue;
        QString real = member.profile ? member.profile->realName.value_or(QString()) : QString();
        if (real == name)
            real.clear();
        found << MentionCandidate{std::move(name), QStringLiteral("member"), std::move(real), members.at(at)};
    }
    QSet<QString> groupHandles;
    for (const MessageGroupEntity &group : cache.groups()) {
        const QString handle = group.slackGroup.handle.value_or(QString());
        if (handle.isEmpty() || group.users().value_or(QStringList()).isEmpty() || !handle.toLower().startsWith(lowered)
            || !firstTime(groupHandles, handle))
            continue;
        // Its size beside the handle: "(1 member)", "(3 members)".
        const qsizetype size = group.users().value_or(QStringList()).size();
        found << MentionCandidate{handle, QStringLiteral("group"),
                                  QStringLiteral("(%1 member%2)").arg(size).arg(size >= 2 ? QStringLiteral("s") : QString()),
                                  std::nullopt, group};
    }
    // Channels of the same workspace, by the name Slack knows them by.
    QSet<QString> channelNames;
    for (const MessageChannelEntity &channel : conversations) {
        if (channel.teamId != conversation.teamId || !channel.slackChannel || !isChannelConversation(channel)
            || !isJoinedConversation(channel) || channel.slackChannel->isArchived.value_or(false))
            continue;
        const QString name = channel.slackChannel->name.value_or(QString());
        if (name.isEmpty() || !name.toLower().startsWith(lowered) || !firstTime(channelNames, name))
            continue;
        found << MentionCandidate{name, QStringLiteral("channel"), QString(), std::nullopt, std::nullopt, channel};
    }
    return found;
}

namespace {

// `base` followed by those of `picked` it does not hold yet.
template<typename Entity>
QList<Entity> withPicked(QList<Entity> base, const QList<Entity> &picked)
{
    for (const Entity &entity : picked) {
        if (!base.contains(entity))
            base << entity;
    }
    return base;
}

} // namespace

MentionSources mentionSources(state::ProviderContainer &providers, const ChatWorkspaceCache &cache,
                              const MessageComposer &composer)
{
    return MentionSources{withPicked(knownConversations(providers), composer.pickedChannels),
                          withPicked(cache.groups(), composer.pickedGroups),
                          withPicked(cache.members(), composer.pickedMembers)};
}

void keepLoadedMentions(MessageComposer *composer, state::ProviderContainer &providers,
                        std::shared_ptr<ChatWorkspaceCache> cache)
{
    const std::weak_ptr<const bool> lifetime = providers.lifetime();
    composer->onMentionsLoaded = [composer, &providers, lifetime, cache](const LoadedMentions &mentions) {
        if (cache) {
            for (const QString &id : mentions.memberIds)
                if (const MessageMemberEntity *member = cache->member(id); member && !composer->pickedMembers.contains(*member))
                    composer->pickedMembers << *member;
            for (const QString &id : mentions.groupIds)
                if (const MessageGroupEntity *group = cache->group(id); group && !composer->pickedGroups.contains(*group))
                    composer->pickedGroups << *group;
        }
        if (!state::ProviderContainer::isLive(lifetime, providers))
            return;
        for (const MessageChannelEntity &conversation : knownConversations(providers)) {
            const QString id = conversation.slackChannel ? conversation.slackChannel->id.value_or(QString()) : QString();
            if (mentions.channelIds.contains(id) && !composer->pickedChannels.contains(conversation))
                composer->pickedChannels << conversation;
        }
    };
}

namespace {

QCoro::Task<> loadPickerEmojis(QPointer<EmojiPicker> picker, QPointer<ChannelHistoryList> list,
                               std::shared_ptr<MessageRepository> repository, QString teamId,
                               std::optional<ui::ImageCredentials> credentials)
{
    auto loading = repository->loadCachedEmojis(teamId);
    const Result<std::optional<QList<MessageEmojiEntity>>> loaded = co_await loading;
    if (!picker || !list || loaded.isFailure() || !loaded.value())
        co_return;
    picker->setCustomEmojis(*loaded.value(), list->images(), credentials);
}

} // namespace

void fillEmojiPicker(EmojiPicker &picker, state::ProviderContainer &providers, const QString &teamId,
                     ChannelHistoryList *list)
{
    if (providers.isDisposed())
        return;
    picker.setFrequentlyUsed(providers.read(chatAppHooksProvider)->frequentEmojiIds.value());
    // The custom emoji known so far at once; the workspace's cached list when it is read.
    const std::optional<ui::ImageCredentials> credentials = workspaceCredentials(providers, teamId);
    const std::shared_ptr<ChatWorkspaceCache> cache = list ? list->context().cache : nullptr;
    picker.setCustomEmojis(cache ? cache->emojis() : QList<MessageEmojiEntity>(), list ? list->images() : nullptr, credentials);
    if (teamId.isEmpty() || !list)
        return;
    startTask(loadPickerEmojis(&picker, list, providers.read(messageRepositoryProvider), teamId, credentials),
              "reading the custom emoji");
}

QList<MessageChannelEntity> knownConversations(state::ProviderContainer &providers)
{
    if (providers.isDisposed() || !providers.exists(messageChannelListControllerProvider))
        return {};
    return providers.notifier(messageChannelListControllerProvider)->allConversations();
}

bool reactedBy(const MessageEntity &message, const QString &name, const QString &userId)
{
    const QList<MessageReactionEntity> reactions = messageReactions(message);
    return std::any_of(reactions.cbegin(), reactions.cend(), [&](const MessageReactionEntity &reaction) {
        return reaction.slackMessageReaction.name == name
               && reaction.slackMessageReaction.users.value_or(QStringList()).contains(userId);
    });
}

void bindComposerFiles(MessageComposer *composer, std::function<std::shared_ptr<MessageFileListController>()> files,
                       const char *what)
{
    composer->onAttach = [files, what](const LocalFileEntity &file) {
        if (const auto list = files())
            startTask(list->addComposerFile(file), what);
    };
    composer->hasSendableFiles = [files] {
        const auto list = files();
        return list && list->hasUploadedFiles();
    };
    composer->hasUploadingFiles = [files] {
        const auto list = files();
        return list && list->hasUploadingFiles();
    };
    composer->uploadStrip()->onRemove = [files](const QString &identifier) {
        if (const auto list = files())
            list->removeComposerFile(identifier);
    };
}

void acceptFileDrag(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void attachDroppedFiles(QDropEvent *event, const std::function<void(const LocalFileEntity &)> &attach)
{
    const QList<LocalFileEntity> files = pastedFiles(*event->mimeData(), QDateTime::currentDateTime());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    for (const LocalFileEntity &file : files)
        attach(file);
}

void showUploadWaitSnack()
{
    ui::Snack snack;
    snack.message.text = QStringLiteral("File uploading. Please wait to send your message.");
    ui::showSnack(snack);
}

void openChatTaskPopup(state::ProviderContainer &providers, TabType tab, const MessageEntity &message,
                       const MessageChannelEntity &conversation, const ChatWorkspaceCache &cache, QWidget *anchor,
                       const QRect &anchorRect)
{
    const std::shared_ptr<ChatTaskHooks> hooks = providers.read(chatTaskHooksProvider);
    if (!hooks || !hooks->openCreateTask)
        return;
    ChatTaskRequest request = chatTaskRequest(message, conversation, knownConversations(providers), cache);
    request.tab = tab;
    request.anchor = anchor;
    request.anchorRect = anchorRect;
    hooks->openCreateTask(request);
}

} // namespace quorin::chat_ui
