#include "app/features/chat/logic/message_channel_list_controller.h"

#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/data/slack_ts.h"
#include "app/features/chat/logic/chat_member_rows.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/shell_load_mark.h"

#include "app/core/integrations/slack_account_access.h"

#include <QLoggingCategory>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcChannelList, "quorin.chat.channels")

// What the local store keeps of a load: each workspace's conversations, members (its own
// member last), user groups, custom emoji and the workspace itself.
TeamDataToCache teamDataToCache(const QMap<QString, MessageTeamDataEntity> &teams)
{
    TeamDataToCache data;
    QMap<QString, QList<MessageMemberEntity>> members;
    QMap<QString, QList<MessageGroupEntity>> groups;
    QMap<QString, QList<MessageEmojiEntity>> emojis;
    for (auto it = teams.cbegin(); it != teams.cend(); ++it) {
        data.conversations.insert(it.key(), it->channels);
        data.teams.insert(it.key(), it->team);
        members.insert(it.key(), it->members.value_or(QList<MessageMemberEntity>()) << it->me);
        groups.insert(it.key(), it->groups.value_or(QList<MessageGroupEntity>()));
        emojis.insert(it.key(), it->emojis.value_or(QList<MessageEmojiEntity>()));
    }
    data.members = members;
    data.groups = groups;
    data.emojis = emojis;
    return data;
}

} // namespace

ValueNotifier<std::optional<bool>> &channelListLoadingNotifier()
{
    static ValueNotifier<std::optional<bool>> notifier(std::nullopt);
    return notifier;
}

ValueNotifier<std::optional<bool>> &channelListLoadedNotifier()
{
    static ValueNotifier<std::optional<bool>> notifier(std::nullopt);
    return notifier;
}

const state::NotifierProvider<MessageChannelListController> messageChannelListControllerProvider{
    QStringLiteral("messageChannelListControllerProvider")};

const state::Provider<std::shared_ptr<ChatListFollowers>> chatListFollowersProvider{
    QStringLiteral("chatListFollowersProvider"), [](state::Ref &) { return std::make_shared<ChatListFollowers>(); }};

bool isActiveConversation(const MessageChannelEntity &channel)
{
    return isJoinedConversation(channel) && !isDeactivatedDm(channel) && channel.slackChannel
           && !channel.slackChannel->isArchived.value_or(false);
}

state::AsyncValue<ChannelsByTeam> MessageChannelListController::build()
{
    m_repository = ref().watch(messageRepositoryProvider);
    m_cache = ref().read(chatWorkspaceCacheProvider);
    m_isRealUser = signedInNotifier().value();
    const std::weak_ptr<MessageChannelListController> self =
        std::static_pointer_cast<MessageChannelListController>(shared_from_this());
    // After the first state is set, which an answer must not precede.
    startTask([](std::weak_ptr<MessageChannelListController> weak) -> QCoro::Task<> {
        auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await yielding;
        const std::shared_ptr<MessageChannelListController> controller = weak.lock();
        if (!controller || !controller->mounted())
            co_return;
        auto loading = controller->loadChannels();
        co_await loading;
    }(self), "loading the conversation list");
    return state::AsyncValue<ChannelsByTeam>::data({});
}

ChannelsByTeam MessageChannelListController::channels() const
{
    const state::AsyncValue<ChannelsByTeam> *current = stateOrNull();
    return current && current->valueOrNull() ? *current->valueOrNull() : ChannelsByTeam();
}

QList<MessageChannelEntity> MessageChannelListController::allConversations() const
{
    QList<MessageChannelEntity> all;
    const ChannelsByTeam byTeam = channels();
    for (const QList<MessageChannelEntity> &team : byTeam)
        all << team;
    return all;
}

std::optional<MessageChannelEntity> MessageChannelListController::findChannel(const QString &channelId) const
{
    const ChannelsByTeam byTeam = channels();
    for (const QList<MessageChannelEntity> &team : byTeam) {
        for (const MessageChannelEntity &channel : team) {
            if (channel.slackChannel && channel.slackChannel->id == channelId)
                return channel;
        }
    }
    return std::nullopt;
}

QString MessageChannelListController::teamName(const QString &teamId) const { return m_teamNames.value(teamId); }

std::optional<MessageTeamEntity> MessageChannelListController::team(const QString &teamId) const
{
    const auto found = m_teams.constFind(teamId);
    return found == m_teams.cend() ? std::nullopt : std::optional<MessageTeamEntity>(*found);
}

void MessageChannelListController::merge(const QMap<QString, MessageTeamDataEntity> &teams)
{
    ChannelsByTeam next = channels();
    for (auto it = teams.cbegin(); it != teams.cend(); ++it) {
        next.insert(it.key(), it->channels);
        m_teamNames.insert(it.key(), it->team.name());
        m_teams.insert(it.key(), it->team);
        if (m_cache) {
            QList<MessageMemberEntity> members = it->members.value_or(QList<MessageMemberEntity>());
            members << it->me;
            QList<MessageMemberEntity> unknown;
            for (const MessageMemberEntity &member : members) {
                if (member.slackMember.id && !m_cache->member(*member.slackMember.id))
                    unknown << member;
            }
            m_cache->appendMembers(unknown);
            QList<MessageGroupEntity> groups;
            for (const MessageGroupEntity &group : it->groups.value_or(QList<MessageGroupEntity>())) {
                if (group.id() && !m_cache->group(*group.id()))
                    groups << group;
            }
            m_cache->appendGroups(groups);
            QList<MessageEmojiEntity> emojis;
            for (const MessageEmojiEntity &emoji : it->emojis.value_or(QList<MessageEmojiEntity>())) {
                if (!m_cache->emoji(emoji.id()))
                    emojis << emoji;
            }
            m_cache->appendEmojis(emojis);
        }
    }
    // Only workspaces still connected are listed: one disconnected meanwhile goes.
    if (m_isRealUser) {
        QSet<QString> connected;
        if (const std::shared_ptr<SlackAccountAccess> access = ref().read(slackAccountAccessProvider)) {
            for (const SlackAccount &account : access->slackAccounts()) {
                if (const std::optional<QString> team = account.slackTeamId())
                    connected.insert(*team);
            }
        }
        next.removeIf([&connected](const auto &entry) { return !connected.contains(entry.key()); });
    }
    setState(state::AsyncValue<ChannelsByTeam>::data(std::move(next)));
    afterMerge(teams);
}

void MessageChannelListController::afterMerge(const QMap<QString, MessageTeamDataEntity> &teams)
{
    if (!m_isRealUser)
        return;
    MemberRowsInput rows;
    rows.userId = chatSignedInUserId(ref().container());
    for (auto it = teams.cbegin(); it != teams.cend(); ++it) {
        if (!it->members && !it->groups)
            continue;
        MemberRowsTeam team{it.key(), it->team.name(), it->channels, it->members, it->groups};
        // The user's own member is one of the workspace's members.
        if (team.members)
            team.members->append(it->me);
        rows.teams.append(std::move(team));
    }
    if (!rows.teams.isEmpty() && !rows.userId.isEmpty()) {
        if (const std::shared_ptr<MemberRowUploads> uploads = ref().read(memberRowUploadsProvider))
            uploads->upload(std::move(rows));
    }
    const std::shared_ptr<ChatListFollowers> followers = ref().read(chatListFollowersProvider);
    if (followers && followers->notificationSettings)
        followers->notificationSettings(*this);
}

std::optional<ChannelsByTeam> MessageChannelListController::removeAccountConversations(const QString &teamId)
{
    if (!m_isRealUser)
        return std::nullopt;
    ChannelsByTeam next = channels();
    next.remove(teamId);
    setState(state::AsyncValue<ChannelsByTeam>::data(next));
    afterMerge({});
    return next;
}

QCoro::Task<std::optional<ChannelsByTeam>> MessageChannelListController::loadChannels()
{
    const std::shared_ptr<MessageChannelListController> keep =
        std::static_pointer_cast<MessageChannelListController>(shared_from_this());
    if (!m_repository)
        co_return std::nullopt;
    const QString userId = m_isRealUser ? chatSignedInUserId(ref().container()) : QString();
    channelListLoadedNotifier().setValue(std::nullopt);
    channelListLoadingNotifier().setValue(true);
    ShellLoadMark mark(TabType::messages, &LoadStates::chatChannels);
    const std::shared_ptr<MessageRepository> repository = m_repository;
    if (m_isRealUser) {
        auto reading = repository->loadTeamData(userId, true);
        const Result<TeamDataLoad> cached = co_await reading;
        if (!mounted())
            co_return std::nullopt;
        if (!channelListLoadedNotifier().value().has_value() && !cached.isFailure())
            merge(cached.value().teams);
    }
    auto loading = repository->loadTeamData(userId, false, allConversations());
    const Result<TeamDataLoad> remote = co_await loading;
    if (!mounted())
        co_return std::nullopt;
    channelListLoadedNotifier().setValue(!remote.isFailure());
    channelListLoadingNotifier().setValue(false);
    mark.end(!remote.isFailure());
    if (remote.isFailure()) {
        qCInfo(lcChannelList) << "the conversation list did not load";
        co_return std::nullopt;
    }
    merge(remote.value().teams);
    // Stored for the next start, which shows it before Slack answers.
    if (m_isRealUser && !remote.value().teams.isEmpty())
        startTask(repository->cacheTeamData(teamDataToCache(remote.value().teams)), "storing the conversation list");
    co_return channels();
}

namespace {

// The microseconds of a ts; none for a text that is not one.
std::optional<qint64> tsMicros(const std::optional<QString> &ts)
{
    if (!ts || ts->isEmpty())
        return std::nullopt;
    try {
        return slackTsMicros(*ts);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<> MessageChannelListController::setReadCursor(QString channelId, QString readTs)
{
    const std::optional<MessageChannelEntity> channel = findChannel(channelId);
    const std::optional<qint64> read = tsMicros(readTs);
    if (!channel || !channel->slackChannel || !m_repository || !read)
        co_return;
    // The cursor only moves forward; a read already told needs telling once.
    const std::optional<qint64> cursor = tsMicros(channel->slackChannel->lastRead);
    if (cursor && *read <= *cursor && !channelHasUnread(*channel))
        co_return;
    const bool forward = !cursor || *read > *cursor;
    ChannelsByTeam next = channels();
    for (QList<MessageChannelEntity> &team : next) {
        for (MessageChannelEntity &held : team) {
            if (!held.slackChannel || held.slackChannel->id != channelId)
                continue;
            if (forward)
                held.slackChannel->lastRead = readTs;
            held.slackChannel->unreadCount = 0;
            held.slackChannel->unreadCountDisplay = 0;
        }
    }
    setState(state::AsyncValue<ChannelsByTeam>::data(std::move(next)));
    // The list shows the conversation read at once; the backend and Slack hear of it a
    // second after the last read of that conversation, so reading one message after
    // another sends one mark. Only the newest pending mark of a conversation is sent.
    const QString told = forward ? readTs : *channel->slackChannel->lastRead;
    const quint64 generation = ++m_pendingMarks[channelId];
    const std::weak_ptr<MessageChannelListController> weak =
        std::static_pointer_cast<MessageChannelListController>(shared_from_this());
    auto waiting = QCoro::sleepFor(kReadMarkDelay);
    co_await waiting;
    // Nothing is sent for a container that went while the mark waited.
    const std::shared_ptr<MessageChannelListController> self = weak.lock();
    if (!self || !self->mounted() || self->m_pendingMarks.value(channelId) != generation)
        co_return;
    self->m_pendingMarks.remove(channelId);
    const QString userId = self->m_isRealUser ? chatSignedInUserId(self->ref().container()) : QString();
    const std::shared_ptr<MessageRepository> repository = self->m_repository;
    auto marking = repository->markRead(channelId, told, channel->teamId, userId);
    const UnitResult marked = co_await marking;
    if (marked.isFailure())
        qCInfo(lcChannelList) << "a read mark did not reach the service";
}

void MessageChannelListController::bumpUnread(const QString &channelId, const QString &ts)
{
    qint64 micros = 0;
    try {
        micros = slackTsMicros(ts);
    } catch (const std::exception &) {
        return;
    }
    const QDateTime at = localDateTimeAtMicros(micros);
    ChannelsByTeam next = channels();
    bool changed = false;
    for (QList<MessageChannelEntity> &team : next) {
        for (MessageChannelEntity &held : team) {
            if (!held.slackChannel || held.slackChannel->id != channelId)
                continue;
            SlackMessageChannelEntity &channel = *held.slackChannel;
            // Known already: the same message told twice, or an older one.
            if (channel.lastUpdated && at <= *channel.lastUpdated)
                continue;
            qint64 readMicros = 0;
            try {
                readMicros = channel.lastRead ? slackTsMicros(*channel.lastRead) : 0;
            } catch (const std::exception &) {
                readMicros = 0;
            }
            const qint64 count = micros > readMicros ? 1 : 0;
            channel.lastUpdated = at;
            channel.unreadCount = count;
            channel.unreadCountDisplay = count;
            changed = true;
        }
    }
    if (changed)
        setState(state::AsyncValue<ChannelsByTeam>::data(std::move(next)));
}

void MessageChannelListController::applyRemoteReadCursor(const QString &channelId, const QString &readTs, bool unread)
{
    ChannelsByTeam next = channels();
    bool changed = false;
    for (QList<MessageChannelEntity> &team : next) {
        for (MessageChannelEntity &held : team) {
            if (!held.slackChannel || held.slackChannel->id != channelId)
                continue;
            held.slackChannel->lastRead = readTs;
            held.slackChannel->unreadCount = unread ? 1 : 0;
            held.slackChannel->unreadCountDisplay = unread ? 1 : 0;
            changed = true;
        }
    }
    if (changed)
        setState(state::AsyncValue<ChannelsByTeam>::data(std::move(next)));
}

} // namespace quorin
