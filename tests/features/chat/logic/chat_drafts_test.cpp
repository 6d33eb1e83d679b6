// Drafts of conversations and threads in the real local store: each composer's edits
// are saved under its own debounce, and what is pending when the container goes is kept.

#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/logic/chat_draft_controller.h"
#include "tests/features/chat/logic/chat_logic_fixture.h"

using namespace quorin;
using namespace chat_logic_test;
using namespace std::chrono_literals;

namespace {

std::optional<ChatDraftEntity> storedDraft(MessageRepository &repository, const ChatDraftKey &key)
{
    const Result<std::optional<ChatDraftEntity>> stored =
        test::runAsync(repository.loadDraft(key.channelId, key.teamId, key.threadId));
    return stored.isValue() ? stored.value() : std::nullopt;
}

} // namespace

// Typing in a conversation's composer and in one of its threads' within the same second
// keeps both texts (one debounce per draft), each stored once after the last edit; an
// edit's draft keeps the edited message's ts, and a sent draft reloads empty.
TEST_F(ChatLogic, EachDraftKeepsItsOwnTextAndEditState)
{
    const ChatDraftKey conversationDraft{kTeam, kPlanning};
    const ChatDraftKey threadDraft{kTeam, kPlanning, QStringLiteral("1726023600.123456")};
    kept.push_back(container->listen(chatDraftControllerProvider(conversationDraft), [](const auto *, const auto &) {}));
    kept.push_back(container->listen(chatDraftControllerProvider(threadDraft), [](const auto *, const auto &) {}));
    const auto composer = container->notifier(chatDraftControllerProvider(conversationDraft));
    const auto threadComposer = container->notifier(chatDraftControllerProvider(threadDraft));
    const std::shared_ptr<MessageRepository> repository = container->read(messageRepositoryProvider);

    composer->scheduleDraftSave(QStringLiteral("<p>Agen</p>"), std::nullopt);
    threadComposer->scheduleDraftSave(QStringLiteral("<p>Fixed in 1.2</p>"), QStringLiteral("1726023700.000100"));
    composer->scheduleDraftSave(QStringLiteral("<p>Agenda for Monday</p>"), std::nullopt);
    // Nothing is stored before the second has passed.
    EXPECT_FALSE(storedDraft(*repository, conversationDraft));
    ASSERT_TRUE(test::spinUntil([&] { return !composer->hasPendingSave() && !threadComposer->hasPendingSave(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return storedDraft(*repository, conversationDraft).has_value()
                                             && storedDraft(*repository, threadDraft).has_value(); }, 5s));
    EXPECT_EQ(storedDraft(*repository, conversationDraft)->content, QStringLiteral("<p>Agenda for Monday</p>"));
    const ChatDraftEntity thread = *storedDraft(*repository, threadDraft);
    EXPECT_EQ(thread.content, QStringLiteral("<p>Fixed in 1.2</p>"));
    EXPECT_EQ(thread.editingMessageId, QStringLiteral("1726023700.000100"));

    // The composer reopens with the draft; after a send it reopens empty.
    test::runAsync(threadComposer->loadDraft());
    ASSERT_TRUE(threadComposer->draft());
    EXPECT_EQ(threadComposer->draft()->content, QStringLiteral("<p>Fixed in 1.2</p>"));
    threadComposer->scheduleDraftSave(QStringLiteral("<p>Fixed in 1.2.1</p>"), std::nullopt);
    threadComposer->cancelDraftSave();
    test::runAsync(threadComposer->saveDraftContent(QString(), std::nullopt));
    test::spin(1200ms);
    EXPECT_EQ(storedDraft(*repository, threadDraft)->content, QString()) << "the cancelled save never ran";
}

// The last second of typing survives a sign-out: the pending save is stored when the
// container (and with it the controller) goes.
TEST_F(ChatLogic, APendingDraftSaveIsStoredWhenTheContainerGoes)
{
    const ChatDraftKey key{kTeam, kRandom};
    kept.push_back(container->listen(chatDraftControllerProvider(key), [](const auto *, const auto &) {}));
    container->notifier(chatDraftControllerProvider(key))->scheduleDraftSave(QStringLiteral("<p>See you at</p>"), std::nullopt);
    const std::shared_ptr<MessageRepository> repository = container->read(messageRepositoryProvider);
    kept.clear();
    container.reset();
    ASSERT_TRUE(test::spinUntil([&] { return storedDraft(*repository, key).has_value(); }, 5s));
    EXPECT_EQ(storedDraft(*repository, key)->content, QStringLiteral("<p>See you at</p>"));
}
