#pragma once

// The signed-in user's side of the tutorial tips and the welcome card: what they read of
// the user and where they save what was seen, through the container's controllers.

#include "app/ui/onboarding_cards.h"
#include "app/ui/tutorial_tip.h"

#include <functional>
#include <memory>

namespace quorin {

class AuthController;
class LocalPrefController;

namespace state {
class ProviderContainer;
}

class AuthTutorialTipHost final : public ui::TutorialTipHost {
public:
    // `openIntegrationSettings` opens the settings window on its integration page.
    AuthTutorialTipHost(state::ProviderContainer &providers, std::function<void()> openIntegrationSettings);

    bool isRealUser() const override;
    // The value names of the user's done list, in order.
    QStringList tutorialDoneList() const override;
    // Names the user record does not know are left out.
    void saveTutorialDoneList(const QStringList &doneList) override;
    void markCreateTaskFromMailDone() override;
    void openIntegrationSettings() override;

private:
    std::weak_ptr<AuthController> m_auth;
    std::weak_ptr<LocalPrefController> m_prefs;
    std::function<void()> m_openIntegrationSettings;
};

class AuthFirstRunPromptHost final : public ui::FirstRunPromptHost {
public:
    explicit AuthFirstRunPromptHost(state::ProviderContainer &providers);

    bool isRealUser() const override;
    void markDesktopAppOpened() override;

private:
    std::weak_ptr<AuthController> m_auth;
};

} // namespace quorin
