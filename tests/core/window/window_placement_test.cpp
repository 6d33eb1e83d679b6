/*
 * Tests how the main window is placed from stored preferences and how its later moves and resizes
 * are stored again. A fake window layer stands in for the platform: it logs the placement calls in
 * order and keeps a device-pixel rectangle, so a test can check both the sequence and the result.
 * setUpMainWindow reads the preferences and drives that layer, then a geometry saver owned by the
 * given QObject polls the rectangle and writes back what differs. Preferences hold logical pixels
 * and the fake holds device pixels, so the tests at 144 dpi check the conversion in both
 * directions.
 */
#include "app/core/errors.h"
#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/window/screens.h"
#include "app/core/window/window_module.h"
#include "app/core/window/window_placement.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/screen_info.h"
#include "engine/plugins/window_frame.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"
#include "tests/core/window/fake_screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorin::window;
using quorin::SharedPreferences;

namespace {

// A window layer that keeps the window as a rectangle in device pixels and records each
// call, as the program's layer would see them.
class FakeFrame final : public quorin::engine::WindowFrame {
public:
    // 96 dpi means a scale of 1, where logical and device pixels have the same numbers; tests of
    // scaling pass 144 for a scale of 1.5.
    explicit FakeFrame(double dpi = 96) : m_dpi(dpi) {}

    QStringList calls;
    QRect device{QPoint(15, 15), QSize(1920, 1080)};
    QSize minimum;
    // Makes windowRect() report failure until it is set back, so a test can break a single read.
    bool failRect = false;
    bool shown = false;

    double scale() const { return m_dpi / 96; }
    // Truncation goes towards zero, so 700.9 becomes 700 and a negative coordinate moves towards
    // the origin instead of down to the next integer.
    int toDevice(double logical) const { return int(std::trunc(logical * scale())); }

    // Runs the callback at once, so the calls made in it are already logged when setUpMainWindow
    // returns and no event loop is needed.
    void whenReady(std::function<void()> callback) override { callback(); }
    void setMinimumSize(QSizeF size) override
    {
        calls << QStringLiteral("minimum %1x%2").arg(size.width()).arg(size.height());
        minimum = QSize(toDevice(size.width()), toDevice(size.height()));
    }
    // Logs the size as requested but applies the minimum to the rectangle: a request for 300x200
    // with a minimum of 600x506 logs "size 300x200" and leaves 600x506. This works only if the
    // minimum was set before, which is why the order of calls matters.
    void setSize(QSizeF size) override
    {
        calls << QStringLiteral("size %1x%2").arg(size.width()).arg(size.height());
        device.setSize(QSize(std::max(toDevice(size.width()), minimum.width()),
                             std::max(toDevice(size.height()), minimum.height())));
    }
    // Centres on a fixed 1920x1080 device area, whatever screens the test has, so a centred
    // 1280x720 window is at (320, 180). The result depends on the size at the time of the call, so
    // a stored size has to be applied first.
    void center() override
    {
        calls << QStringLiteral("center");
        device.moveTopLeft(QPoint((1920 - device.width()) / 2, (1080 - device.height()) / 2));
    }
    void setPosition(QPointF position) override
    {
        calls << QStringLiteral("position %1,%2").arg(position.x()).arg(position.y());
        device.moveTopLeft(QPoint(toDevice(position.x()), toDevice(position.y())));
    }
    void show() override
    {
        calls << QStringLiteral("show");
        shown = true;
    }
    void hide() override {}
    QWidget *window() const override { return nullptr; }
    double dpi() const override { return m_dpi; }
    std::optional<QRect> windowRect() const override
    {
        if (failRect)
            return std::nullopt;
        return device;
    }
    void startDrag() override { calls << QStringLiteral("drag"); }
    void minimize() override {}
    void maximize() override {}
    void restore() override {}
    void maximizeOrRestore() override {}
    bool isMaximized() const override { return false; }
    void close() override {}

private:
    double m_dpi;
};

// An empty member means that its key is not written at all, which is how the cases express a
// partly filled store.
struct StoredGeometry {
    std::optional<double> width, height, x, y;
};

void store(SharedPreferences &prefs, const StoredGeometry &geometry)
{
    if (geometry.width)
        prefs.setDouble(kWindowWidthKey, *geometry.width);
    if (geometry.height)
        prefs.setDouble(kWindowHeightKey, *geometry.height);
    if (geometry.x)
        prefs.setDouble(kWindowXKey, *geometry.x);
    if (geometry.y)
        prefs.setDouble(kWindowYKey, *geometry.y);
}

// Members are destroyed in reverse order: the owner goes first and takes any saver parented to it
// while the preferences still exist, and the temporary home goes last, after the store whose file
// is in it.
class WindowPlacementTest : public ::testing::Test {
protected:
    quorin::test::TempHome home;
    SharedPreferences prefs{home.filePath(QStringLiteral("prefs.ini"))};
    QObject owner;
};

} // namespace

TEST_F(WindowPlacementTest, PlacesTheWindowFromWhatIsStored)
{
    // The offscreen test screen is 800 by 800 at the origin.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    struct Case {
        const char *name;
        StoredGeometry stored;
        QStringList calls;
        QRect device;
    };
    // The default size is requested first in every case, then the stored one if it is usable. A
    // position needs both coordinates and enough of the window on a screen, otherwise the window
    // is centred: at x 780 an 800 wide window shows only 20 pixels of the 800 wide screen, while x
    // -20 still leaves 680 of 700 and is kept. With 900x640 centring gives ((1920 - 900) / 2,
    // (1080 - 640) / 2) = (510, 220). Absurd numbers are dropped before they reach the frame, so
    // no call is logged for them.
    const Case cases[] = {
        {"first run", {}, {"minimum 600x506", "size 1280x720", "center", "show"}, QRect(320, 180, 1280, 720)},
        {"only a size", {900, 640, {}, {}},
         {"minimum 600x506", "size 1280x720", "size 900x640", "center", "show"}, QRect(510, 220, 900, 640)},
        {"only a position", {{}, {}, 100, 50},
         {"minimum 600x506", "size 1280x720", "position 100,50", "show"}, QRect(100, 50, 1280, 720)},
        {"everything", {700, 520, -20, 30},
         {"minimum 600x506", "size 1280x720", "size 700x520", "position -20,30", "show"}, QRect(-20, 30, 700, 520)},
        {"below the minimum", {300, 200, 10, 10},
         {"minimum 600x506", "size 1280x720", "size 300x200", "position 10,10", "show"}, QRect(10, 10, 600, 506)},
        {"fractions dropped", {700.9, 520.5, 10.7, 20.2},
         {"minimum 600x506", "size 1280x720", "size 700.9x520.5", "position 10.7,20.2", "show"}, QRect(10, 20, 700, 520)},
        {"x without y", {{}, {}, 100, {}}, {"minimum 600x506", "size 1280x720", "center", "show"}, QRect(320, 180, 1280, 720)},
        {"on no screen", {800, 600, 5000, 5000},
         {"minimum 600x506", "size 1280x720", "size 800x600", "center", "show"}, QRect(560, 240, 800, 600)},
        {"only a sliver on screen", {800, 600, 780, 100},
         {"minimum 600x506", "size 1280x720", "size 800x600", "center", "show"}, QRect(560, 240, 800, 600)},
        {"absurd values", {1e300, 5, -1e12, 10},
         {"minimum 600x506", "size 1280x720", "center", "show"}, QRect(320, 180, 1280, 720)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder and store per case, so that a key left out of one case cannot be filled
        // by the case before it.
        quorin::test::TempHome caseHome;
        SharedPreferences casePrefs(caseHome.filePath(QStringLiteral("prefs.ini")));
        store(casePrefs, c.stored);
        FakeFrame frame;
        QObject caseOwner;
        setUpMainWindow(casePrefs, frame, &caseOwner);
        EXPECT_EQ(frame.calls, c.calls);
        EXPECT_EQ(frame.device, c.device);
    }
}

// The program's window module takes the screens from the registrar's screen plug-in: its
// list, not the machine's (one 800 by 800 screen), decides whether a stored position is
// restored.
TEST_F(WindowPlacementTest, TheRegisteredScreenPluginDecidesWhetherThePositionIsRestored)
{
    using Screen = quorin::engine::ScreenInfo::Screen;
    // A second monitor to the right of where the machine's screen ends.
    const Screen right{QStringLiteral("right"), QRect(800, 0, 1600, 900), QRect(800, 0, 1600, 860), 1.0, 96, true};
    struct Case {
        const char *name;
        StoredGeometry stored;
        QStringList calls;
    };
    // The cases mirror each other. The first window covers x 1000 to 1900, inside the plug-in's
    // screen and beyond the machine's edge at 800; the second covers 100 to 700, inside the
    // machine's screen and left of the plug-in's, so it is centred.
    const Case cases[] = {
        {"on the plug-in's screen only", {900, 640, 1000, 100},
         {"minimum 600x506", "size 1280x720", "size 900x640", "position 1000,100", "show"}},
        {"on the machine's screen only", {600, 506, 100, 50},
         {"minimum 600x506", "size 1280x720", "size 600x506", "center", "show"}},
    };
    // The start hooks are handed no preferences, so the values go in through the shared instance.
    // It outlives each case, hence the keys are removed before every case and again after the
    // last.
    SharedPreferences &stored = SharedPreferences::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &key : {kWindowWidthKey, kWindowHeightKey, kWindowXKey, kWindowYKey})
            stored.remove(key);
        store(stored, c.stored);

        quorin::engine::PluginRegistrar plugins;
        plugins.registerPlugin(QString::fromLatin1(quorin::engine::kWindowFramePluginName), std::make_unique<FakeFrame>());
        plugins.registerPlugin(QString::fromLatin1(quorin::engine::kScreenInfoPluginName),
                               std::make_unique<quorin::test::FakeScreens>(std::vector<Screen>{right}));
        // Declared after the registrar, so it is destroyed first, together with anything the hooks
        // parented to it, while the plug-ins are still there.
        QObject caseOwner;
        quorin::startup::AppStart start{plugins, nullptr, &caseOwner, {}};
        for (const auto &hook : windowModule().onStart)
            hook(start);
        EXPECT_EQ(screenInfoPlugin(), plugins.plugin<quorin::engine::ScreenInfo>(QString::fromLatin1(quorin::engine::kScreenInfoPluginName)));
        EXPECT_EQ(plugins.plugin<FakeFrame>(QString::fromLatin1(quorin::engine::kWindowFramePluginName))->calls, c.calls);
        // The registrar and its plug-ins end with this iteration, so the global pointer must be
        // cleared or it would dangle.
        setScreenInfoPlugin(nullptr);
    }
    for (const QString &key : {kWindowWidthKey, kWindowHeightKey, kWindowXKey, kWindowYKey})
        stored.remove(key);
}

TEST_F(WindowPlacementTest, ValuesThatAreNotNumbersReadAsAbsent)
{
    {
        // Each pair gets one bad and one good value. Half a pair is of no use, so the good height
        // and the good y are ignored along with their partners.
        QFile file(prefs.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nwindowWidth=wide\nwindowHeight=700\nwindowX=nan\nwindowY=10\n");
    }
    // A new store on the same path, because the fixture's own was opened before the file was
    // written.
    SharedPreferences damaged(prefs.filePath());
    FakeFrame frame;
    setUpMainWindow(damaged, frame, &owner);
    EXPECT_EQ(frame.calls, (QStringList{"minimum 600x506", "size 1280x720", "center", "show"}));
}

TEST_F(WindowPlacementTest, ReadsTheRectangleInLogicalPixels)
{
    FakeFrame frame(144);
    // At 144 dpi the scale is 1.5: 150 / 1.5 = 100, 300 / 1.5 = 200, 1920 / 1.5 = 1280 and 1080 /
    // 1.5 = 720.
    frame.device = QRect(150, 300, 1920, 1080);
    const WindowRect rect = readWindowRect(frame);
    EXPECT_EQ(rect.position, QPointF(100, 200));
    EXPECT_EQ(rect.size, QSizeF(1280, 720));

    frame.failRect = true;
    try {
        readWindowRect(frame);
        FAIL() << "no error";
    } catch (const quorin::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("GetWindowRect failed"));
    }
}

TEST_F(WindowPlacementTest, SaverWritesOnlyWhatChanged)
{
    FakeFrame frame;
    frame.device = QRect(100, 100, 1000, 700);
    // The saver takes the rectangle at construction as its baseline, so the device rectangle has
    // to be set before this line.
    WindowGeometrySaver saver(prefs, frame);

    saver.tick();
    EXPECT_EQ(prefs.getDouble(kWindowXKey), std::nullopt) << "nothing moved since it started";

    frame.device.moveTopLeft(QPoint(140, 90));
    saver.tick();
    EXPECT_EQ(prefs.getDouble(kWindowXKey), 140.0);
    EXPECT_EQ(prefs.getDouble(kWindowYKey), 90.0);
    // Position and size are judged separately: a plain move leaves the size keys unwritten.
    EXPECT_EQ(prefs.getDouble(kWindowWidthKey), std::nullopt);

    // Dragging the left edge moves the corner and changes the size.
    frame.device = QRect(120, 90, 1020, 700);
    saver.tick();
    EXPECT_EQ(prefs.getDouble(kWindowXKey), 120.0);
    EXPECT_EQ(prefs.getDouble(kWindowWidthKey), 1020.0);
    // The height did not change, but width and height are written as a pair.
    EXPECT_EQ(prefs.getDouble(kWindowHeightKey), 700.0);
}

TEST_F(WindowPlacementTest, WindowAtTheMinimumIsNotSaved)
{
    FakeFrame frame;
    frame.device = QRect(100, 100, 1000, 700);
    WindowGeometrySaver saver(prefs, frame);
    // Both the corner and the size differ from the baseline, yet a window at exactly the minimum
    // size stores neither.
    frame.device = QRect(300, 200, 600, 506);
    saver.tick();
    EXPECT_EQ(prefs.getDouble(kWindowXKey), std::nullopt);
    EXPECT_EQ(prefs.getDouble(kWindowWidthKey), std::nullopt);

    // One pixel more is saved, position included.
    frame.device = QRect(300, 200, 601, 506);
    saver.tick();
    EXPECT_EQ(prefs.getDouble(kWindowXKey), 300.0);
    EXPECT_EQ(prefs.getDouble(kWindowWidthKey), 601.0);
}

TEST_F(WindowPlacementTest, SaverStoresLogicalPixelsOnAScaledScreen)
{
    FakeFrame frame(144);
    // The baseline differs from the later rectangle in corner and size, so one tick writes all
    // four keys.
    frame.device = QRect(0, 0, 1000, 800);
    WindowGeometrySaver saver(prefs, frame);
    frame.device = QRect(150, 75, 1920, 1080);
    saver.tick();
    EXPECT_EQ(prefs.getDouble(kWindowXKey), 100.0);
    EXPECT_EQ(prefs.getDouble(kWindowYKey), 50.0);
    EXPECT_EQ(prefs.getDouble(kWindowWidthKey), 1280.0);
    EXPECT_EQ(prefs.getDouble(kWindowHeightKey), 720.0);

    // The next start at the same scale opens it at the same device rectangle.
    FakeFrame next(144);
    setUpMainWindow(prefs, next, &owner);
    // The way back multiplies by 1.5: 100 becomes 150, 50 becomes 75 and 1280x720 becomes
    // 1920x1080.
    EXPECT_EQ(next.device, QRect(150, 75, 1920, 1080));
}

TEST_F(WindowPlacementTest, FailedReadSkipsOnlyThatTick)
{
    FakeFrame frame;
    frame.device = QRect(0, 0, 1000, 800);
    WindowGeometrySaver saver(prefs, frame);
    frame.failRect = true;
    // The failed read must neither throw out of the tick nor disturb the baseline; the next good
    // read is compared as usual.
    saver.tick();
    frame.failRect = false;
    frame.device = QRect(5, 6, 1000, 800);
    saver.tick();
    EXPECT_EQ(prefs.getDouble(kWindowXKey), 5.0);
}

TEST_F(WindowPlacementTest, SaverTicksEverySecondOnceStarted)
{
    FakeFrame frame;
    frame.device = QRect(0, 0, 1000, 800);
    setUpMainWindow(prefs, frame, &owner);
    // setUpMainWindow returns no handle to the saver, so it is found among the owner's children.
    auto savers = owner.findChildren<WindowGeometrySaver *>();
    ASSERT_EQ(savers.size(), 1);
    savers.front()->start(); // a second start changes nothing
    EXPECT_EQ(savers.front()->findChildren<QTimer *>().size(), 1);

    frame.device.moveTopLeft(QPoint(33, 44));
    // 2.5 seconds leave room for two ticks of one second. Only x is waited for: y is written in
    // the same tick, so it can be checked at once.
    EXPECT_TRUE(quorin::test::spinUntil([&] { return prefs.getDouble(kWindowXKey).has_value(); },
                                        std::chrono::milliseconds(2500)));
    EXPECT_EQ(prefs.getDouble(kWindowYKey), 44.0);
}
