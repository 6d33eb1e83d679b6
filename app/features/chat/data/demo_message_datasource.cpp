/*
 * Serves the chat's data from sample JSON assets, and keeps posts, edits, reactions, deletions,
 * drafts and read marks in memory. The workspace is loaded first and lists the conversations; each
 * history and each thread is read when first needed, and later changes go to those held lists. A
 * message can stand both in its channel's history and in a thread, so the methods that change
 * messages keep both copies alike. Histories run newest first and threads oldest first, with the
 * parent at the head. The cache and save methods do nothing, since memory is already the store.
 */
#include "app/features/chat/data/demo_message_datasource.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_message_writes.h"
#include "app/features/chat/data/slack_ts.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quorin {

namespace {

const QString kAssetFolder = QStringLiteral("assets/mock/chat/");

// Valid JSON whose root is not an object, such as an array, fails in the same way as a syntax
// error; the message names the asset.
QJsonObject parsedObject(const QString &text, const QString &key)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QStringLiteral("the sample chat file %1 is not a JSON object").arg(key));
    return document.object();
}

// A file without a "messages" array gives an empty list, because a missing value converts to an
// empty array.
QList<MessageEntity> messagesOf(const QJsonObject &file)
{
    QList<MessageEntity> messages;
    for (const QJsonValue &value : file.value(QStringLiteral("messages")).toArray())
        messages.append(MessageEntity{slackMessageEntityFromJson(value.toObject())});
    return messages;
}

// The message's ts is optional, and one without a ts matches no text, not even an empty one.
bool hasTs(const MessageEntity &message, const QString &ts) { return message.slackMessage.ts == ts; }

// Works on its own copy of the list and returns it. Adding a user who already reacted, or removing
// one who did not, changes nothing, so a repeated call does no harm. With users {A}, adding B
// gives {A, B} and a count of 2.
QList<MessageReactionEntity> reactionsChanged(QList<MessageReactionEntity> reactions, const QString &name,
                                              const QString &userId, bool add)
{
    for (qsizetype i = 0; i < reactions.size(); ++i) {
        SlackMessageReactionEntity &reaction = reactions[i].slackMessageReaction;
        if (reaction.name != name)
            continue;
        QStringList users = reaction.users.value_or(QStringList());
        if (add == users.contains(userId))
            return reactions;
        if (add)
            users << userId;
        else
            users.removeAll(userId);
        // A reaction exists only while someone holds it, so the last user's removal takes the
        // whole entry out.
        if (users.isEmpty()) {
            reactions.removeAt(i);
            return reactions;
        }
        reaction.users = users;
        // The count is taken afresh from the user list, which also replaces a count from the
        // sample file that differed from it.
        reaction.count = users.size();
        return reactions;
    }
    // Reached when no entry has this name: adding starts one with a single user, removing leaves
    // the list as it was.
    if (add)
        reactions << newReaction(name, 1, {userId});
    return reactions;
}

} // namespace

// The offset is in milliseconds, so it is subtracted before the step to microseconds: 5,000 ms
// become 5,000,000 µs.
QString demoTsForNow()
{
    const qint64 micros = (QDateTime::currentMSecsSinceEpoch() - chatSampleDateOffsetMs()) * 1000;
    return slackTsFromMicros(micros);
}

// Fills m_team and m_conversations from the workspace file once. Methods that need either await
// this first. A file that cannot be parsed throws before anything is stored, so a later call tries
// again.
QCoro::Task<> DemoMessageDatasource::ensureWorkspace()
{
    if (m_loaded)
        co_return;
    const QString key = kAssetFolder + QLatin1String(kTeamId) + QStringLiteral("/workspace.json");
    auto reading = AssetBundle::instance().loadString(key);
    const QString text = co_await reading;
    // Another caller may have finished loading while this one waited for the file. Going on would
    // insert fresh conversations over the held ones and lose their histories and changes.
    if (m_loaded)
        co_return;
    const QJsonObject file = parsedObject(text, key);
    MessageTeamDataEntity team;
    const QJsonObject teamJson = file.value(QStringLiteral("team")).toObject();
    team.team.slackTeam.id = teamJson.value(QStringLiteral("id")).toString();
    team.team.slackTeam.name = teamJson.value(QStringLiteral("name")).toString();
    team.team.slackTeam.domain = teamJson.value(QStringLiteral("domain")).toString();
    QList<MessageMemberEntity> members;
    for (const QJsonValue &value : file.value(QStringLiteral("members")).toArray())
        members.append(MessageMemberEntity{slackMessageMemberEntityFromJson(value.toObject())});
    QList<MessageGroupEntity> groups;
    for (const QJsonValue &value : file.value(QStringLiteral("groups")).toArray())
        groups.append(MessageGroupEntity{slackMessageGroupEntityFromJson(value.toObject())});
    QList<MessageEmojiEntity> emojis;
    for (const QJsonValue &value : file.value(QStringLiteral("emojis")).toArray())
        emojis.append(MessageEmojiEntity{slackMessagEmojiEntityFromJson(value.toObject())});
    const QString meId = file.value(QStringLiteral("me")).toString();
    // Members are read before this point because both the signed-in member and the names of direct
    // messages are looked up among them.
    for (const MessageMemberEntity &member : members) {
        if (member.slackMember.id == meId)
            team.me = member;
    }
    for (const QJsonValue &value : file.value(QStringLiteral("channels")).toArray()) {
        MessageChannelEntity channel;
        channel.slackChannel = slackMessageChannelEntityFromJson(value.toObject());
        // The team id is set here for each channel, whatever the file says.
        channel.slackChannel->teamId = QString::fromLatin1(kTeamId);
        channel.teamId = QString::fromLatin1(kTeamId);
        channel.meId = meId;
        // A direct message is named after the other member, as the Slack loader names it.
        if (channel.slackChannel->isIm.value_or(false)) {
            for (const MessageMemberEntity &member : members) {
                // A member without a profile leaves the conversation without a custom name.
                if (member.slackMember.id == channel.slackChannel->user)
                    channel.customName = member.slackMember.profile ? member.slackMember.profile->realName : std::nullopt;
            }
        } else {
            channel.customName = channel.slackChannel->name;
        }
        team.channels.append(channel);
        // The channel is now held twice: in the team's list, which gives the order, and here,
        // where markRead changes it. The history starts empty and is marked as not loaded.
        m_conversations.insert(channel.slackChannel->id.value_or(QString()), Conversation{channel, {}, false});
    }
    team.members = members;
    team.groups = groups;
    team.emojis = emojis;
    m_team = std::move(team);
    // Set last, and nothing is awaited after the second check above, so other callers see either
    // no workspace or a complete one.
    m_loaded = true;
}

// Returns a pointer to the held conversation, so what callers change there stays. The history file
// is read on the first call for a channel; an id missing from the workspace throws.
QCoro::Task<DemoMessageDatasource::Conversation *> DemoMessageDatasource::conversation(QString channelId)
{
    auto loading = ensureWorkspace();
    co_await loading;
    auto found = m_conversations.find(channelId);
    if (found == m_conversations.end())
        throw StateError(QStringLiteral("no sample conversation %1").arg(channelId));
    if (!found->loaded) {
        const QString key = kAssetFolder + QLatin1String(kTeamId) + QLatin1Char('/') + channelId + QStringLiteral(".json");
        auto reading = AssetBundle::instance().loadString(key);
        const QString text = co_await reading;
        // Looked up again because the container may have changed during the wait, which can
        // invalidate the earlier iterator.
        found = m_conversations.find(channelId);
        // If another caller loaded the history meanwhile, it is kept, since it may already carry
        // posts or reactions.
        if (!found->loaded) {
            found->messages = messagesOf(parsedObject(text, key));
            found->loaded = true;
        }
    }
    co_return &*found;
}

// Returns a pointer to the held list of a thread, parent included, and reads its file on first
// use. A caller that appends through the pointer changes the thread for later readers.
QCoro::Task<QList<MessageEntity> *> DemoMessageDatasource::thread(QString channelId, QString threadTs)
{
    // The id serves as map key and as asset path: channel C1 with ts 5.1 reads
    // threads/C1/5.1.json.
    const QString id = channelId + QLatin1Char('/') + threadTs;
    if (!m_threads.contains(id)) {
        const QString key =
            kAssetFolder + QLatin1String(kTeamId) + QStringLiteral("/threads/") + id + QStringLiteral(".json");
        QList<MessageEntity> replies;
        // A missing file is a normal case, as for a thread begun in this session, and leaves the
        // list empty.
        if (QFile::exists(AssetBundle::instance().filePath(key))) {
            auto reading = AssetBundle::instance().loadString(key);
            const QString text = co_await reading;
            replies = messagesOf(parsedObject(text, key));
        }
        // Checked again after the wait, so that a list another caller stored and perhaps extended
        // is not overwritten.
        if (!m_threads.contains(id)) {
            // A thread started on this device begins with its parent.
            if (replies.isEmpty()) {
                // findMessage looks only at history in memory, so the conversation should be
                // loaded before this. With no parent found, an empty thread is stored.
                if (const MessageEntity *parent = findMessage(channelId, threadTs))
                    replies << *parent;
            }
            m_threads.insert(id, replies);
        }
    }
    co_return &m_threads[id];
}

// Searches the channel's held history and loads nothing, so null can mean an unknown channel, a
// history not yet read or a missing ts. Replies that stand only in a thread are not found. The
// pointer leads into the list and must not be used after the list grows or shrinks.
MessageEntity *DemoMessageDatasource::findMessage(const QString &channelId, const QString &ts)
{
    auto found = m_conversations.find(channelId);
    if (found == m_conversations.end())
        return nullptr;
    for (MessageEntity &message : found->messages) {
        if (hasTs(message, ts))
            return &message;
    }
    return nullptr;
}

// Pages are slices of the held history, and the cursor is the start index as text. If kPageSize
// were 20, a history of 45 messages would give pages from 0, 20 and 40, the last with 5 messages
// and no cursor.
QCoro::Task<MessageFetchResultEntity> DemoMessageDatasource::fetchMessages(MessageChannelEntity channel,
                                                                          std::optional<QString> cursor,
                                                                          std::optional<QString>)
{
    auto finding = conversation(channel.id());
    Conversation *held = co_await finding;
    // A cursor that is not a number converts to 0 and starts again at the first page.
    const int from = cursor ? cursor->toInt() : 0;
    MessageFetchResultEntity page;
    page.channel = held->channel;
    page.messages = held->messages.mid(from, kPageSize);
    // A page that ends exactly at the last message reports no more, so no empty page follows.
    page.hasMore = from + kPageSize < held->messages.size();
    if (page.hasMore)
        page.nextCursor = QString::number(from + kPageSize);
    page.hasRecent = false;
    co_return page;
}

QCoro::Task<> DemoMessageDatasource::cacheMessages(MessageChannelEntity, MessageFetchResultEntity) { co_return; }

// Gives the whole thread, parent first, as one page and ignores the cursor.
QCoro::Task<MessageFetchResultEntity> DemoMessageDatasource::fetchReplies(MessageChannelEntity channel,
                                                                         std::optional<QString>, QString threadTs)
{
    // Loading the conversation first lets thread() find the parent in the history when the thread
    // has no file.
    auto finding = conversation(channel.id());
    Conversation *held = co_await finding;
    auto reading = thread(channel.id(), threadTs);
    QList<MessageEntity> *replies = co_await reading;
    MessageFetchResultEntity page;
    page.channel = held->channel;
    page.messages = *replies;
    page.hasMore = false;
    co_return page;
}

QCoro::Task<> DemoMessageDatasource::cacheReplies(MessageChannelEntity, MessageFetchResultEntity, QString) { co_return; }

// Ignores both arguments and builds the one sample team. It reads the history of each listed
// conversation, because the newest message is needed to date it.
QCoro::Task<TeamDataLoad> DemoMessageDatasource::loadTeamData(QString, QList<MessageChannelEntity>)
{
    auto loading = ensureWorkspace();
    co_await loading;
    TeamDataLoad load;
    // The list is rebuilt on a copy, so m_team keeps its own channels while the loop walks them.
    MessageTeamDataEntity team = m_team;
    // The read state as this session left it, each conversation last updated by its newest
    // message, as the Slack loader dates them.
    team.channels.clear();
    for (const MessageChannelEntity &listed : m_team.channels) {
        auto finding = conversation(listed.slackChannel->id.value_or(QString()));
        Conversation *held = co_await finding;
        MessageChannelEntity channel = held->channel;
        // The first message is the newest. The date goes on the copy only, so a later load dates
        // the conversation by whichever message is newest then. A date already present is kept.
        if (!channel.slackChannel->lastUpdated && !held->messages.isEmpty() && held->messages.first().slackMessage.ts)
            channel.slackChannel->lastUpdated = localDateTimeAtMicros(slackTsMicros(*held->messages.first().slackMessage.ts));
        team.channels.append(channel);
    }
    load.teams.insert(m_team.team.id(), team);
    co_return load;
}

QCoro::Task<> DemoMessageDatasource::cacheTeamData(TeamDataToCache) { co_return; }

QCoro::Task<std::optional<QList<MessageEmojiEntity>>> DemoMessageDatasource::fetchEmojis(QStringList, QString)
{
    auto loading = ensureWorkspace();
    co_await loading;
    co_return m_team.emojis;
}

QCoro::Task<> DemoMessageDatasource::saveEmojis(QList<MessageEmojiEntity>, QString) { co_return; }

QCoro::Task<std::optional<QList<MessageGroupEntity>>> DemoMessageDatasource::fetchGroups(QStringList, QString)
{
    auto loading = ensureWorkspace();
    co_await loading;
    co_return m_team.groups;
}

QCoro::Task<> DemoMessageDatasource::saveGroups(QList<MessageGroupEntity>, QString) { co_return; }

// Returns matches in the workspace's order, not that of the ids, and leaves unknown ids out. The
// result is a list even when nothing matched, never an empty optional.
QCoro::Task<std::optional<QList<MessageMemberEntity>>> DemoMessageDatasource::fetchMembers(QString, QStringList ids)
{
    auto loading = ensureWorkspace();
    co_await loading;
    QList<MessageMemberEntity> found;
    for (const MessageMemberEntity &member : m_team.members.value_or(QList<MessageMemberEntity>())) {
        if (ids.contains(member.slackMember.id.value_or(QString())))
            found << member;
    }
    co_return found;
}

QCoro::Task<> DemoMessageDatasource::saveMembers(QList<MessageMemberEntity>, QString) { co_return; }

QCoro::Task<std::optional<QList<MessageEmojiEntity>>> DemoMessageDatasource::loadCachedEmojis(QString)
{
    auto loading = ensureWorkspace();
    co_await loading;
    co_return m_team.emojis;
}

// Matches any part of the display name or the real name without regard to case, so "an" finds
// "Dana". An empty query finds all members.
QCoro::Task<std::optional<QList<MessageMemberEntity>>> DemoMessageDatasource::loadCachedMembers(QString query, QString)
{
    auto loading = ensureWorkspace();
    co_await loading;
    QList<MessageMemberEntity> found;
    for (const MessageMemberEntity &member : m_team.members.value_or(QList<MessageMemberEntity>())) {
        const QString name = memberDisplayName(member).value_or(QString());
        const QString real = member.slackMember.profile ? member.slackMember.profile->realName.value_or(QString()) : QString();
        if (name.contains(query, Qt::CaseInsensitive) || real.contains(query, Qt::CaseInsensitive))
            found << member;
    }
    co_return found;
}

// Searches the handle alone; a group without one is treated as having an empty handle.
QCoro::Task<std::optional<QList<MessageGroupEntity>>> DemoMessageDatasource::loadCachedGroups(QString query, QString)
{
    auto loading = ensureWorkspace();
    co_await loading;
    QList<MessageGroupEntity> found;
    for (const MessageGroupEntity &group : m_team.groups.value_or(QList<MessageGroupEntity>())) {
        if (group.slackGroup.handle.value_or(QString()).contains(query, Qt::CaseInsensitive))
            found << group;
    }
    co_return found;
}

QCoro::Task<> DemoMessageDatasource::storeDraft(ChatDraftEntity draft)
{
    // One draft is held per team, channel and thread, and a newer one replaces it. A draft outside
    // a thread uses the word "null" as its last part, as in "T-C-null".
    m_drafts.insert(draft.teamId + QLatin1Char('-') + draft.channelId + QLatin1Char('-')
                        + draft.threadId.value_or(QStringLiteral("null")),
                    draft);
    co_return;
}

QCoro::Task<std::optional<ChatDraftEntity>> DemoMessageDatasource::loadDraft(QString teamId, QString channelId,
                                                                             std::optional<QString> threadId)
{
    // The key must be built exactly as in storeDraft, or stored drafts are not found.
    const auto found =
        m_drafts.constFind(teamId + QLatin1Char('-') + channelId + QLatin1Char('-') + threadId.value_or(QStringLiteral("null")));
    co_return found == m_drafts.cend() ? std::nullopt : std::optional<ChatDraftEntity>(*found);
}

QCoro::Task<> DemoMessageDatasource::connectRealtime(QString) { co_return; }

// The url is the asset path of a sample file. A path with ".." is refused even if it begins with
// the sample folder, since it could lead out of it.
QCoro::Task<QByteArray> DemoMessageDatasource::downloadFile(QString url, QString)
{
    // Only the sample files ship with the program; nothing is fetched from anywhere.
    if (!url.startsWith(kAssetFolder) || url.contains(QStringLiteral("..")))
        throw StateError(QStringLiteral("not a sample chat file"));
    QFile file(AssetBundle::instance().filePath(url));
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("the sample chat file cannot be read"));
    co_return file.readAll();
}

// Keeps the name, size and content type under a new id, but not the bytes. Sending the file to a
// conversation is a second step, sendFiles, which looks the id up.
QCoro::Task<std::optional<SlackUploadedFile>> DemoMessageDatasource::uploadFile(QString fileName, QByteArray content, QString)
{
    if (content.isEmpty() || fileName.isEmpty())
        co_return std::nullopt;
    // The counter rises before use, so ids run FDEMO1, FDEMO2 and do not repeat within this
    // object.
    const QString id = QStringLiteral("FDEMO%1").arg(++m_uploadCount);
    m_uploads.insert(id, Upload{fileName, content.size(), uploadContentType(fileName, content)});
    co_return SlackUploadedFile{id, fileName};
}

// Turns ids from uploadFile into file entries and posts one message that carries them all. Unknown
// ids are passed over, and if none is known, nothing is posted and the list comes back empty.
QCoro::Task<QList<MessageFileEntity>> DemoMessageDatasource::sendFiles(QString channelId, QList<SlackUploadedFile> files,
                                                                       MessageEntity message, QString teamId,
                                                                       std::optional<QString> threadTs)
{
    QList<MessageFileEntity> shared;
    for (const SlackUploadedFile &file : files) {
        const auto upload = m_uploads.constFind(file.fileId);
        if (upload == m_uploads.cend())
            continue;
        SlackMessageFileEntity slack;
        slack.id = file.fileId;
        slack.name = upload->name;
        // The title is the caller's, while name, type and size come from the upload.
        slack.title = file.title;
        slack.mimetype = upload->contentType;
        slack.size = upload->size;
        slack.user = message.slackMessage.user;
        shared << MessageFileEntity{slack};
    }
    if (shared.isEmpty())
        co_return shared;
    QList<SlackMessageFileEntity> carried;
    for (const MessageFileEntity &file : shared)
        carried << file.slackMessageFile;
    message.slackMessage.files = carried;
    // postMessage reads only the id of the channel it is given, so a bare entity is enough.
    MessageChannelEntity conversation;
    conversation.slackChannel.emplace();
    conversation.slackChannel->id = channelId;
    conversation.teamId = teamId;
    auto posting = postMessage(conversation, false, message, threadTs);
    co_await posting;
    co_return shared;
}

// Takes one of three ways: an edit of a held message, a new message in the history, or a reply in
// a thread. Each returns the message as stored, which the caller should use in place of the one it
// passed.
QCoro::Task<std::optional<MessageEntity>> DemoMessageDatasource::postMessage(MessageChannelEntity channel, bool edit,
                                                                              MessageEntity message,
                                                                              std::optional<QString> threadTs)
{
    // Slack refuses a text longer than its limit ("msg_too_long"); so does the sample.
    if (message.slackMessage.text.value_or(QString()).size() > kMaxTextLength)
        throw StateError(QStringLiteral("msg_too_long"));
    auto finding = conversation(channel.id());
    Conversation *held = co_await finding;
    MessageEntity stored = message;
    // The stored message counts as sent, so the mark of a local temporary message is taken off.
    stored.slackMessage.isLocalTempMessage = std::nullopt;
    if (edit) {
        // The text changes wherever the message stands: in the history, and in its thread
        // (a reply, or a parent heading its thread); its reactions and replies stay.
        const QString ts = message.slackMessage.ts.value_or(QString());
        bool found = false;
        const auto change = [&](MessageEntity &shown) {
            if (!hasTs(shown, ts))
                return;
            MessageEntity edited = shown;
            edited.slackMessage.text = stored.slackMessage.text;
            edited.slackMessage.blocks = stored.slackMessage.blocks;
            edited.slackMessage.isLocalTempMessage = std::nullopt;
            shown = edited;
            // The caller gets the full edited message, not just the fields it sent. Text and
            // blocks are the same as before this assignment, so a second copy found later receives
            // the same edit.
            stored = edited;
            found = true;
        };
        std::for_each(held->messages.begin(), held->messages.end(), change);
        for (QList<MessageEntity> &replies : m_threads)
            std::for_each(replies.begin(), replies.end(), change);
        // Slack's answer for a message it does not hold.
        if (!found)
            throw StateError(QStringLiteral("message_not_found"));
        co_return stored;
    }
    // Only new messages get a fresh ts, replacing any the caller had set; an edit needs the old
    // one to find its message.
    stored.slackMessage.ts = demoTsForNow();
    if (!threadTs) {
        // The history runs newest first, so the new message goes to the front, where paging and
        // loadTeamData expect it.
        held->messages.prepend(stored);
        co_return stored;
    }
    // Fetched before the reply is added, so a thread without a file first gets its parent at the
    // head.
    auto reading = thread(channel.id(), *threadTs);
    QList<MessageEntity> *replies = co_await reading;
    stored.slackMessage.threadTs = *threadTs;
    replies->append(stored);
    // The parent's summary follows the new reply. With 2 replies by A, a reply from B makes the
    // count 3 and the users {A, B}. A parent not in the history is passed over, and the reply
    // stays stored.
    if (MessageEntity *parent = findMessage(channel.id(), *threadTs)) {
        QStringList users = messageReplyUsers(*parent);
        if (const std::optional<QString> &author = stored.slackMessage.user; author && !users.contains(*author))
            users << *author;
        *parent = copyMessageWith(*parent, MessageCopy{.replyCount = parent->slackMessage.replyCount.value_or(0) + 1,
                                                       .latestReply = stored.slackMessage.ts,
                                                       .replyUsersCount = users.size(),
                                                       .replyUsers = users});
        // A parent carries its own ts as thread ts, which marks it as the head of a thread.
        parent->slackMessage.threadTs = *threadTs;
        // The head of the thread is a separate copy of the parent and has to be refreshed. The
        // check protects a list that begins with something other than the parent.
        if (!replies->isEmpty() && hasTs(replies->first(), *threadTs))
            replies->first() = *parent;
    }
    co_return stored;
}

// Removes the message from the history and from the threads held in memory, then brings the
// parents of shortened threads up to date. The answer is true even when no message had this ts.
QCoro::Task<bool> DemoMessageDatasource::deleteMessage(QString channelId, QString ts, QString)
{
    auto finding = conversation(channelId);
    Conversation *held = co_await finding;
    held->messages.removeIf([&](const MessageEntity &message) { return hasTs(message, ts); });
    for (QList<MessageEntity> &replies : m_threads) {
        // Has to be worked out before the removal, since afterwards nothing shows which thread
        // held the message.
        const bool heldHere = std::any_of(replies.cbegin(), replies.cend(), [&](const MessageEntity &m) { return hasTs(m, ts); });
        replies.removeIf([&](const MessageEntity &message) { return hasTs(message, ts); });
        if (!heldHere || replies.isEmpty() || !replies.first().slackMessage.ts)
            continue;
        // A reply went: its parent counts the replies that remain.
        const QString threadTs = *replies.first().slackMessage.ts;
        // When the parent itself was deleted, the first entry left is a reply. Unless that reply
        // also stands in the history, this lookup gives null and no counts are written.
        MessageEntity *parent = findMessage(channelId, threadTs);
        if (!parent || !hasTs(*parent, threadTs) || threadTs == ts)
            continue;
        // Authors are collected again from the replies left, each once and without the parent.
        // With replies by A, B and A, deleting B's leaves a count of 2 and the users {A}.
        QStringList users;
        for (const MessageEntity &reply : replies.mid(1)) {
            if (reply.slackMessage.user && !users.contains(*reply.slackMessage.user))
                users << *reply.slackMessage.user;
        }
        // The list includes the parent, hence one less.
        const qint64 remaining = replies.size() - 1;
        *parent = copyMessageWith(*parent, MessageCopy{.replyCount = remaining,
                                                       .latestReply = remaining > 0 ? replies.last().slackMessage.ts
                                                                                    : std::nullopt,
                                                       .replyUsersCount = users.size(),
                                                       .replyUsers = users});
        // Cleared on the message directly, so the time of the deleted reply cannot remain,
        // whatever the copy does with an empty value.
        if (remaining == 0)
            parent->slackMessage.latestReply = std::nullopt;
        // The history's parent was changed above; its copy at the head of the thread must match
        // it.
        replies.first() = *parent;
    }
    co_return true;
}

QCoro::Task<bool> DemoMessageDatasource::addReaction(QString channelId, QString name, QString ts, QString)
{
    auto changing = changeReaction(std::move(channelId), std::move(name), std::move(ts), true);
    co_return co_await changing;
}

QCoro::Task<bool> DemoMessageDatasource::removeReaction(QString channelId, QString name, QString ts, QString)
{
    auto changing = changeReaction(std::move(channelId), std::move(name), std::move(ts), false);
    co_return co_await changing;
}

// Adds or removes the signed-in member's reaction on each held copy of the message. The result
// tells whether the message was found, not whether the reaction changed: adding one that is
// already there still gives true.
QCoro::Task<bool> DemoMessageDatasource::changeReaction(QString channelId, QString name, QString ts, bool add)
{
    auto finding = conversation(channelId);
    Conversation *held = co_await finding;
    const QString me = held->channel.meId;
    bool found = false;
    auto change = [&](MessageEntity &message) {
        if (!hasTs(message, ts))
            return;
        message = copyMessageWith(message, MessageCopy{.reactions = reactionsChanged(messageReactions(message), name, me, add)});
        found = true;
    };
    std::for_each(held->messages.begin(), held->messages.end(), change);
    for (QList<MessageEntity> &replies : m_threads)
        std::for_each(replies.begin(), replies.end(), change);
    co_return found;
}

// Changes the conversation held in m_conversations, from which loadTeamData takes the read state.
// The history is not loaded for this, and an unknown channel is ignored without an error.
QCoro::Task<> DemoMessageDatasource::markRead(QString channelId, QString readTs, QString, QString)
{
    auto loading = ensureWorkspace();
    co_await loading;
    auto found = m_conversations.find(channelId);
    if (found == m_conversations.end() || !found->channel.slackChannel)
        co_return;
    found->channel.slackChannel->lastRead = readTs;
    found->channel.slackChannel->unreadCount = 0;
    found->channel.slackChannel->unreadCountDisplay = 0;
}

// Passes the request to m_accounts, and throws if this object was given none.
QCoro::Task<SlackAccount> DemoMessageDatasource::connectAccount()
{
    if (!m_accounts)
        throw StateError(QStringLiteral("no account can be connected here"));
    auto connecting = m_accounts->connectAccount();
    SlackAccount account = co_await connecting;
    co_return account;
}

// Puts a message at the front of the held history as its newest. Threads are left alone, and a
// message for an unknown conversation is dropped.
void DemoMessageDatasource::addIncoming(const QString &channelId, const MessageEntity &message)
{
    auto found = m_conversations.find(channelId);
    if (found != m_conversations.end())
        found->messages.prepend(message);
}

} // namespace quorin
