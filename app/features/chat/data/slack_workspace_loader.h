#pragma once

#include "app/features/chat/data/message_pages.h"
#include "app/features/chat/data/slack_request_frame.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

// Where the read state of conversations is kept: the backend tables "message_unread"
// and "message_channel_last".
class ChatReadStateSource {
public:
    virtual ~ChatReadStateSource() = default;
    virtual QCoro::Task<QList<MessageUnreadEntity>> unreadRows(QString userId, QString teamId,
                                                               QStringList channelIds) = 0;
    virtual QCoro::Task<QList<MessageChannelLastEntity>> lastMessageRows(QString teamId, QStringList channelIds) = 0;
};

// What loading the connected workspaces gave: each workspace that loaded, and for each
// one that did not, its error, so that one workspace's trouble never hides the others.
struct TeamDataLoad {
    QMap<QString, MessageTeamDataEntity> teams;
    // Workspace id (the account's e-mail address for an account without one) → error text.
    QMap<QString, QString> failures;
};

// The names in a group conversation's name ("mpdm-ann--bob--cid-1" → ann, bob, cid).
QStringList groupDmParticipantNames(const SlackMessageChannelEntity &channel);

// Loads workspaces, their conversations with read state and display names, members,
// user groups and custom emoji from Slack.
class SlackWorkspaceLoader {
public:
    SlackWorkspaceLoader(std::shared_ptr<SlackRequestFrame> frame, std::shared_ptr<ChatReadStateSource> readState);

    // Every connected Slack account, one after the other.
    QCoro::Task<TeamDataLoad> fetchTeamData(QString userId);
    // One account's workspace; throws on a failure.
    QCoro::Task<MessageTeamDataEntity> fetchOneTeam(SlackAccount account, QString userId);
    // Every page of the account's conversations.
    QCoro::Task<QList<SlackMessageChannelEntity>> fetchConversations(SlackAccount account, std::optional<QString> cursor);
    QCoro::Task<QStringList> fetchConversationMembers(QStringList channelIds, QString teamId);
    // Four lookups at a time, each retried while rate limited; in the order of the ids.
    QCoro::Task<QList<MessageMemberEntity>> fetchUsersInfo(QString teamId, QStringList userIds);
    QCoro::Task<QList<MessageEmojiEntity>> fetchSlackEmojis(QString teamId);
    QCoro::Task<QList<MessageGroupEntity>> fetchSlackUserGroups(QString teamId);

private:
    QCoro::Task<SlackAnswer> get(SlackAccount account, QString method, std::optional<QJsonObject> query);
    QCoro::Task<SlackAnswer> post(SlackAccount account, QString method);

    std::shared_ptr<SlackRequestFrame> m_frame;
    std::shared_ptr<ChatReadStateSource> m_readState;
};

} // namespace quorin
