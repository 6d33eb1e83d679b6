/*
 * Makes the small mails, conversations, messages and members that the inbox tests hand to the code
 * under test. The Slack entities are read from JSON objects, and what that JSON does not hold,
 * such as the page token or the custom name, is set on the entity afterwards. The pieces fit
 * together by their ids: a message comes from U2 unless told otherwise, and membersCache() knows
 * U2 as well as kMe, the member that conversations carry as their own.
 */
#pragma once

// Small mails, Slack messages, conversations and members for the inbox tests.

#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/inbox/data/inbox_entity.h"
#include "tests/features/mail/mail_fixtures.h"

#include <QJsonArray>
#include <QJsonObject>

namespace inbox_test {

inline constexpr char kAccount[] = "ann@example.com";
inline constexpr char kTeam[] = "T1";
inline constexpr char kMe[] = "UME";

// A Gmail inbox mail of the account, received at `date` (RFC 2822), with the page token.
inline quorin::MailEntity mail(const QString &id, const QString &date, const QStringList &labels = {"INBOX"},
                               std::optional<QString> pageToken = std::nullopt, const QString &account = kAccount,
                               const QString &subject = QStringLiteral("Hello"))
{
    // The thread id is made from the message id, so mails with different ids never share a thread:
    // m1 lies in t-m1.
    quorin::MailEntity entry = mail_test::gmailEntry(
        mail_test::gmailMessage(id, {{"Subject", subject}, {"From", "Bo <bo@example.com>"}, {"Date", date}}, labels,
                                QStringLiteral("t-") + id),
        {}, account);
    entry.pageToken = std::move(pageToken);
    return entry;
}

inline quorin::MessageChannelEntity conversation(const QString &id, bool im, const QString &team = kTeam)
{
    quorin::MessageChannelEntity channel;
    channel.slackChannel = quorin::slackMessageChannelEntityFromJson(
        QJsonObject{{"id", id}, {"name", im ? QString() : id}, {"is_im", im}, {"is_channel", !im}, {"is_member", true}});
    channel.teamId = team;
    channel.meId = kMe;
    channel.customName = im ? QStringLiteral("Bo") : id;
    return channel;
}

// A message of `user` in the conversation at the Unix time, in the text.
inline quorin::MessageEntity message(const QString &channel, qint64 unixSeconds, const QString &text,
                                     const QString &user = QStringLiteral("U2"),
                                     std::optional<QString> pageToken = std::nullopt)
{
    quorin::MessageEntity entity;
    // The ts is the whole second with a fixed fraction: 1757500000 gives 1757500000.000100. Two
    // messages of one second therefore have the same ts, whatever their conversation. The team is
    // kTeam here even when the conversation was made for another one.
    entity.slackMessage = quorin::slackMessageEntityFromJson(QJsonObject{
        {"type", "message"}, {"user", user}, {"text", text}, {"team", kTeam}, {"channel", channel},
        {"ts", QString(QString::number(unixSeconds) + QStringLiteral(".000100"))}});
    entity.pageToken = std::move(pageToken);
    return entity;
}

inline std::shared_ptr<quorin::ChatWorkspaceCache> membersCache()
{
    auto cache = std::make_shared<quorin::ChatWorkspaceCache>();
    QList<quorin::MessageMemberEntity> members;
    // The pairs deduce to const char pointers, so ids of different lengths still form one list
    // type.
    for (const auto &[id, name] : {std::pair{"U2", "Bo"}, std::pair{kMe, "Ann"}})
        members.append(quorin::MessageMemberEntity{quorin::slackMessageMemberEntityFromJson(
            QJsonObject{{"id", id}, {"name", name}, {"real_name", name}, {"profile", QJsonObject{{"display_name", name}}}})});
    cache->appendMembers(members);
    return cache;
}

} // namespace inbox_test
