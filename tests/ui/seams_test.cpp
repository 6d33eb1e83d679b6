// The seams every screen relies on: cursor, key routing under popups, live zoom and
// theme, text metrics, fonts, icons and images.
#include "ui_fixture.h"

#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/option_list.h"
#include "app/ui/quorin_button.h"
#include "app/ui/snack.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {

// Builds real widgets on the fixture's page and reads back focus, geometry, fonts, palettes and
// painted pixels, to pin down behaviour that many widgets share. A typical test changes something,
// calls flush() or advance() so that it takes effect, and then compares. Zoom and theme are
// process-wide settings, so TearDown restores both before the base fixture goes. The keyboard
// tests send whole chords through key(), while the painting tests draw into a QImage of their own
// and count its pixels.
class SeamsTest : public UiTest {
protected:
    void TearDown() override
    {
        // These settings outlive the test object. Without the reset, a test that ends at zoom 0.5
        // or in the dark theme would hand that state to the next one.
        UiMetrics::instance().setZoom(1.0);
        UiGlobals::setThemeMode(ThemeMode::light);
        // OpenScreensFollowZoomLive ends with its snack still up. Five seconds outlasts a snack,
        // which snack_test.cpp finds gone 3900 ms after showing.
        advance(5000);
        UiTest::TearDown();
    }
    // Control is sent as a key of its own around the press, besides being set in the modifiers, so
    // code that tracks held keys sees it go down and up. Other modifiers passed in mods travel as
    // flags on the event, with no press of their own.
    static void key(QWidget *target, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        if (mods & Qt::ControlModifier)
            QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(target, k, mods);
        QTest::keyRelease(target, k, mods);
        if (mods & Qt::ControlModifier)
            QTest::keyRelease(target, Qt::Key_Control);
    }
};

TEST_F(SeamsTest, AButtonWhoseTapIsSetAfterConstructionShowsTheHandCursor)
{
    // Screens make the button first and assign its callback afterwards.
    auto *button = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::scaleAndOpacity, page);
    button->resize(40, 20);
    // The callback must come after the constructor here, because the test is about a button that
    // cannot know at construction whether it will be tappable.
    button->onTap = [] {};
    button->show();
    hover(button);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    auto *inert = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::scaleAndOpacity, page);
    inert->show();
    // The counterpart without onTap shows that the hand comes from the callback and not from
    // hovering alone.
    hover(inert);
    EXPECT_EQ(inert->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SeamsTest, OneEscapeInATextFieldOnlyUnfocusesItAndTheNextOneActsOnce)
{
    auto *field = new QLineEdit(page);
    field->show();
    field->setFocus();
    flush();
    // Two counters tell apart who acted on Escape. One shared count could not show that the page
    // took it ahead of the shell.
    int pageEscapes = 0;
    int shellEscapes = 0;
    auto *pageScope = new TabKeyEventScope(page);
    pageScope->onKeyDown = [&](const KeyEventInfo &info) {
        if (info.key != LogicalKey::escape)
            return false;
        ++pageEscapes;
        // Returning true marks the key as taken, which is why shellEscapes is expected to stay at
        // 0 on the second Escape.
        return true;
    };
    auto *shellScope = new TabKeyEventScope(page);
    shellScope->windowLevel = true;
    shellScope->onKeyDown = [&](const KeyEventInfo &info) {
        if (info.key != LogicalKey::escape)
            return false;
        ++shellEscapes;
        return true;
    };
    // If the field had no focus, the first Escape would prove nothing about unfocusing.
    ASSERT_TRUE(field->hasFocus());
    key(field, Qt::Key_Escape);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(pageEscapes + shellEscapes, 0);
    // The field has lost focus by now, so the second Escape is sent to the root, and the page's
    // scope is expected to take it once.
    key(root.get(), Qt::Key_Escape);
    EXPECT_EQ(pageEscapes, 1);
    EXPECT_EQ(shellEscapes, 0);
}

TEST_F(SeamsTest, WindowLevelButtonShortcutsStayLiveUnderADialogAndActOnce)
{
    int taps = 0;
    auto *tab = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::scaleAndOpacity, page);
    tab->onTap = [&] { ++taps; };
    QuorinButtonTooltip tip;
    tip.windowLevel = true;
    tip.whileEditing = true;
    tip.items = {QuorinButtonTooltipItem({LogicalKey(u'1'), LogicalKey::control}, QStringLiteral("Home"))};
    tab->setOptions(tip);
    tab->show();
    int plainTaps = 0;
    auto *plain = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::scaleAndOpacity, page);
    plain->onTap = [&] { ++plainTaps; };
    QuorinButtonTooltip plainTip;
    // This button leaves windowLevel and whileEditing at their defaults, so it differs from the
    // tab button in more than its letter.
    plainTip.items = {QuorinButtonTooltipItem({LogicalKey(u'r'), LogicalKey::control}, QStringLiteral("Refresh"))};
    plain->setOptions(plainTip);
    plain->show();

    AppDialogOptions options;
    options.size = QSizeF(300, 200);
    ModalDialogRoute *dialog = showAppDialog([] { return new QWidget; }, options);
    flush();
    QWidget *target = dialog;
    key(target, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(taps, 1);
    // A scope without the flag stays behind the dialog.
    key(target, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(plainTaps, 0);

    // A dialog scope that takes the key wins, and the press acts only there.
    int dialogTaps = 0;
    auto *scope = new TabKeyEventScope(dialog);
    scope->onKeyDown = [&](const KeyEventInfo &info) {
        if (info.key != LogicalKey(u'1'))
            return false;
        ++dialogTaps;
        return true;
    };
    key(target, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(dialogTaps, 1);
    // Still 1 from the earlier press: the dialog's scope took this one, and the button's shortcut
    // did not run as well.
    EXPECT_EQ(taps, 1);
}

// Zoom 1 → 2 → 0.5 with a confirmation dialog, a snack and an option list open.
TEST_F(SeamsTest, OpenScreensFollowZoomLive)
{
    ModalDialogRoute *route = showConfirmDialog(QStringLiteral("Delete event?"), QStringLiteral("It cannot be undone."), {});
    flush();
    auto *dialog = route->findChild<ConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    showSnack(Snack{TextSpan::plain(QStringLiteral("Event deleted")), {}});
    advance(600);
    auto *list = new OptionList({QStringLiteral("Newest"), QStringLiteral("Oldest")}, [](const QVariant &) {}, page);
    list->labelOf = [](const QVariant &v) { return v.toString(); };
    list->build();
    list->show();
    auto *edit = new QLineEdit(page);
    styleQtWidget(edit);
    auto *scroll = new QScrollArea(page);
    styleQtWidget(scroll->verticalScrollBar());
    flush();
    // The index is kept and not the card, so each zoom step asks cardAt() for the card that is
    // live at that moment.
    const int snackIndex = SnackOverlay::liveIndices().last();

    // Zoom 1 gives the baseline, then the same open widgets are doubled and shrunk. The dialog's
    // top margin of 24 must read 48 at zoom 2 and 12 at zoom 0.5.
    for (double zoom : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(zoom);
        UiMetrics::instance().setZoom(zoom);
        flush();
        EXPECT_EQ(dialog->layout()->contentsMargins().left(), qRound(16 * zoom));
        EXPECT_EQ(dialog->layout()->contentsMargins().top(), qRound(24 * zoom));
        // The row is fetched again on each pass, so the check does not depend on the list keeping
        // its old widgets after a zoom change.
        QWidget *row = list->findChildren<QuorinButton *>().value(0);
        ASSERT_NE(row, nullptr);
        QWidget *rowContent = static_cast<QuorinButton *>(row)->child();
        EXPECT_EQ(rowContent->layout()->contentsMargins().left(), qRound(12 * zoom));
        SnackCard *card = SnackOverlay::cardAt(snackIndex);
        ASSERT_NE(card, nullptr);
        auto *message = card->findChild<QWidget *>(QStringLiteral("snackMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->contentsMargins().top(), qRound(4 * zoom));
        // QFontInfo reports whole pixels, so 5.5 px at zoom 0.5 cannot match exactly and a
        // tolerance of 1 is needed.
        EXPECT_NEAR(QFontInfo(edit->font()).pixelSize(), 11 * zoom, 1);
        // The requested size does keep its fraction. Points become pixels by dpi / 72: at 96 dpi,
        // 8.25 pt is 8.25 * 96 / 72 = 11 px.
        EXPECT_NEAR(edit->font().pointSizeF() * fontDpi() / 72.0, 11 * zoom, 0.01);
    }
}

TEST_F(SeamsTest, OpenScreensFollowTheThemeLive)
{
    ModalDialogRoute *route = showConfirmDialog(QStringLiteral("Delete event?"), QStringLiteral("Gone for good."), {});
    auto *edit = new QLineEdit(page);
    styleQtWidget(edit);
    flush();
    auto *dialog = route->findChild<ConfirmDialog *>();
    // The point is 4 px in from the left edge, inside the dialog's 16 px margin, so the pixel
    // shows the fill and not a letter or a button.
    const QPoint inDialog = dialog->mapTo(root.get(), QPoint(4, dialog->height() / 2));
    EXPECT_TRUE(colorNear(grabRoot().pixelColor(inDialog), themeOutlineColor(), 3));
    EXPECT_EQ(edit->palette().color(QPalette::Base), themeSurfaceColor());
    UiGlobals::setThemeMode(ThemeMode::dark);
    advance(300);
    flush();
    // The expected colour comes straight from darkTheme(), so the check cannot pass merely because
    // the current-theme getters failed to switch along with the dialog.
    EXPECT_TRUE(colorNear(grabRoot().pixelColor(inDialog), UiGlobals::darkTheme().colorScheme.outline, 3));
    EXPECT_EQ(edit->palette().color(QPalette::Base), UiGlobals::darkTheme().colorScheme.surface);
}

TEST_F(SeamsTest, FontSizesKeepTheirFractions)
{
    UiMetrics::instance().setZoom(1.1);
    const QFont font = bodyMediumTextStyle().font();
    // 11 px at zoom 1.1 is 12.1 px. A size rounded to 12 would miss by 0.1, ten times the
    // tolerance.
    EXPECT_NEAR(font.pointSizeF() * fontDpi() / 72.0, 12.1, 0.01);
}

TEST_F(SeamsTest, TextLinesTakeTheirStylesLineHeight)
{
    struct Case {
        std::function<TextStyle()> style;
        QString text;
        // Height of all lines together: 28 is two lines of 14, and 60 is three lines of 20.
        int height;
    };
    const QList<Case> cases = {
        {[] { return bodyLargeTextStyle(); }, QStringLiteral("first line\nsecond line"), 28},
        {[] { return bodyMediumTextStyle(); }, QStringLiteral("one line"), 14},
        {[] { return themeTitleMediumStyle(); }, QStringLiteral("a\nb\nc"), 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TextLabel rich(TextSpan::plain(c.text), c.style, ThemeColor(&themeOutlineVariantColor), Qt::AlignLeft);
        // At a width of 400 these short texts break at their newlines alone, so the height is the
        // number of lines times the line height.
        EXPECT_EQ(rich.heightForWidth(400), c.height);
    }
    // The constructor that takes a plain string must give the same line height, read here through
    // sizeHint() and not heightForWidth().
    TextLabel single(QStringLiteral("one line"), [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
    EXPECT_EQ(single.sizeHint().height(), 14);
}

// The vertical stem of an "l" painted in a weight, in pixels.
int stemWidth(int weight)
{
    TextStyle style = bodyMediumTextStyle();
    // At 80 px the stems are several pixels wide, so neighbouring weights can differ by whole
    // pixels. At the usual 11 px they could round to the same width.
    style.size = 80;
    style.weight = weight;
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        painter.setFont(style.font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 200, 200), Qt::AlignCenter, QStringLiteral("l"));
    }
    // Counts the dark pixels in each row and keeps the highest count. Antialiased edge pixels
    // count when they are darker than mid grey, so a row dark from x = 97 to x = 103 gives 7.
    int widest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
        widest = std::max(widest, dark);
    }
    return widest;
}

TEST_F(SeamsTest, EveryWeightTheStylesUseHasItsOwnFace)
{
    const int regular = stemWidth(400);
    const int medium = stemWidth(500);
    const int semiBold = stemWidth(600);
    const int bold = stemWidth(700);
    const int black = stemWidth(900);
    // The comparisons are strict because a weight without a face of its own would be drawn with a
    // neighbour's, and the two stems would come out equal.
    EXPECT_LT(regular, medium);
    EXPECT_LT(medium, semiBold);
    EXPECT_LT(semiBold, bold);
    EXPECT_LT(bold, black);
}

TEST_F(SeamsTest, EveryIconCodePointDrawsAGlyphOfTheShippedSet)
{
    const QList<IconGlyph> &table = iconTable();
    ASSERT_FALSE(table.isEmpty());
    // Codes must rise strictly from entry to entry, which also rules out duplicates.
    for (int i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].code, table[i].code);
    QFontMetricsF metrics(iconFont(24));
    for (const IconGlyph &glyph : table) {
        SCOPED_TRACE(glyph.name);
        // The font is asked for the glyph value, while paintIcon() below is given the code. The
        // two checks together cover the table's mapping as well as the font.
        EXPECT_TRUE(metrics.inFontUcs4(glyph.glyph));
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintIcon(painter, QRectF(0, 0, 32, 32), glyph.code, 24, Qt::black);
        }
        int inked = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        // An empty drawing would leave 0 pixels that are more than half opaque. The low limit of
        // 10 still lets thin icons pass.
        EXPECT_GT(inked, 10);
    }
}

TEST_F(SeamsTest, LogoAndBrandMarksRender)
{
    const QImage logo = logoPixmap(QSizeF(64, 64)).toImage();
    ASSERT_EQ(logo.size(), QSize(64, 64));
    // Blue corner, white ring.
    EXPECT_TRUE(colorNear(logo.pixelColor(8, 32), QColor(0x3D, 0x5A, 0xE0), 8));
    for (BrandMark mark : {BrandMark::google, BrandMark::gmail, BrandMark::googleCalendar, BrandMark::outlook,
                           BrandMark::slack, BrandMark::apple, BrandMark::microsoft}) {
        SCOPED_TRACE(brandFileName(mark).toStdString());
        const QImage image = brandPixmap(mark, QSizeF(24, 24)).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        // 40 of the 576 pixels in a 24 by 24 image is enough to tell a drawn mark from a blank
        // one.
        EXPECT_GT(inked, 40);
    }
}

TEST_F(SeamsTest, ADialogTallerThanTheWindowScrollsItsTextsAndKeepsItsButtons)
{
    root->resize(800, 300);
    QString message;
    // Forty copies of a 39-character sentence make 1560 characters, far more than fits in a window
    // 300 px high.
    for (int i = 0; i < 40; ++i)
        message += QStringLiteral("A long line of the message that wraps. ");
    ModalDialogRoute *route = showConfirmDialog(QStringLiteral("Delete?"), message, {});
    flush();
    auto *dialog = route->findChild<ConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    const QList<QuorinButton *> buttons = dialog->findChildren<QuorinButton *>();
    ASSERT_EQ(buttons.size(), 2);
    for (QuorinButton *button : buttons) {
        const QRect inRoot(button->mapTo(root.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(root->rect().contains(inRoot));
        // A button squeezed to no height could still lie inside the root, so its height is checked
        // separately.
        EXPECT_GT(button->height(), 0);
    }
    // A maximum above 0 means the body has something to scroll, so the overflow went there and did
    // not push the buttons out.
    EXPECT_GT(dialog->body()->verticalScrollBar()->maximum(), 0);
}

TEST_F(SeamsTest, AppDialogBarrierFadesInOverItsDuration)
{
    AppDialog dialog = initDialogDefaults();
    AppDialog::TextOptions text;
    text.text = QStringLiteral("Delete this?");
    dialog.addDialogText(text);
    Route *route = showDialogFromBuilder(dialog);
    auto *modal = qobject_cast<ModalDialogRoute *>(route);
    ASSERT_NE(modal, nullptr);
    EXPECT_DOUBLE_EQ(modal->barrierProgress(), 0.0);
    advance(112);
    // The fade is caught part way at 112 ms. The band from 0.2 to 0.8 is wide enough not to tie
    // the test to one easing curve, and by 312 ms the barrier must be complete.
    EXPECT_GT(modal->barrierProgress(), 0.2);
    EXPECT_LT(modal->barrierProgress(), 0.8);
    advance(200);
    EXPECT_DOUBLE_EQ(modal->barrierProgress(), 1.0);
}

TEST_F(SeamsTest, AppDialogTextKeepsToItsMaxLines)
{
    TextStyle style;
    style.size = 14;
    TextLabel label(TextSpan::plain(QStringLiteral("one two three four five six seven eight nine ten eleven twelve")),
                    [style] { return style; }, ThemeColor(QColor(Qt::black)), Qt::AlignLeft);
    // Measured before the limit is set, as the height of the fully wrapped text. It has to exceed
    // two lines for the next check to mean anything.
    const int all = label.heightForWidth(60);
    label.setMaxLines(2);
    EXPECT_LT(label.heightForWidth(60), all);
    // The sum is rounded up once, not line by line: two lines of 16.4 px give 32.8 and so 33,
    // where rounding each line would give 34.
    EXPECT_EQ(label.heightForWidth(60), qCeil(2 * style.linePx()));
}

} // namespace
} // namespace quorin::ui::test
