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

namespace quorin {

class MessageRepository;

// The members, user groups and custom emoji known so far, shared by every chat
// controller of a container. Entries are only appended; a lookup gives the first entry
// of an id, found through a hash (a realtime event must not scan thousands of members).
class ChatWorkspaceCache {
public:
    const QList<MessageMemberEntity> &members() const { return m_members; }
    const QList<MessageGroupEntity> &groups() const { return m_groups; }
    const QList<MessageEmojiEntity> &emojis() const { return m_emojis; }
    // The display names of the members, lower-cased, at the members' positions: what a
    // mention lookup searches, made once per member rather than once per keystroke.
    const QStringList &loweredMemberNames() const { return m_loweredMemberNames; }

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
    QList<MessageMemberEntity> m_members;
    QStringList m_loweredMemberNames;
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
