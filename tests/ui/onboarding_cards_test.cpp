// The welcome card and the connect card: their look, their button and the welcome's
// seen-marker.
#include "ui_fixture.h"

#include "app/ui/onboarding_cards.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_showcase.h"
#include "app/core/errors.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QScrollArea>

namespace quorin::ui::test {
namespace {

// Builds the first-run prompt, the connect placeholder, the mobile dialog and the showcase list on
// the fixture's root window, then checks their geometry, texts, sampled pixels and what clicks do.
// The fake host stands in for the prompt's link to the app: a test sets its user flag before
// creating the prompt and reads the mark count after the prompt has gone, which the shared pointer
// allows. Dialogs are pushed as routes above firstRoute, so a finished close shows as firstRoute
// being on top again. Clicks and closes are followed by flush or advance, because their effects
// arrive later.
class FakeWelcomeHost : public FirstRunPromptHost {
public:
    bool isRealUser() const override { return realUser; }
    void markDesktopAppOpened() override { ++marked; }
    bool realUser = true;
    int marked = 0;
};

class OnboardingCardsTest : public UiTest {};

// A closed route deletes itself at the next turn of the event loop: whether it closed is
// read from its signal, never from the route afterwards.
std::shared_ptr<bool> watchClosed(Route *route)
{
    // The flag is shared by the caller and the slot, so it stays readable after the route is
    // deleted and its connection has ended.
    auto closed = std::make_shared<bool>(false);
    QObject::connect(route, &Route::closed, route, [closed] { *closed = true; });
    return closed;
}

TEST_F(OnboardingCardsTest, TheConnectCardIs236WideCentredAndOpensTheSettings)
{
    int opened = 0;
    auto *placeholder = new IntegrationConnectPlaceholder(
        QStringLiteral("Access and manage your emails"),
        QStringLiteral("Read, reply, forward, compose, search, and archive your emails."),
        QStringLiteral("Connect Mail"), [&] { ++opened; }, page);
    // Bounds of 600 by 400 put the centre at (300, 200), the point the card is checked against in
    // root coordinates.
    placeholder->setGeometry(0, 0, 600, 400);
    placeholder->show();
    flush();
    const QRect card(placeholder->card()->mapTo(root.get(), QPoint()), placeholder->card()->size());
    EXPECT_EQ(card.width(), 236);
    // QRect::center() works in whole pixels: a 236 wide card starting at x 182 reports 299, not
    // 300, hence the tolerance of 1.
    EXPECT_NEAR(card.center().x(), 300, 1);
    EXPECT_NEAR(card.center().y(), 200, 1);
    const QImage frame = grabRoot();
    // Sampled at half height to stay clear of the card's corners.
    EXPECT_TRUE(colorNear(frame.pixelColor(card.left() + 4, card.center().y()), themeOutlineColor(), 3));
    QStringList texts;
    for (TextLabel *label : placeholder->findChildren<TextLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Access and manage your emails")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Connect Mail")));
    QTest::mouseClick(placeholder->button(), Qt::LeftButton, {}, placeholder->button()->rect().center());
    advance(300);
    EXPECT_EQ(opened, 1);
}

TEST_F(OnboardingCardsTest, AnyWayOfClosingTheWelcomeMarksItSeenAfterTheFrame)
{
    enum class Close { getStarted, fromOutside };
    for (Close how : {Close::getStarted, Close::fromOutside}) {
        // Each pass has a host of its own, so the count starts at 0 for both ways of closing.
        auto host = std::make_shared<FakeWelcomeHost>();
        auto *holder = new QWidget;
        auto *prompt = new FirstRunPrompt(440, host, holder);
        Route *dialog = root->pushPage(holder, QStringLiteral("welcome"));
        flush();
        EXPECT_EQ(prompt->width(), 440);
        if (how == Close::getStarted) {
            QTest::mouseClick(prompt->button(), Qt::LeftButton, {}, prompt->button()->rect().center());
            advance(300);
            EXPECT_TRUE(dialog->isClosed()) << "Get started closes the top route";
        } else {
            dialog->close();
        }
        flush();
        // One more step of 16 ms, about a frame at 60 per second, lets a marker that waits for the
        // frame arrive before the count is read.
        advance(16);
        // Exactly 1 catches a missed marker as well as one set twice, once by the button and once
        // by the close.
        EXPECT_EQ(host->marked, 1);
        EXPECT_EQ(root->topRoute(), firstRoute);
    }
}

// The welcome picture fills the card's width at its own proportions above the title.
TEST_F(OnboardingCardsTest, TheWelcomeOpensWithItsPictureAboveTheTitle)
{
    auto host = std::make_shared<FakeWelcomeHost>();
    auto *holder = new QWidget;
    auto *prompt = new FirstRunPrompt(440, host, holder);
    root->pushPage(holder, QStringLiteral("welcome"));
    flush();
    const QImage picture(quorin::test::buildPath("QUORIN_ASSETS_DIR", "/images/tutorial_first_main.png"));
    // Stops here when the picture can't be loaded, since its width is a divisor below.
    ASSERT_FALSE(picture.isNull());
    // The height follows from the fixed width of 440: a picture of 880 by 660 would give 330.
    const int pictureHeight = qRound(440.0 * picture.height() / picture.width());
    TextLabel *title = nullptr;
    for (TextLabel *label : prompt->findChildren<TextLabel *>()) {
        if (label->text() == QStringLiteral("Welcome to Quorin!"))
            title = label;
    }
    ASSERT_TRUE(title);
    EXPECT_GE(title->mapTo(prompt, QPoint()).y(), pictureHeight);
    const QImage frame = prompt->grab().toImage();
    // The picture is scaled by one factor on both axes, so the width converts y as well as x. With
    // a picture 880 wide, card pixel (10, 10) comes from picture pixel (20, 20).
    EXPECT_TRUE(colorNear(frame.pixelColor(10, 10), picture.pixelColor(10 * picture.width() / 440, 10 * picture.width() / 440), 3))
        << "the picture's corner";
}

TEST_F(OnboardingCardsTest, TheWelcomeMarksNothingForThePlaceholderUser)
{
    auto host = std::make_shared<FakeWelcomeHost>();
    host->realUser = false;
    // Deleted directly, without a route, so the prompt's own end is what could mark it.
    delete new FirstRunPrompt(440, host, page);
    // Time for a late marker to arrive; without it the 0 could just mean the count was read too
    // early.
    advance(50);
    EXPECT_EQ(host->marked, 0);
}

// The mobile-app dialog is 440 wide with its texts and an 80-wide "Close" that closes the
// top route.
TEST_F(OnboardingCardsTest, TheMobileDialogShowsItsTextsAndCloseClosesTheTopRoute)
{
    auto *holder = new QWidget;
    auto *content = new ProfileMenuContent(holder);
    const std::shared_ptr<bool> closed = watchClosed(root->pushPage(holder, QStringLiteral("mobile")));
    flush();
    EXPECT_EQ(content->width(), 440);
    EXPECT_EQ(content->picturePath(), QStringLiteral("assets/images/mobile_download.png"));
    EXPECT_EQ(content->closeButton()->width(), 80);
    QStringList texts;
    for (TextLabel *label : content->findChildren<TextLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Get Quorin on mobile")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Close")));
    // Has to come before the click, because the content goes away with its route.
    saveGalleryInBothThemes(content, QStringLiteral("mobile_dialog"), &schemeBackgroundColor);
    QTest::mouseClick(content->closeButton(), Qt::LeftButton, {}, content->closeButton()->rect().center());
    advance(300);
    flush();
    EXPECT_TRUE(*closed);
    EXPECT_EQ(root->topRoute(), firstRoute);
}

// The lookup handed to the list, called with a key. An unknown key gives an empty optional, which
// the list's constructor answers with StateError.
std::optional<TutorialItem> tourItem(const QString &key)
{
    const QHash<QString, TutorialItem> items{
        {QStringLiteral("inbox"), {QStringLiteral("inboxTarget"), {}, QStringLiteral("Inbox"),
                                   QStringLiteral("See everything that needs you"), QStringLiteral("One list.")}},
        {QStringLiteral("tasks"), {QStringLiteral("tasksTarget"), {}, QStringLiteral("Tasks"),
                                   QStringLiteral("Plan your week"), QStringLiteral("Drag to plan.")}},
        {QStringLiteral("calendar"), {QStringLiteral("calendarTarget"), {}, QStringLiteral("Calendar"),
                                      QStringLiteral("Block time for focus"), QStringLiteral("Both calendars.")}},
    };
    const auto it = items.constFind(key);
    // The item is copied into the optional, so the result outlives the local hash.
    return it == items.cend() ? std::nullopt : std::optional(*it);
}

// The showcase list: one row per key in order with a line under every row but the last;
// the flag holds while the list lives; playing a row closes every route above the first
// (the list's own popup and a dialog under it) and shows just that row's step.
TEST_F(OnboardingCardsTest, TheShowcaseListPlaysOneStepAfterClosingItselfAndEveryDialog)
{
    auto *target = new QWidget(page);
    target->setGeometry(40, 300, 200, 60);
    target->show();
    // The id has to equal the one tourItem gives for "tasks", as it ties the row to this widget.
    attachTutorialShowcase(target, QStringLiteral("tasksTarget"), {QStringLiteral("Tasks"),
                           QStringLiteral("Drag to plan."), ShowcaseTooltipPosition::bottom});

    EXPECT_FALSE(showcasePlayerOpen());
    Route *dialog = root->pushPage(new QWidget, QStringLiteral("settings"));
    auto *holder = new QWidget;
    auto *list = new OnboardingProgress({QStringLiteral("inbox"), QStringLiteral("tasks"), QStringLiteral("calendar")},
                                        tourItem, holder);
    list->resize(320, 400);
    // A QPointer turns null when its object is deleted, so the list's end can be checked without
    // touching it.
    QPointer<OnboardingProgress> alive(list);
    Route *popup = root->pushPage(holder, QStringLiteral("showcase list"));
    const QPointer<Route> popupAlive(popup);
    const std::shared_ptr<bool> popupClosed = watchClosed(popup);
    const std::shared_ptr<bool> dialogClosed = watchClosed(dialog);
    flush();
    EXPECT_TRUE(showcasePlayerOpen());
    ASSERT_EQ(list->playButtons().size(), 3);
    ASSERT_EQ(list->separators().size(), 2) << "no line under the last row";
    // A point 24 pixels below the top of the last play button, in list coordinates; a line
    // starting at or below it would be under the last row.
    const int lastRowBottom = list->playButtons()[2]->mapTo(list, QPoint(0, 24)).y();
    for (QWidget *line : list->separators()) {
        EXPECT_EQ(line->height(), 1);
        EXPECT_LT(line->mapTo(list, QPoint()).y(), lastRowBottom);
        EXPECT_EQ(line->mapTo(line->parentWidget()->parentWidget(), QPoint()).x(), 16);
    }
    QStringList texts;
    for (TextLabel *label : list->findChildren<TextLabel *>())
        texts << label->text();
    // Comparing the whole list checks the order too, and that labels such as "Inbox" or "One
    // list." don't appear in the rows.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Play Showcase"), QStringLiteral("See everything that needs you"),
                                  QStringLiteral("Plan your week"), QStringLiteral("Block time for focus")}));

    saveGalleryInBothThemes(list, QStringLiteral("showcase_list"), &schemeBackgroundColor);

    advance(500);
    flush();
    // Row 1 is "tasks", the one key whose target was attached above.
    QuorinButton *play = list->playButtons()[1];
    // The row's tap as the button runs it (clicks on buttons are tested with the button).
    ASSERT_TRUE(play->onTap);
    // This leads to the deletion of the list and its buttons, so play must not be used after the
    // events have run.
    play->onTap();
    advance(300);
    flush();
    EXPECT_TRUE(*popupClosed);
    EXPECT_TRUE(*dialogClosed);
    EXPECT_EQ(root->topRoute(), firstRoute);
    EXPECT_FALSE(popupAlive) << "the popup's route went";
    EXPECT_FALSE(alive) << "the list went with its popup";
    // The flag is already down while the step is still on screen: it follows the list, not the
    // tour.
    EXPECT_FALSE(showcasePlayerOpen());
    const QList<ShowcaseOverlay *> overlays = root->findChildren<ShowcaseOverlay *>();
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays.first()->target(), target);
    // The hole fits the target exactly, with no margin: 200 by 60 at the target's place in the
    // root.
    EXPECT_EQ(overlays.first()->holeRect().toRect(), QRect(target->mapTo(root.get(), QPoint()), target->size()));
    // One step only: a click ends the tour.
    QTest::mouseClick(overlays.first(), Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    // A second turn, so that a deletion queued during the first is done before the search.
    flush();
    EXPECT_TRUE(root->findChildren<ShowcaseOverlay *>().isEmpty());

    // One unknown key fails the whole list, even after a valid one.
    EXPECT_THROW(OnboardingProgress({QStringLiteral("inbox"), QStringLiteral("unknown")}, tourItem), StateError);
    // No destructor runs for an object whose constructor threw, so the failed attempt itself must
    // not leave the flag raised.
    EXPECT_FALSE(showcasePlayerOpen());
}

} // namespace
} // namespace quorin::ui::test
