// Pictures of the status line, the tutorial tips, the onboarding cards and a tour step in
// both themes, written to the gallery for a person to look at.
#include "ui_fixture.h"

#include "app/ui/load_status_line.h"
#include "line_options.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/tutorial_tip.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {


// Draws three scenes (status lines, tips and cards, one tour step) under the light and then the
// dark theme, saves each as a PNG and checks a few pixels of the first two. The host stands for
// somebody who is not a real user and drops all writes, so showing the cards records nothing. Each
// scene is built on the fixture's page, laid out, grabbed, saved and removed before the next one
// starts. The theme belongs to UiGlobals and not to the test, so TearDown sets it back to light.
class NoUser : public TutorialTipHost, public FirstRunPromptHost {
public:
    bool isRealUser() const override { return false; }
    QStringList tutorialDoneList() const override { return {}; }
    void saveTutorialDoneList(const QStringList &) override {}
    void markCreateTaskFromMailDone() override {}
    void openIntegrationSettings() override {}
    void markDesktopAppOpened() override {}
};

class TipsAndLinesGalleryTest : public UiTest {
protected:
    void TearDown() override
    {
        // The light theme is restored, and given time to settle, before the base class takes its
        // fixture down.
        UiGlobals::setThemeMode(ThemeMode::light);
        advance(1000);
        UiTest::TearDown();
    }
};

TEST_F(TipsAndLinesGalleryTest, WritesPngsOfTheLinesTipsCardsAndATourStepInBothThemes)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    // QImage::save does not create missing directories, so the folder has to exist before the
    // first picture.
    QDir().mkpath(dir);
    auto host = std::make_shared<NoUser>();
    // Counts successful saves: save returns a bool that adds 1 or 0, and two themes with three
    // pictures each must end at 6.
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // Goes 20 ms past the theme animation, so that the colours read below are the theme's
        // final ones and not a blend of both.
        advance(kThemeAnimationMs + 20);
        flush();
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(theme.toStdString());

        // Status lines: resting, mid-shimmer, green and red flashes at full strength, in
        // 8 px boxes on the theme's surface, so the clear rows below each line show.
        auto *lines = new QWidget(page);
        lines->setAutoFillBackground(true);
        lines->setPalette(QPalette(themeSurfaceColor()));
        auto *column = new QVBoxLayout(lines);
        column->setContentsMargins(8, 8, 8, 8);
        const QColor lineColour = themeOutlineVariantColor();
        // Keeps the lines in the order of the options: 0 resting, 1 loading, 2 success, 3 failure.
        // The pixel checks below use these indexes.
        QList<LoadStatusLine *> shown;
        for (const LoadStatusLineOptions &o :
             {lineOptions().box(8).line(ThemeColor(lineColour)),
              lineOptions().loading(true).box(8).line(ThemeColor(lineColour)).status(),
              lineOptions().loading(false).success(true).box(8).line(ThemeColor(lineColour)).status(),
              lineOptions().loading(false).success(false).box(8).line(ThemeColor(lineColour)).status()}) {
            shown << new LoadStatusLine(o, lines);
            column->addWidget(shown.last());
        }
        lines->setFixedWidth(320);
        lines->adjustSize();
        lines->show();
        flush();
        // One grab has to serve all four lines, so this moment must fall inside both flashes as
        // well as within the shimmer.
        advance(750);
        const QImage lineImage = lines->grab().toImage().convertToFormat(QImage::Format_RGB32);
        written += lineImage.save(dir + QStringLiteral("/status_lines_") + theme + QStringLiteral(".png"));
        // Gives the top row of a line in the coordinates of the grabbed widget. They serve as
        // image coordinates too, which holds at a device pixel ratio of 1.
        const auto rowOf = [&](int i) { return shown[i]->mapTo(lines, QPoint(0, 0)).y(); };
        EXPECT_TRUE(colorNear(lineImage.pixelColor(100, rowOf(2)), QColor(0x4C, 0xAF, 0x50), 3));
        EXPECT_TRUE(colorNear(lineImage.pixelColor(100, rowOf(3)), QColor(0xF4, 0x43, 0x36), 3));
        // The row right under the failure line already has the surface colour, so the line is one
        // pixel high although its box is 8.
        EXPECT_TRUE(colorNear(lineImage.pixelColor(100, rowOf(3) + 1), themeSurfaceColor(), 3));
        // The tour picture further down grabs the whole root, so a scene left on the page would
        // show up in it.
        delete lines;

        // Every tip kind, the connect card and the welcome card, side by side.
        auto *cards = new QWidget(page);
        cards->setAutoFillBackground(true);
        cards->setPalette(QPalette(schemeBackgroundColor()));
        auto *row = new QHBoxLayout(cards);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        QList<QWidget *> tips;
        // Walks the enum by number, which relies on its values running from 0 without gaps and on
        // createTaskFromMail being the last. A kind added after it would not be drawn until this
        // bound changes.
        for (int kind = 0; kind <= int(FeatureTutorialType::createTaskFromMail); ++kind) {
            // The share tip has no body text of its own, so one is passed in; the others get
            // nullopt and use theirs.
            tips << new TutorialTip(FeatureTutorialType(kind), host, {},
                                    FeatureTutorialType(kind) == FeatureTutorialType::timeSavedShare
                                        ? std::optional(QStringLiteral("Click Continue to open X, then paste the image with Ctrl V."))
                                        : std::nullopt,
                                    cards);
            // Top alignment keeps each card at its own height. Stretched to the tallest one, its
            // bottom edge would no longer lie just under its button.
            row->addWidget(tips.last(), 0, Qt::AlignTop);
        }
        auto *connect = new IntegrationConnectPlaceholder(
            QStringLiteral("Connect your Calendar to begin"),
            QStringLiteral("Sync with Calendar to bring in your schedule and stay organized."),
            QStringLiteral("Connect Calendar"), [] {}, cards);
        connect->setFixedSize(260, 220);
        row->addWidget(connect, 0, Qt::AlignTop);
        row->addWidget(new FirstRunPrompt(440, host, cards), 0, Qt::AlignTop);
        cards->adjustSize();
        cards->show();
        flush();
        const QImage cardImage = cards->grab().toImage().convertToFormat(QImage::Format_RGB32);
        written += cardImage.save(dir + QStringLiteral("/tips_and_cards_") + theme + QStringLiteral(".png"));
        for (QWidget *tip : tips) {
            // The tips are direct children of the grabbed widget, so their geometry needs no
            // mapping to address pixels in the image.
            const QRect box = tip->geometry();
            // The padding under the button (pictures fill the card's top).
            EXPECT_TRUE(colorNear(cardImage.pixelColor(box.center().x(), box.bottom() - 4), themeOutlineColor(), 3));
        }
        delete cards;

        // One tour step over a small page.
        auto *target = new QWidget(page);
        target->setAutoFillBackground(true);
        target->setPalette(QPalette(currentPrimaryColor()));
        target->setGeometry(300, 200, 160, 40);
        target->show();
        // The key is attached before the tour starts, because the tour finds its control by that
        // key.
        attachTutorialShowcase(target, QStringLiteral("galleryKey"),
                               {QStringLiteral("Task & Calendar"),
                                QStringLiteral("See all your connected calendars and tasks in one view.")});
        ShowcaseTour tour(root.get());
        tour.start({QStringLiteral("galleryKey")});
        flush();
        // The barrier covers the root and is not a child of the page, so the picture is taken of
        // the root.
        written += grabRoot().save(dir + QStringLiteral("/tour_step_") + theme + QStringLiteral(".png"));
        // The tour ends before its target is deleted, so no step is left showing over a control
        // that is gone.
        tour.finish();
        delete target;
    }
    EXPECT_EQ(written, 6);
}

} // namespace
} // namespace quorin::ui::test
