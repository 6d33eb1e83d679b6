#pragma once

#include "app/core/state/provider.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorin {

class MessageRepository;

// The members, user groups and custom emoji known so far, shared by every chat
// controller of a container. Entries are only appended; a lookup gives the first entry
// of an id, found through a hash (a realtime event must not scan thousands of members).
class ChatWorkspaceCache {
public:
    ChatWorkspaceCache() = default;
    // A name index being built refers to the cache it was started for.
    ChatWorkspaceCache(const ChatWorkspaceCache &) = delete;
    ChatWorkspaceCache &operator=(const ChatWorkspaceCache &) = delete;
    const QList<MessageMemberEntity> &members() const { return m_members; }
    const QList<MessageGroupEntity> &groups() const { return m_groups; }
    const QList<MessageEmojiEntity> &emojis() const { return m_emojis; }
    // The positions of the members whose display name begins with `query`, ignoring
    // case, in list order: what a mention offers. The names are kept sorted in an index
    // built off the UI thread whenever members arrive; members that came since the last
    // index was built are looked at one by one until the next is ready.
    QList<qsizetype> memberPositionsNamedFrom(const QString &query) const;
    // Whether the index covers every member known (no build pending).
    bool memberIndexComplete() const;

    const MessageMemberEntity *member(const QString &id) const;
    const MessageGroupEntity *group(const QString &id) const;
    const MessageEmojiEntity *emoji(const QString &name) const;

    // Entries without an id are kept in the list but cannot be found.
    void appendMembers(const QList<MessageMemberEntity> &members);
    void appendGroups(const QList<MessageGroupEntity> &groups);
    void appendEmojis(const QList<MessageEmojiEntity> &emojis);

    // `ids` without repeats (first occurrence kept) and without those known already.
    QStringList unknownMemberIds(const QStringList &ids) const;
    QStringList unknownGroupIds(const QStringList &ids) const;
    QStringList unknownEmojiNames(const QStringList &names) const;

private:
    struct MemberNameIndex {
        // Lower-cased display names with their members' positions, in name order.
        std::vector<std::pair<QString, qsizetype>> byName;
        // The members [0, covered) are in it.
        qsizetype covered = 0;
    };
    static MemberNameIndex buildMemberIndex(QStringList displayNames);
    void indexMembers();

    QList<MessageMemberEntity> m_members;
    // memberDisplayName of each member, at its position.
    QStringList m_memberNames;
    std::shared_ptr<const MemberNameIndex> m_memberIndex;
    bool m_indexing = false;
    bool m_indexAgain = false;
    // Lets a finished build find out whether the cache is still there.
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
    QList<MessageGroupEntity> m_groups;
    QList<MessageEmojiEntity> m_emojis;
    QHash<QString, qsizetype> m_memberAt;
    QHash<QString, qsizetype> m_groupAt;
    QHash<QString, qsizetype> m_emojiAt;
};

// "chatWorkspaceCacheProvider": one cache per container, so a sign-in or sign-out (which
// replaces the container) starts with an empty one.
extern const state::Provider<std::shared_ptr<ChatWorkspaceCache>> chatWorkspaceCacheProvider;

// Fill the cache with what `ids` name in the workspace `teamId`: the ids not known yet
// are asked of the local store, and of Slack for all of them when one is still missing
// (or the local read failed). What Slack gives is stored locally for a real user.
// loadMembers gives false when Slack failed; the emoji lookup's errors reach the caller.
QCoro::Task<bool> loadWorkspaceMembers(std::shared_ptr<MessageRepository> repository,
                                       std::shared_ptr<ChatWorkspaceCache> cache, QString teamId, QStringList ids,
                                       bool realUser);
QCoro::Task<> loadWorkspaceGroups(std::shared_ptr<MessageRepository> repository, std::shared_ptr<ChatWorkspaceCache> cache,
                                  QString teamId, QStringList ids, bool realUser);
QCoro::Task<> loadWorkspaceEmojis(std::shared_ptr<MessageRepository> repository, std::shared_ptr<ChatWorkspaceCache> cache,
                                  QString teamId, QStringList names, bool realUser);

// A member standing in for an author not loaded (yet, or ever): its id as its name, so
// the author's message is shown rather than hidden.
MessageMemberEntity placeholderMember(const QString &id);

} // namespace quorin
