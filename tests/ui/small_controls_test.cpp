// The toolbar button that keeps its key across rebuilds, and the mention chip of chat
// messages.
#include "ui_fixture.h"

#include "app/ui/message_mention_chip.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/toolbar_dropdown_button.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPointer>

namespace quorin::ui::test {
namespace {

// Checks that the toolbar dropdown hands one key to each build of its button, and that the mention
// chip gets its size from its text style and reports a tap with the member's id. Each test puts
// the controls on the fixture's page, lets them settle with flush(), and measures them from
// outside. The last test paints both controls in the light and dark themes and saves a picture of
// each.
class SmallControlsTest : public UiTest {};

// The key is made once with the control: every build of the button receives the same
// key, the key names the button now shown, and it goes with the control.
TEST_F(SmallControlsTest, TheDropdownButtonKeepsOneKeyForEveryBuildOfItsButton)
{
    // Stores the address of the key each build receives. Equal addresses later prove it was the
    // same object and not a copy.
    QList<GlobalKey *> keys;
    auto *dropdown = new ToolbarDropdownButton([&keys](GlobalKey &key) -> QWidget * {
        keys << &key;
        QuorinButtonStyle style;
        style.width = 32;
        style.height = 32;
        auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity);
        // The builder has to attach the key itself. Doing so on each build is what moves the key
        // from the old button to the new one.
        key.attach(button);
        return button;
    }, page);
    dropdown->move(100, 40);
    dropdown->show();
    flush();
    ASSERT_EQ(keys.size(), 1);
    // A QPointer turns null when its widget is destroyed, so the test can check that the old
    // button is gone without touching freed memory.
    QPointer<QWidget> first = dropdown->button();
    EXPECT_EQ(dropdown->key().currentWidget(), first.data());

    dropdown->rebuild();
    flush();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0], keys[1]) << "the same key for every build";
    EXPECT_FALSE(first) << "the old button went";
    EXPECT_EQ(dropdown->key().currentWidget(), dropdown->button());
    const QRect box(dropdown->key().currentWidget()->mapTo(root.get(), QPoint()), QSize(32, 32));
    EXPECT_EQ(box, QRect(dropdown->mapTo(root.get(), QPoint()), QSize(32, 32)))
        << "the key gives the button's own box to place a dropdown against";
}

// A chip is one line of its text high (size × line height), with 4 px either side of the
// text, and a tap hands the member's id to the message item.
TEST_F(SmallControlsTest, TheMentionChipIsOneLineHighAndOpensTheMember)
{
    struct Case {
        double size;
        double lineHeight;
        int height;
    };
    // 15 * 1.4 = 21 and 12 * 1.0 = 12 are whole already, while 13 * 1.5 = 19.5 shows that the
    // height is rounded, here to 20.
    const Case cases[] = {{15, 1.4, 21}, {13, 1.5, 20}, {12, 1.0, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        TextStyle style;
        style.size = c.size;
        style.lineHeight = c.lineHeight;
        QStringList opened;
        auto *chip = new MessageMentionChip(QStringLiteral("@Grace Hopper"), style, QStringLiteral("U024BE7LH"),
                                            [&opened](const QString &id) { opened << id; }, page);
        chip->move(20, 20);
        chip->show();
        flush();
        EXPECT_EQ(chip->button()->height(), c.height);
        EXPECT_EQ(chip->label()->mapTo(chip->button(), QPoint()).x(), 4);
        // The 8 is the 4 px of padding on the left plus the same on the right.
        EXPECT_EQ(chip->button()->width(), chip->label()->width() + 8);
        QTest::mouseClick(chip->button(), Qt::LeftButton, {}, chip->button()->rect().center());
        advance(300);
        EXPECT_EQ(opened, QStringList{QStringLiteral("U024BE7LH")});
        // The chip's callback refers to opened, which ends with this pass of the loop, so the chip
        // is deleted first.
        delete chip;
    }
}

// The chip's fill follows the theme.
TEST_F(SmallControlsTest, GalleryOfTheChipAndTheDropdownInBothThemes)
{
    auto *strip = new QWidget(page);
    auto *row = new QHBoxLayout(strip);
    TextStyle style;
    style.size = 15;
    style.lineHeight = 1.4;
    auto *chip = new MessageMentionChip(QStringLiteral("@Grace Hopper"), style, QStringLiteral("U024BE7LH"), {}, strip);
    row->addWidget(chip);
    auto *dropdown = new ToolbarDropdownButton([](GlobalKey &key) -> QWidget * {
        QuorinButtonStyle look;
        look.padding = QMarginsF(8, 4, 8, 4);
        look.borderRadius = 6;
        look.backgroundColor = ThemeColor(&themeOutlineColor);
        auto *button = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
        button->setChild(new TextLabel(QStringLiteral("Normal text ▾"), [] { return bodyMediumTextStyle(); },
                                       ThemeColor(&themeOnSurfaceColor)));
        key.attach(button);
        return button;
    }, strip);
    row->addWidget(dropdown);
    row->addStretch(1);
    strip->resize(360, 48);
    strip->show();
    // QImage::save() does not create folders, so without this the save checks below would fail on
    // a fresh build tree.
    QDir().mkpath(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // The strip is a plain widget, so its background is set by hand for each theme. Otherwise
        // the saved picture could show the chip on the wrong surface.
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, themeSurfaceColor());
        strip->setPalette(palette);
        flush();
        const QImage image = strip->grab().toImage();
        // The label starts 4 px into the chip, so a point 2 px in hits the fill and not a letter.
        const QPoint inside = chip->button()->mapTo(strip, QPoint(2, chip->button()->height() / 2));
        EXPECT_TRUE(colorNear(image.pixelColor(inside), mentionChipFill(), 3));
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(image.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/small_controls_") + theme + QStringLiteral(".png")));
    }
    // The theme is global, so it is put back for the tests that follow. The loop uses EXPECT
    // checks alone, so a failure in it does not skip this line.
    UiGlobals::setThemeMode(ThemeMode::light);
}

} // namespace
} // namespace quorin::ui::test
