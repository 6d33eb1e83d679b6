// Files attached to a tab's composer, uploaded through the real Slack client to a live
// Slack peer: each goes up at once and keeps its place, a refusal marks only its own
// entry, an answer for a file that is gone is dropped, and a share takes only what went up.

#include "app/core/start_task.h"
#include "app/features/chat/logic/chat_send_flows.h"
#include "app/features/chat/logic/message_file_list_controller.h"
#include "tests/features/chat/logic/chat_logic_fixture.h"

#include <QJsonDocument>

using namespace quorin;
using namespace chat_logic_test;
using namespace std::chrono_literals;

namespace {

LocalFileEntity localFile(const QString &name, const QByteArray &bytes)
{
    return LocalFileEntity{QStringLiteral("/home/priya/") + name, name, bytes, bytes.size(), QStringLiteral("/home/priya/") + name};
}

QStringList states(const std::shared_ptr<MessageFileListController> &files)
{
    QStringList shown;
    for (const MessageFileUploadEntity &entry : files->files())
        shown << entry.file.name + QLatin1Char(':')
                     + (entry.isUploading ? QStringLiteral("uploading")
                        : entry.isUploaded ? QStringLiteral("uploaded ") + entry.uploadedFileId.value_or(QStringLiteral("?"))
                                           : QStringLiteral("failed"));
    return shown;
}

} // namespace

class ChatFileList : public ChatLogic {
protected:
    std::shared_ptr<MessageFileListController> files(TabType tab)
    {
        kept.push_back(container->listen(messageFileListControllerProvider(tab), [](const auto *, const auto &) {}));
        return container->notifier(messageFileListControllerProvider(tab));
    }
};

TEST_F(ChatFileList, FilesGoUpAsAttachedAndARefusalMarksOnlyItsOwnEntry)
{
    open(TabType::messages, kPlanning);
    const auto list = files(TabType::messages);
    peer.setDelays(QStringLiteral("upload"), {400, 0});

    startTask(list->addComposerFile(localFile("agenda.pdf", "%PDF-1.7 agenda")), "attaching");
    EXPECT_EQ(states(list), QStringList{"agenda.pdf:uploading"});
    EXPECT_TRUE(list->hasUploadingFiles());
    // The same file again, and a press on its remove button while it uploads: no change.
    startTask(list->addComposerFile(localFile("agenda.pdf", "%PDF-1.7 agenda")), "attaching again");
    list->removeComposerFile(QStringLiteral("/home/priya/agenda.pdf"));
    EXPECT_EQ(states(list), QStringList{"agenda.pdf:uploading"});

    // A file of no bytes gets no upload address from Slack; the other one keeps going.
    startTask(list->addComposerFile(localFile("empty.txt", QByteArray())), "attaching an empty file");
    startTask(list->addComposerFile(localFile("notes.txt", "Monday")), "attaching notes");
    ASSERT_TRUE(test::spinUntil([&] { return !list->hasUploadingFiles(); }, 10s));
    // Slack numbers the files in the order their upload addresses were asked for, which
    // the uploads running side by side do not fix: each entry keeps the id Slack gave it.
    const QString agendaId = peer.uploadedFileIdOf(QStringLiteral("agenda.pdf"));
    const QString notesId = peer.uploadedFileIdOf(QStringLiteral("notes.txt"));
    ASSERT_FALSE(agendaId.isEmpty());
    ASSERT_NE(agendaId, notesId);
    EXPECT_EQ(states(list), (QStringList{"agenda.pdf:uploaded " + agendaId, "empty.txt:failed", "notes.txt:uploaded " + notesId}));
    EXPECT_EQ(peer.requestsTo(QStringLiteral("files.getUploadURLExternal")), 3);

    list->removeComposerFile(QStringLiteral("/home/priya/empty.txt"));
    EXPECT_EQ(states(list), (QStringList{"agenda.pdf:uploaded " + agendaId, "notes.txt:uploaded " + notesId}));
}

TEST_F(ChatFileList, AnAnswerForAFileThatIsGoneIsDropped)
{
    open(TabType::messages, kPlanning);
    const auto list = files(TabType::messages);
    peer.setDelays(QStringLiteral("upload"), {300});
    startTask(list->addComposerFile(localFile("plan.png", "\x89PNG\r\n\x1a\n....")), "attaching");
    ASSERT_EQ(states(list), QStringList{"plan.png:uploading"});

    // Another conversation in the tab starts without the file, and its answer stays out.
    container->notifier(tabChatSelectionProvider)->select(TabType::messages, TabChatSelection{conversation(kRandom)});
    const auto random = files(TabType::messages);
    EXPECT_TRUE(random->files().isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return peer.answered() >= 1; }, 10s));
    test::spin(200ms);
    EXPECT_TRUE(random->files().isEmpty());
}

// The share takes the uploaded files only, with the text as their message: the strip
// empties, the local message carries the files in the tab, and nothing is posted apart.
TEST_F(ChatFileList, ASendSharesTheUploadedFilesWithTheText)
{
    peer.addMessage(kPlanning, slackMessage(QStringLiteral("1726020000.000100"), kAri, QStringLiteral("Plans?")));
    const auto messages = open(TabType::messages, kPlanning);
    ASSERT_TRUE(test::spinUntil([&] { return tsOf(messages) == QStringList{"1726020000.000100"}; }, 10s));
    const auto list = files(TabType::messages);
    startTask(list->addComposerFile(localFile("plan.txt", "Step 1")), "attaching");
    startTask(list->addComposerFile(localFile("void.txt", QByteArray())), "attaching an empty file");
    ASSERT_TRUE(test::spinUntil([&] { return !list->hasUploadingFiles(); }, 10s));

    OutgoingChatMessage outgoing{conversation(kPlanning), QStringLiteral("<p>The plan</p>")};
    EXPECT_TRUE(test::runAsync(shareChatFiles(*container, TabType::messages, outgoing)));
    EXPECT_TRUE(list->files().isEmpty());
    EXPECT_EQ(peer.requestsTo(QStringLiteral("chat.postMessage")), 0);
    const QList<QJsonObject> stored = peer.history(kPlanning);
    ASSERT_EQ(stored.size(), 2);
    // The text travels as the files' message, in its blocks.
    EXPECT_TRUE(QJsonDocument(stored.first().value("blocks").toArray()).toJson().contains("The plan"));
    EXPECT_EQ(stored.first().value("files").toArray().size(), 1);
    ASSERT_FALSE(messages->messages().isEmpty());
    const MessageEntity shown = messages->messages().first();
    ASSERT_TRUE(shown.slackMessage.files.has_value());
    EXPECT_EQ(shown.slackMessage.files->size(), 1);
    EXPECT_EQ(shown.slackMessage.files->first().name, QStringLiteral("plan.txt"));

    // Nothing went up: nothing is shared, and the send says so.
    startTask(list->addComposerFile(localFile("blank.txt", QByteArray())), "attaching an empty file");
    ASSERT_TRUE(test::spinUntil([&] { return !list->hasUploadingFiles(); }, 10s));
    EXPECT_FALSE(test::runAsync(shareChatFiles(*container, TabType::messages, outgoing)));
    EXPECT_EQ(states(list), QStringList{"blank.txt:failed"});
}
