// What the tutorial tips and the welcome card read of the signed-in user and where they
// save what was seen: the container's auth and preference controllers.
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/tutorial_hosts.h"
#include "tests/features/auth/application/auth_controller_fixture.h"

#include <chrono>

namespace quorin::test {
namespace {

using namespace std::chrono_literals;

// Takes the two tutorial hosts through three stages in one test: the placeholder user, a real
// user, and no container at all. What the hosts save is read back through the fixture's user() and
// the preference provider. The order matters, as each stage starts from the state the one before
// it left.
class TutorialHostsTest : public AuthFixture {};

TEST_F(TutorialHostsTest, TheHostsSaveWhatWasSeenForARealUserAndNothingForThePlaceholder)
{
    makeContainer();
    spin(20ms);
    int opened = 0;
    AuthTutorialTipHost tips(*container, [&opened] { ++opened; });
    AuthFirstRunPromptHost welcome(*container);

    EXPECT_FALSE(tips.isRealUser());
    EXPECT_FALSE(welcome.isRealUser());
    tips.saveTutorialDoneList({QStringLiteral("timeSaved")});
    welcome.markDesktopAppOpened();
    EXPECT_EQ(user(), placeholderUser()) << "the placeholder user is never changed";

    UserEntity real;
    real.id = QStringLiteral("5d1f4c0e-8d7a-4a4e-9d55-0c6f3b2b7a11");
    real.email = QStringLiteral("ada@example.com");
    real.userTutorialDoneList = QList<UserTutorialType>{UserTutorialType::desktopInboxDrag};
    // The hosts were built before this user was set, so the checks below pass only if they look
    // the user up at each call.
    controller()->setUserState(real);
    EXPECT_TRUE(tips.isRealUser());
    EXPECT_TRUE(welcome.isRealUser());
    EXPECT_EQ(tips.tutorialDoneList(), QStringList{QStringLiteral("desktopInboxDrag")});

    QStringList done = ui::withTutorialMarker(tips.tutorialDoneList(), QStringLiteral("timeSaved"));
    // This name matches no tutorial type: three names go in, and the two known ones are expected
    // back.
    done << QStringLiteral("noSuchTip");
    tips.saveTutorialDoneList(done);
    EXPECT_EQ(user().userTutorialDoneList,
              (QList<UserTutorialType>{UserTutorialType::desktopInboxDrag, UserTutorialType::timeSaved}));
    EXPECT_EQ(user().email, real.email) << "the rest of the user stays";

    // Holds for an unset value as well as for false.
    EXPECT_NE(user().desktopAppOpened, std::optional<bool>(true));
    welcome.markDesktopAppOpened();
    EXPECT_EQ(user().desktopAppOpened, std::optional<bool>(true));

    tips.markCreateTaskFromMailDone();
    // The saved preference is polled because it may not be readable at once; a state without a
    // value or an unset flag counts as not done yet.
    EXPECT_TRUE(spinUntil([&] {
        const auto state = container->read(localPrefControllerProvider);
        const LocalPrefEntity *prefs = state.valueOrNull();
        return prefs && prefs->createTaskFromMailTutorialDone.value_or(false);
    }, 5s));

    tips.openIntegrationSettings();
    EXPECT_EQ(opened, 1);

    // The hosts outlive their container without harm.
    container.reset();
    // Without a container there is no real user, and the three calls after this need only return.
    EXPECT_FALSE(tips.isRealUser());
    tips.saveTutorialDoneList({QStringLiteral("timeSaved")});
    welcome.markDesktopAppOpened();
    tips.markCreateTaskFromMailDone();
}

} // namespace
} // namespace quorin::test
