/*
 * Checks the list of mail drafts held behind mailDraftListControllerProvider: where added records
 * land, which ones a removal takes out, and how a saved draft replaces an earlier record. The
 * tests change the list through the controller and read it back through the same container, so the
 * container holds the state they share. GoogleTest builds a new fixture for each test, which is
 * why one test never sees another's drafts.
 */
#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quorin;

namespace {

const MailUserEntity kSender{QStringLiteral("ann@example.com"), QStringLiteral("Ann"), MailEntityType::google};

// A record as the compose window makes one for a draft save.
MailEntity record(std::optional<QString> draftId, std::optional<QString> threadId, const QString &messageId,
                  MailEntityType type = MailEntityType::google)
{
    return mailEntityFromMime(std::move(draftId), kSender, type, messageId, std::nullopt, QStringLiteral("Plans"),
                              std::move(threadId));
}

class MailDraftListTest : public ::testing::Test {
protected:
    std::shared_ptr<MailDraftListController> drafts() { return container.notifier(mailDraftListControllerProvider); }
    // Gives the message ids in list order, so a comparison checks both which records are left and
    // where they stand. A record without a message id shows up as "?" instead of being skipped.
    QStringList listedKeys()
    {
        QStringList keys;
        for (const MailEntity &mail : container.read(mailDraftListControllerProvider).requireValue())
            keys << mail.messageIdOf().value_or(QStringLiteral("?"));
        return keys;
    }

    state::ProviderContainer container;
};

} // namespace

TEST_F(MailDraftListTest, StartsEmptyAndListsTheNewestDraftFirst)
{
    EXPECT_TRUE(container.read(mailDraftListControllerProvider).requireValue().isEmpty());
    drafts()->addDraft(record("r-1", "t1", "m1"));
    drafts()->addDraft(record("r-2", "t2", "m2"));
    EXPECT_EQ(listedKeys(), (QStringList{"m2", "m1"}));
    drafts()->clearDrafts();
    EXPECT_TRUE(listedKeys().isEmpty());
}

// What a removal takes with it: every listed record of the same key, which is the draft
// id, else the thread, else the message.
TEST_F(MailDraftListTest, RemovingADraftDropsEveryRecordOfItsKey)
{
    struct Case {
        const char *name;
        MailEntity removed;
        QStringList left;
    };
    // The loop below lists m1, m2, m3, m5, m4 before each removal. Removing by thread t2 takes m3
    // and m5 but leaves m2, which is in that thread too but goes by its own key, r-2.
    const QList<Case> cases{
        {"by draft id", record("r-1", "t1", "x"), {"m2", "m3", "m5", "m4"}},
        {"no draft id: the thread's records without one", record(std::nullopt, "t2", "x"), {"m1", "m2", "m4"}},
        {"no draft id, no thread: the message", record(std::nullopt, std::nullopt, "m4"), {"m1", "m2", "m3", "m5"}},
        {"an Outlook record without draft id or conversation: its message",
         record(std::nullopt, std::nullopt, "m4", MailEntityType::microsoft), {"m1", "m2", "m3", "m5"}},
        {"an Outlook record without draft id: its conversation's records without one",
         record(std::nullopt, "t2", "x", MailEntityType::microsoft), {"m1", "m2", "m4"}},
        {"nothing of that key", record("r-9", "t9", "m9"), {"m1", "m2", "m3", "m5", "m4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one container, so what the previous case left has to go first.
        drafts()->clearDrafts();
        drafts()->addDraft(record(std::nullopt, std::nullopt, "m4"));
        drafts()->addDraft(record(std::nullopt, "t2", "m5"));
        drafts()->addDraft(record(std::nullopt, "t2", "m3"));
        drafts()->addDraft(record("r-2", "t2", "m2"));
        drafts()->addDraft(record("r-1", "t1", "m1"));
        drafts()->removeDraft(c.removed);
        EXPECT_EQ(listedKeys(), c.left);
    }
}

TEST_F(MailDraftListTest, ASavedDraftTakesThePlaceOfTheRecordListedForIt)
{
    const MailEntity first = record(std::nullopt, "t1", "m1");
    const MailEntity second = record(std::nullopt, "t2", "m2");
    drafts()->addDraft(first);
    drafts()->addDraft(second);
    // Counting starts after the two additions, so they are not part of the number.
    int published = 0;
    auto listening = container.listen(mailDraftListControllerProvider, [&published](const auto *, const auto &) { ++published; });

    // The record for m1 stands last in the list, and its replacement stays last instead of moving
    // to the front as an added draft would.
    drafts()->replaceDraft(first, record("r-1", "t1", "saved-1"));
    EXPECT_EQ(listedKeys(), (QStringList{"m2", "saved-1"}));
    EXPECT_EQ(container.read(mailDraftListControllerProvider).requireValue().last().draftId, QStringLiteral("r-1"));
    EXPECT_EQ(published, 1);

    // A record that only looks like a listed one is not it, and one removed meanwhile is
    // not listed any more: neither changes the list.
    drafts()->replaceDraft(record(std::nullopt, "t2", "m2"), record("r-2", "t2", "saved-2"));
    // Taking m2 out publishes once, and the replacement after it finds no record to replace, so
    // saved-2 is not added.
    drafts()->removeDraft(second);
    drafts()->replaceDraft(second, record("r-2", "t2", "saved-2"));
    EXPECT_EQ(listedKeys(), QStringList{"saved-1"});
    EXPECT_EQ(published, 2); // the removal only
}
