// The guided tour over a page like the signed-out one: three registered controls, a
// barrier with a hole over each in turn, a card beside it, a click to go on, and the
// hole and card following their control when the window is resized between steps.
#include "ui_fixture.h"

#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_showcase.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QTimer>

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {

const QColor kPage(250, 250, 250);

class TutorialShowcaseTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, kPage);
        page->setPalette(palette);
        // A sign-in button at the top left, a tour button held to the right edge and a
        // panel along the bottom: each moves differently when the window changes size.
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        auto *top = new QHBoxLayout;
        signIn = box(QSize(120, 36));
        tourButton = box(QSize(140, 36));
        top->addWidget(signIn);
        top->addStretch();
        top->addWidget(tourButton);
        column->addLayout(top);
        column->addStretch();
        panel = box(QSize(0, 80));
        panel->setMinimumWidth(100);
        panel->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(panel);
        attachTutorialShowcase(signIn, QStringLiteral("signInKey"), {QStringLiteral("Sign in"),
                               QStringLiteral("Sign in to use your own accounts."), ShowcaseTooltipPosition::bottom});
        attachTutorialShowcase(tourButton, QStringLiteral("tourKey"),
                               {QStringLiteral("See how it works"), QStringLiteral("Replay the tour at any time."),
                                ShowcaseTooltipPosition::bottom, 18});
        attachTutorialShowcase(panel, QStringLiteral("panelKey"),
                               {QStringLiteral("Your day"), QStringLiteral("Tasks and events in one view."),
                                ShowcaseTooltipPosition::top});
        flush();
        tour = std::make_unique<ShowcaseTour>(root.get());
        tour->onStepStart = [this](int i, const QString &k) { events << QStringLiteral("start %1 %2").arg(i).arg(k); };
        tour->onStepComplete = [this](int i, const QString &k) { events << QStringLiteral("done %1 %2").arg(i).arg(k); };
        tour->onFinish = [this] { events << QStringLiteral("finish"); };
    }
    void TearDown() override
    {
        tour.reset();
        UiTest::TearDown();
    }

    QWidget *box(QSize size)
    {
        auto *widget = new QWidget(page);
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor(40, 120, 220));
        widget->setPalette(palette);
        if (size.width())
            widget->setFixedWidth(size.width());
        widget->setFixedHeight(size.height());
        return widget;
    }

    QRect inRoot(QWidget *widget) const { return QRect(widget->mapTo(root.get(), QPoint()), widget->size()); }

    // Checks the frame of the shown step: dimmed around, clear over the target, the card
    // inside the window on the asked side and clear of the target.
    void expectStepFrame(QWidget *target, const QString &title, const QString &file)
    {
        flush();
        ShowcaseOverlay *overlay = tour->overlay();
        ASSERT_TRUE(overlay);
        ASSERT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->geometry(), root->rect()) << "the barrier covers the window";
        const QRect hole = inRoot(target);
        EXPECT_EQ(overlay->holeRect().toRect(), hole) << "the hole sits on the target";
        const QRect card = overlay->card()->geometry();
        EXPECT_TRUE(root->rect().contains(card)) << "the card stays inside the window";
        EXPECT_FALSE(card.intersects(hole)) << "the card does not cover its target";
        if (overlay->step().tooltipPosition == ShowcaseTooltipPosition::bottom)
            EXPECT_GE(card.top(), hole.bottom());
        else
            EXPECT_LE(card.bottom(), hole.top());
        const QList<TextLabel *> labels = overlay->card()->findChildren<TextLabel *>();
        ASSERT_FALSE(labels.isEmpty());
        EXPECT_EQ(labels.first()->text(), title);

        const QImage frame = grabRoot();
        QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
        frame.save(quorin::test::buildPath("QUORIN_GALLERY_DIR") + u'/' + file);
        // Inside the hole the target shows as it is; outside it the page is dimmed by
        // black at 66/255 and half opacity (about 13 %).
        EXPECT_TRUE(colorNear(frame.pixelColor(hole.center()), QColor(40, 120, 220), 3));
        const QColor dimmed(qRound(250 * (1 - 66.0 / 255 / 2)), qRound(250 * (1 - 66.0 / 255 / 2)),
                            qRound(250 * (1 - 66.0 / 255 / 2)));
        QPoint away(root->width() / 2, root->height() / 2);
        if (card.contains(away) || hole.contains(away))
            away = QPoint(card.left() > root->width() / 2 ? 5 : root->width() - 5, root->height() / 2);
        EXPECT_TRUE(colorNear(frame.pixelColor(away), dimmed, 3)) << "the barrier dims the page";
        EXPECT_TRUE(colorNear(frame.pixelColor(card.center().x(), card.top() + 2), schemeBackgroundColor(), 3))
            << "the card has the scheme's background";
    }

    void clickOverlay(QPoint at)
    {
        ASSERT_TRUE(tour->overlay());
        QTest::mouseClick(tour->overlay(), Qt::LeftButton, {}, at);
        flush();
    }

    QWidget *signIn = nullptr;
    QWidget *tourButton = nullptr;
    QWidget *panel = nullptr;
    std::unique_ptr<ShowcaseTour> tour;
    QStringList events;
};

TEST_F(TutorialShowcaseTest, TheTourWalksThreeTargetsAndFollowsThemWhenTheWindowIsResized)
{
    tour->start({QStringLiteral("signInKey"), QStringLiteral("tourKey"), QStringLiteral("panelKey")});
    ASSERT_TRUE(tour->isRunning());
    EXPECT_EQ(tour->currentKey(), QStringLiteral("signInKey"));
    expectStepFrame(signIn, QStringLiteral("Sign in"), QStringLiteral("tour_step1_800x600.png"));

    // A click on the barrier, away from the target, advances.
    clickOverlay(QPoint(400, 300));
    EXPECT_EQ(tour->currentKey(), QStringLiteral("tourKey"));
    expectStepFrame(tourButton, QStringLiteral("See how it works"), QStringLiteral("tour_step2_800x600.png"));

    // The window grows and shrinks while the step is shown: the button held to the right
    // edge moves, and the hole and card go with it.
    const QRect before = inRoot(tourButton);
    root->resize(1100, 480);
    flush();
    EXPECT_NE(inRoot(tourButton).topLeft(), before.topLeft());
    expectStepFrame(tourButton, QStringLiteral("See how it works"), QStringLiteral("tour_step2_1100x480.png"));
    root->resize(420, 520);
    flush();
    expectStepFrame(tourButton, QStringLiteral("See how it works"), QStringLiteral("tour_step2_420x520.png"));

    // A click on the target itself advances too; the last step's card sits above its panel.
    clickOverlay(inRoot(tourButton).center());
    EXPECT_EQ(tour->currentKey(), QStringLiteral("panelKey"));
    expectStepFrame(panel, QStringLiteral("Your day"), QStringLiteral("tour_step3_420x520.png"));
    root->resize(900, 700);
    flush();
    expectStepFrame(panel, QStringLiteral("Your day"), QStringLiteral("tour_step3_900x700.png"));
    // The panel grows on its own, without any change of the window: its top moves up.
    const int top = inRoot(panel).top();
    panel->setFixedHeight(200);
    flush();
    EXPECT_LT(inRoot(panel).top(), top);
    expectStepFrame(panel, QStringLiteral("Your day"), QStringLiteral("tour_step3_grown.png"));

    clickOverlay(QPoint(10, 10));
    EXPECT_FALSE(tour->isRunning());
    flush();
    EXPECT_TRUE(std::none_of(root->overlays().begin(), root->overlays().end(),
                             [](QWidget *w) { return qobject_cast<ShowcaseOverlay *>(w); }))
        << "the barrier is gone";
    EXPECT_EQ(events, (QStringList{"start 0 signInKey", "done 0 signInKey", "start 1 tourKey", "done 1 tourKey",
                                   "start 2 panelKey", "done 2 panelKey", "finish"}));
}

// A key whose control does not come on screen within the tour's wait is passed over and
// reported complete, so the owner can prepare the next step (the shell shows the next
// step's tab).
TEST_F(TutorialShowcaseTest, KeysWithoutAControlOnScreenArePassedOverAsCompletedSteps)
{
    tourButton->hide();
    flush();
    tour->start({QStringLiteral("missingKey"), QStringLiteral("tourKey"), QStringLiteral("panelKey")});
    EXPECT_TRUE(tour->isRunning()) << "it waits for the first control";
    EXPECT_EQ(tour->overlay(), nullptr);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return tour->currentKey() == QStringLiteral("panelKey") && tour->overlay(); },
                                        std::chrono::seconds(10)));
    clickOverlay(QPoint(5, 5));
    EXPECT_EQ(events, (QStringList{"done 0 missingKey", "done 1 tourKey", "start 2 panelKey", "done 2 panelKey",
                                   "finish"}));

    // The completion of a passed-over step brings the next control on screen: it is shown.
    events.clear();
    tour->onStepComplete = [this](int i, const QString &k) {
        events << QStringLiteral("done %1 %2").arg(i).arg(k);
        if (k == QLatin1String("missingKey"))
            tourButton->show();
    };
    tour->start({QStringLiteral("missingKey"), QStringLiteral("tourKey")});
    ASSERT_TRUE(quorin::test::spinUntil([&] { return tour->currentKey() == QStringLiteral("tourKey") && tour->overlay(); },
                                        std::chrono::seconds(10)));
    expectStepFrame(tourButton, QStringLiteral("See how it works"), QStringLiteral("tour_passed_over.png"));
    clickOverlay(QPoint(5, 5));
    EXPECT_EQ(events, (QStringList{"done 0 missingKey", "start 1 tourKey", "done 1 tourKey", "finish"}));

    // A control that is gone leaves the registry with it; a tour with nothing to show
    // ends once it has waited.
    delete panel;
    panel = nullptr;
    EXPECT_EQ(ShowcaseTargets::instance().target(QStringLiteral("panelKey")), nullptr);
    events.clear();
    tour->start({QStringLiteral("panelKey")});
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !tour->isRunning(); }, std::chrono::seconds(10)));
    EXPECT_EQ(events, (QStringList{"done 0 panelKey", "finish"}));
}

// The completion of a step brings the next control on screen some turns of the event loop
// later (a popup opens after its anchor is laid out): the tour waits for it and shows it,
// instead of passing the step over.
TEST_F(TutorialShowcaseTest, AControlThatComesOnScreenLaterIsWaitedForAndShown)
{
    tourButton->hide();
    flush();
    tour->onStepComplete = [this](int i, const QString &k) {
        events << QStringLiteral("done %1 %2").arg(i).arg(k);
        if (k == QLatin1String("signInKey"))
            QTimer::singleShot(100, tourButton, [this] { tourButton->show(); });
    };
    tour->start({QStringLiteral("signInKey"), QStringLiteral("tourKey"), QStringLiteral("panelKey")});
    ASSERT_EQ(tour->currentKey(), QStringLiteral("signInKey"));
    clickOverlay(QPoint(5, 5));
    EXPECT_EQ(tour->overlay(), nullptr) << "no step shows while its control is not there";
    ASSERT_TRUE(quorin::test::spinUntil([&] { return tour->overlay() != nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(tour->currentKey(), QStringLiteral("tourKey"));
    expectStepFrame(tourButton, QStringLiteral("See how it works"), QStringLiteral("tour_waited_for.png"));
    clickOverlay(QPoint(5, 5));
    EXPECT_EQ(tour->currentKey(), QStringLiteral("panelKey"));
    clickOverlay(QPoint(5, 5));
    EXPECT_EQ(events, (QStringList{"start 0 signInKey", "done 0 signInKey", "start 1 tourKey", "done 1 tourKey",
                                   "start 2 panelKey", "done 2 panelKey", "finish"}));
}

TEST_F(TutorialShowcaseTest, AStepWhoseTargetIsHiddenHidesItsBarrierUntilTheTargetReturns)
{
    tour->start({QStringLiteral("signInKey")});
    ASSERT_TRUE(tour->overlay());
    signIn->hide();
    flush();
    EXPECT_FALSE(tour->overlay()->isVisible());
    signIn->show();
    flush();
    EXPECT_TRUE(tour->overlay()->isVisible());
    expectStepFrame(signIn, QStringLiteral("Sign in"), QStringLiteral("tour_step_reshown.png"));
}

// The card keeps to the side its step asks for and flips to the other side only when the
// window has no room there; a target too tall for either goes with the card beside it
// where there is room, so the card does not hide it; with room nowhere the card stays
// inside the window. Above or below, it centres on the target within the window's margins.
TEST_F(TutorialShowcaseTest, TheCardFlipsToTheOtherSideOnlyWhenItsOwnSideHasNoRoom)
{
    enum class Side { below, above, beside, inside };
    struct Case {
        const char *name;
        ShowcaseTooltipPosition position;
        QRect target;
        Side side;
    };
    const Case cases[] = {
        {"below, room below", ShowcaseTooltipPosition::bottom, QRect(300, 20, 160, 40), Side::below},
        {"below, no room below", ShowcaseTooltipPosition::bottom, QRect(300, 530, 160, 40), Side::above},
        {"above, room above", ShowcaseTooltipPosition::top, QRect(300, 400, 160, 40), Side::above},
        {"above, no room above", ShowcaseTooltipPosition::top, QRect(300, 24, 160, 40), Side::below},
        {"no room on either side", ShowcaseTooltipPosition::bottom, QRect(300, 60, 160, 480), Side::beside},
        {"no room anywhere", ShowcaseTooltipPosition::bottom, QRect(20, 60, 760, 480), Side::inside},
        {"at the left edge", ShowcaseTooltipPosition::bottom, QRect(0, 20, 40, 40), Side::below},
        {"at the right edge", ShowcaseTooltipPosition::top, QRect(760, 500, 40, 40), Side::above},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *target = new QWidget(root.get());
        target->setGeometry(c.target);
        target->show();
        ShowcaseStep step{QStringLiteral("Your day"), QStringLiteral("Tasks and events in one view."), c.position};
        auto *overlay = new ShowcaseOverlay(root.get(), target, step);
        overlay->show();
        flush();
        overlay->place();
        const QRect card = overlay->card()->geometry();
        ASSERT_GT(card.height(), 20);
        const QRect window = root->rect().adjusted(12, 12, -12, -12);
        EXPECT_TRUE(window.contains(card)) << "inside the window's 12-pixel margin";
        switch (c.side) {
        case Side::below:
            EXPECT_EQ(card.top(), c.target.top() + c.target.height() + 8);
            break;
        case Side::above:
            EXPECT_EQ(card.top() + card.height(), c.target.top() - 8);
            break;
        case Side::beside:
            EXPECT_EQ(card.left(), c.target.right() + 1 + 8) << "right of the target, off it";
            EXPECT_EQ(card.top(), c.target.top());
            EXPECT_FALSE(card.intersects(c.target));
            break;
        case Side::inside:
            EXPECT_TRUE(card.top() == window.top() || card.bottom() == window.bottom());
            break;
        }
        if (c.side != Side::beside) {
            const int centred = qRound(c.target.x() + c.target.width() / 2.0 - card.width() / 2.0);
            EXPECT_EQ(card.left(), std::clamp(centred, window.left(), window.right() + 1 - card.width()));
        }
        delete overlay;
        delete target;
    }
}

} // namespace
} // namespace quorin::ui::test
