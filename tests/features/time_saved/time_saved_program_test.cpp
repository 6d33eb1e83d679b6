// The time-saved screens in the started program, signed out, as a new user meets them:
// the title bar's button, the dialog with its chart, the period, the wage and the share.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/formatting.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/ui/savings_trend_chart.h"
#include "app/features/time_saved/ui/time_saved_button.h"
#include "app/features/time_saved/ui/time_saved_dialog.h"
#include "app/features/time_saved/ui/time_saved_share_card.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/clipboard.h"
#include "engine/plugins/file_selector.h"
#include "engine/plugins/url_launcher.h"
#include "tests/features/time_saved/time_saved_program_plugins.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

class NoSaveDialog final : public engine::FileSelector {
public:
    void openFiles(const Options &, QObject *, Handler) override {}
    void saveFile(const Options &options, QObject *, Handler handler) override
    {
        suggested << options.suggestedName;
        handler({});
    }
    void chooseDirectory(const Options &, QObject *, Handler) override {}
    QStringList suggested;
};

// The start gates of a signed-out program (the sign-in prompt) are closed as a click
// beside them would.
void closeStartGates(ui::RootHost &window)
{
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed() && !route->findChild<TimeSavedDialog *>())
            route->close();
    }
    QCoreApplication::processEvents();
}

QString summaryOf(TimeSavedDialog *dialog)
{
    return dialog->summary()->text();
}

// How far `color` is from `target`, channel by channel.
int distance(const QColor &color, const QColor &target)
{
    return std::abs(color.red() - target.red()) + std::abs(color.green() - target.green()) + std::abs(color.blue() - target.blue());
}

} // namespace

TEST(TimeSavedProgram, ANewUserOpensTheDialogReadsTheChartChangesPeriodAndWageAndSharesThePicture)
{
    test::TempHome home;
    test::SourceTreeProgram surroundings;

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    auto clipboard = std::make_unique<test::RecordingClipboard>();
    auto launcher = std::make_unique<test::RecordingLauncher>();
    auto saver = std::make_unique<NoSaveDialog>();
    test::RecordingClipboard *clipboardSeen = clipboard.get();
    test::RecordingLauncher *launcherSeen = launcher.get();
    plugins.registerPlugin(QString::fromLatin1(engine::kClipboardPluginName), std::move(clipboard));
    plugins.registerPlugin(QString::fromLatin1(engine::kUrlLauncherPluginName), std::move(launcher));
    plugins.registerPlugin(QString::fromLatin1(engine::kFileSelectorPluginName), std::move(saver));
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    window.resize(1400, 1000);
    ASSERT_TRUE(test::spinUntil([&] { return test::runningContainer(gate) && !window.findChildren<TimeSavedButton *>().isEmpty(); }, 20s))
        << qPrintable(gate->splash()->failureText());
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();
    test::spin(300ms);
    closeStartGates(window);

    // 1. The title bar reads the sample user's savings of the last 7 days at once.
    TimeSavedButton *button = window.findChildren<TimeSavedButton *>().first();
    const auto sevenDays = [&] { return timeSavedHours(providers.read(userActionSwitchListControllerProvider(TimeSavedViewType::last7days))); };
    ASSERT_TRUE(test::spinUntil([&] { return sevenDays() > 0; }, 5s));
    EXPECT_EQ(button->labelText(), QStringLiteral("Saved $") + formatCompactNumber(sevenDays() * 50));
    EXPECT_EQ(button->tooltipText(), QStringLiteral("Saved in the last 7 days"));
    test::grabTimeSavedStep(window, QStringLiteral("01-title-bar"));

    // 2. A press opens the dialog: the year's sentence and a bar per day.
    test::clickOn(button->button());
    TimeSavedDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        const QList<TimeSavedDialog *> shown = window.findChildren<TimeSavedDialog *>();
        dialog = shown.isEmpty() ? nullptr : shown.first();
        return dialog && dialog->isVisible() && dialog->chart()->bars().size() == 7;
    }, 5s));
    const double yearHours = providers.read(timeSavedFiguresProvider)->totalHoursSaved.value();
    ASSERT_GT(yearHours, 0);
    EXPECT_TRUE(summaryOf(dialog).startsWith(QStringLiteral("You’ve been using Quorin for 366 days and have reduced ")));
    EXPECT_TRUE(summaryOf(dialog).contains(QStringLiteral("which equals $") + formatCompactNumber(yearHours * 50) + QStringLiteral(" based")));
    EXPECT_FALSE(dialog->transitionRows().isEmpty());
    EXPECT_EQ(dialog->transitionRows().size(), 3) << "three rows until \"load more\"";
    test::grabTimeSavedStep(window, QStringLiteral("02-dialog"));

    // 3. The pointer on the last bar shows its amount.
    SavingsTrendChart *chart = dialog->chart();
    dialog->body()->ensureWidgetVisible(chart);
    test::spin(50ms);
    const QPoint onBar = chart->barRect(6).center().toPoint();
    QTest::mouseMove(chart, onBar);
    ASSERT_TRUE(test::spinUntil([&] { return chart->hoveredBar() == 6; }, 2s));
    EXPECT_EQ(chart->tooltipText(), QStringLiteral("$") + formatCompactNumber(std::max(0.01, chart->bars().at(6).value)));
    test::grabTimeSavedStep(window, QStringLiteral("03-hover"));

    // 4. "load more" shows every transition and goes.
    ASSERT_NE(dialog->loadMoreButton(), nullptr);
    dialog->body()->ensureWidgetVisible(dialog->loadMoreButton());
    test::spin(50ms);
    test::clickOn(dialog->loadMoreButton());
    ASSERT_TRUE(test::spinUntil([&] { return dialog->transitionRows().size() > 3 && !dialog->loadMoreButton(); }, 2s));

    // 5. The period: Last 28 days, for the chart, the picture and the title bar.
    ui::PopupAnchor *selector = dialog->shareCard()->periodSelector();
    dialog->body()->ensureWidgetVisible(selector);
    test::spin(50ms);
    test::clickOn(selector->button());
    ui::OptionList *options = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        const QList<ui::OptionList *> lists = window.findChildren<ui::OptionList *>();
        options = lists.isEmpty() ? nullptr : lists.last();
        return options && options->isVisible() && options->rows().size() == 9;
    }, 2s));
    test::clickOn(options->rows().at(2));
    ASSERT_TRUE(test::spinUntil([&] { return chart->bars().size() == 28; }, 3s));
    EXPECT_EQ(currentShellNotifiers()->timeSavedViewType.value(), TimeSavedViewType::last28days);
    EXPECT_EQ(button->tooltipText(), QStringLiteral("Saved in the last 28 days"));
    const auto fourWeeks = [&] { return timeSavedHours(providers.read(userActionSwitchListControllerProvider(TimeSavedViewType::last28days))); };
    ASSERT_TRUE(test::spinUntil([&] { return button->labelText() == QStringLiteral("Saved $") + formatCompactNumber(fourWeeks() * 50); }, 3s));
    EXPECT_EQ(dialog->shareCard()->pictureView()->picture().periodCaption, QStringLiteral("Last 28 days"));
    test::grabTimeSavedStep(window, QStringLiteral("04-period"));

    // 6. The wage: typed, then one up with the arrow key; the sentence follows at once,
    // the title bar once the wage is stored.
    dialog->body()->ensureWidgetVisible(dialog->wageValue());
    test::spin(50ms);
    test::clickOn(dialog->wageValue());
    ASSERT_TRUE(test::spinUntil([&] { return dialog->editingWage() && dialog->wageField()->hasFocus(); }, 2s));
    QTest::keyClick(dialog->wageField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->wageField(), QStringLiteral("$80"));
    QTest::keyClick(dialog->wageField(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->editingWage() && dialog->hourlyWage() == 80; }, 2s));
    EXPECT_TRUE(summaryOf(dialog).contains(QStringLiteral("which equals $") + formatCompactNumber(yearHours * 80) + QStringLiteral(" based")));
    EXPECT_EQ(dialog->wageSlider()->value(), 80);
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    QTest::keyClick(focused, Qt::Key_Right);
    ASSERT_TRUE(test::spinUntil([&] { return dialog->hourlyWage() == 81; }, 2s));
    ASSERT_TRUE(test::spinUntil([&] { return button->labelText() == QStringLiteral("Saved $") + formatCompactNumber(fourWeeks() * 81); }, 3s));
    test::grabTimeSavedStep(window, QStringLiteral("05-wage"));

    // 7. Share to X: the sample user has seen every tip, so the picture goes on the
    // clipboard and the composer opens at once.
    TimeSavedShareCard *card = dialog->shareCard();
    ui::QuorinButton *toX = card->shareButton(TimeSavedShareType::x);
    dialog->body()->ensureWidgetVisible(toX);
    test::spin(50ms);
    test::clickOn(toX);
    ASSERT_TRUE(test::spinUntil([&] { return !clipboardSeen->forms.value(QStringLiteral("image/png")).isEmpty(); }, 3s));
    for (ui::TutorialTip *tip : window.findChildren<ui::TutorialTip *>())
        EXPECT_FALSE(tip->isVisible() && tip->kind() == ui::FeatureTutorialType::timeSavedShare)
            << "no share tip for the signed-out sample user";
    test::grabTimeSavedStep(window, QStringLiteral("06-shared-at-once"));
    ASSERT_TRUE(test::spinUntil([&] { return !launcherSeen->opened.isEmpty(); }, 3s));
    const QString composer = launcherSeen->opened.first().toString(QUrl::FullyEncoded);
    EXPECT_TRUE(composer.startsWith(QStringLiteral("https://x.com/intent/tweet?text=Quorin%20helped%20you%20save%20"))) << qPrintable(composer);
    EXPECT_TRUE(composer.contains(QStringLiteral("in%20the%20last%2028%20days%0A"))) << qPrintable(composer);
    EXPECT_TRUE(composer.endsWith(QStringLiteral("&hashtags=Quorin,Productivity")));

    // The picture is 1,200 pixels square: rounded transparent corners, the card's ground
    // inside, the period in its violet in the header line.
    QImage png;
    ASSERT_TRUE(png.loadFromData(clipboardSeen->forms.value(QStringLiteral("image/png")), "PNG"));
    const double scale = png.width() / 536.0;
    EXPECT_NEAR(png.width(), 1200, 3);
    EXPECT_EQ(png.width(), png.height());
    EXPECT_EQ(png.pixelColor(1, 1).alpha(), 0);
    const QColor ground = png.pixelColor(int(20 * scale), int(500 * scale));
    EXPECT_EQ(ground.alpha(), 255);
    EXPECT_GT(ground.lightness(), 200);
    int violet = 0;
    for (int y = int(24 * scale); y < int(54 * scale); ++y) {
        for (int x = 0; x < png.width(); x += 2)
            violet += distance(png.pixelColor(x, y), QColor(0x58, 0x56, 0xD6)) < 40 ? 1 : 0;
    }
    EXPECT_GT(violet, 200) << "the period's caption in the header line";
    int ink = 0;
    for (int y = int(80 * scale); y < int(140 * scale); ++y) {
        for (int x = int(42 * scale); x < int(250 * scale); x += 2)
            ink += png.pixelColor(x, y).lightness() < 60 ? 1 : 0;
    }
    EXPECT_GT(ink, 300) << "the hours saved in black";
    ASSERT_TRUE(test::spinUntil([&] { return !card->busyTarget(); }, 3s));

    // A second social share needs no tip.
    clipboardSeen->forms.clear();
    test::clickOn(card->shareButton(TimeSavedShareType::reddit));
    ASSERT_TRUE(test::spinUntil([&] { return launcherSeen->opened.size() == 2; }, 3s));
    EXPECT_TRUE(launcherSeen->opened.last().toString(QUrl::FullyEncoded).startsWith(QStringLiteral("https://www.reddit.com/submit?title=Quorin")));
    EXPECT_FALSE(clipboardSeen->forms.isEmpty());
    test::grabTimeSavedStep(window, QStringLiteral("07-shared"));

    // 8. Escape while the wage is edited only ends the edit; the next one closes the dialog.
    dialog->body()->ensureWidgetVisible(dialog->wageValue());
    test::spin(50ms);
    test::clickOn(dialog->wageValue());
    ASSERT_TRUE(test::spinUntil([&] { return dialog->editingWage() && dialog->wageField()->hasFocus(); }, 2s));
    QTest::keyClick(dialog->wageField(), Qt::Key_Backspace);
    QTest::keyClick(dialog->wageField(), Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->editingWage(); }, 2s));
    EXPECT_EQ(dialog->hourlyWage(), 10) << "$8 was committed and raised to the lowest wage";
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return window.findChildren<TimeSavedDialog *>().isEmpty() || !dialog->isVisible(); }, 3s));
}
