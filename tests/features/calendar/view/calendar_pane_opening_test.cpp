#include "app/features/calendar/view/calendar_pane_opening.h"

#include "app/core/named_timers.h"
#include "app/core/time/sample_dates.h"
#include "tests/support/async_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace std::chrono_literals;

namespace {

QDateTime at(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

struct SampleDayPin {
    explicit SampleDayPin(QDate day) { setSampleDateTodayForTesting(day); }
    ~SampleDayPin() { setSampleDateTodayForTesting(std::nullopt); }
};

} // namespace

TEST(CalendarPaneOpening, ViewTypeComesFromTheStoredIndexKeptInsideTheList)
{
    const struct {
        std::optional<qint64> index;
        TaskCalendarType expected;
    } cases[] = {
        {std::nullopt, TaskCalendarType::week}, {-3, TaskCalendarType::day}, {0, TaskCalendarType::day},
        {1, TaskCalendarType::twoDays},         {5, TaskCalendarType::sixDays}, {6, TaskCalendarType::week},
        {7, TaskCalendarType::month},           {8, TaskCalendarType::month},   {9, TaskCalendarType::month},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paneViewType(c.index), c.expected) << (c.index ? *c.index : -999);
}

TEST(CalendarPaneOpening, SlotHeightIsTheStoredScalesSizeOrSixty)
{
    EXPECT_EQ(paneSlotHeight(std::nullopt), 60);
    EXPECT_EQ(paneSlotHeight(-40.0), 40);
    EXPECT_EQ(paneSlotHeight(72.5), 72.5);
    EXPECT_EQ(paneSlotHeight(std::nan("")), 60);
}

TEST(CalendarPaneOpening, StartsAtTheNextQuarterHour)
{
    const struct {
        QDateTime now, expected;
    } cases[] = {
        {at(2026, 3, 4, 10, 7), at(2026, 3, 4, 10, 15)},
        {at(2026, 3, 4, 10, 45), at(2026, 3, 4, 11, 0)},
        {at(2026, 3, 4, 10, 15, 30), at(2026, 3, 4, 10, 30)},
        {at(2026, 3, 4, 10, 0), at(2026, 3, 4, 10, 15)},
        {at(2026, 3, 4, 23, 50), at(2026, 3, 5, 0, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paneQuarterHourStart(c.now), c.expected) << c.now.toString().toStdString();
}

TEST(CalendarPaneOpening, TheWeekViewShowsTheWeekFromTheUsersStartDay)
{
    // 2026-03-01 is a Sunday, 2026-03-04 a Wednesday.
    const struct {
        QDateTime now;
        qint64 weekday;
        QDate displayDay;
    } cases[] = {
        {at(2026, 3, 1, 10, 7), 1, QDate(2026, 2, 23)},  // Monday start on a Sunday: six days back
        {at(2026, 3, 4, 10, 7), 6, QDate(2026, 2, 28)},  // Saturday start on a Wednesday: four back
        {at(2026, 3, 4, 10, 7), 3, QDate(2026, 3, 4)},   // the start day itself: today
        {at(2026, 3, 4, 10, 7), 7, QDate(2026, 3, 1)},   // 7 is Sunday
    };
    for (const auto &c : cases) {
        const PaneOpening opening = paneOpening({std::nullopt, std::nullopt, c.weekday, true, c.now});
        EXPECT_EQ(opening.viewType, TaskCalendarType::week);
        EXPECT_EQ(opening.displayDate, QDateTime(c.displayDay, QTime(10, 15), Qt::LocalTime)) << c.weekday;
        EXPECT_EQ(opening.selectedDate, c.now) << "the selected date stays now";
    }
    // Other views, no start day, 0 ("Today") or a start day outside the week: both dates the
    // quarter hour, so the week runs from today.
    for (const PaneOpeningInputs &inputs :
         {PaneOpeningInputs{2, std::nullopt, 1, true, at(2026, 3, 1, 10, 7)},
          PaneOpeningInputs{std::nullopt, std::nullopt, std::nullopt, true, at(2026, 3, 1, 10, 7)},
          PaneOpeningInputs{std::nullopt, std::nullopt, 0, true, at(2026, 3, 1, 10, 7)},
          PaneOpeningInputs{std::nullopt, std::nullopt, 9, true, at(2026, 3, 1, 10, 7)}}) {
        const PaneOpening opening = paneOpening(inputs);
        EXPECT_EQ(opening.displayDate, at(2026, 3, 1, 10, 15));
        EXPECT_EQ(opening.selectedDate, at(2026, 3, 1, 10, 15));
    }
}

TEST(CalendarPaneOpening, SignedOutThePaneOpensTodayAtTheSamplesTimeOfDay)
{
    // A Wednesday: the samples' Saturday (the tour's time) is the one before it, which keeps
    // their weekdays; the pane itself opens on today.
    const SampleDayPin pin(QDate(2026, 3, 4));
    EXPECT_EQ(paneSampleTime(), at(2026, 2, 28, 14, 30));
    for (const qint64 index : {4, 6}) {
        const PaneOpening opening = paneOpening({index, -40.0, 1, false, at(2026, 3, 4, 10, 7)});
        EXPECT_EQ(opening, (PaneOpening{static_cast<TaskCalendarType>(index), 40, at(2026, 3, 4, 14, 30), at(2026, 3, 4, 14, 30)}))
            << index;
    }
}

TEST(CalendarPaneZoom, StepsByThreeInsideTheMinimumAndThreeHundred)
{
    const struct {
        double current;
        std::optional<double> delta;
        double minimum, expected;
    } cases[] = {
        {60, 120.0, 20, 57},        {60, 0.0, 20, 57},   {60, std::nullopt, 20, 57},
        {60, -120.0, 20, 63},       {298, -1.0, 20, 300}, {300, -1.0, 20, 300},
        {21, 5.0, 20, 20},          {20, 5.0, 20, 20},    {10, -1.0, 20, 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paneZoomedSlotHeight(c.current, c.delta, c.minimum), c.expected) << c.current;
}

TEST(CalendarPaneZoom, ThePointInTheMiddleStaysInTheMiddle)
{
    // Day 24 * 60 = 1440 high, 400 visible from 500: the middle is 700 (48.6 % of the day).
    const double top = paneScrollKeepingMiddle(500, 400, 1440, 24 * 63);
    EXPECT_NEAR((top + 200) / (24 * 63), 700.0 / 1440, 1e-9);
    // Kept inside the day at both ends.
    EXPECT_EQ(paneScrollKeepingMiddle(0, 400, 1440, 24 * 20), 0);
    EXPECT_EQ(paneScrollKeepingMiddle(1040, 400, 1440, 24 * 57), 24 * 57 - 400);
}

TEST(CalendarPaneZoom, TheSlotHeightIsSavedOnceHalfASecondAfterTheLastStep)
{
    QObject context;
    QList<double> saved;
    QElapsedTimer clock;
    clock.start();
    qint64 savedAfter = -1;
    double height = 60;
    qint64 lastStep = 0;
    for (int i = 0; i < 3; ++i) {
        height = paneZoomedSlotHeight(height, -1.0, 20);
        lastStep = clock.elapsed();
        savePaneSlotHeightLater(height, &context, [&](double value) {
            saved.append(value);
            savedAfter = clock.elapsed();
        });
        QTest::qWait(100);
    }
    EXPECT_TRUE(named::isActive(paneZoomSaveTag()));
    QTest::qWait(300);
    // A loaded machine may wake late: only a check made inside the half second counts.
    if (clock.elapsed() - lastStep < 480) {
        EXPECT_TRUE(saved.isEmpty()) << "still within 500 ms of the last step";
    }
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 2000);
    EXPECT_EQ(saved.front(), 69);
    EXPECT_GE(savedAfter - lastStep, 500 - 20);
}

TEST(CalendarPaneZoom, APendingSaveEndsWithThePane)
{
    bool saved = false;
    {
        QObject context;
        savePaneSlotHeightLater(63, &context, [&](double) { saved = true; });
    }
    QTest::qWait(700);
    EXPECT_FALSE(saved);
}

namespace {

struct TourRecorder {
    QStringList calls;
    int framesUntilLaidOut = 0;
    PaneTourActions actions()
    {
        return {[this] { calls << "move"; }, [this] { calls << "close"; },
                [this](const QString &item, const QString &tile) {
                    // The tile is laid out after `framesUntilLaidOut` tries.
                    if (framesUntilLaidOut > 0) {
                        --framesUntilLaidOut;
                        calls << "no tile";
                        return false;
                    }
                    calls << "open " + item + " at " + tile;
                    return true;
                }};
    }
};

} // namespace

TEST(CalendarPaneTour, EachStepPlaysItsPartOnceAndThePopupsOpenAfterTheFrame)
{
    const QString mailOpen = "open " + sampleMailTaskItemId() + " at " + taskOnCalendarShowcaseKey();
    const QString chatOpen = "open " + sampleChatTaskItemId() + " at " + eventOnCalendarShowcaseKey();
    const struct {
        QString key;
        bool progressShown;
        QStringList now, afterFrame;
    } cases[] = {
        {taskOnCalendarShowcaseKey(), false, {"move"}, {"move"}},
        {taskLinkedMailShowcaseKey(), false, {"move", "close"}, {"move", "close", mailOpen}},
        {taskLinkedMailDetailShowcaseKey(), true, {"move", "close"}, {"move", "close", mailOpen}},
        {taskLinkedMailDetailShowcaseKey(), false, {}, {}},
        {taskLinkedChatShowcaseKey(), false, {"move", "close"}, {"move", "close", chatOpen}},
        {taskLinkedChatDetailShowcaseKey(), true, {"move", "close"}, {"move", "close", chatOpen}},
        {taskLinkedChatDetailShowcaseKey(), false, {}, {}},
        {QStringLiteral("someOtherShowcaseKey"), true, {}, {}},
    };
    for (const auto &c : cases) {
        QObject pane;
        TourRecorder recorder;
        PaneTourSteps steps(&pane, recorder.actions());
        steps.handle(c.key, c.progressShown);
        EXPECT_EQ(recorder.calls, c.now) << c.key.toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.calls, c.afterFrame) << c.key.toStdString();
        EXPECT_EQ(steps.lastHandled(), c.key);
        steps.handle(c.key, c.progressShown);
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.calls, c.afterFrame) << "the same key again does nothing: " << c.key.toStdString();
    }
}

TEST(CalendarPaneTour, AKeyIsPlayedAgainAfterAnotherAndAPopupWaitsForNoGonePane)
{
    QStringList calls;
    {
        auto pane = std::make_unique<QObject>();
        TourRecorder recorder;
        PaneTourSteps steps(pane.get(), recorder.actions());
        steps.handle(taskOnCalendarShowcaseKey(), false);
        steps.handle(std::nullopt, false);
        EXPECT_EQ(steps.lastHandled(), std::nullopt);
        steps.handle(taskOnCalendarShowcaseKey(), false);
        EXPECT_EQ(recorder.calls, (QStringList{"move", "move"}));
        steps.handle(taskLinkedMailShowcaseKey(), false);
        pane.reset(); // the pane closes before the frame: no popup
        QCoreApplication::processEvents();
        calls = recorder.calls;
    }
    EXPECT_EQ(calls, (QStringList{"move", "move", "move", "close"}));
}

// A page laid out some frames late (moved to, or filled again by reloaded tasks on a busy
// machine): the popup waits for its tile and opens once it is there; a step that moves on
// first takes its popup with it.
TEST(CalendarPaneTour, APopupWaitsForItsTileWhileItsStepLasts)
{
    const QString mailOpen = "open " + sampleMailTaskItemId() + " at " + taskOnCalendarShowcaseKey();
    {
        QObject pane;
        TourRecorder recorder;
        recorder.framesUntilLaidOut = 3;
        PaneTourSteps steps(&pane, recorder.actions());
        steps.handle(taskLinkedMailShowcaseKey(), false);
        ASSERT_TRUE(test::spinUntil([&] { return recorder.calls.contains(mailOpen); }, 2s));
        EXPECT_EQ(recorder.calls, (QStringList{"move", "close", "no tile", "no tile", "no tile", mailOpen}));
        test::spin(100ms);
        EXPECT_EQ(recorder.calls.count(mailOpen), 1) << "opened once";
    }
    {
        QObject pane;
        TourRecorder recorder;
        recorder.framesUntilLaidOut = 1000;
        PaneTourSteps steps(&pane, recorder.actions());
        steps.handle(taskLinkedMailShowcaseKey(), false);
        ASSERT_TRUE(test::spinUntil([&] { return recorder.calls.count("no tile") >= 2; }, 2s));
        steps.handle(QStringLiteral("someOtherShowcaseKey"), false);
        const qsizetype tries = recorder.calls.count("no tile");
        test::spin(100ms);
        EXPECT_EQ(recorder.calls.count("no tile"), tries) << "the next step ends the wait";
    }
}
