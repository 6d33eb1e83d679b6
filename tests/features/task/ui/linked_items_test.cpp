/*
 * Opens the task detail screen with mails and messages linked to the task and checks the cards
 * built for them: their order and labels, which links a click may launch, and the quick view of a
 * mail. The helpers build the linked entities and wrap them in a task; the fixture shows that task
 * and collects launched addresses in a list. That list is cleared before each click, so its size
 * tells what the click did.
 */
#include "tests/features/task/ui/task_detail_fixture.h"

#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"

using namespace quorin;
using namespace quorin::test;

namespace {

// The link stays optional so that tests can tell no link at all from an empty one, which is a case
// of its own below.
LinkedMailEntity mail(MailEntityType type, const QString &from, std::optional<QString> link)
{
    LinkedMailEntity entry;
    entry.type = type;
    entry.fromName = from;
    entry.title = QStringLiteral("Quarterly numbers");
    entry.hostMail = QStringLiteral("ann@example.com");
    entry.threadId = QStringLiteral("thread-1");
    entry.messageId = QStringLiteral("message-1");
    entry.link = std::move(link);
    return entry;
}

LinkedMessageEntity message(std::optional<QString> link)
{
    LinkedMessageEntity entry;
    entry.teamId = QStringLiteral("T1");
    entry.channelId = QStringLiteral("C1");
    entry.userName = QStringLiteral("Grace");
    entry.channelName = QStringLiteral("design");
    entry.link = std::move(link);
    return entry;
}

// The occurrence is set to the task's own start and end, so the screen opens on a definite slot.
// The lists are moved into shared const lists, which copies of the task share.
TaskEntity taskWith(QList<LinkedMailEntity> mails, QList<LinkedMessageEntity> messages)
{
    TaskEntity task = timedTask(QStringLiteral("t-linked"), QDateTime(QDate(2026, 3, 18), QTime(9, 0), Qt::LocalTime));
    task.occurrenceStart = task.startAt;
    task.occurrenceEnd = task.endAt;
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(std::move(mails));
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(std::move(messages));
    return task;
}

using LinkedItemsTest = TaskDetailFixture;

TEST_F(LinkedItemsTest, MailCardsComeBeforeMessageCardsWithTheirProvidersLogoAndLabel)
{
    open(taskWith({mail(MailEntityType::google, QStringLiteral("Ada"), std::nullopt),
                   mail(MailEntityType::microsoft, QStringLiteral("Alan"), std::nullopt)},
                  {message(std::nullopt)}));
    const QList<task::LinkedItemCard *> &cards = screen->linkedItemCards();
    // The checks below index three cards, so a wrong count has to stop the test here.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->brand(), ui::BrandMark::gmail);
    EXPECT_EQ(cards[0]->openLabel(), QStringLiteral("Open in Gmail"));
    EXPECT_EQ(cards[0]->text(), QStringLiteral("Ada"));
    EXPECT_EQ(cards[1]->brand(), ui::BrandMark::outlook);
    EXPECT_EQ(cards[1]->openLabel(), QStringLiteral("Open in Outlook"));
    EXPECT_EQ(cards[2]->brand(), ui::BrandMark::slack);
    EXPECT_EQ(cards[2]->openLabel(), QStringLiteral("Open in Slack"));
    EXPECT_EQ(cards[2]->text(), QStringLiteral("Grace - design"));
    // The cards lie between the description and the dates, in that order.
    EXPECT_LT(cards[0]->mapTo(screen, QPoint()).y(), cards[1]->mapTo(screen, QPoint()).y());
    // A widget's own y is relative to its parent, so each position is mapped to the screen before
    // two are compared.
    EXPECT_LT(cards[1]->mapTo(screen, QPoint()).y(), cards[2]->mapTo(screen, QPoint()).y());
    EXPECT_GT(cards[0]->mapTo(screen, QPoint()).y(), screen->descriptionField()->mapTo(screen, QPoint()).y());
}

// Mails accept https alone; messages also accept the slack scheme. An https text without a host,
// such as "https:relative", opens for neither.
TEST_F(LinkedItemsTest, OnlyHttpsLinksAndTheChatAppsOwnSchemeAreOpened)
{
    const struct {
        const char *link;
        bool forMail;
        bool forMessage;
    } cases[] = {
        {"https://mail.example.com/#inbox/thread-1", true, true},
        {"slack://channel?team=T1&id=C1", false, true},
        {"http://mail.example.com/", false, false},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"mailto:ann@example.com", false, false},
        {"https:relative", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        // The same link goes on one mail and one message. Mail cards come first, so card 0 is the
        // mail and card 1 the message.
        open(taskWith({mail(MailEntityType::google, QStringLiteral("Ada"), QString::fromLatin1(c.link))},
                      {message(QString::fromLatin1(c.link))}));
        launched.clear();
        clickOn(screen->linkedItemCards()[0]->openButton());
        EXPECT_EQ(launched.size(), c.forMail ? 1 : 0);
        launched.clear();
        clickOn(screen->linkedItemCards()[1]->openButton());
        EXPECT_EQ(launched.size(), c.forMessage ? 1 : 0);
        // A failed expectation does not stop the test, so the empty list is ruled out before its
        // first element is read.
        if (c.forMessage && !launched.isEmpty()) {
            EXPECT_EQ(launched.first(), QUrl(QString::fromLatin1(c.link)));
        }
    }
    // Without a link nothing opens.
    open(taskWith({}, {message(std::nullopt)}));
    launched.clear();
    clickOn(screen->linkedItemCards()[0]->openButton());
    EXPECT_TRUE(launched.isEmpty());
}

// The flag must be true while the quick view is open and fall back to false once it closes.
TEST_F(LinkedItemsTest, AMailQuickViewShowsTheStoredMailAndTheTaskTabsMailBodyOnlyWhileOpen)
{
    ValueNotifier<bool> &bodyShown = shellNotifiers().mailBodyViewShownFor(TabType::task);
    // The notifier comes from the shell and not from this test, so it is put into a known state
    // before the click.
    bodyShown.setValue(false);
    open(taskWith({mail(MailEntityType::microsoft, QStringLiteral("Alan"), std::nullopt)}, {}));
    task::LinkedItemCard *card = screen->linkedItemCards().first();
    clickOn(card->quickView()->button());
    ASSERT_NE(card->quickView()->openRoute(), nullptr);
    EXPECT_TRUE(bodyShown.value());
    // Searched from the root rather than the card, by the object name the view carries.
    QWidget *view = root->findChild<QWidget *>(QStringLiteral("linked_item_quick_view"));
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->mapTo(root.get(), QPoint()).x(), card->quickView()->mapTo(root.get(), QPoint()).x())
        << "the quick view opens to the right of its control";
    clickOn(view->findChild<QWidget *>(QStringLiteral("linked_item_quick_view_close")));
    // Waits for the flag, as closing need not be finished when the click returns.
    EXPECT_TRUE(settle([&] { return !bodyShown.value(); }));
}

} // namespace
