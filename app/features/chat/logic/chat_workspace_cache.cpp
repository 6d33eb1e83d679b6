#include "app/features/chat/logic/chat_workspace_cache.h"

#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/core/start_task.h"

#include <QLoggingCategory>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcChatLookups, "quorin.chat.lookups")

template<typename Entry, typename Key>
void appendIndexed(QList<Entry> &list, QHash<QString, qsizetype> &index, const QList<Entry> &entries, Key key)
{
    for (const Entry &entry : entries) {
        list.append(entry);
        const std::optional<QString> id = key(entry);
        if (id && !index.contains(*id))
            index.insert(*id, list.size() - 1);
    }
}

QStringList unknownOf(const QStringList &ids, const QHash<QString, qsizetype> &index)
{
    QStringList unknown;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (seen.contains(id) || index.contains(id))
            continue;
        seen.insert(id);
        unknown.append(id);
    }
    return unknown;
}

std::optional<QString> memberKey(const MessageMemberEntity &member) { return member.slackMember.id; }
std::optional<QString> groupKey(const MessageGroupEntity &group) { return group.slackGroup.id; }
std::optional<QString> emojiKey(const MessageEmojiEntity &emoji) { return emoji.slackEmoji.name; }

// Diagnostics name what was asked and how much came back, never a person's details.
void noteLookup(const char *what, const QString &teamId, const QStringList &asked, const char *step, qsizetype got)
{
    qCDebug(lcChatLookups).noquote() << what << teamId << step << "asked" << asked.size() << "got" << got;
}

} // namespace

const MessageMemberEntity *ChatWorkspaceCache::member(const QString &id) const
{
    const auto at = m_memberAt.constFind(id);
    return at == m_memberAt.cend() ? nullptr : &m_members.at(*at);
}

const MessageGroupEntity *ChatWorkspaceCache::group(const QString &id) const
{
    const auto at = m_groupAt.constFind(id);
    return at == m_groupAt.cend() ? nullptr : &m_groups.at(*at);
}

const MessageEmojiEntity *ChatWorkspaceCache::emoji(const QString &name) const
{
    const auto at = m_emojiAt.constFind(name);
    return at == m_emojiAt.cend() ? nullptr : &m_emojis.at(*at);
}

void ChatWorkspaceCache::appendMembers(const QList<MessageMemberEntity> &members)
{
    if (members.isEmpty())
        return;
    appendIndexed(m_members, m_memberAt, members, memberKey);
    m_memberNames.reserve(m_members.size());
    for (qsizetype i = m_memberNames.size(); i < m_members.size(); ++i)
        m_memberNames << memberDisplayName(m_members.at(i)).value_or(QString());
    indexMembers();
}

ChatWorkspaceCache::MemberNameIndex ChatWorkspaceCache::buildMemberIndex(QStringList displayNames)
{
    MemberNameIndex index;
    index.covered = displayNames.size();
    index.byName.reserve(displayNames.size());
    for (qsizetype i = 0; i < displayNames.size(); ++i) {
        if (!displayNames.at(i).isEmpty())
            index.byName.emplace_back(displayNames.at(i).toLower(), i);
    }
    std::stable_sort(index.byName.begin(), index.byName.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return index;
}

void ChatWorkspaceCache::indexMembers()
{
    // One build at a time; members that arrive meanwhile go into the next one.
    if (m_indexing) {
        m_indexAgain = true;
        return;
    }
    m_indexing = true;
    m_indexAgain = false;
    startTask([](ChatWorkspaceCache *self, std::weak_ptr<bool> alive, QStringList names) -> QCoro::Task<> {
        QFuture<MemberNameIndex> building = QtConcurrent::run(&ChatWorkspaceCache::buildMemberIndex, std::move(names));
        MemberNameIndex built = co_await building;
        if (alive.expired())
            co_return;
        self->m_memberIndex = std::make_shared<const MemberNameIndex>(std::move(built));
        self->m_indexing = false;
        if (self->m_indexAgain)
            self->indexMembers();
    }(this, m_lifetime, m_memberNames), "indexing the members' names");
}

bool ChatWorkspaceCache::memberIndexComplete() const
{
    return !m_indexing && (m_members.isEmpty() || (m_memberIndex && m_memberIndex->covered == m_members.size()));
}

QList<qsizetype> ChatWorkspaceCache::memberPositionsNamedFrom(const QString &query) const
{
    const QString lowered = query.toLower();
    QList<qsizetype> found;
    qsizetype covered = 0;
    if (m_memberIndex) {
        const auto &byName = m_memberIndex->byName;
        auto it = std::lower_bound(byName.cbegin(), byName.cend(), lowered,
                                   [](const auto &entry, const QString &key) { return entry.first < key; });
        for (; it != byName.cend() && it->first.startsWith(lowered); ++it)
            found << it->second;
        covered = m_memberIndex->covered;
        std::sort(found.begin(), found.end());
    }
    // Members that came after the index was built.
    for (qsizetype i = covered; i < m_memberNames.size(); ++i) {
        const QString &name = m_memberNames.at(i);
        if (!name.isEmpty() && name.toLower().startsWith(lowered))
            found << i;
    }
    return found;
}

void ChatWorkspaceCache::appendGroups(const QList<MessageGroupEntity> &groups)
{
    appendIndexed(m_groups, m_groupAt, groups, groupKey);
}

void ChatWorkspaceCache::appendEmojis(const QList<MessageEmojiEntity> &emojis)
{
    appendIndexed(m_emojis, m_emojiAt, emojis, emojiKey);
}

QStringList ChatWorkspaceCache::unknownMemberIds(const QStringList &ids) const { return unknownOf(ids, m_memberAt); }
QStringList ChatWorkspaceCache::unknownGroupIds(const QStringList &ids) const { return unknownOf(ids, m_groupAt); }
QStringList ChatWorkspaceCache::unknownEmojiNames(const QStringList &names) const { return unknownOf(names, m_emojiAt); }

const state::Provider<std::shared_ptr<ChatWorkspaceCache>> chatWorkspaceCacheProvider{
    QStringLiteral("chatWorkspaceCacheProvider"), [](state::Ref &) { return std::make_shared<ChatWorkspaceCache>(); }};

MessageMemberEntity placeholderMember(const QString &id)
{
    MessageMemberEntity member;
    member.slackMember.id = id;
    member.slackMember.name = id;
    return member;
}

QCoro::Task<bool> loadWorkspaceMembers(std::shared_ptr<MessageRepository> repository,
                                       std::shared_ptr<ChatWorkspaceCache> cache, QString teamId, QStringList ids,
                                       bool realUser)
{
    const QStringList asked = cache->unknownMemberIds(ids);
    if (asked.isEmpty())
        co_return true;
    auto reading = repository->fetchMembers(true, teamId, asked);
    const Result<std::optional<QList<MessageMemberEntity>>> local = co_await reading;
    if (local.isValue()) {
        QList<MessageMemberEntity> named;
        for (const MessageMemberEntity &member : local.value().value_or(QList<MessageMemberEntity>())) {
            if (memberDisplayName(member))
                named.append(member);
        }
        cache->appendMembers(named);
        noteLookup("members", teamId, asked, "local", named.size());
        if (cache->unknownMemberIds(asked).isEmpty())
            co_return true;
    }
    auto fetching = repository->fetchMembers(false, teamId, asked);
    const Result<std::optional<QList<MessageMemberEntity>>> remote = co_await fetching;
    if (remote.isFailure()) {
        noteLookup("members", teamId, asked, "slack failed", 0);
        co_return false;
    }
    const QList<MessageMemberEntity> loaded = remote.value().value_or(QList<MessageMemberEntity>());
    noteLookup("members", teamId, asked, "slack", loaded.size());
    cache->appendMembers(loaded);
    if (!loaded.isEmpty() && realUser)
        startTask(repository->saveMembers(loaded, teamId), "storing chat members");
    co_return true;
}

QCoro::Task<> loadWorkspaceGroups(std::shared_ptr<MessageRepository> repository, std::shared_ptr<ChatWorkspaceCache> cache,
                                  QString teamId, QStringList ids, bool realUser)
{
    const QStringList asked = cache->unknownGroupIds(ids);
    if (asked.isEmpty())
        co_return;
    auto reading = repository->fetchGroups(true, asked, teamId);
    const Result<std::optional<QList<MessageGroupEntity>>> local = co_await reading;
    if (local.isValue()) {
        QList<MessageGroupEntity> named;
        for (const MessageGroupEntity &group : local.value().value_or(QList<MessageGroupEntity>())) {
            if (group.slackGroup.name)
                named.append(group);
        }
        cache->appendGroups(named);
        if (cache->unknownGroupIds(asked).isEmpty())
            co_return;
    }
    auto fetching = repository->fetchGroups(false, asked, teamId);
    const Result<std::optional<QList<MessageGroupEntity>>> remote = co_await fetching;
    if (remote.isFailure())
        co_return;
    const QList<MessageGroupEntity> loaded = remote.value().value_or(QList<MessageGroupEntity>());
    noteLookup("groups", teamId, asked, "slack", loaded.size());
    cache->appendGroups(loaded);
    if (!loaded.isEmpty() && realUser)
        startTask(repository->saveGroups(loaded, teamId), "storing chat user groups");
}

QCoro::Task<> loadWorkspaceEmojis(std::shared_ptr<MessageRepository> repository, std::shared_ptr<ChatWorkspaceCache> cache,
                                  QString teamId, QStringList names, bool realUser)
{
    const QStringList asked = cache->unknownEmojiNames(names);
    if (asked.isEmpty())
        co_return;
    auto reading = repository->fetchEmojis(asked, true, teamId);
    const Result<std::optional<QList<MessageEmojiEntity>>> local = co_await reading;
    if (local.isValue()) {
        cache->appendEmojis(local.value().value_or(QList<MessageEmojiEntity>()));
        if (cache->unknownEmojiNames(asked).isEmpty())
            co_return;
    }
    auto fetching = repository->fetchEmojis(asked, false, teamId);
    const Result<std::optional<QList<MessageEmojiEntity>>> remote = co_await fetching;
    if (remote.isFailure())
        co_return;
    const QList<MessageEmojiEntity> loaded = remote.value().value_or(QList<MessageEmojiEntity>());
    noteLookup("emoji", teamId, asked, "slack", loaded.size());
    cache->appendEmojis(loaded);
    if (!loaded.isEmpty() && realUser)
        startTask(repository->saveEmojis(loaded, teamId), "storing custom emoji");
}

} // namespace quorin
