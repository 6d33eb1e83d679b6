#pragma once

// The backend's membership rows ("message_member_info"): one row per conversation and
// member of its workspace, and one per conversation and user group of its workspace.

#include "app/core/state/provider.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorin {

class ChatMemberInfoWriter;

// One workspace of a change of the conversation list: its conversations and the members
// and user groups that came with them. A kind that did not come gives no rows.
struct MemberRowsTeam {
    QString teamId;
    // The workspace's name; empty when it is not known.
    QString teamName;
    QList<MessageChannelEntity> conversations;
    std::optional<QList<MessageMemberEntity>> members;
    std::optional<QList<MessageGroupEntity>> groups;
};

struct MemberRowsInput {
    // The signed-in user's id in the backend.
    QString userId;
    QList<MemberRowsTeam> teams;
};

// Keeps the backend's membership rows in step with the conversation list. Each upload
// builds its rows off the UI thread, the first row of each id kept, and sends only the
// rows that differ from what the backend took before, in requests of at most
// kRowsPerRequest rows encoded off the UI thread as well. Uploads run one after another
// in the order they were asked for. Rows of a request the backend did not take count as
// not sent, so the next upload sends them again; a refused request ends its upload.
class MemberRowUploads {
public:
    static constexpr qsizetype kRowsPerRequest = 1000;

    explicit MemberRowUploads(std::shared_ptr<ChatMemberInfoWriter> writer);
    ~MemberRowUploads();
    MemberRowUploads(const MemberRowUploads &) = delete;
    MemberRowUploads &operator=(const MemberRowUploads &) = delete;

    void upload(MemberRowsInput input);
    // No upload runs or waits.
    bool idle() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// "memberRowUploadsProvider": the container's membership rows, over its backend.
extern const state::Provider<std::shared_ptr<MemberRowUploads>> memberRowUploadsProvider;

} // namespace quorin
