// The pane header, the search field and the rounded panel.
#include "app/ui/panel_header.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/rounded_panel.h"
#include "app/ui/search_field.h"
#include "app/ui/text_label.h"
#include "ui_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {

// Adds to the common fixture a way to lay one control out at the page's origin, and a return to
// the light theme after each test.
class PanelControlsTest : public UiTest {
protected:
    void TearDown() override
    {
        // Tests here may end in dark mode, which is global; the wait carries the theme animation
        // past its end before the base class cleans up.
        UiGlobals::setThemeMode(ThemeMode::light);
        advance(kThemeAnimationMs + 20);
        UiTest::TearDown();
    }
    // Gives the widget its hinted height at the asked width, so tests can check that height. The
    // call to show must follow setParent, which hides a widget. The concrete type is returned so
    // that callers can go on using the control's own methods.
    template <typename W>
    W *place(W *widget, int width)
    {
        widget->setParent(page);
        widget->move(0, 0);
        widget->resize(width, widget->sizeHint().height());
        widget->show();
        flush();
        return widget;
    }
};

// Pixels of `image` inside `box` close to `color`.
int inkOf(const QImage &image, const QRect &box, const QColor &color, int tolerance = 24)
{
    // Both bounds are inclusive because QRect's bottom() and right() name the last row and column
    // inside the box.
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ink += colorNear(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return ink;
}

TEST_F(PanelControlsTest, HeaderGapsAroundTheTitleFollowWhetherThereAreActions)
{
    struct Case {
        const char *name;
        int leading, trailing;
        int titleLeft, titleRightGap; // title box edges (its margin of 1 included)
    };
    // The 5 and the 9 stay in both rows, while the 11 next to the title gives way to an action of
    // 3 + 32 + 3. The title thus starts at 16 without actions and at 43 with one, and the gap on
    // its right grows from 20 to 47.
    const Case cases[] = {
        {"no actions", 0, 0, 5 + 11, 11 + 9},
        {"one each side", 1, 1, 5 + 3 + 32 + 3, 3 + 32 + 3 + 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeaderAction icon;
        icon.icon = 59420;
        icon.onTap = [] {};
        QList<HeaderAction> leading(c.leading, icon), trailing(c.trailing, icon);
        auto *header = place(new PanelHeader(QStringLiteral("Inbox"), leading, trailing), 400);
        EXPECT_EQ(header->height(), 47);
        const QRect title = header->titleLabel()->parentWidget()->geometry();
        EXPECT_EQ(title.left(), c.titleLeft);
        // right() is the last column inside the box, hence the extra 1: a gap of 20 in a width of
        // 400 means right() is 379.
        EXPECT_EQ(400 - 1 - title.right(), c.titleRightGap);
        for (QWidget *w : header->leadingWidgets() + header->trailingWidgets())
            EXPECT_EQ(w->size(), QSize(32 + 6, 32 + 6)) << "32 square plus a margin of 3";
        // Removed at once so that the next case does not lie on top of it.
        delete header;
    }
}

TEST_F(PanelControlsTest, HeaderActionSizesSeparatorsAndTaps)
{
    int taps = 0;
    HeaderAction custom;
    // A factory, not a widget: the copies made below share this function, and each action needs a
    // label of its own.
    custom.child = [] {
        return new TextLabel(QStringLiteral("Today"), [] { return bodyMediumTextStyle(); },
                             ThemeColor(&themeOutlineVariantColor));
    };
    custom.onTap = [&] { ++taps; };
    HeaderAction squared = custom;
    squared.square = true;
    HeaderAction separator;
    separator.separator = true;
    separator.icon = 59420; // ignored
    // Adds 100 so that a separator which wrongly reacted would be plain in the final count: 101
    // instead of 1.
    separator.onTap = [&] { taps += 100; };
    HeaderAction popup;
    popup.icon = 59561;
    popup.popupContent = [] { return new QWidget; };
    HeaderAction wide = custom;
    wide.margin = QMarginsF(0, 3, 10, 3);
    auto *header = place(new PanelHeader(QStringLiteral("Mail"), {}, {custom, squared, separator, popup, wide}), 600);
    const auto &w = header->trailingWidgets();
    // Measured from a label in the same style, so the expected widths hold whatever font the
    // machine uses.
    const int content = TextLabel(QStringLiteral("Today"), [] { return bodyMediumTextStyle(); },
                                  ThemeColor(&themeOutlineVariantColor))
                            .sizeHint()
                            .width();
    ASSERT_EQ(w.size(), 5);
    EXPECT_EQ(w[0]->width(), content + 20 + 6) << "custom content plus 20, plus the margin";
    EXPECT_EQ(w[1]->width(), 32 + 6);
    EXPECT_EQ(w[2]->size(), QSize(20, 16)) << "a separator is 2 wide with 9 each side";
    EXPECT_EQ(qobject_cast<QuorinButton *>(w[2]), nullptr);
    // An action with popup content is wrapped in an anchor instead of being a plain button. The
    // check is fatal because the next line dereferences the cast.
    ASSERT_NE(qobject_cast<PopupAnchor *>(w[3]), nullptr);
    EXPECT_DOUBLE_EQ(qobject_cast<PopupAnchor *>(w[3])->width, 180);
    // The margin of this action replaces the usual 3 on each side: 0 on the left and 10 on the
    // right.
    EXPECT_EQ(w[4]->width(), content + 20 + 10);
    QTest::mouseClick(w[0], Qt::LeftButton, {}, w[0]->rect().center());
    QTest::mouseClick(w[2], Qt::LeftButton, {}, w[2]->rect().center());
    advance(300);
    EXPECT_EQ(taps, 1);
}

TEST_F(PanelControlsTest, PulsingActionBreathesBetweenFaintAndFullPrimary)
{
    HeaderAction pulse;
    pulse.icon = 59420;
    pulse.pulse = true;
    pulse.onTap = [] {};
    HeaderAction still = pulse;
    still.pulse = false;
    auto *header = place(new PanelHeader(QStringLiteral("Tasks"), {}, {pulse, still}), 300);
    auto *pulsing = qobject_cast<QuorinButton *>(header->trailingWidgets()[0]);
    auto *resting = qobject_cast<QuorinButton *>(header->trailingWidgets()[1]);
    // Both casts give null if the header built another kind of widget, and everything below
    // dereferences them.
    ASSERT_TRUE(pulsing && resting);
    const QColor faint = withAlpha(currentPrimaryColor(), 0.25);
    EXPECT_NEAR(pulsing->style().backgroundColor->resolve().alphaF(), faint.alphaF(), 0.02);
    // One step of kPulseMs is half a cycle: one leads from faint to full, a second back to faint.
    // The later three steps end on the fifth, well past one cycle, to show that the pulse repeats.
    advance(PanelHeader::kPulseMs);
    EXPECT_NEAR(pulsing->style().backgroundColor->resolve().alphaF(), 1.0, 0.05) << "full primary after 500 ms";
    advance(PanelHeader::kPulseMs);
    EXPECT_NEAR(pulsing->style().backgroundColor->resolve().alphaF(), 0.25, 0.05) << "and back";
    advance(PanelHeader::kPulseMs * 3);
    EXPECT_TRUE(header->isPulsing()) << "for as long as the header lives";
    // Without the pulse the button has no background set at all, rather than a transparent one.
    EXPECT_FALSE(resting->style().backgroundColor.has_value());
}

// The clear button's glyph is drawn in the icon colour on the grey bar, at the right end.
TEST_F(PanelControlsTest, SearchFieldClearButtonPixels)
{
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        advance(kThemeAnimationMs + 20);
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        int clears = 0;
        auto *field = place(new SearchField({.hint = QStringLiteral("Search..."), .onClear = [&] { ++clears; }}), 300);
        // The bar of 32 plus a padding of 8 above and below.
        EXPECT_EQ(field->height(), 32 + 16);
        QWidget *clear = field->clearButton();
        ASSERT_TRUE(clear->isVisible()) << "shown by default, also on an empty input";
        const QImage image = grabRoot();
        // The grab covers the whole root widget, so the button's box has to be mapped into root
        // coordinates before its pixels are read.
        const QRect clearBox(clear->mapTo(root.get(), QPoint(0, 0)), clear->size());
        EXPECT_EQ(clearBox.right() - field->mapTo(root.get(), QPoint(0, 0)).x(), 300 - 8 - 6 - 1) << "a gap of 6 and the padding after it";
        // The wider tolerance of 60 lets softened edge pixels of the thin glyph count as ink.
        EXPECT_GT(inkOf(image, clearBox, searchIconColor(), 60), 12) << "the close glyph";
        EXPECT_TRUE(colorNear(image.pixelColor(clearBox.left() + 1, clearBox.top() + 1), themeOutlineColor()))
            << "on the bar's grey";
        // Row 4 falls within the 8 of padding above the bar, where the page has to show through.
        EXPECT_TRUE(colorNear(image.pixelColor(field->mapTo(root.get(), QPoint(150, 4))), schemeBackgroundColor(), 24))
            << "the padding is outside the bar";
        // A tap only calls back; the text stays.
        field->input()->setText(QStringLiteral("abc"));
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        advance(300);
        EXPECT_EQ(clears, 1);
        EXPECT_EQ(field->input()->text(), QStringLiteral("abc"));
        delete field;
    }
}

TEST_F(PanelControlsTest, SearchFieldClearButtonVisibilityAndIcon)
{
    auto *plain = place(new SearchField({.showClear = false}), 300);
    plain->input()->setText(QStringLiteral("x"));
    EXPECT_FALSE(plain->clearButton()->isVisible()) << "no controller: never shown";
    // The text is set on this line edit directly below, so the field has to follow the
    // controller's own changes and not just typing in its input.
    auto *controller = new QLineEdit;
    auto *held = place(new SearchField({.showClear = false, .controller = controller}), 300);
    // Moved below the first field, which is 48 high, so the two do not overlap.
    held->move(0, 60);
    EXPECT_FALSE(held->clearButton()->isVisible());
    controller->setText(QStringLiteral("abc"));
    EXPECT_TRUE(held->clearButton()->isVisible()) << "while the controller holds text";
    controller->clear();
    EXPECT_FALSE(held->clearButton()->isVisible());

    EXPECT_FALSE(plain->isShowingSpinner());
    plain->setLoading(true);
    EXPECT_TRUE(plain->isShowingSpinner());
    // An unset state differs from true in what it shows, and it also ends a spinner that is
    // already running.
    plain->setLoading(std::nullopt);
    EXPECT_FALSE(plain->isShowingSpinner()) << "none shows the magnifier";

    QString changed, submitted;
    auto *wired = place(new SearchField({.onChanged = [&](const QString &t) { changed = t; },
                                         .onSubmitted = [&](const QString &t) { submitted = t; }}),
                        300);
    wired->move(0, 120);
    // Real key events, so the callback runs as it does for a user. Each call overwrites the last,
    // so the string ends as the full text and not just the final letter.
    QTest::keyClicks(wired->input(), QStringLiteral("ab"));
    QTest::keyClick(wired->input(), Qt::Key_Return);
    EXPECT_EQ(changed, QStringLiteral("ab"));
    EXPECT_EQ(submitted, QStringLiteral("ab"));
}

// A red header wider than the body: clipped to radius 12, not padded; the body is padded.
TEST_F(PanelControlsTest, RoundedPanelPixels)
{
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        advance(kThemeAnimationMs + 20);
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        auto *header = new QWidget;
        header->setAutoFillBackground(true);
        // With the background filled from the palette the widget paints one flat colour, which
        // makes its extent easy to find in the grab.
        header->setPalette(QPalette(QColor(Qt::red)));
        header->setFixedSize(200, 30);
        auto *body = new QWidget;
        body->setAutoFillBackground(true);
        body->setPalette(QPalette(QColor(Qt::blue)));
        body->setFixedHeight(40);
        // No fill colour is given, so the panel picks one by theme; the expected value below
        // differs between dark and light.
        auto *panel = new RoundedPanel(header, body, 10, std::nullopt, page);
        panel->setGeometry(10, 10, 200, 70);
        panel->show();
        flush();
        const QImage image = grabRoot();
        const QColor fill = mode == ThemeMode::dark ? themeScrimColor() : themeOutlineColor();
        EXPECT_TRUE(colorNear(panel->fillColor(), fill));
        EXPECT_TRUE(colorNear(image.pixelColor(10 + 100, 10 + 15), Qt::red)) << "the header";
        // All sample points are the panel's origin of 10 plus an offset. This one is the very
        // corner, about 16 from the centre of an arc of radius 12, so the page shows there.
        EXPECT_TRUE(colorNear(image.pixelColor(10, 10), schemeBackgroundColor(), 24)) << "its corner is clipped";
        EXPECT_TRUE(colorNear(image.pixelColor(10 + 4, 10 + 30 + 20), fill)) << "the body's left padding";
        EXPECT_TRUE(colorNear(image.pixelColor(10 + 200 - 5, 10 + 30 + 20), fill)) << "and right";
        // Offset 12 is just past the padding of 10, whereas 4 and 195 above lie within it on
        // either side.
        EXPECT_TRUE(colorNear(image.pixelColor(10 + 12, 10 + 30 + 20), Qt::blue)) << "the body";
        EXPECT_TRUE(colorNear(image.pixelColor(10 + 200 - 1, 10 + 70 - 1), schemeBackgroundColor(), 24))
            << "the bottom corner is rounded";
        // The next round puts a new panel in the same place, so this one has to go first.
        delete panel;
    }
}

} // namespace
} // namespace quorin::ui::test
