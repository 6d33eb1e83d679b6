/*
 * Checks the refresh header, the load-more footer and the scrollable page that hosts the header.
 * The indicator tests set each state by hand and compare the reported glyph, spinner and colours
 * with what pixelsOf() finds in a grabbed image. The page tests build pages through makePage(),
 * send wheel events to the scroll area and step time with advance(), so that release, refresh and
 * result follow in a known order. makePage() puts a layout on the shared page widget, so a test
 * that builds several pages deletes that layout in between. The last test saves pictures in both
 * themes.
 */
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/panel_header.h"
#include "app/ui/text_label.h"
#include "app/ui/quorin_button.h"
#include "app/ui/refresh_indicators.h"
#include "app/ui/scrollable_page.h"
#include "app/ui/style_changed.h"
#include "ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <stdexcept>

namespace quorin::ui::test {
namespace {

using HState = RefreshHeader::State;
using FState = LoadMoreFooter::State;

// Adds pixel counting and a fixed-size host for single indicators; PageTest builds on it for whole
// pages.
class RefreshTest : public UiTest {
protected:
    // What an indicator painted over its background: a glyph of `size` in its centre
    // and in `color` gives more than 10 painted pixels, all inside the centred box, and
    // some of them in `color`; anything else gives 0.
    static int pixelsOf(QWidget *widget, const QColor &color, double size = 16)
    {
        const QImage image = widget->grab().toImage();
        // The top left pixel stands for the background, so the indicator must not paint into that
        // corner.
        const QColor background = image.pixelColor(0, 0);
        // The box leaves 2 pixels of slack on each side of the glyph. For a size of 16 in a 200 x
        // 60 image it is 20 x 20 and starts at (90, 20).
        const QRectF box(QPointF(image.width() / 2.0 - size / 2 - 2, image.height() / 2.0 - size / 2 - 2),
                         QSizeF(size + 4, size + 4));
        int painted = 0, inColour = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The tolerance of 8 skips near-background pixels. The wider 40 used for the glyph
                // colour below still accepts some of the blended pixels at smoothed edges.
                if (colorNear(pixel, background, 8))
                    continue;
                ++painted;
                // Adding 0.5 tests the centre of the pixel rather than its corner, which keeps the
                // count even on both sides of the box.
                outside += box.contains(QPointF(x + 0.5, y + 0.5)) ? 0 : 1;
                inColour += colorNear(pixel, color, 40) ? 1 : 0;
            }
        // A single painted pixel outside the box makes the result 0, so a misplaced or oversized
        // glyph fails the same way as a missing one.
        return outside == 0 && inColour > 0 ? painted : 0;
    }
    // Hands the widget to page, which then owns it. setParent() hides a widget, so show() has to
    // come after it, and the flush lets the layout settle before the caller measures or grabs.
    template <typename W> W *shown(W *widget)
    {
        widget->setParent(page);
        widget->setGeometry(0, 0, 200, 60);
        widget->show();
        flush();
        return widget;
    }
};

TEST_F(RefreshTest, HeaderShowsOneGlyphPerStateAndTheSpinnerWhileRefreshing)
{
    struct Case {
        HState state;
        std::optional<char32_t> glyph;
    };
    const Case cases[] = {{HState::idle, 0xE8C0},
                          {HState::ready, 0xE8A1},
                          {HState::refreshing, std::nullopt},
                          {HState::completed, 0xE816},
                          {HState::failed, 0xE818}};
    auto *header = shown(new RefreshHeader);
    EXPECT_EQ(header->height(), 60);
    EXPECT_EQ(header->glyphSize(), 16);
    // One header goes through the states in turn, so the step from refreshing to completed also
    // checks that the spinner disappears again and the glyph comes back.
    for (const Case &c : cases) {
        header->setState(c.state);
        flush();
        EXPECT_EQ(header->glyph(), c.glyph) << int(c.state);
        EXPECT_EQ(header->spinner()->isVisible(), c.state == HState::refreshing);
        const int glyphPixels = pixelsOf(header, header->glyphColor());
        // While refreshing there is no glyph, so the pixel count is left unchecked and the
        // spinner's visibility is what counts.
        if (c.glyph) {
            EXPECT_GT(glyphPixels, 10) << int(c.state);
            EXPECT_TRUE(iconGlyph(*c.glyph)) << "no glyph for " << int(*c.glyph);
        }
    }
    EXPECT_EQ(header->spinner()->spinnerSize(), 12);
    EXPECT_TRUE(colorNear(header->spinner()->arcColor(), themeSecondaryColor()));
}

TEST_F(RefreshTest, FooterGlyphsColoursAndSpinnerSize)
{
    struct Case {
        FState state;
        std::optional<char32_t> glyph;
        // A function rather than a colour, so the theme is asked when the check runs. It is null
        // for loading, which skips the colour and pixel checks for that state.
        QColor (*color)();
    };
    const Case cases[] = {{FState::idle, 0xE8C0, &themeOutlineVariantColor},
                          {FState::ready, 0xE87A, &themeOutlineVariantColor},
                          {FState::loading, std::nullopt, nullptr},
                          {FState::noMore, 0xE816, &themeOutlineVariantColor},
                          {FState::failed, 0xE818, &schemeAccentColor}};
    auto *footer = shown(new LoadMoreFooter);
    EXPECT_EQ(footer->glyphSize(), 16);
    EXPECT_EQ(footer->spinner()->spinnerSize(), 12);
    EXPECT_TRUE(colorNear(footer->spinner()->arcColor(), themeSecondaryColor()));
    for (const Case &c : cases) {
        footer->setState(c.state);
        flush();
        EXPECT_EQ(footer->glyph(), c.glyph) << int(c.state);
        EXPECT_EQ(footer->spinner()->isVisible(), c.state == FState::loading);
        if (c.color) {
            EXPECT_TRUE(colorNear(footer->glyphColor(), c.color())) << int(c.state);
            EXPECT_GT(pixelsOf(footer, c.color()), 10) << int(c.state);
        }
    }
    // The first argument sets the spinner's size and the glyph grows with it: 18 gives a glyph of
    // 24, the same 4 to 3 ratio as the default 16 and 12. The second argument replaces the
    // spinner's colour.
    auto *large = shown(new LoadMoreFooter(18, ThemeColor(QColor(255, 0, 0))));
    EXPECT_EQ(large->glyphSize(), 24);
    EXPECT_EQ(large->spinner()->spinnerSize(), 18);
    EXPECT_TRUE(colorNear(large->spinner()->arcColor(), QColor(255, 0, 0)));
}

class PageTest : public RefreshTest {
protected:
    // Adds three labels of 50 each to the given settings and shows the page as the sole item of a
    // new layout. A QWidget accepts one layout at a time, so page must not have one when this is
    // called; callers that build again delete the old page and layout first.
    ScrollablePage *makePage(ScrollablePageSettings settings)
    {
        for (int i = 0; i < 3; ++i) {
            auto *section = new QLabel(QStringLiteral("Section %1").arg(i));
            section->setFixedHeight(50);
            settings.sections << section;
        }
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *p = new ScrollablePage(std::move(settings));
        layout->addWidget(p);
        flush();
        return p;
    }
    // Sends one event straight to the viewport. A wheel notch is 120 units of angle delta, and a
    // positive value scrolls towards the top, so on a page that is already at its top it becomes a
    // pull. Two notches travel as a single delta of 240.
    static void wheel(ScrollablePage *p, int notches)
    {
        QWidget *viewport = p->scrollArea()->viewport();
        QWheelEvent event(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    // Counts the runs of onRefresh in the pull test, which sets it back to 0 for each case.
    int refreshes = 0;
};

TEST_F(PageTest, SectionsOnlyHaveNoHeaderAndATitledPageOutsideAListHasAnIdleBack)
{
    ScrollablePage *plain = makePage({});
    EXPECT_EQ(plain->header(), nullptr);
    EXPECT_EQ(plain->divider(), nullptr);
    delete plain;
    // Deleting the page leaves the empty layout behind, and makePage() could not install its own
    // while that exists.
    delete page->layout();

    ScrollablePageSettings settings;
    settings.title = QStringLiteral("Thread");
    ScrollablePage *titled = makePage(std::move(settings));
    ASSERT_NE(titled->header(), nullptr);
    EXPECT_EQ(titled->header()->height(), 47);
    ASSERT_NE(titled->divider(), nullptr);
    EXPECT_EQ(titled->divider()->height(), 1);
    ASSERT_NE(titled->backAction(), nullptr);
    QTest::mouseClick(titled->backAction(), Qt::LeftButton); // nothing to close; nothing happens
}

TEST_F(PageTest, BackActionClosesTheDetailsOfTheListAround)
{
    auto *layout = new QVBoxLayout(page);
    auto *view = new KeyedItemListView;
    view->setBreakpoint(600);
    ListSection s;
    s.key = QStringLiteral("a");
    s.paintTile = [](QPainter &, const QRectF &, const ListTileState &) {};
    // The settings carry nothing but a title, so they give the back action no link to the list.
    // The click further down still has to clear the list's selection.
    s.detailsBuilder = [](bool) {
        ScrollablePageSettings settings;
        settings.title = QStringLiteral("Details");
        return new ScrollablePage(std::move(settings));
    };
    view->setItems({s});
    layout->addWidget(view);
    flush();
    ASSERT_TRUE(view->openDetails(QStringLiteral("a")));
    flush();
    auto *details = qobject_cast<ScrollablePage *>(view->currentDetailsPage());
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details->backAction(), Qt::LeftButton);
    // No selected section means that the details are closed again.
    EXPECT_EQ(view->selectedSection(), nullptr);
}

// The page's header is a panel header: the back action first, then the leading actions,
// the title, the trailing actions; a header builder may keep, wrap or replace it.
TEST_F(PageTest, TheHeaderIsAPanelHeaderThatAHeaderBuilderMayWrapOrReplace)
{
    int archived = 0;
    HeaderAction archive;
    archive.icon = 0xE149;
    archive.onTap = [&archived] { ++archived; };
    HeaderAction more;
    more.icon = 0xE5D4;
    struct Case {
        const char *name;
        // 0: no builder, 1: builder returns nothing, 2: wraps the default, 3: replaces it
        int builder;
        bool defaultShown;
    };
    const Case cases[] = {
        {"no builder", 0, true},
        {"builder keeps the default", 1, true},
        {"builder wraps the default", 2, true},
        {"builder replaces it", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On the first round there may be no layout yet, and deleting a null pointer does nothing.
        delete page->layout();
        ScrollablePageSettings settings;
        settings.title = QStringLiteral("Notifications");
        settings.leadingActions = {archive};
        settings.trailingActions = {more};
        QWidget *given = nullptr;
        QLabel *banner = nullptr;
        if (c.builder > 0) {
            // The builder writes to given and banner by reference. Both are declared inside the
            // loop body and the page is deleted before they go out of scope, so the stored
            // callback cannot outlive them. The kind is copied.
            settings.headerBuilder = [&, kind = c.builder](QWidget *header) -> QWidget * {
                given = header;
                // Returning null keeps the default header in place, although the builder has
                // already been handed it.
                if (kind == 1)
                    return nullptr;
                auto *box = new QWidget;
                auto *column = new QVBoxLayout(box);
                column->setContentsMargins(0, 0, 0, 0);
                banner = new QLabel(QStringLiteral("Offline: changes are kept until you reconnect"));
                column->addWidget(banner);
                if (kind == 2)
                    column->addWidget(header);
                return box;
            };
        }
        ScrollablePage *p = makePage(std::move(settings));
        if (c.builder > 0) {
            EXPECT_NE(given, nullptr);
        }
        if (banner) {
            EXPECT_TRUE(banner->isVisible());
        }
        // When the builder leaves the default header out of its box, the page must not keep it:
        // the accessors return null and no PanelHeader remains among the page's children.
        if (!c.defaultShown) {
            EXPECT_EQ(p->header(), nullptr);
            EXPECT_EQ(p->backAction(), nullptr);
            EXPECT_EQ(p->divider(), nullptr);
            EXPECT_EQ(p->findChildren<PanelHeader *>().size(), 0);
            delete p;
            continue;
        }
        PanelHeader *header = p->header();
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->isVisible());
        EXPECT_EQ(header->height(), 47);
        EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("Notifications"));
        // The back action takes the first place, so the one leading action from the settings ends
        // up at index 1.
        ASSERT_EQ(header->leadingWidgets().size(), 2);
        EXPECT_EQ(header->leadingWidgets()[0], p->backAction());
        EXPECT_EQ(header->trailingWidgets().size(), 1);
        auto *archiveButton = qobject_cast<QuorinButton *>(header->leadingWidgets()[1]);
        ASSERT_NE(archiveButton, nullptr);
        // The counter lives outside the loop and would otherwise still hold the click from the
        // case before.
        archived = 0;
        QTest::mouseClick(archiveButton, Qt::LeftButton);
        EXPECT_EQ(archived, 1);
        ASSERT_NE(p->divider(), nullptr);
        // Both positions are mapped into the page, because in the wrapped case the banner pushes
        // the header down. The divider has to follow directly below the 47 high header wherever
        // that sits.
        EXPECT_EQ(p->divider()->mapTo(p, QPoint(0, 0)).y(), header->mapTo(p, QPoint(0, 0)).y() + 47);
        delete p;
    }
}

// The body sits in a box with the body colour and insets, and a wrapper may put it in
// something else (an overlay around it); returning nothing leaves it as it is.
TEST_F(PageTest, TheBodyTakesItsColourAndInsetsAndAWrapperAroundIt)
{
    const QColor paper(250, 246, 238);
    // Round 0 has no wrapper, in round 1 the wrapper returns null, and in round 2 it puts the box
    // into a frame with margins of 4.
    for (int wrap = 0; wrap < 3; ++wrap) {
        SCOPED_TRACE(wrap);
        delete page->layout();
        ScrollablePageSettings settings;
        settings.bodyColor = ThemeColor(paper);
        settings.bodyInsets = QMarginsF(16, 8, 24, 12);
        QWidget *given = nullptr;
        QWidget *frame = nullptr;
        if (wrap > 0) {
            settings.bodyWrapper = [&, wrap](QWidget *box) -> QWidget * {
                given = box;
                if (wrap == 1)
                    return nullptr;
                frame = new QWidget;
                auto *column = new QVBoxLayout(frame);
                column->setContentsMargins(4, 4, 4, 4);
                column->addWidget(box);
                return frame;
            };
        }
        ScrollablePage *p = makePage(std::move(settings));
        QWidget *box = p->bodyBox();
        if (wrap > 0) {
            // The wrapper must receive the very box that bodyBox() reports, even when it returns
            // null and changes nothing.
            EXPECT_EQ(given, box);
        }
        if (frame) {
            EXPECT_TRUE(frame->isAncestorOf(box));
            EXPECT_EQ(box->mapTo(p, QPoint(0, 0)), QPoint(4, 4));
        } else {
            // These settings have no title and therefore no header, so an unwrapped body starts at
            // the page's origin and fills it.
            EXPECT_EQ(box->mapTo(p, QPoint(0, 0)), QPoint(0, 0));
            EXPECT_EQ(box->size(), p->size());
        }
        const QRect list(p->scrollArea()->mapTo(box, QPoint(0, 0)), p->scrollArea()->size());
        // The insets are left 16, top 8, right 24 and bottom 12. A box of 400 x 300 would leave
        // the list 360 x 280 at (16, 8).
        EXPECT_EQ(list, box->rect().adjusted(16, 8, -24, -12));
        const QImage image = box->grab().toImage();
        // x = 4 lies within the left inset of 16. The second sample is 20 above the bottom edge,
        // past the inset of 12 and so inside the list's own area.
        EXPECT_TRUE(colorNear(image.pixelColor(4, box->height() / 2), paper)) << "the inset shows the body colour";
        EXPECT_TRUE(colorNear(image.pixelColor(box->width() / 2, box->height() - 20), paper))
            << "the body colour shows through the list";
        delete p;
    }
}

// Wheel-scrolling on past the top pulls the content down with the indicator above it;
// released far enough it refreshes, shows the result for 250 ms and closes.
TEST_F(PageTest, PullingPastTheTopRefreshesAndShowsTheResult)
{
    struct Case {
        const char *name;
        bool fails;
        int notches;
        bool blockA, blockB;
        int expectedRefreshes;
        std::optional<char32_t> result;
    };
    // A notch pulls by 40, so the threshold lies above 40 and at or below 80. A single blocker
    // does not stop the pull; both have to return true.
    const Case cases[] = {
        {"far enough", false, 2, false, false, 1, 0xE816},
        {"failing", true, 2, false, false, 1, 0xE818},
        {"not far enough", false, 1, false, false, 0, std::nullopt},
        {"one blocker", false, 2, true, false, 1, 0xE816},
        {"both blockers", false, 2, true, true, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        refreshes = 0;
        ScrollablePageSettings settings;
        // The co_return makes this a coroutine, so the exception travels inside the returned task
        // and surfaces when the page awaits it; the page has to turn it into the failed state. The
        // captures live in the lambda and not in the coroutine, so the stored callback must stay
        // alive during the run.
        settings.onRefresh = [this, fails = c.fails]() -> QCoro::Task<> {
            ++refreshes;
            if (fails)
                throw std::runtime_error("offline");
            co_return;
        };
        settings.pullBlockerA = [b = c.blockA] { return b; };
        settings.pullBlockerB = [b = c.blockB] { return b; };
        ScrollablePage *p = makePage(std::move(settings));
        wheel(p, c.notches);
        const bool pulls = !(c.blockA && c.blockB);
        if (pulls) {
            EXPECT_EQ(p->pullDistance(), 40 * c.notches) << c.name;
            EXPECT_EQ(p->scrollArea()->y(), 40 * c.notches) << c.name;
            // QRect::bottom() is top + height - 1, hence the + 1. The header's lower edge touches
            // the pulled content: with a height of 60 and a pull of 80 it covers 20 to 80.
            EXPECT_EQ(p->refreshHeader()->geometry().bottom() + 1, 40 * c.notches) << c.name;
            EXPECT_EQ(p->refreshHeader()->state(), c.notches >= 2 ? HState::ready : HState::idle) << c.name;
        } else {
            EXPECT_EQ(p->pullDistance(), 0) << c.name;
            EXPECT_FALSE(p->refreshHeader()->isVisible()) << c.name;
        }
        // Passes the release time plus 16 ms. By then a long enough pull has refreshed and its
        // result is on show, while a short pull has gone back to 0.
        advance(ScrollablePage::kReleaseMs + 16);
        EXPECT_EQ(refreshes, c.expectedRefreshes) << c.name;
        if (c.result) {
            EXPECT_EQ(p->refreshHeader()->glyph(), c.result) << c.name;
            // While the result is shown, the list rests at 60, the header's height, and no longer
            // at the 80 it was pulled to.
            EXPECT_EQ(p->scrollArea()->y(), 60) << c.name;
            EXPECT_GT(pixelsOf(p->refreshHeader(), p->refreshHeader()->glyphColor()), 10) << c.name;
            // Stops 30 ms before the completion time, when the result must still be visible. The
            // 50 ms after that go 20 ms beyond it, and by then the header must be closed.
            advance(RefreshHeader::kCompletionMs - 30);
            EXPECT_TRUE(p->refreshHeader()->isVisible()) << c.name;
            advance(50);
        }
        EXPECT_EQ(p->pullDistance(), 0) << c.name;
        EXPECT_EQ(p->scrollArea()->y(), 0) << c.name;
        EXPECT_FALSE(p->refreshHeader()->isVisible()) << c.name;
        delete p;
        delete page->layout();
    }
}

TEST_F(PageTest, WithoutOnRefreshPullingShowsNothing)
{
    ScrollablePage *p = makePage({});
    wheel(p, 3);
    // Three notches would make a pull of 120 if refreshing were possible. The header object exists
    // even without onRefresh, but it stays hidden.
    EXPECT_EQ(p->pullDistance(), 0);
    EXPECT_FALSE(p->refreshHeader()->isVisible());
}

// Gallery PNGs: every header and footer state, and a titled page pulled past its top,
// in both themes; the indicator's glyph follows the theme.
TEST_F(PageTest, GalleryInBothThemes)
{
    // Saving an image does not create missing folders, so the target folder is made first.
    QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    auto *strip = new QWidget(page);
    strip->setGeometry(0, 0, 500, 120);
    QList<RefreshHeader *> headers;
    QList<LoadMoreFooter *> footers;
    for (int i = 0; i < 5; ++i) {
        auto *h = new RefreshHeader(strip);
        h->setGeometry(i * 100, 0, 100, 60);
        // The casts from i rely on both enums numbering their five states from 0 to 4. Each state
        // gets a column 100 wide, with the header above the footer, which fills the 500 x 120
        // strip.
        h->setState(HState(i));
        headers << h;
        auto *f = new LoadMoreFooter(std::nullopt, std::nullopt, strip);
        f->setGeometry(i * 100, 60, 100, 60);
        f->setState(FState(i));
        footers << f;
    }
    strip->show();
    QColor glyph[2];
    int n = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // The strip is a plain widget, so its background is filled and its palette set by hand for
        // each theme before the grab.
        strip->setAutoFillBackground(true);
        strip->setPalette(themePalette(themeOutlineVariantColor(), themeSurfaceColor()));
        flush();
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        glyph[n++] = headers[0]->glyphColor();
        EXPECT_TRUE(strip->grab().save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/refresh_indicators_") + theme
                                       + QStringLiteral(".png")));
    }
    // Equal colours would mean that the indicator kept the glyph colour of the first theme after
    // the switch.
    EXPECT_NE(glyph[0], glyph[1]);
    // The strip is a direct child of page and would otherwise share the area with the page built
    // next.
    delete strip;

    ScrollablePageSettings settings;
    settings.title = QStringLiteral("Thread");
    settings.onRefresh = []() -> QCoro::Task<> { co_return; };
    ScrollablePage *p = makePage(std::move(settings));
    wheel(p, 2);
    // Time is not advanced between the wheel event and the two grabs, because the release would
    // close the pull before the pictures are taken.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        flush();
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(p->grab().save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/scrollable_page_pulled_") + theme
                                   + QStringLiteral(".png")));
    }
    // The theme mode is global state, so it is set back to light for whatever runs next.
    UiGlobals::setThemeMode(ThemeMode::light);
    // Gives the pending release and refresh time to run while the page still exists.
    advance(500);
}

} // namespace
} // namespace quorin::ui::test
