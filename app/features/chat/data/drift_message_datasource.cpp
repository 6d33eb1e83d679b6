/*
 * Keeps a workspace's messages, conversations, members, groups, emojis, teams and drafts in the
 * local database. Entities are written as compact JSON text in a value column, beside plain
 * columns used for lookup, and reads parse that text back; drafts have real columns instead. The
 * repository's operations at the end forward to the read and write methods above them, which build
 * keys and rows with the helpers at the top and then await the database. Reader and writer of a
 * kind must derive the same key, since nothing else links them. Conversation and thread pages are
 * cache entries of their own, apart from the workspace rows.
 */
#include "app/features/chat/data/drift_message_datasource.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/db/app_database.h"
#include "app/features/chat/data/message_accessors.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace quorin {

namespace {

// Well under SQLite's limit on bound parameters of one statement (250,000 in Debian's
// build, 32,766 by default, 999 in older ones), so a long id list never fails the read.
constexpr qsizetype kIdsPerQuery = 500;

// The inverse of objectOf(). Qt writes JSON as UTF-8 bytes, so decoding them as UTF-8 keeps
// non-ASCII names and message text intact.
QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// `table` only labels the error; readPage() passes a cache key there. Since it throws, one
// unreadable row makes the whole read that meets it fail instead of being left out of the result.
QJsonObject objectOf(const QString &text, const QString &table)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Both tests are needed: text such as "[]" parses without an error and yet holds no object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(QStringLiteral("A stored row of %1 is not a JSON object").arg(table));
    return document.object();
}

// Used for reading and writing alike, so changing the format would leave the pages already stored
// unreachable. A conversation "C1" gives "message_list_C1".
QString pageKey(const MessageChannelEntity &channel)
{
    return QStringLiteral("message_list_") + channel.id();
}

// The thread's ts is part of the key, so each thread of a conversation has its own page and none
// takes the place of the conversation's. Conversation "C1" with thread "17.5" gives
// "message_list_reply_C1_17.5".
QString replyPageKey(const MessageChannelEntity &channel, const QString &threadTs)
{
    return QStringLiteral("message_list_reply_") + channel.id() + QLatin1Char('_') + threadTs;
}

// The workspace comes from the conversation itself, while the other row builders are told it by
// the caller. readTeamData() relies on this id being built from the same two values that the JSON
// holds.
db::MessageChannelModelCompanion channelRow(const MessageChannelEntity &channel)
{
    db::MessageChannelModelCompanion row;
    row.id = chatRowKey(channel.teamId, channel.id());
    row.teamId = channel.teamId;
    row.value = compact(messageChannelEntityToJson(channel));
    return row;
}

// The name column holds the display name as it was when the row was built. It is what
// searchCachedMembers() matches, so a change of memberDisplayName() reaches the search only once
// the member is saved again.
db::MessageMemberModelCompanion memberRow(const MessageMemberEntity &member, const QString &teamId)
{
    db::MessageMemberModelCompanion row;
    row.id = chatRowKey(teamId, member.id());
    row.teamId = teamId;
    row.value = compact(messageMemberEntityToJson(member));
    row.name = memberDisplayName(member);
    return row;
}

// The handle goes into the name column because searchCachedGroups() matches against that column
// and cannot look inside the JSON.
db::MessageGroupModelCompanion groupRow(const MessageGroupEntity &group, const QString &teamId)
{
    db::MessageGroupModelCompanion row;
    row.id = chatRowKey(teamId, group.id());
    row.teamId = teamId;
    row.value = compact(messageGroupEntityToJson(group));
    row.name = group.slackGroup.handle;
    return row;
}

db::MessageEmojiModelCompanion emojiRow(const MessageEmojiEntity &emoji, const QString &teamId)
{
    db::MessageEmojiModelCompanion row;
    row.id = chatRowKey(teamId, emoji.id());
    row.teamId = teamId;
    row.value = compact(messageEmojiEntityToJson(emoji));
    row.name = std::optional<QString>(emoji.slackEmoji.name);
    return row;
}

// Row appears only in the return type and cannot be deduced, so callers name Record and Row and
// leave Build to the compiler. `build` is called with a record and the workspace id, and the order
// of the records is kept.
template<typename Record, typename Row, typename Build>
QList<Row> rowsOf(const QList<Record> &records, const QString &teamId, Build build)
{
    QList<Row> rows;
    rows.reserve(records.size());
    for (const Record &record : records)
        rows.append(build(record, teamId));
    return rows;
}

// The map's key is the workspace id given to every record of its list: {T1: [a, b], T2: [c]}
// becomes three rows, a and b under T1 and c under T2.
template<typename Record, typename Row, typename Build>
QList<Row> rowsOfMap(const QMap<QString, QList<Record>> &byTeam, Build build)
{
    QList<Row> rows;
    for (auto it = byTeam.cbegin(); it != byTeam.cend(); ++it)
        rows.append(rowsOf<Record, Row>(it.value(), it.key(), build));
    return rows;
}

// Turns plain ids into the row ids the builders above write; asking for "C1" without this step
// would miss the row stored as "T1-C1".
QStringList rowKeys(const QString &teamId, const QStringList &ids)
{
    QStringList keys;
    keys.reserve(ids.size());
    for (const QString &id : ids)
        keys.append(chatRowKey(teamId, id));
    return keys;
}

// Reads in slices of kIdsPerQuery, one after the other: 1,200 keys take three queries of 500, 500
// and 200. No keys means no query and an empty result. The keys are taken by value because the
// coroutine still needs them after it suspends; `database` is a reference and has to outlive the
// task.
template<typename Table>
QCoro::Task<QList<typename Table::Data>> rowsByKeys(db::AppDatabase &database, Table table, QStringList keys)
{
    QList<typename Table::Data> rows;
    for (qsizetype start = 0; start < keys.size(); start += kIdsPerQuery) {
        // mid() stops at the end of the list, so the last slice needs no length of its own.
        auto reading = db::selectRowsByIds(database, table, keys.mid(start, kIdsPerQuery));
        const QList<typename Table::Data> chunk = co_await reading;
        rows.append(chunk);
    }
    co_return rows;
}

// The element type is whatever `read` returns for a JSON object, so one template serves every
// entity. `table` names the source in the error that objectOf() throws.
template<typename Data, typename Read>
auto valuesOf(const QList<Data> &rows, const QString &table, Read read)
{
    QList<decltype(read(QJsonObject()))> values;
    values.reserve(rows.size());
    for (const Data &row : rows)
        values.append(read(objectOf(row.value, table)));
    return values;
}

// The unnamed Table argument only selects the row type whose fromRow() is used; the SQL text must
// therefore select from that same table. `parameters` fill the question marks in order.
template<typename Table>
QCoro::Task<QList<typename Table::Data>> selectRows(db::AppDatabase &database, Table, QString sql,
                                                    QList<db::SqlValue> parameters)
{
    auto querying = database.select(std::move(sql), std::move(parameters));
    const QList<db::SqlRow> found = co_await querying;
    QList<typename Table::Data> rows;
    rows.reserve(found.size());
    for (const db::SqlRow &row : found)
        rows.append(Table::fromRow(row));
    co_return rows;
}

// The pattern is bound first and the workspace second. In the C++ literal '\\' is a single
// backslash for SQLite, the character that likePrefixPattern() escapes with; the two have to
// change together. SQLite's LIKE by default ignores case for ASCII letters.
const QString kMemberSearch = QStringLiteral(
    "SELECT * FROM \"message_member_model\" WHERE \"name\" LIKE ? ESCAPE '\\' AND \"team_id\" = ?");
const QString kGroupSearch = QStringLiteral(
    "SELECT * FROM \"message_group_model\" WHERE \"name\" LIKE ? ESCAPE '\\' AND \"team_id\" = ?");
const QString kTeamEmojis = QStringLiteral("SELECT * FROM \"message_emoji_model\" WHERE \"team_id\" = ?");

} // namespace

// Ids are put behind their workspace so that equal ids in two workspaces get separate rows: "T1"
// and "C9" give "T1-C9". A missing id becomes the word "null", so all records of a kind without an
// id share one key per workspace.
QString chatRowKey(const QString &teamId, const std::optional<QString> &id)
{
    return teamId + QLatin1Char('-') + id.value_or(QStringLiteral("null"));
}

// Makes a "starts with" pattern in which the user's own wildcards count as plain characters: a_b
// becomes a\_b%. An empty query becomes a lone %, which matches every name that is not NULL.
QString likePrefixPattern(const QString &query)
{
    QString pattern;
    // Room for the closing % and one escape; further escapes just make the string grow.
    pattern.reserve(query.size() + 2);
    for (const QChar c : query) {
        // The backslash is escaped too, or one typed by the user would act on the character after
        // it. A single pass over the query keeps the added backslashes from being escaped again.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern.append(QLatin1Char('\\'));
        pattern.append(c);
    }
    pattern.append(QLatin1Char('%'));
    return pattern;
}

// ---- page cache ----------------------------------------------------------------------

namespace {

// A key with no entry gives a default-constructed page, not an error, so callers need no special
// case for a conversation that was never cached. An entry that is present but unreadable does
// throw, with the key in the message.
QCoro::Task<MessageFetchResultEntity> readPage(db::AppDatabase &database, QString key)
{
    auto reading = database.readCacheEntries({key});
    const QList<db::CacheEntry> entries = co_await reading;
    if (entries.isEmpty())
        co_return MessageFetchResultEntity{};
    MessageFetchResultEntity page = messageFetchResultEntityFromJson(objectOf(entries.first().value, key));
    co_return page;
}

// The page is written whole as one value; nothing is merged here with what the key held before, so
// the caller must pass everything that should be kept.
QCoro::Task<> writePage(db::AppDatabase &database, QString key, MessageFetchResultEntity page)
{
    auto writing = database.writeCacheEntries({db::CacheEntry{key, compact(messageFetchResultEntityToJson(page))}});
    co_await writing;
}

} // namespace

QCoro::Task<MessageFetchResultEntity> DriftMessageDatasource::readCachedMessages(MessageChannelEntity channel)
{
    auto reading = readPage(m_database, pageKey(channel));
    MessageFetchResultEntity page = co_await reading;
    co_return page;
}

QCoro::Task<> DriftMessageDatasource::writeCachedMessages(MessageChannelEntity channel, MessageFetchResultEntity page)
{
    auto writing = writePage(m_database, pageKey(channel), std::move(page));
    co_await writing;
}

// `threadTs` has to be the same text that was given to writeCachedReplies(), since it is compared
// only as part of the key.
QCoro::Task<MessageFetchResultEntity> DriftMessageDatasource::readCachedReplies(MessageChannelEntity channel,
                                                                               QString threadTs)
{
    auto reading = readPage(m_database, replyPageKey(channel, threadTs));
    MessageFetchResultEntity page = co_await reading;
    co_return page;
}

QCoro::Task<> DriftMessageDatasource::writeCachedReplies(MessageChannelEntity channel, MessageFetchResultEntity page,
                                                         QString threadTs)
{
    auto writing = writePage(m_database, replyPageKey(channel, threadTs), std::move(page));
    co_await writing;
}

// ---- workspace rows ------------------------------------------------------------------

QCoro::Task<> DriftMessageDatasource::saveTeamData(QMap<QString, QList<MessageChannelEntity>> conversations,
                                                   std::optional<QMap<QString, QList<MessageEmojiEntity>>> emojis,
                                                   std::optional<QMap<QString, QList<MessageGroupEntity>>> groups,
                                                   std::optional<QMap<QString, QList<MessageMemberEntity>>> members,
                                                   QMap<QString, MessageTeamEntity> teams)
{
    // The map's keys are not used for conversations, because channelRow() reads the workspace from
    // each one. as_const keeps the range loop from detaching the shared containers.
    QList<db::MessageChannelModelCompanion> channelRows;
    for (const QList<MessageChannelEntity> &list : std::as_const(conversations)) {
        for (const MessageChannelEntity &channel : list)
            channelRows.append(channelRow(channel));
    }
    QList<db::MessageMemberModelCompanion> memberRows;
    // An absent optional means this kind was not supplied: its rows stay empty here and its table
    // gets no batch below.
    if (members)
        memberRows = rowsOfMap<MessageMemberEntity, db::MessageMemberModelCompanion>(*members, memberRow);
    QList<db::MessageGroupModelCompanion> groupRows;
    if (groups)
        groupRows = rowsOfMap<MessageGroupEntity, db::MessageGroupModelCompanion>(*groups, groupRow);
    QList<db::MessageEmojiModelCompanion> emojiRows;
    if (emojis)
        emojiRows = rowsOfMap<MessageEmojiEntity, db::MessageEmojiModelCompanion>(*emojis, emojiRow);
    QList<db::MessageTeamModelCompanion> teamRows;
    // A team is keyed by the bare workspace id, without chatRowKey(), and readTeamData() looks it
    // up in that form.
    for (auto it = teams.cbegin(); it != teams.cend(); ++it) {
        db::MessageTeamModelCompanion row;
        row.id = it.key();
        row.value = compact(messageTeamEntityToJson(it.value()));
        teamRows.append(row);
    }

    // QCoro tasks can be moved but not copied, which std::vector accepts and QList is not made
    // for. The row lists are moved into the batches and must not be used afterwards.
    std::vector<QCoro::Task<>> batches;
    if (members)
        batches.push_back(db::upsertRows(m_database, db::messageMemberModel, std::move(memberRows)));
    if (groups)
        batches.push_back(db::upsertRows(m_database, db::messageGroupModel, std::move(groupRows)));
    if (emojis)
        batches.push_back(db::upsertRows(m_database, db::messageEmojiModel, std::move(emojiRows)));
    batches.push_back(db::upsertRows(m_database, db::messageTeamModel, std::move(teamRows)));
    // Teams are passed on even when the map is empty, while conversations are left out when there
    // are none.
    if (!conversations.isEmpty())
        batches.push_back(db::upsertRows(m_database, db::messageChannelModel, std::move(channelRows)));
    auto waiting = awaitAll(std::move(batches));
    co_await waiting;
}

// Builds the workspaces from the stored conversations outward. A workspace appears only if it has
// at least one conversation and its team row exists; members, groups and emojis are not loaded
// here and have their own reads.
QCoro::Task<QMap<QString, MessageTeamDataEntity>> DriftMessageDatasource::readTeamData()
{
    auto readingChannels = db::selectAllRows(m_database, db::messageChannelModel);
    const QList<db::MessageChannelModelData> channelRows = co_await readingChannels;

    // A file written before conversations were keyed by workspace may hold a row keyed by
    // the conversation id alone beside the newer one: the keyed row wins, in the place of
    // the first.
    QList<MessageChannelEntity> channels;
    // Runs parallel to `channels`: keyed[i] tells whether channels[i] came from a row with the
    // workspace in its id. `seen` maps a key to that shared index, so both lists must grow
    // together and nothing may be removed from them in the loop.
    QList<bool> keyed;
    QHash<QString, qsizetype> seen;
    for (const db::MessageChannelModelData &row : channelRows) {
        MessageChannelEntity channel = messageChannelEntityFromJson(objectOf(row.value, QStringLiteral("message_channel_model")));
        const QString key = chatRowKey(channel.teamId, channel.id());
        // For conversation C1 of workspace T1 the key is "T1-C1". If row "C1" comes first it takes
        // index 0 with false, and a later "T1-C1" replaces it there; in the reverse order the
        // later "C1" is skipped.
        const bool isKeyed = row.id == key;
        const auto found = seen.constFind(key);
        if (found == seen.cend()) {
            // The size is taken before the append, so it is the index the new conversation is
            // about to get.
            seen.insert(key, channels.size());
            channels.append(std::move(channel));
            keyed.append(isKeyed);
        } else if (isKeyed && !keyed[*found]) {
            channels[*found] = std::move(channel);
            keyed[*found] = true;
        }
    }

    // Each workspace once, in the order its first conversation was read. Without the check a team
    // would be asked for once per conversation.
    QStringList teamIds;
    for (const MessageChannelEntity &channel : std::as_const(channels)) {
        if (!teamIds.contains(channel.teamId))
            teamIds.append(channel.teamId);
    }
    auto readingTeams = rowsByKeys(m_database, db::messageTeamModel, teamIds);
    const QList<db::MessageTeamModelData> teamRows = co_await readingTeams;
    const QList<MessageTeamEntity> teams =
        valuesOf(teamRows, QStringLiteral("message_team_model"), messageTeamEntityFromJson);

    QMap<QString, MessageTeamDataEntity> result;
    for (const QString &teamId : std::as_const(teamIds)) {
        // Teams are matched by id and not by position, because a missing row would shift every
        // team after it.
        const auto team = std::find_if(teams.cbegin(), teams.cend(),
                                       [&teamId](const MessageTeamEntity &t) { return t.id() == teamId; });
        if (team == teams.cend())
            continue;
        MessageTeamDataEntity data;
        for (const MessageChannelEntity &channel : std::as_const(channels)) {
            if (channel.teamId == teamId)
                data.channels.append(channel);
        }
        // first() has an element, since the id came from one of these conversations. Only the
        // user's id is filled in, from the first conversation's meId; the rest of `me` keeps its
        // defaults.
        data.me.slackMember.id = data.channels.first().meId;
        data.team = *team;
        // QMap sorts by key, so callers get the workspaces ordered by id, not in the order of
        // teamIds.
        result.insert(teamId, data);
    }
    co_return result;
}

// The names are used as ids, so they must equal what emoji.id() returned when emojiRow() built the
// key; the name column plays no part in this lookup.
QCoro::Task<QList<MessageEmojiEntity>> DriftMessageDatasource::readEmojisByIds(QStringList names, QString teamId)
{
    auto reading = rowsByKeys(m_database, db::messageEmojiModel, rowKeys(teamId, names));
    const QList<db::MessageEmojiModelData> rows = co_await reading;
    co_return valuesOf(rows, QStringLiteral("message_emoji_model"), messageEmojiEntityFromJson);
}

QCoro::Task<QList<MessageGroupEntity>> DriftMessageDatasource::readGroupsByIds(QStringList ids, QString teamId)
{
    auto reading = rowsByKeys(m_database, db::messageGroupModel, rowKeys(teamId, ids));
    const QList<db::MessageGroupModelData> rows = co_await reading;
    co_return valuesOf(rows, QStringLiteral("message_group_model"), messageGroupEntityFromJson);
}

QCoro::Task<QList<MessageMemberEntity>> DriftMessageDatasource::readMembersByIds(QString teamId, QStringList ids)
{
    auto reading = rowsByKeys(m_database, db::messageMemberModel, rowKeys(teamId, ids));
    const QList<db::MessageMemberModelData> rows = co_await reading;
    co_return valuesOf(rows, QStringLiteral("message_member_model"), messageMemberEntityFromJson);
}

// The workspace is given by the caller and goes into both the row id and the team_id column.
// readEmojisByIds() finds rows by the first and readTeamEmojis() by the second.
QCoro::Task<> DriftMessageDatasource::writeEmojis(QList<MessageEmojiEntity> emojis, QString teamId)
{
    auto rows = rowsOf<MessageEmojiEntity, db::MessageEmojiModelCompanion>(emojis, teamId, emojiRow);
    auto writing = db::upsertRows(m_database, db::messageEmojiModel, std::move(rows));
    co_await writing;
}

QCoro::Task<> DriftMessageDatasource::writeGroups(QList<MessageGroupEntity> groups, QString teamId)
{
    auto rows = rowsOf<MessageGroupEntity, db::MessageGroupModelCompanion>(groups, teamId, groupRow);
    auto writing = db::upsertRows(m_database, db::messageGroupModel, std::move(rows));
    co_await writing;
}

QCoro::Task<> DriftMessageDatasource::writeMembers(QList<MessageMemberEntity> members, QString teamId)
{
    auto rows = rowsOf<MessageMemberEntity, db::MessageMemberModelCompanion>(members, teamId, memberRow);
    auto writing = db::upsertRows(m_database, db::messageMemberModel, std::move(rows));
    co_await writing;
}

QCoro::Task<QList<MessageEmojiEntity>> DriftMessageDatasource::readTeamEmojis(QString teamId)
{
    auto reading = selectRows(m_database, db::messageEmojiModel, kTeamEmojis, {teamId});
    const QList<db::MessageEmojiModelData> rows = co_await reading;
    co_return valuesOf(rows, QStringLiteral("message_emoji_model"), messageEmojiEntityFromJson);
}

// Query and workspace are both strings, so swapping them would compile and simply search for the
// wrong thing. The list of values follows the order of the question marks in kMemberSearch.
QCoro::Task<QList<MessageMemberEntity>> DriftMessageDatasource::searchCachedMembers(QString query, QString teamId)
{
    auto reading = selectRows(m_database, db::messageMemberModel, kMemberSearch, {likePrefixPattern(query), teamId});
    const QList<db::MessageMemberModelData> rows = co_await reading;
    co_return valuesOf(rows, QStringLiteral("message_member_model"), messageMemberEntityFromJson);
}

QCoro::Task<QList<MessageGroupEntity>> DriftMessageDatasource::searchCachedGroups(QString query, QString teamId)
{
    auto reading = selectRows(m_database, db::messageGroupModel, kGroupSearch, {likePrefixPattern(query), teamId});
    const QList<db::MessageGroupModelData> rows = co_await reading;
    co_return valuesOf(rows, QStringLiteral("message_group_model"), messageGroupEntityFromJson);
}

// ---- drafts --------------------------------------------------------------------------

QCoro::Task<> DriftMessageDatasource::saveDraft(ChatDraftEntity draft)
{
    db::ChatDraftModelCompanion row;
    // The id is made from workspace, conversation and optional thread, the same call readDraft()
    // makes, so a conversation and each of its threads have separate drafts.
    row.id = chatDraftId(draft.teamId, draft.channelId, draft.threadId);
    row.teamId = draft.teamId;
    row.channelId = draft.channelId;
    // Given even when empty: a left-out column would keep an earlier draft's value, and
    // the next send would then edit a message the user has moved on from.
    row.threadId = draft.threadId;
    row.content = draft.content;
    row.editingMessageId = draft.editingMessageId;
    auto writing = db::upsertRows(m_database, db::chatDraftModel, {row});
    co_await writing;
}

// Empty only when no row exists. A draft saved with empty content still comes back as a value, so
// callers have to look at the content to know whether there is text to restore.
QCoro::Task<std::optional<ChatDraftEntity>> DriftMessageDatasource::readDraft(QString teamId, QString channelId,
                                                                             std::optional<QString> threadId)
{
    auto reading = db::selectRowById(m_database, db::chatDraftModel, chatDraftId(teamId, channelId, threadId));
    const std::optional<db::ChatDraftModelData> row = co_await reading;
    if (!row)
        co_return std::nullopt;
    // The fields are filled by position, so this order must follow the order of declaration in
    // ChatDraftEntity; several are strings, and a mix-up among them might not be caught by the
    // compiler.
    co_return ChatDraftEntity{row->id, row->teamId, row->channelId, row->threadId, row->content, row->editingMessageId};
}

// ---- the repository's operations -------------------------------------------------------

QCoro::Task<MessageFetchResultEntity> DriftMessageDatasource::fetchMessages(MessageChannelEntity channel,
                                                                           std::optional<QString>, std::optional<QString>)
{
    auto reading = readCachedMessages(std::move(channel));
    MessageFetchResultEntity page = co_await reading;
    co_return page;
}

QCoro::Task<> DriftMessageDatasource::cacheMessages(MessageChannelEntity channel, MessageFetchResultEntity page)
{
    auto writing = writeCachedMessages(std::move(channel), std::move(page));
    co_await writing;
}

// As with conversations, the cursor is ignored and the thread's single stored page is returned.
QCoro::Task<MessageFetchResultEntity> DriftMessageDatasource::fetchReplies(MessageChannelEntity channel,
                                                                          std::optional<QString>, QString threadTs)
{
    auto reading = readCachedReplies(std::move(channel), std::move(threadTs));
    MessageFetchResultEntity page = co_await reading;
    co_return page;
}

QCoro::Task<> DriftMessageDatasource::cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page,
                                                   QString threadTs)
{
    auto writing = writeCachedReplies(std::move(channel), std::move(page), std::move(threadTs));
    co_await writing;
}

// The user and the known conversations are not used to filter anything: every stored workspace is
// returned, and only `teams` of the result is set.
QCoro::Task<TeamDataLoad> DriftMessageDatasource::loadTeamData(QString, QList<MessageChannelEntity>)
{
    auto reading = readTeamData();
    TeamDataLoad load;
    load.teams = co_await reading;
    co_return load;
}

// The optionals are handed on as they are, so a kind that is absent in `data` stays untouched in
// its table.
QCoro::Task<> DriftMessageDatasource::cacheTeamData(TeamDataToCache data)
{
    auto writing = saveTeamData(std::move(data.conversations), std::move(data.emojis), std::move(data.groups),
                                std::move(data.members), std::move(data.teams));
    co_await writing;
}

// The returned optional always holds a list. When no row matches it is an empty list, not nullopt,
// so has_value() does not tell whether anything was found; the other list lookups below behave the
// same way.
QCoro::Task<std::optional<QList<MessageEmojiEntity>>> DriftMessageDatasource::fetchEmojis(QStringList names, QString teamId)
{
    auto reading = readEmojisByIds(std::move(names), std::move(teamId));
    std::optional<QList<MessageEmojiEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<> DriftMessageDatasource::saveEmojis(QList<MessageEmojiEntity> emojis, QString teamId)
{
    auto writing = writeEmojis(std::move(emojis), std::move(teamId));
    co_await writing;
}

QCoro::Task<std::optional<QList<MessageGroupEntity>>> DriftMessageDatasource::fetchGroups(QStringList ids, QString teamId)
{
    auto reading = readGroupsByIds(std::move(ids), std::move(teamId));
    std::optional<QList<MessageGroupEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<> DriftMessageDatasource::saveGroups(QList<MessageGroupEntity> groups, QString teamId)
{
    auto writing = writeGroups(std::move(groups), std::move(teamId));
    co_await writing;
}

// The workspace comes before the ids here, unlike in fetchEmojis() and fetchGroups().
QCoro::Task<std::optional<QList<MessageMemberEntity>>> DriftMessageDatasource::fetchMembers(QString teamId, QStringList ids)
{
    auto reading = readMembersByIds(std::move(teamId), std::move(ids));
    std::optional<QList<MessageMemberEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<> DriftMessageDatasource::saveMembers(QList<MessageMemberEntity> members, QString teamId)
{
    auto writing = writeMembers(std::move(members), std::move(teamId));
    co_await writing;
}

QCoro::Task<std::optional<QList<MessageEmojiEntity>>> DriftMessageDatasource::loadCachedEmojis(QString teamId)
{
    auto reading = readTeamEmojis(std::move(teamId));
    std::optional<QList<MessageEmojiEntity>> found = co_await reading;
    co_return found;
}

// An empty query lists all members of the workspace whose name column is set, because its pattern
// is a lone %.
QCoro::Task<std::optional<QList<MessageMemberEntity>>> DriftMessageDatasource::loadCachedMembers(QString query, QString teamId)
{
    auto reading = searchCachedMembers(std::move(query), std::move(teamId));
    std::optional<QList<MessageMemberEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<std::optional<QList<MessageGroupEntity>>> DriftMessageDatasource::loadCachedGroups(QString query, QString teamId)
{
    auto reading = searchCachedGroups(std::move(query), std::move(teamId));
    std::optional<QList<MessageGroupEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<> DriftMessageDatasource::storeDraft(ChatDraftEntity draft)
{
    auto writing = saveDraft(std::move(draft));
    co_await writing;
}

// Unlike the list lookups, this one passes nullopt through when nothing is stored.
QCoro::Task<std::optional<ChatDraftEntity>> DriftMessageDatasource::loadDraft(QString teamId, QString channelId,
                                                                             std::optional<QString> threadId)
{
    auto reading = readDraft(std::move(teamId), std::move(channelId), std::move(threadId));
    std::optional<ChatDraftEntity> found = co_await reading;
    co_return found;
}

} // namespace quorin
