/*
 * Follows a snack from showSnack() through its place on screen, its actions and swipes, to the
 * moment it leaves. SnackOverlay tracks live snacks by index, so a test takes the newest index
 * right after showing and uses it to find the card or to ask whether it is still live. Time moves
 * through advance(), and the figures in one test add up from the moment of showing. Two tests show
 * no card: one calls the actions of a download snack directly, the other lays out bare SnackEntry
 * widgets.
 */
#include "ui_fixture.h"

#include "app/ui/quorin_button.h"
#include "app/ui/snack.h"
#include "app/ui/text_label.h"

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

class SnackTest : public UiTest {
protected:
    // Builds a snack with the given number of actions. The first is labelled "Undo" and the next
    // ones "Action 1", "Action 2", so three actions give Undo, Action 1 and Action 2. The
    // callbacks keep the log pointer, so a log that is passed in must outlive the snack; with null
    // the taps are simply not recorded.
    static Snack textSnack(const QString &text, int actions = 0, QStringList *log = nullptr)
    {
        Snack snack;
        snack.message = TextSpan::plain(text);
        for (int i = 0; i < actions; ++i) {
            const QString label = i == 0 ? QStringLiteral("Undo") : QStringLiteral("Action %1").arg(i);
            snack.actions.append(SnackAction{label,
                                             [log, label](const Snack &) {
                                                 if (log)
                                                     *log << label;
                                             },
                                             ThemeColor(&currentPrimaryColor), ThemeColor(&themeOnPrimaryColor)});
        }
        return snack;
    }
    // The last live index belongs to the snack shown most recently. With none live the result is
    // -1, which callers can tell from a real index.
    int newestIndex() const { return SnackOverlay::liveIndices().isEmpty() ? -1 : SnackOverlay::liveIndices().last(); }
};

TEST_F(SnackTest, AppearsInTheLowerRightAndIsGoneAfterItsTime)
{
    showSnack(textSnack(QStringLiteral("Event deleted"), 1));
    const int index = newestIndex();
    ASSERT_GE(index, 0);
    // Held in a QPointer because the card is expected to be destroyed during the test, and the
    // pointer then reads as null.
    QPointer<SnackCard> card = SnackOverlay::cardAt(index);
    ASSERT_FALSE(card.isNull());
    // Gives the snack time to arrive, since its final position and full opacity are checked next.
    advance(600);
    // The entry's geometry is relative to the card. Adding the card's position gives window
    // coordinates, which the grabbed image needs too.
    const QRect entry = card->entry()->geometry().translated(card->pos());
    // QRect::right() is the last pixel inside, one less than the edge, hence the + 1. The edge is
    // then 800 - 16 = 784, and the bottom follows the same rule with 600 - 16 = 584.
    EXPECT_EQ(entry.right() + 1, 800 - 16);
    EXPECT_EQ(entry.bottom() + 1, 600 - 16);
    EXPECT_EQ(entry.width(), 280);
    EXPECT_DOUBLE_EQ(card->opacity(), 1.0);
    // The snack's fill shows in the lower right of the grabbed window.
    const QImage image = grabRoot();
    const QPoint inside(entry.left() + 4, entry.center().y());
    EXPECT_TRUE(colorNear(image.pixelColor(inside), themeOutlineColor(), 3));
    advance(2800); // 3.4 s after showing: still there
    EXPECT_TRUE(SnackOverlay::liveIndices().contains(index));
    // 600 + 2800 + 500 makes 3900 ms after showing, so the snack must leave between 3.4 and 3.9 s.
    advance(500);
    EXPECT_FALSE(SnackOverlay::liveIndices().contains(index));
    flush();
    EXPECT_TRUE(card.isNull());
    const QImage after = grabRoot();
    EXPECT_TRUE(colorNear(after.pixelColor(inside), schemeBackgroundColor()));
}

TEST_F(SnackTest, ActionRunsThenClosesAtOnce)
{
    QStringList log;
    showSnack(textSnack(QStringLiteral("Moved to trash"), 1, &log));
    const int index = newestIndex();
    advance(600);
    SnackCard *card = SnackOverlay::cardAt(index);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->entry()->actionButtons().size(), 1);
    EXPECT_FALSE(card->entry()->actionsInSecondRow());
    // A tap on the message does nothing.
    QTest::mouseClick(card->entry()->frameButton(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(SnackOverlay::liveIndices().contains(index));
    QTest::mouseClick(card->entry()->actionButtons().first(), Qt::LeftButton, {}, QPoint(4, 4));
    // No time is advanced between the tap and these checks, so both the callback and the closing
    // must happen within the click itself.
    EXPECT_EQ(log, QStringList{QStringLiteral("Undo")});
    EXPECT_FALSE(SnackOverlay::liveIndices().contains(index));
    advance(4000); // the later slide-out finds nothing and raises nothing
}

TEST_F(SnackTest, TwoOrMoreActionsStandInARightAlignedSecondRow)
{
    showSnack(textSnack(QStringLiteral("Three"), 3));
    SnackCard *card = SnackOverlay::cardAt(newestIndex());
    advance(600);
    const auto buttons = card->entry()->actionButtons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_TRUE(card->entry()->actionsInSecondRow());
    auto *message = card->entry()->findChild<TextLabel *>(QStringLiteral("snackMessage"));
    ASSERT_NE(message, nullptr);
    const int messageBottom = message->mapTo(card, QPoint(0, message->height())).y();
    // Starts left of any valid position, so the first button passes even at x = 0. After that each
    // button must begin beyond the right edge of the one before.
    int previousRight = -1;
    for (QuorinButton *b : buttons) {
        const QRect r(b->mapTo(card, QPoint(0, 0)), b->size());
        EXPECT_GT(r.top(), messageBottom);
        EXPECT_GT(r.left(), previousRight) << "in the given order";
        previousRight = r.right();
    }
    const QRect last(buttons.last()->mapTo(card->entry(), QPoint(0, 0)), buttons.last()->size());
    EXPECT_EQ(last.right() + 1, card->entry()->width() - 12) << "aligned to the end";
}

TEST_F(SnackTest, SecondSnackLiesOverTheFirstAndEachLeavesOnItsOwnSchedule)
{
    showSnack(textSnack(QStringLiteral("First")));
    const int first = newestIndex();
    advance(1000);
    showSnack(textSnack(QStringLiteral("Second")));
    const int second = newestIndex();
    advance(600);
    const QList<QWidget *> overlays = root->overlays();
    // Later entries in the overlay list lie on top, so the second card must come after the first.
    EXPECT_LT(overlays.indexOf(SnackOverlay::cardAt(first)), overlays.indexOf(SnackOverlay::cardAt(second)));
    advance(2400); // 4.0 s after the first
    EXPECT_FALSE(SnackOverlay::liveIndices().contains(first));
    // The second snack is 3000 ms old here, against 4000 for the first. Showing it must neither
    // prolong the first nor shorten its own stay.
    EXPECT_TRUE(SnackOverlay::liveIndices().contains(second));
    advance(1000);
    EXPECT_FALSE(SnackOverlay::liveIndices().contains(second));
}

TEST_F(SnackTest, OnlyADownwardSwipeDismisses)
{
    showSnack(textSnack(QStringLiteral("Swipe me")));
    const int index = newestIndex();
    advance(600);
    SnackCard *card = SnackOverlay::cardAt(index);
    QuorinButton *frame = card->entry()->frameButton();
    // The press lands on the snack's frame; the card, which takes it, gets the rest of
    // the drag, as the pointer grab would send it.
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(frame, Qt::LeftButton, {}, from);
        // The target is given in the frame's coordinates but the card receives the move, so the
        // point is converted first.
        const QPoint onCard = frame->mapTo(card, to);
        QMouseEvent move(QEvent::MouseMove, QPointF(onCard), card->mapToGlobal(QPointF(onCard)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &move);
        QTest::mouseRelease(card, Qt::LeftButton, {}, onCard);
    };
    // A stroke 100 px to the right and 2 down, then one 80 px up, must both leave the snack in
    // place. The downward stroke of 70 px further on is the one that closes it.
    drag(QPoint(100, 20), QPoint(200, 22));
    drag(QPoint(100, 20), QPoint(100, -60));
    EXPECT_TRUE(SnackOverlay::liveIndices().contains(index));
    drag(QPoint(100, 10), QPoint(100, 80));
    EXPECT_FALSE(SnackOverlay::liveIndices().contains(index));
    advance(4000);
}

TEST_F(SnackTest, DownloadSnackNamesTheFileAndOpensItsFolder)
{
    QStringList opened;
    // The handler is global and refers to the local list, so it has to be cleared before the test
    // returns.
    UiGlobals::setOpenPathHandler([&](const QString &path) { opened << path; });
    const Snack snack = downloadSnack(QStringLiteral("/home/me/Downloads/report.pdf"));
    EXPECT_EQ(snack.message.plainText(), QStringLiteral("Downloaded report.pdf"));
    ASSERT_EQ(snack.actions.size(), 2);
    EXPECT_EQ(snack.actions[0].label, QStringLiteral("Show in folder"));
    EXPECT_EQ(snack.actions[1].label, QStringLiteral("Open"));
    // The callbacks are called directly with the snack, so the paths can be checked without
    // showing a card.
    snack.actions[0].onTap(snack);
    snack.actions[1].onTap(snack);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/home/me/Downloads"), QStringLiteral("/home/me/Downloads/report.pdf")}));
    // With the folder as second argument and the path equal to it, the message keeps the whole
    // path. For a single file it shows just the last part, report.pdf.
    const Snack many = downloadSnack(QStringLiteral("/home/me/Saved"), QStringLiteral("/home/me/Saved"));
    EXPECT_EQ(many.message.plainText(), QStringLiteral("Downloaded /home/me/Saved"));
    EXPECT_EQ(downloadFolderOf(QStringLiteral("/home/me/Saved"), QStringLiteral("/home/me/Saved")), QStringLiteral("/home/me/Saved"));
    // A bare name without any folder must come through unchanged.
    EXPECT_EQ(downloadSnack(QStringLiteral("report.pdf")).message.plainText(), QStringLiteral("Downloaded report.pdf"));
    UiGlobals::setOpenPathHandler(nullptr);
}

TEST_F(SnackTest, LongMessageWrapsAndTheInlineButtonKeepsItsSize)
{
    SnackEntry shortEntry(textSnack(QStringLiteral("Saved"), 1), [] {});
    SnackEntry longEntry(textSnack(QStringLiteral("Connect Calendar to create events from your tasks and see them beside "
                                                  "your meetings in one place"),
                                   1),
                         [] {});
    EXPECT_GT(longEntry.heightForWidth(280), shortEntry.heightForWidth(280));
    // These entries stand alone, with no card to size them, so each is given the width 280 and the
    // height it asks for at that width.
    shortEntry.resize(280, shortEntry.heightForWidth(280));
    longEntry.resize(280, longEntry.heightForWidth(280));
    shortEntry.show();
    longEntry.show();
    flush();
    // Both buttons read "Undo", so their widths are comparable. The long message must wrap and not
    // squeeze its button.
    EXPECT_EQ(longEntry.actionButtons().first()->width(), shortEntry.actionButtons().first()->width());
    auto *message = longEntry.findChild<TextLabel *>(QStringLiteral("snackMessage"));
    ASSERT_NE(message, nullptr);
    // The message's right edge must stay at least 8 px clear of the button's left edge.
    EXPECT_LE(message->mapTo(&longEntry, QPoint(message->width(), 0)).x(),
              longEntry.actionButtons().first()->mapTo(&longEntry, QPoint(0, 0)).x() - 8);
}

TEST_F(SnackTest, NoSnackWithoutALiveRoot)
{
    // Compared with the count from before and not with 0, so the test does not depend on whether
    // other snacks are live.
    const int before = int(SnackOverlay::liveIndices().size());
    // Destroys the window first. showSnack() then has nowhere to put a card and must drop the
    // snack without adding an index.
    root.reset();
    showSnack(textSnack(QStringLiteral("Dropped")));
    EXPECT_EQ(int(SnackOverlay::liveIndices().size()), before);
}

} // namespace
