#pragma once

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_message_parts.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

class MessageRepository;

// A picked, dropped or pasted file of a composer.
struct LocalFileEntity {
    std::optional<QString> path;
    QString name;
    QByteArray bytes;
    qint64 size = 0;
    // The file's identity within one composer's list.
    QString identifier;
    bool operator==(const LocalFileEntity &) const = default;
};

// One attached file: uploading, uploaded (with Slack's id) or failed.
struct MessageFileUploadEntity {
    LocalFileEntity file;
    bool isUploading = false;
    std::optional<QString> uploadedFileId{};
    bool isUploaded = false;
    bool failed() const { return !isUploading && !isUploaded; }
    bool operator==(const MessageFileUploadEntity &) const = default;
};

// The files attached to the conversation composer of one tab, in the order attached. Each
// file is uploaded as soon as it is attached; sending shares the uploaded ones. Another
// conversation in the tab empties the list.
class MessageFileListController : public state::Notifier<QList<MessageFileUploadEntity>> {
public:
    explicit MessageFileListController(TabType tab) : m_tab(tab) {}

    QList<MessageFileUploadEntity> build() override;

    const QList<MessageFileUploadEntity> &files() const;
    // Adds the file (once per identifier) and uploads it; the entry then shows the answer.
    QCoro::Task<> addComposerFile(LocalFileEntity file);
    // Removes the file's entry unless it is still uploading.
    void removeComposerFile(const QString &identifier);
    bool hasUploadingFiles() const;
    bool hasUploadedFiles() const;
    // Shares the uploaded files into the conversation with the message built from `html`:
    // the shared files (empty when none was attached), none when the share failed (the
    // entries are back in the list then).
    QCoro::Task<std::optional<QList<MessageFileEntity>>> shareComposerFiles(QList<MessageChannelEntity> channels,
                                                                             QList<MessageGroupEntity> groups, QString html,
                                                                             QList<MessageMemberEntity> members);
    const std::optional<MessageChannelEntity> &conversation() const { return m_channel; }
    // The thread the files go to (the thread composer's list only).
    const std::optional<QString> &threadTs() const { return m_threadTs; }

protected:
    // The thread composer's list: its files go into the tab's open thread, and another
    // thread starts with none.
    MessageFileListController(TabType tab, bool forThread) : m_tab(tab), m_forThread(forThread) {}

private:
    TabType m_tab;
    bool m_forThread = false;
    std::optional<QString> m_threadTs;
    std::shared_ptr<MessageRepository> m_repository;
    std::optional<MessageChannelEntity> m_channel;
};

// "messageFileListControllerProvider", one per tab.
extern const state::NotifierFamily<TabType, MessageFileListController> messageFileListControllerProvider;

// The files attached to the thread composer of one tab.
class MessageReplyFileListController : public MessageFileListController {
public:
    explicit MessageReplyFileListController(TabType tab) : MessageFileListController(tab, true) {}
};

// "messageReplyFileListControllerProvider", one per tab.
extern const state::NotifierFamily<TabType, MessageReplyFileListController> messageReplyFileListControllerProvider;

} // namespace quorin
