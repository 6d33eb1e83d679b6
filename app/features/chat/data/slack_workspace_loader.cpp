#include "app/features/chat/data/slack_workspace_loader.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/record/record_fields.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_ts.h"

#include <QDebug>
#include <QJsonArray>

#include <memory>
#include <vector>

namespace quorin {

namespace {

QJsonArray arrayAt(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    return record::arrayFrom(value, key);
}

QList<MessageEmojiEntity> emojisOf(const QJsonObject &answer, bool dropBad)
{
    QList<MessageEmojiEntity> emojis;
    const QJsonObject entries = answer.value(QStringLiteral("emoji")).toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        try {
            emojis.append(MessageEmojiEntity{slackMessagEmojiEntityFromJson(
                QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("url"), it.value()}})});
        } catch (const Error &) {
            if (!dropBad)
                throw;
        }
    }
    return emojis;
}

QList<MessageGroupEntity> groupsOf(const QJsonObject &answer, bool dropBad)
{
    QList<MessageGroupEntity> groups;
    for (const QJsonValue &item : arrayAt(answer, QStringLiteral("usergroups"))) {
        try {
            groups.append(MessageGroupEntity{
                slackMessageGroupEntityFromJson(record::objectFrom(item, QStringLiteral("usergroups")))});
        } catch (const Error &) {
            if (!dropBad)
                throw;
        }
    }
    return groups;
}

std::optional<MessageMemberEntity> memberWith(const QList<MessageMemberEntity> &members, const QString &key,
                                              const QString &value)
{
    for (const MessageMemberEntity &member : members) {
        const auto &field = key == QLatin1String("id") ? member.slackMember.id
                                                                              : member.slackMember.name;
        if (field == value)
            return member;
    }
    return std::nullopt;
}

QString displayNameOf(const SlackMessageChannelEntity &channel, const QList<MessageMemberEntity> &members)
{
    if (channel.isIm.value_or(false)) {
        const std::optional<MessageMemberEntity> partner =
            channel.user ? memberWith(members, QStringLiteral("id"), *channel.user) : std::nullopt;
        return partner ? memberDisplayName(*partner).value_or(QString()) : QString();
    }
    if (channel.isMpim.value_or(false)) {
        QStringList names;
        for (const QString &participant : groupDmParticipantNames(channel)) {
            const std::optional<MessageMemberEntity> member = memberWith(members, QStringLiteral("name"), participant);
            const std::optional<QString> shown = member ? memberDisplayName(*member) : std::nullopt;
            names.append(shown ? *shown : QLatin1Char('@') + participant);
        }
        return names.join(QStringLiteral(", "));
    }
    return channel.name.value_or(QString());
}

bool isListed(const SlackMessageChannelEntity &channel)
{
    if (channel.isIm.value_or(false))
        return !channel.isUserDeleted.value_or(false);
    if (channel.isMpim.value_or(false))
        return channel.isOpen.value_or(false) && !channel.isArchived.value_or(false);
    return !channel.isArchived.value_or(false);
}

void appendUnique(QStringList &list, const QString &id)
{
    if (!list.contains(id))
        list.append(id);
}

// Backend IN lists stay short: the ids go in chunks.
constexpr qsizetype kIdsPerQuery = 100;

} // namespace

QStringList groupDmParticipantNames(const SlackMessageChannelEntity &channel)
{
    const QString name = channel.name.value_or(QString());
    if (name.size() < 7)
        return {};
    return name.mid(5, name.size() - 7).split(QStringLiteral("--"), Qt::SkipEmptyParts);
}

SlackWorkspaceLoader::SlackWorkspaceLoader(std::shared_ptr<SlackRequestFrame> frame,
                                           std::shared_ptr<ChatReadStateSource> readState)
    : m_frame(std::move(frame)), m_readState(std::move(readState))
{
}

QCoro::Task<SlackAnswer> SlackWorkspaceLoader::get(SlackAccount account, QString method,
                                                   std::optional<QJsonObject> query)
{
    SlackHeaders headers = formContentHeaders();
    const SlackHeaders auth = slackAuthHeaders(account);
    for (auto it = auth.cbegin(); it != auth.cend(); ++it)
        headers.insert(it.key(), it.value());
    auto sending = m_frame->send(QStringLiteral("GET"), slackMethodUrl(method), query, headers, account);
    SlackAnswer answer = co_await sending;
    co_return answer;
}

QCoro::Task<SlackAnswer> SlackWorkspaceLoader::post(SlackAccount account, QString method)
{
    SlackHeaders headers = jsonContentHeaders();
    const SlackHeaders auth = slackAuthHeaders(account);
    for (auto it = auth.cbegin(); it != auth.cend(); ++it)
        headers.insert(it.key(), it.value());
    auto sending = m_frame->send(QStringLiteral("POST"), slackMethodUrl(method), std::nullopt, headers, account);
    SlackAnswer answer = co_await sending;
    co_return answer;
}

QCoro::Task<TeamDataLoad> SlackWorkspaceLoader::fetchTeamData(QString userId)
{
    TeamDataLoad load;
    for (const SlackAccount &account : m_frame->slackAccounts()) {
        const QString key = account.slackTeamId().value_or(account.email);
        try {
            auto loading = fetchOneTeam(account, userId);
            MessageTeamDataEntity team = co_await loading;
            load.failures.remove(key);
            load.teams.insert(key, std::move(team));
        } catch (...) {
            // Reported for this workspace alone; the next ones still load.
            const QString error = describeException(std::current_exception());
            qWarning().noquote() << "loading the Slack workspace" << key << "failed:" << error;
            load.failures.insert(key, error);
        }
    }
    co_return load;
}

QCoro::Task<MessageTeamDataEntity> SlackWorkspaceLoader::fetchOneTeam(SlackAccount account, QString userId)
{
    const std::optional<QString> teamId = account.slackTeamId();
    if (!teamId)
        throw StateError(QStringLiteral("a Slack account without a workspace"));

    struct Answers {
        SlackAnswer team, emoji, users, groups, profile, auth;
        QList<SlackMessageChannelEntity> channels;
    };
    auto answers = std::make_shared<Answers>();
    const auto into = [](QCoro::Task<SlackAnswer> call, std::shared_ptr<Answers> keep, SlackAnswer Answers::*slot) -> QCoro::Task<> {
        SlackAnswer answer = co_await std::move(call);
        (*keep).*slot = std::move(answer);
    };
    const auto channelsInto = [](QCoro::Task<QList<SlackMessageChannelEntity>> call, std::shared_ptr<Answers> keep) -> QCoro::Task<> {
        QList<SlackMessageChannelEntity> channels = co_await std::move(call);
        keep->channels = std::move(channels);
    };
    std::vector<QCoro::Task<>> running;
    running.push_back(into(post(account, QStringLiteral("team.info")), answers, &Answers::team));
    running.push_back(into(get(account, QStringLiteral("emoji.list"), std::nullopt), answers, &Answers::emoji));
    running.push_back(into(get(account, QStringLiteral("users.list"),
                               QJsonObject{{QStringLiteral("team_id"), *teamId}, {QStringLiteral("limit"), QStringLiteral("200")}}),
                           answers, &Answers::users));
    running.push_back(into(get(account, QStringLiteral("usergroups.list"),
                               QJsonObject{{QStringLiteral("include_users"), QStringLiteral("true")}}),
                           answers, &Answers::groups));
    running.push_back(into(get(account, QStringLiteral("users.profile.get"), std::nullopt), answers, &Answers::profile));
    running.push_back(into(post(account, QStringLiteral("auth.test")), answers, &Answers::auth));
    running.push_back(channelsInto(fetchConversations(account, std::nullopt), answers));
    auto waiting = awaitAll(std::move(running));
    co_await waiting;

    const QJsonValue teamJson = answers->team.object().value(QStringLiteral("team"));
    if (!teamJson.isObject())
        throw FormatError(QStringLiteral("Slack gave no workspace for %1").arg(*teamId));
    MessageTeamEntity team;
    team.slackTeam = slackMessageTeamEntityFromJson(teamJson.toObject());
    const QList<MessageEmojiEntity> emojis = emojisOf(answers->emoji.object(), false);
    QList<MessageMemberEntity> members;
    for (const QJsonValue &item : arrayAt(answers->users.object(), QStringLiteral("members"))) {
        const SlackMessageMemberEntity member = slackMessageMemberEntityFromJson(record::objectFrom(item, QStringLiteral("members")));
        if (!member.isRestricted.value_or(false) && !member.isUltraRestricted.value_or(false))
            members.append(MessageMemberEntity{member});
    }
    const QList<MessageGroupEntity> groups = groupsOf(answers->groups.object(), false);
    const QJsonObject authTest = answers->auth.object();
    const MessageMemberEntity me{slackMessageMemberEntityFromJson(
        QJsonObject{{QStringLiteral("id"), authTest.value(QStringLiteral("user_id"))},
                    {QStringLiteral("name"), authTest.value(QStringLiteral("user"))},
                    {QStringLiteral("profile"), answers->profile.object().value(QStringLiteral("profile"))}})};

    QStringList channelIds;
    for (const SlackMessageChannelEntity &channel : answers->channels) {
        if (channel.id)
            channelIds.append(*channel.id);
    }
    QList<MessageUnreadEntity> unreadRows;
    QList<MessageChannelLastEntity> lastRows;
    for (qsizetype from = 0; from < channelIds.size(); from += kIdsPerQuery) {
        const QStringList chunk = channelIds.mid(from, kIdsPerQuery);
        auto unreadReading = m_readState->unreadRows(userId, *teamId, chunk);
        auto lastReading = m_readState->lastMessageRows(*teamId, chunk);
        const QList<MessageUnreadEntity> unread = co_await unreadReading;
        const QList<MessageChannelLastEntity> last = co_await lastReading;
        unreadRows += unread;
        lastRows += last;
    }

    QList<SlackMessageChannelEntity> kept;
    for (const SlackMessageChannelEntity &channel : answers->channels) {
        if (isListed(channel))
            kept.append(channel);
    }

    // Direct-message partners and group participants missing from the member list.
    QStringList lookups;
    QStringList groupIds;
    for (const SlackMessageChannelEntity &channel : kept) {
        if (channel.isMpim.value_or(false) && channel.id) {
            for (const QString &participant : groupDmParticipantNames(channel)) {
                if (!memberWith(members, QStringLiteral("name"), participant)) {
                    groupIds.append(*channel.id);
                    break;
                }
            }
        }
    }
    if (!groupIds.isEmpty()) {
        auto listing = fetchConversationMembers(groupIds, *teamId);
        const QStringList ids = co_await listing;
        for (const QString &id : ids)
            appendUnique(lookups, id);
    }
    for (const SlackMessageChannelEntity &channel : kept) {
        if (channel.isIm.value_or(false) && channel.user)
            appendUnique(lookups, *channel.user);
    }
    lookups.removeIf([&](const QString &id) { return memberWith(members, QStringLiteral("id"), id).has_value(); });
    if (!lookups.isEmpty()) {
        auto fetching = fetchUsersInfo(*teamId, lookups);
        const QList<MessageMemberEntity> found = co_await fetching;
        members += found;
    }

    MessageTeamDataEntity data;
    data.team = team;
    data.me = me;
    data.members = members;
    data.groups = groups;
    data.emojis = emojis;
    for (const SlackMessageChannelEntity &channel : kept) {
        const QString id = channel.id.value_or(QString());
        std::optional<MessageUnreadEntity> unread;
        for (const MessageUnreadEntity &row : unreadRows) {
            if (row.channelId == id) {
                unread = row;
                break;
            }
        }
        std::optional<MessageChannelLastEntity> last;
        for (const MessageChannelLastEntity &row : lastRows) {
            if (row.channelId == id) {
                last = row;
                break;
            }
        }
        const QDateTime lastMessageAt = last ? last->lastMessageCreatedAt
                                             : QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
        const QDateTime lastReadAt = unread ? unread->lastMessageUserReadAt : lastMessageAt;
        const bool isUnread = lastReadAt < lastMessageAt;
        const QString name = displayNameOf(channel, members);
        if (name.isEmpty())
            continue;
        MessageChannelEntity entity;
        entity.slackChannel = channel;
        entity.slackChannel->lastRead = shortestDecimal(lastReadAt.toMSecsSinceEpoch(), 6);
        entity.slackChannel->lastUpdated = lastMessageAt;
        entity.slackChannel->unreadCount = isUnread ? 1 : 0;
        entity.slackChannel->unreadCountDisplay = isUnread ? 1 : 0;
        entity.teamId = team.id();
        if (!me.slackMember.id)
            throw FormatError(QStringLiteral("Slack did not say who is signed in to %1").arg(*teamId));
        entity.meId = *me.slackMember.id;
        entity.customName = name;
        data.channels.append(entity);
    }
    co_return data;
}

QCoro::Task<QList<SlackMessageChannelEntity>> SlackWorkspaceLoader::fetchConversations(SlackAccount account,
                                                                                        std::optional<QString> cursor)
{
    QList<SlackMessageChannelEntity> channels;
    // Pages are read one after the other, as many as Slack offers.
    for (;;) {
        QJsonObject query{{QStringLiteral("types"), QStringLiteral("public_channel,private_channel,mpim,im")},
                          {QStringLiteral("limit"), QStringLiteral("999")},
                          {QStringLiteral("exclude_archived"), QStringLiteral("true")}};
        if (cursor)
            query.insert(QStringLiteral("cursor"), *cursor);
        auto listing = get(account, QStringLiteral("users.conversations"), query);
        const SlackAnswer answer = co_await listing;
        const QJsonObject object = answer.object();
        const QJsonArray page = record::arrayFrom(object.value(QStringLiteral("channels")), QStringLiteral("channels"));
        for (const QJsonValue &item : page)
            channels.append(slackMessageChannelEntityFromJson(record::objectFrom(item, QStringLiteral("channels"))));
        const QString next =
            object.value(QStringLiteral("response_metadata")).toObject().value(QStringLiteral("next_cursor")).toString();
        if (next.isEmpty())
            break;
        cursor = next;
    }
    co_return channels;
}

QCoro::Task<QStringList> SlackWorkspaceLoader::fetchConversationMembers(QStringList channelIds, QString teamId)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    auto answers = std::make_shared<QList<SlackAnswer>>(channelIds.size());
    const auto into = [](QCoro::Task<SlackAnswer> call, std::shared_ptr<QList<SlackAnswer>> keep, qsizetype at) -> QCoro::Task<> {
        SlackAnswer answer = co_await std::move(call);
        (*keep)[at] = std::move(answer);
    };
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < channelIds.size(); ++i)
        running.push_back(into(get(account, QStringLiteral("conversations.members"),
                                   QJsonObject{{QStringLiteral("channel"), channelIds.at(i)}, {QStringLiteral("limit"), 15}}),
                               answers, i));
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    QStringList ids;
    for (const SlackAnswer &answer : *answers) {
        for (const QJsonValue &id : arrayAt(answer.object(), QStringLiteral("members")))
            appendUnique(ids, record::stringFrom(id, QStringLiteral("members")));
    }
    co_return ids;
}

QCoro::Task<QList<MessageMemberEntity>> SlackWorkspaceLoader::fetchUsersInfo(QString teamId, QStringList userIds)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    auto answers = std::make_shared<QList<SlackAnswer>>(userIds.size());
    const auto into = [](QCoro::Task<SlackAnswer> call, std::shared_ptr<QList<SlackAnswer>> keep, qsizetype at) -> QCoro::Task<> {
        SlackAnswer answer = co_await std::move(call);
        (*keep)[at] = std::move(answer);
    };
    constexpr qsizetype kBatch = 4;
    for (qsizetype from = 0; from < userIds.size(); from += kBatch) {
        std::vector<QCoro::Task<>> running;
        for (qsizetype i = from; i < std::min(from + kBatch, userIds.size()); ++i) {
            const QJsonObject query{{QStringLiteral("user"), userIds.at(i)}};
            running.push_back(into(m_frame->retryWhenRateLimited([this, account, query] {
                return get(account, QStringLiteral("users.info"), query);
            }),
                                   answers, i));
        }
        auto waiting = awaitAll(std::move(running));
        co_await waiting;
    }
    QList<MessageMemberEntity> members;
    for (const SlackAnswer &answer : *answers) {
        const QJsonValue user = answer.object().value(QStringLiteral("user"));
        if (user.isUndefined() || user.isNull())
            continue;
        members.append(MessageMemberEntity{slackMessageMemberEntityFromJson(record::objectFrom(user, QStringLiteral("user")))});
    }
    co_return members;
}

QCoro::Task<QList<MessageEmojiEntity>> SlackWorkspaceLoader::fetchSlackEmojis(QString teamId)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    auto listing = m_frame->retryWhenRateLimited([this, account] {
        return get(account, QStringLiteral("emoji.list"), std::nullopt);
    });
    const SlackAnswer answer = co_await listing;
    co_return emojisOf(answer.object(), true);
}

QCoro::Task<QList<MessageGroupEntity>> SlackWorkspaceLoader::fetchSlackUserGroups(QString teamId)
{
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    auto listing = m_frame->retryWhenRateLimited([this, account] {
        return get(account, QStringLiteral("usergroups.list"),
                   QJsonObject{{QStringLiteral("include_users"), QStringLiteral("true")}});
    });
    const SlackAnswer answer = co_await listing;
    co_return groupsOf(answer.object(), true);
}

} // namespace quorin
