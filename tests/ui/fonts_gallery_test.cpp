/*
 * Checks that the shipped fonts really draw their glyphs, and saves pictures of the controls for a
 * person to compare. The font tests render one character into an image and probe single pixels
 * relative to the bounding box of its ink, so they do not depend on exact glyph positions. The
 * gallery test walks once through the controls per theme on the same page, and each step puts its
 * control into a state, advances, grabs and then cleans up. That cleanup matters, because most
 * shots take the whole root and anything left open would appear in the next picture.
 */
#include "ui_fixture.h"

#include "app/ui/app_fonts.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/snack.h"
#include "app/ui/text_label.h"
#include "app/ui/tooltip_overlay.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFontInfo>
#include <QPainter>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

// Draws the text bold and centred in black on white. The image grows with the font size so the
// glyph has room around it: size 40 gives 88 x 64 pixels.
QImage renderText(const QString &text, double size)
{
    TextStyle style;
    style.size = size;
    style.weight = 700;
    QImage image(int(size * 2.2), int(size * 1.6), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(style.font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(0, 0), image.size()), Qt::AlignCenter, text);
    return image;
}

// Tells ink from paper. Gray runs from 0 to 255, so the limit of 100 leaves out the lighter pixels
// that smoothing puts along the edges of a stroke. The point must lie inside the image.
bool dark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 100;
}

// The bounding box of the dark pixels.
QRect inkBox(const QImage &image)
{
    // A default QRect is null, and uniting it with a pixel's 1 x 1 rectangle gives that rectangle.
    // An image without ink therefore returns an invalid box, which callers check with isValid()
    // before they probe. right() and bottom() are the last inked column and row, not one past
    // them.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

class FontsTest : public UiTest {};

TEST_F(FontsTest, ShippedFontsAreRegisteredAndChosen)
{
    EXPECT_TRUE(appFontFamilies().contains(QStringLiteral("Noto Sans")));
    EXPECT_TRUE(appFontFamilies().contains(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_TRUE(appFontFamilies().contains(QStringLiteral("Noto Color Emoji")));
    // QFontInfo reports the font that Qt really matched, while QFont would just repeat the family
    // asked for. A missing font would show up here as a substitute.
    EXPECT_EQ(QFontInfo(bodyMediumTextStyle().font()).family(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(QFontInfo(applyAppFont(bodyMediumTextStyle()).font()).family(), QStringLiteral("Noto Sans"));
}

TEST_F(FontsTest, LatinGlyphHasItsShapeNotABox)
{
    // "T": a full-width bar at the top and one stem in the middle; a missing-glyph box
    // would have ink down both sides.
    const QImage t = renderText(QStringLiteral("T"), 40);
    const QRect box = inkBox(t);
    ASSERT_TRUE(box.isValid());
    // Two pixels below the top edge lies inside the bar, past the soft pixels of its border.
    const int barY = box.top() + 2;
    int barInk = 0;
    for (int x = box.left(); x <= box.right(); ++x)
        barInk += dark(t, x, barY);
    // More than 80 percent of the row must be dark. A box 25 px wide, for example, needs more than
    // 25 * 8 / 10 = 20 dark pixels, which a narrow stem could not reach.
    EXPECT_GT(barInk, box.width() * 8 / 10) << "top bar";
    // This row is close to the foot of the letter, well under the bar, so just the stem may have
    // ink there. The side probes sit one pixel inside the box, where the frame of a missing-glyph
    // box would be.
    const int lowY = box.bottom() - 3;
    EXPECT_TRUE(dark(t, box.center().x(), lowY)) << "stem";
    EXPECT_FALSE(dark(t, box.left() + 1, lowY)) << "no left side";
    EXPECT_FALSE(dark(t, box.right() - 1, lowY)) << "no right side";

    // "o" is a ring: ink around, paper in the middle.
    const QImage o = renderText(QStringLiteral("o"), 40);
    // A filled blob would fail at the centre and an empty image would fail at the left edge, so
    // the two probes together need a ring.
    const QRect ring = inkBox(o);
    EXPECT_FALSE(dark(o, ring.center().x(), ring.center().y()));
    EXPECT_TRUE(dark(o, ring.left() + 2, ring.center().y()));
}

TEST_F(FontsTest, CjkAndEmojiRender)
{
    // "中": a vertical stroke through the middle that reaches above and below the box.
    const QImage zhong = renderText(QString::fromUtf8("中"), 40);
    const QRect box = inkBox(zhong);
    ASSERT_TRUE(box.isValid());
    EXPECT_TRUE(dark(zhong, box.center().x(), box.top() + 1));
    EXPECT_TRUE(dark(zhong, box.center().x(), box.bottom() - 1));
    // The top row belongs to the vertical stroke alone, so the corner beside it must be paper. A
    // missing-glyph box would have its frame there.
    EXPECT_FALSE(dark(zhong, box.left() + 1, box.top() + 1)) << "not a box";

    QImage emoji = renderText(QString::fromUtf8("😀"), 40);
    // The pen is black on white, and grays have a saturation of 0, so a plain outline glyph would
    // count nothing. Just pixels that are both strongly coloured and bright count, on scales of 0
    // to 255, and more than 50 of them mean that the colour font was used.
    int coloured = 0;
    for (int y = 0; y < emoji.height(); ++y)
        for (int x = 0; x < emoji.width(); ++x) {
            const QColor c = emoji.pixelColor(x, y);
            coloured += c.saturation() > 100 && c.value() > 100;
        }
    EXPECT_GT(coloured, 50) << "the colour emoji face";
}

class GalleryTest : public UiTest {};

// Writes a PNG of every control in both themes and its main states into the build
// folder, for a person to look at.
TEST_F(GalleryTest, WritesPngsOfEveryControl)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    // Counts just the images that were really written, so an unwritable folder fails the test at
    // the end instead of passing silently.
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // The theme is set before the controls of this pass are made, because some colours and
        // text styles below are read at once by a plain call.
        UiGlobals::setThemeMode(mode);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The theme is part of the file name, as in buttons_dark.png, so the second pass does not
        // overwrite the first. The widget is a parameter because the spinner is saved alone, while
        // popups and dialogs need the whole root to be seen.
        auto save = [&](QWidget *widget, const QString &name) {
            const QImage image = widget->grab().toImage();
            if (image.save(dir + QLatin1Char('/') + name + QLatin1Char('_') + theme + QStringLiteral(".png")))
                ++written;
        };

        // Buttons: rest, hover, pressed, selected, disabled.
        auto *strip = new QWidget(page);
        // Five buttons of 100 px at steps of 110 start at x = 10, so the last one ends at 10 + 4 *
        // 110 + 100 = 550 and fits into the 560 px strip.
        strip->setGeometry(0, 0, 560, 60);
        strip->show();
        const char *states[] = {"rest", "hover", "pressed", "selected", "disabled"};
        QList<QuorinButton *> buttons;
        for (int i = 0; i < 5; ++i) {
            QuorinButtonStyle style;
            style.backgroundColor = ThemeColor(&themeSurfaceColor);
            style.padding = QMarginsF(12, 8, 12, 8);
            style.borderRadius = 8;
            auto *b = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, strip);
            b->setChild(new TextLabel(QString::fromLatin1(states[i]), [] { return bodyMediumTextStyle(); },
                                      ThemeColor(&themeOutlineVariantColor)));
            b->onTap = [] {};
            b->setGeometry(10 + i * 110, 10, 100, 40);
            b->show();
            buttons << b;
        }
        // The indexes follow the order of states. Button 2 is hovered and then pressed, as a real
        // pointer would do it, and the press is held until after the grab so that the picture
        // shows it down.
        hover(buttons[1]);
        hover(buttons[2]);
        QTest::mousePress(buttons[2], Qt::LeftButton, {}, QPoint(10, 10));
        buttons[3]->setSelected(true);
        buttons[4]->setButtonEnabled(false);
        // Advancing first lets the state changes animate, so the picture does not catch the
        // buttons at their start values.
        advance(260);
        page->update();
        save(root.get(), QStringLiteral("buttons"));
        // The held press and both hovers are undone before the next shot, or they would still show
        // behind the tooltip.
        QTest::mouseRelease(buttons[2], Qt::LeftButton, {}, QPoint(10, 10));
        unhover(buttons[1]);
        unhover(buttons[2]);
        advance(300);

        // A button tooltip with shortcut lines.
        QuorinButtonTooltip tip;
        tip.items = {QuorinButtonTooltipItem({LogicalKey::escape}, QStringLiteral("Close")),
                     QuorinButtonTooltipItem({LogicalKey::control, characterKey(QLatin1Char('k'))}, QStringLiteral("Search"))};
        buttons[0]->setOptions(tip);
        hover(buttons[0]);
        advance(320);
        save(root.get(), QStringLiteral("tooltip"));
        // Ending the hover and advancing again gives the tooltip time to go away before the later
        // shots of the whole root.
        unhover(buttons[0]);
        advance(320);

        // Spinner.
        auto *spinner = new LoadingSpinner(40, ThemeColor(&currentPrimaryColor), page);
        spinner->move(20, 80);
        spinner->show();
        advance(300);
        save(spinner, QStringLiteral("spinner"));
        // Deleted at once, since it would otherwise stay on the page and appear in the shots that
        // follow.
        delete spinner;

        // Option list in a popup.
        auto *anchor = new PopupAnchor(new TextLabel(QStringLiteral("Sort"), [] { return bodyMediumTextStyle(); },
                                                     ThemeColor(&themeOutlineVariantColor)),
                                       PopupMenuLocation::bottom, QuorinButtonStyle{}, ContextMenuActionType::tap, page);
        anchor->setGeometry(20, 120, 60, 24);
        anchor->show();
        anchor->width = 220;
        // A factory that makes a new list per call. The three rows show different looks in one
        // picture: Newest is plain, Oldest is the current one, and Unread is disabled with a
        // shortcut text at its end.
        anchor->content = [] {
            auto *list = new OptionList({QStringLiteral("Newest"), QStringLiteral("Oldest"), QStringLiteral("Unread")},
                                        [](const QVariant &) {});
            list->labelOf = [](const QVariant &v) { return v.toString(); };
            list->trailingTextOf = [](const QVariant &v) -> std::optional<QString> {
                return v.toString() == QStringLiteral("Unread") ? std::optional<QString>(QStringLiteral("Ctrl U"))
                                                                : std::nullopt;
            };
            list->current = QStringLiteral("Oldest");
            list->isEnabled = [](const QVariant &v) { return v.toString() != QStringLiteral("Unread"); };
            // build() comes last, after the callbacks and the current value are set, and the
            // anchor below is treated the same way. Both read what they were given when they build
            // their widgets.
            list->build();
            return list;
        };
        anchor->build();
        QTest::mouseClick(anchor->button(), Qt::LeftButton, {}, QPoint(5, 5));
        advance(200);
        flush();
        save(root.get(), QStringLiteral("popup_option_list"));
        // openRoute() may be null if no popup is open, so it is checked before closing.
        if (anchor->openRoute())
            anchor->openRoute()->close();
        flush();

        // Confirmation dialog, idle and busy.
        ModalDialogRoute *confirm = showConfirmDialog(QStringLiteral("Delete event"),
                                                      QStringLiteral("This event will be removed from your calendar."),
                                                      [] { return QCoro::Task<void>(); });
        advance(100);
        flush();
        save(root.get(), QStringLiteral("confirm_dialog"));
        // Closed by code, not by a button, so the confirm action does not run.
        confirm->close();
        flush();

        // Simple text dialog with Cancel and Delete.
        AppDialog simple = initDialogDefaults();
        simple.width = 280;
        simple.cornerRadius = 12;
        simple.backgroundColor = surfaceVariantColor();
        AppDialog::TextOptions text;
        text.text = QStringLiteral("Are you sure you want to proceed? Deleting your account will permanently remove all "
                                   "your task data and account information from our system. This action is irreversible.");
        // Text colour and sizes are taken from the current theme here, so this dialog has to be
        // set up anew in each pass.
        text.color = themeOnBackgroundColor();
        text.fontSize = bodyLargeTextStyle().size;
        text.padding = QMarginsF(12, 12, 12, 12);
        simple.addDialogText(text);
        // The empty callbacks are enough, since the buttons are just drawn and not clicked.
        simple.addDialogActions(currentPrimaryColor(), bodyMediumTextStyle().size, bodyMediumTextStyle().size, {}, {});
        Route *simpleRoute = showDialogFromBuilder(simple);
        advance(100);
        flush();
        save(root.get(), QStringLiteral("app_dialog"));
        simpleRoute->close();
        flush();

        // Snacks: no action, one action, two actions.
        Snack plain;
        plain.message = TextSpan::plain(QStringLiteral("Connect Calendar to create events"));
        showSnack(plain);
        // The snacks are shown one after another without closing the one before. The advance lets
        // the new one take over before it is saved.
        advance(700);
        save(root.get(), QStringLiteral("snack_plain"));
        Snack undo;
        undo.message = TextSpan::plain(QStringLiteral("Mail archived"));
        undo.actions = {SnackAction{QStringLiteral("Undo"), {}, ThemeColor(&currentPrimaryColor),
                                    ThemeColor(&themeOnPrimaryColor)}};
        showSnack(undo);
        advance(700);
        save(root.get(), QStringLiteral("snack_undo"));
        showSnack(downloadSnack(QStringLiteral("/home/me/Downloads/report.pdf")));
        advance(700);
        save(root.get(), QStringLiteral("snack_download"));
        // A longer advance gives the last snack time to leave before the next pass takes its first
        // picture.
        advance(4000);
        flush();
        // Both are children of the page, which outlives the pass. Without deleting them, the dark
        // pass would draw its controls over the light ones at the same places.
        delete anchor;
        delete strip;
    }
    // Nine pictures per theme, in two themes, make 18. A new save() call in the loop raises this
    // number by 2.
    EXPECT_EQ(written, 18);
}

} // namespace
