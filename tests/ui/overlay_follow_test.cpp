// Overlay entries that follow widgets and the root, the tooltip built on them, the theme
// cross-fade above everything, and the window lookups that screens share.
#include "ui_fixture.h"

#include "app/core/errors.h"
#include "app/ui/key_router.h"
#include "app/ui/keyboard_reset.h"
#include "app/ui/keyed_scope.h"
#include "app/ui/quorin_button.h"
#include "app/ui/tooltip_overlay.h"
#include "app/ui/ui_metrics.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <QPainter>
#include <QPointer>

#include <cstdlib>

namespace quorin::ui::test {
namespace {

class OverlayTest : public UiTest {
protected:
    void TearDown() override
    {
        UiGlobals::setThemeMode(ThemeMode::light);
        advance(1000);
        UiTest::TearDown();
    }

    // A click as the window system delivers it: the widget under the point takes it.
    void clickWindow(QPoint at)
    {
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, at);
        flush();
    }
};

// A fill entry with one tappable card inside it.
struct CardEntry {
    QWidget *entry;
    QuorinButton *card;
    int taps = 0;
};

TEST_F(OverlayTest, AFillingEntryIsResizedWithTheRootAndTakesClicksOnlyWhereItsCardIsNow)
{
    int behind = 0;
    auto *under = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::none, page);
    under->setGeometry(page->rect().isEmpty() ? QRect(0, 0, 800, 600) : page->rect());
    under->onTap = [&] { ++behind; };
    under->show();

    CardEntry c{new QWidget, nullptr};
    c.card = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::none, c.entry);
    c.card->setGeometry(10, 10, 60, 40);
    c.card->onTap = [&c] { ++c.taps; };
    OverlayPlacement fill;
    fill.fill = true;
    root->addOverlay(c.entry, fill);
    flush();
    EXPECT_EQ(c.entry->geometry(), root->rect());

    root->resize(1000, 700);
    flush();
    EXPECT_EQ(c.entry->geometry(), QRect(0, 0, 1000, 700)) << "resized with the root";

    // Outside the card the click reaches the page below.
    clickWindow(QPoint(500, 400));
    EXPECT_EQ(behind, 1);
    EXPECT_EQ(c.taps, 0);

    // The card moves (as a tour step or a tip does): it takes clicks where it is now and
    // no longer where it was.
    c.card->move(400, 300);
    flush();
    clickWindow(QPoint(420, 310));
    EXPECT_EQ(c.taps, 1) << "clickable where it moved to";
    clickWindow(QPoint(20, 20));
    EXPECT_EQ(c.taps, 1);
    EXPECT_EQ(behind, 2) << "its old place lets clicks through";

    // A card added later counts too, and a hidden one stops taking clicks.
    auto *second = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::none, c.entry);
    int secondTaps = 0;
    second->onTap = [&] { ++secondTaps; };
    second->setGeometry(700, 100, 50, 50);
    second->show();
    flush();
    clickWindow(QPoint(720, 120));
    EXPECT_EQ(secondTaps, 1);
    c.card->hide();
    flush();
    clickWindow(QPoint(420, 310));
    EXPECT_EQ(c.taps, 1);
    EXPECT_EQ(behind, 3);
}

// A named region's floating entry (a chat's "new message" pill) moves and grows: it takes
// clicks where it is now, and its old place lets clicks through to the content.
TEST_F(OverlayTest, AKeyedScopeEntryTakesClicksWhereItMovedAndGrewTo)
{
    int behind = 0;
    auto *content = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::none);
    content->onTap = [&] { ++behind; };
    auto *scope = new KeyedScope(QStringLiteral("main"), content, page);
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    int taps = 0;
    auto *pill = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::none);
    pill->onTap = [&] { ++taps; };
    pill->setGeometry(10, 10, 60, 30);
    ASSERT_TRUE(KeyedScope::placeEntry(QStringLiteral("main"), QStringLiteral("newMessageIndicator"), pill));
    flush();
    clickWindow(QPoint(20, 20));
    ASSERT_EQ(taps, 1);

    pill->move(300, 400);
    flush();
    clickWindow(QPoint(310, 410));
    EXPECT_EQ(taps, 2) << "clickable where it moved to";
    clickWindow(QPoint(20, 20));
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(behind, 1) << "its old place lets clicks through";

    pill->resize(200, 80);
    flush();
    clickWindow(QPoint(480, 460));
    EXPECT_EQ(taps, 3) << "clickable over the part it grew by";

    pill->hide();
    flush();
    clickWindow(QPoint(310, 410));
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(behind, 2) << "a hidden entry takes no clicks";
}

TEST_F(OverlayTest, AnEntryFollowsItsWidgetThroughMovesOfItsParentsAndHidesWithIt)
{
    auto *panel = new QWidget(page);
    panel->setGeometry(100, 100, 300, 200);
    panel->show();
    auto *target = new QWidget(panel);
    target->setGeometry(20, 30, 40, 20);
    target->show();

    auto *entry = new QWidget;
    entry->resize(30, 10);
    int places = 0;
    OverlayPlacement follow;
    follow.follow = target;
    follow.place = [&] {
        ++places;
        entry->move(target->mapTo(root.get(), QPoint(0, target->height())));
    };
    root->addOverlay(entry, follow);
    flush();
    EXPECT_EQ(entry->pos(), QPoint(120, 150));

    target->move(50, 30); // the widget itself
    EXPECT_EQ(entry->pos(), QPoint(150, 150));
    panel->move(200, 50); // a parent
    EXPECT_EQ(entry->pos(), QPoint(250, 100));
    target->resize(40, 60);
    EXPECT_EQ(entry->pos(), QPoint(250, 140));

    const int before = places;
    root->resize(900, 650);
    EXPECT_GT(places, before) << "placed again when the root is resized";

    panel->hide();
    EXPECT_FALSE(entry->isVisible()) << "hidden while its widget is not shown";
    panel->show();
    EXPECT_TRUE(entry->isVisible());

    // Once removed it no longer follows.
    root->removeOverlay(entry);
    const int afterRemove = places;
    target->move(0, 0);
    EXPECT_EQ(places, afterRemove);
    delete entry;
}

TEST_F(OverlayTest, ATooltipFollowsItsTargetWhenTheTargetMoves)
{
    auto *target = new QWidget(page);
    target->setGeometry(100, 100, 40, 20);
    target->show();
    TooltipOverlay tooltip(target);
    tooltip.message = [] { return TextSpan::plain(QStringLiteral("Close")); };
    tooltip.direction = TooltipDirection::bottom;
    tooltip.controller()->show();
    advance(320);
    ASSERT_TRUE(tooltip.box());
    const QRect first = tooltip.box()->boxGeometry();
    EXPECT_EQ(first.top(), 100 + 20 + 6);

    target->move(300, 250);
    const QRect moved = tooltip.box()->boxGeometry();
    EXPECT_EQ(moved.topLeft() - first.topLeft(), QPoint(200, 150));

    // A narrower window keeps the box inside it.
    target->move(740, 250);
    root->resize(780, 600);
    EXPECT_LE(tooltip.box()->boxGeometry().right(), 780);
}

// A second window with its own root (the settings window) is the root while it is open;
// a tooltip shown there is left when the window hands the root back as it closes: the
// closing neither places the box against the other window's root (a crash) nor keeps it.
TEST_F(OverlayTest, ATooltipOfAClosingSecondWindowGoesWithoutPlacingItselfInTheFirst)
{
    RootHost second;
    second.resize(400, 300);
    UiGlobals::setRootHost(&second);
    second.show();
    auto *secondPage = new QWidget;
    second.pushPage(secondPage, QStringLiteral("/"));
    auto *target = new QWidget(secondPage);
    target->setGeometry(100, 100, 40, 20);
    target->show();
    auto tooltip = std::make_unique<TooltipOverlay>(target);
    tooltip->message = [] { return TextSpan::plain(QStringLiteral("Close")); };
    tooltip->controller()->show();
    advance(320);
    ASSERT_TRUE(tooltip->box());
    UiGlobals::setRootHost(root.get());
    second.close();
    flush();
    EXPECT_FALSE(tooltip->box() && tooltip->box()->isVisible());
    tooltip.reset();
}

namespace {

// A popup that counts how often it goes.
class CountedPopup : public QWidget {
public:
    using QWidget::QWidget;
    ~CountedPopup() override { ++*gone; }
    int *gone = nullptr;
};

// A page that keeps a popup of its own straight on the window and takes it along.
class PageWithPopup : public QWidget {
public:
    PageWithPopup(QWidget *window, int *gone) : popup(new CountedPopup(window)) { popup->gone = gone; }
    ~PageWithPopup() override { delete popup.data(); }
    QPointer<CountedPopup> popup;
};

} // namespace

// A window going away while a page of it holds a popup placed on the window after the
// page: the popup goes with the page, once.
TEST_F(OverlayTest, AWindowGoesAwayWithAPageThatTakesItsPopupAlong)
{
    auto window = std::make_unique<RootHost>();
    window->resize(400, 300);
    int gone = 0;
    auto *page = new PageWithPopup(window.get(), &gone);
    window->pushPage(page, QStringLiteral("/"));
    // The popup raised above the page, as a composer does when it shows one.
    page->popup->show();
    page->popup->raise();
    const QPointer<QWidget> popup(page->popup.data());
    window.reset();
    EXPECT_FALSE(popup);
    EXPECT_EQ(gone, 1);
}

TEST_F(OverlayTest, TooltipTextOverTwoLinesEndsInAnEllipsisOnTheSecondLine)
{
    const TextStyle base = bodyMediumTextStyle();
    const struct {
        const char *name;
        TextSpan message;
        bool cut;
    } cases[] = {
        {"one line", TextSpan::plain(QStringLiteral("Close")), false},
        {"exactly two lines", TextSpan::plain(QStringLiteral("Move the selected mail to the archive folder")), false},
        {"many lines",
         TextSpan::plain(QStringLiteral("Move the selected mail to the archive folder and mark every message of the "
                                        "thread as read, then open the next thread of the list")),
         true},
        {"rich, many lines",
         TextSpan().add(TextSpan::plain(QStringLiteral("Archive "))).add([] {
             TextSpan bold = TextSpan::plain(QStringLiteral("every selected thread of every account in one go, "
                                                            "including the ones on later pages of the list"));
             bold.weight = 700;
             return bold;
         }()),
         true},
    };
    const double width = 184; // the widest text of a box: 200 less the padding
    const auto linesOf = [&](const TextSpan &span) {
        QTextDocument doc;
        layoutSpan(doc, span, base, width, true);
        doc.size(); // lays it out
        int lines = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            lines += b.layout()->lineCount();
        return lines;
    };
    const int twoLineHeight = TooltipBox(cases[1].message, base, QMarginsF(8, 6, 8, 6), Qt::black, 4).sizeHint().height();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TooltipBox box(c.message, base, QMarginsF(8, 6, 8, 6), Qt::black, 4);
        const QString shown = box.shownText();
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
        if (!c.cut) {
            EXPECT_EQ(shown, c.message.plainText());
            EXPECT_LE(linesOf(c.message), 2);
            continue;
        }
        EXPECT_GT(linesOf(c.message), 2);
        EXPECT_TRUE(c.message.plainText().startsWith(shown.chopped(1).trimmed()));
        EXPECT_EQ(linesOf(elideSpanToLines(c.message, base, width, 2)), 2) << "the ellipsis fits on the second line";
        EXPECT_EQ(box.sizeHint().height(), twoLineHeight);
    }
    // The styles of what is kept stay.
    const TextSpan rich = elideSpanToLines(cases[3].message, base, 184, 2);
    ASSERT_EQ(rich.children.size(), 2);
    EXPECT_EQ(rich.children[1].weight, 700);
}

TEST_F(OverlayTest, AThemeChangeCrossFadesTheWindowFromTheOldLookToTheNewOver200Ms)
{
    int taps = 0;
    auto *button = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::none, page);
    button->setGeometry(300, 300, 80, 40);
    button->onTap = [&] { ++taps; };
    button->show();
    flush();
    const QColor light = grabRoot().pixelColor(5, 5);
    // Manual time: an animation that starts while Qt's animation timer is idle takes
    // its first step from the timer's last tick, so keep the timer ticking.
    QVariantAnimation ticking;
    ticking.setDuration(10000);
    ticking.setStartValue(0.0);
    ticking.setEndValue(1.0);
    ticking.start();
    advance(16);
    UiGlobals::setThemeMode(ThemeMode::dark);
    const QColor dark = schemeBackgroundColor();
    ASSERT_NE(light, dark);
    flush();

    EXPECT_TRUE(colorNear(grabRoot().pixelColor(5, 5), light)) << "still the old look when the change lands";
    advance(100);
    // Painted as the window paints it: QWidget::grab() does not blend translucent children.
    QImage painted(root->size(), QImage::Format_RGB32);
    {
        QPainter painter(&painted);
        root->render(&painter);
    }
    const QColor middle = painted.pixelColor(5, 5);
    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
        const int lo = std::min((light.*channel)(), (dark.*channel)());
        const int hi = std::max((light.*channel)(), (dark.*channel)());
        if (hi - lo > 20) {
            EXPECT_GT((middle.*channel)(), lo + 10);
            EXPECT_LT((middle.*channel)(), hi - 10);
        }
    }
    // Clicks reach the window while it fades.
    clickWindow(QPoint(320, 320));
    EXPECT_EQ(taps, 1);
    advance(120);
    flush();
    EXPECT_TRUE(colorNear(grabRoot().pixelColor(5, 5), dark));
    EXPECT_EQ(root->crossFadeCover(), nullptr) << "gone after 200 ms";

    // Setting the same mode again is no change and shows no fade.
    UiGlobals::setThemeMode(ThemeMode::dark);
    EXPECT_EQ(root->crossFadeCover(), nullptr);
}

TEST_F(OverlayTest, TheCrossFadeStaysAboveEntriesAddedWhileItRuns)
{
    UiGlobals::setThemeMode(ThemeMode::dark);
    ASSERT_TRUE(root->crossFadeCover());
    auto *entry = new QWidget;
    entry->setGeometry(0, 0, 100, 100);
    root->addOverlay(entry);
    const QObjectList children = root->children();
    EXPECT_EQ(children.last(), root->crossFadeCover());
}

// Window lookups

TEST_F(OverlayTest, MediaQueryDescribesTheMainWindowEvenFromAStaleWidget)
{
    QWidget elsewhere;
    elsewhere.resize(123, 45);
    const MediaQueryData data = appMediaQuery(&elsewhere);
    EXPECT_EQ(data.size, QSizeF(800, 600));
    EXPECT_DOUBLE_EQ(data.devicePixelRatio, root->devicePixelRatioF());
    EXPECT_EQ(data.padding, QMarginsF());
    UiMetrics::instance().setTextScale(1.25);
    EXPECT_DOUBLE_EQ(appMediaQuery().textScale.value_or(0), 1.25);
    EXPECT_DOUBLE_EQ(appTextScale(&elsewhere), 1.25);
    UiMetrics::instance().setTextScale(1.0);
    EXPECT_DOUBLE_EQ(screenWidthOf(&elsewhere), 800);
}

TEST_F(OverlayTest, LocalizationsAreEnglishThroughOneLookupAndMissingOnesAreAnError)
{
    EXPECT_EQ(localizationsOf(page).localeName(), QStringLiteral("en"));
    EXPECT_EQ(&localizationsOf(nullptr), &englishLocalizations());
    // A widget outside the root has none of its own.
    QWidget loose;
    EXPECT_EQ(maybeLocalizationsOf(&loose), nullptr);
    EXPECT_EQ(&localizationsOf(&loose), &englishLocalizations()) << "through the root";
    // With the root gone, the stale widget's own answer counts.
    root.reset();
    EXPECT_THROW(localizationsOf(&loose), StateError);
}

TEST_F(OverlayTest, ThePreferenceWindowKeyIsOneKeyHeldByOneWindowAtATime)
{
    GlobalKey &key = UiGlobals::preferenceWindowKey();
    EXPECT_EQ(&key, &UiGlobals::preferenceWindowKey());
    auto first = std::make_unique<QWidget>();
    key.attach(first.get());
    EXPECT_EQ(key.currentWidget(), first.get());
    QWidget second;
    EXPECT_THROW(key.attach(&second), StateError);
    key.detach(&second);
    EXPECT_EQ(key.currentWidget(), first.get());
    first.reset();
    EXPECT_EQ(key.currentWidget(), nullptr);
    key.attach(&second);
    EXPECT_EQ(key.currentWidget(), &second);
    key.detach(&second);
}

// Swallows every key press, as a web view's own filter installed after the router does.
class KeySwallower : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::KeyPress; }
};

TEST_F(OverlayTest, AKeyboardResetPutsTheRouterBackInFrontOfLaterFilters)
{
    int presses = 0;
    auto *scope = new TabKeyEventScope(page);
    scope->onKeyDown = [&](const KeyEventInfo &info) {
        presses += info.key == characterKey(QLatin1Char('k'));
        return true;
    };
    page->setFocus();
    int resets = 0;
    QObject context;
    QObject::connect(&UiGlobals::instance(), &UiGlobals::keyboardReset, &context, [&] { ++resets; });
    KeySwallower swallower;
    qApp->installEventFilter(&swallower);
    QTest::keyClick(page, Qt::Key_K);
    EXPECT_EQ(presses, 0) << "the later filter took it";

    const int before = keyboardResetNotifier().value();
    UiGlobals::notifyKeyboardReset();
    EXPECT_NE(keyboardResetNotifier().value(), before);
    EXPECT_GE(keyboardResetNotifier().value(), 0);
    EXPECT_LT(keyboardResetNotifier().value(), 100000);
    EXPECT_EQ(resets, 1);
    QTest::keyClick(page, Qt::Key_K);
    EXPECT_EQ(presses, 1) << "the router hears keys again";
    qApp->removeEventFilter(&swallower);
}

// Before any root was built (a process of its own, so no earlier test built one).
TEST(UiGlobalsBeforeRoot, LookupsThroughThePreferredWidgetFailBeforeTheFirstRootBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fails = [](auto lookup) {
        try {
            lookup();
        } catch (const StateError &) {
            std::_Exit(3);
        }
        std::_Exit(0);
    };
    QWidget widget;
    EXPECT_EXIT(fails([&] { preferredWidget(&widget); }), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(fails([&] { appMediaQuery(&widget); }), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(fails([&] { localizationsOf(&widget); }), ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace quorin::ui::test
