// The listeners' popups and the title-bar button without a backend: when the
// congratulation opens, how the transition animation takes bursts, and what the button
// and the Congrats title read the moment they are made.

#include "app/core/flags/shell_notifiers.h"
#include "app/core/formatting.h"
#include "app/core/named_timers.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/logic/user_action_recorder.h"
#include "app/features/time_saved/ui/time_saved_button.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

UserActionEntity popupContextOf(UserActionType type, const char *provider, const char *identifier)
{
    UserActionEntity action;
    action.type = type;
    if (provider)
        action.oAuthType = QString::fromLatin1(provider);
    action.identifier = QString::fromLatin1(identifier);
    return action;
}

// `hours` saved by switches alone (5 s each).
SwitchCounts listOfHours(double hours)
{
    return {{qint64(std::llround(hours * 3600 / 5)), popupContextOf(UserActionType::mail, "google", "a@b.c"),
             popupContextOf(UserActionType::task, nullptr, "a@b.c"), 0}};
}

class TimeSavedPopupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellGlobals();
        container = std::make_unique<state::ProviderContainer>();
        container->read(timeSavedSessionProvider)->read = [this] { return session; };
        container->read(timeSavedSessionProvider)->updatePrefs = [this](TimeSavedPrefChange change) {
            if (change.totalSavedTime)
                storedTotals << *change.totalSavedTime;
        };
        container->read(timeSavedPopupsProvider)->showCongrats = [this] { ++congrats; };
        session.realUser = true;
        session.userId = QStringLiteral("user-1");
        session.preferencesLoaded = true;
        session.hourlyWage = 50;
    }
    void TearDown() override { container.reset(); }

    TimeSavedSession session;
    std::unique_ptr<state::ProviderContainer> container;
    int congrats = 0;
    QList<double> storedTotals;
};

} // namespace

TEST(TimeSavedThresholds, WhichChangesOfMoneyPassAThreshold)
{
    struct Case {
        double before;
        double now;
        bool passes;
    };
    for (const Case &c : QList<Case>{{48, 52, true}, {90, 600, true}, {50, 50, false}, {50, 51, false}, {9.99, 10.01, true},
                                     {49999, 60000, true}, {50000, 90000, false}}) {
        EXPECT_EQ(passesSavingsThreshold(c.before, c.now), c.passes) << c.before << " to " << c.now;
    }
}

// The all-time listener congratulates once per threshold passed, never from nothing, and
// keeps the hours for the preferences after a second.
TEST_F(TimeSavedPopupsTest, TheTotalListenerCongratulatesWhenTheMoneyPassesAThreshold)
{
    session.totalSavedTime = 48.0 / 50; // $48 before
    const state::ProviderSubscription keep = installTimeSavedRecording(*container);
    const auto total = container->notifier(totalUserActionSwitchListControllerProvider);
    total->publish(listOfHours(52.0 / 50)); // $52: passes 50
    EXPECT_EQ(congrats, 1);
    total->publish(listOfHours(53.0 / 50));
    EXPECT_EQ(congrats, 1) << "no threshold between 52 and 53";
    total->publish(listOfHours(600.0 / 50)); // passes 100 and 500 at once
    EXPECT_EQ(congrats, 2);
    ASSERT_TRUE(test::spinUntil([&] { return !storedTotals.isEmpty(); }, 3s));
    EXPECT_EQ(storedTotals.size(), 1) << "one write a second after the last change";
    EXPECT_NEAR(storedTotals.last(), 600.0 / 50, 0.01);
}

// The listener is made before the preferences have loaded: the total kept in them is read
// once they have, so the first amount passed after a start is congratulated.
TEST_F(TimeSavedPopupsTest, TheKeptTotalIsReadOnceThePreferencesHaveLoaded)
{
    session.preferencesLoaded = false;
    const state::ProviderSubscription keep = installTimeSavedRecording(*container);
    session.preferencesLoaded = true;
    session.totalSavedTime = 48.0 / 50; // $48 when the program last ran
    container->read(timeSavedSessionProvider)->changed.setValue(1);
    container->notifier(totalUserActionSwitchListControllerProvider)->publish(listOfHours(52.0 / 50));
    EXPECT_EQ(congrats, 1);
}

TEST_F(TimeSavedPopupsTest, NothingIsCongratulatedFromNothingSaved)
{
    session.totalSavedTime.reset();
    const state::ProviderSubscription keep = installTimeSavedRecording(*container);
    container->notifier(totalUserActionSwitchListControllerProvider)->publish(listOfHours(60.0 / 50));
    EXPECT_EQ(congrats, 0);
}

// A transition asked while one plays is dropped; the next after it has ended plays.
TEST_F(TimeSavedPopupsTest, TheTransitionShowsTheFirstOfABurstForItsTime)
{
    const auto transitions = container->read(appSwitchTransitionControllerProvider);
    const UserActionEntity gmail = popupContextOf(UserActionType::mail, "google", "a@b.c");
    const UserActionEntity outlook = popupContextOf(UserActionType::mail, "microsoft", "a@b.org");
    const UserActionEntity todo = popupContextOf(UserActionType::task, nullptr, "a@b.c");
    transitions->showAppSwitchTransition(todo, gmail);
    transitions->showAppSwitchTransition(gmail, outlook);
    EXPECT_TRUE(transitions->state.value().visible);
    EXPECT_EQ(transitions->state.value().fromIcon, QStringLiteral("assets/logos/icon_gmail_transition.png"));
    EXPECT_EQ(transitions->state.value().toIcon, QStringLiteral("assets/logos/icon_todo_transition.png"));
    ASSERT_TRUE(test::spinUntil([&] { return !transitions->state.value().visible; }, 3s));
    EXPECT_EQ(transitions->state.value().toIcon, QStringLiteral("assets/logos/icon_todo_transition.png")) << "the icons stay";
    transitions->showAppSwitchTransition(todo, outlook);
    EXPECT_EQ(transitions->state.value().fromIcon, QStringLiteral("assets/logos/icon_outlook_transition.png"));
}

// A button made after the counts arrived shows them at once; the Congrats title reads the
// all-time money while the total period's list is still empty.
TEST_F(TimeSavedPopupsTest, TheButtonAndTheCongratsTitleReadTheirAmountsWhenMade)
{
    container->notifier(userActionSwitchListControllerProvider(TimeSavedViewType::last7days))->publish(listOfHours(0.5));
    container->notifier(totalUserActionSwitchListControllerProvider)->publish(listOfHours(2));
    TimeSavedButton button(*container);
    EXPECT_EQ(button.labelText(), QStringLiteral("Saved $25"));
    session.hourlyWage = 80;
    container->read(timeSavedSessionProvider)->changed.setValue(1);
    EXPECT_EQ(button.labelText(), QStringLiteral("Saved $40"));
    session.preferencesLoaded = false;
    container->read(timeSavedSessionProvider)->changed.setValue(2);
    EXPECT_EQ(button.labelText(), QStringLiteral("Saved $0")) << "no wage while the preferences load";

    session.preferencesLoaded = true;
    TimeSavedCongratsPopup popup(*container);
    EXPECT_EQ(popup.title(), QStringLiteral("Congrats 🎉🎉 $160 saved so far."));
}
