#pragma once

#include "app/features/chat/logic/chat_workspace_cache.h"

#include <memory>

namespace quorin::chat_ui::bench {

// A workspace cache that knows the eight authors U0 … U7 the chat benchmarks write as.
inline std::shared_ptr<ChatWorkspaceCache> cacheWithAuthors()
{
    auto cache = std::make_shared<ChatWorkspaceCache>();
    QList<MessageMemberEntity> members;
    for (int i = 0; i < 8; ++i) {
        MessageMemberEntity member;
        member.slackMember.id = QStringLiteral("U%1").arg(i);
        member.slackMember.name = QStringLiteral("member%1").arg(i);
        members << member;
    }
    cache->appendMembers(members);
    return cache;
}

} // namespace quorin::chat_ui::bench
