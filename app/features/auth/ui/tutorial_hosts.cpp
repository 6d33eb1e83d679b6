#include "app/features/auth/ui/tutorial_hosts.h"

#include "app/core/record/enum_names.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/user_entity.h"

namespace quorin {

namespace {

bool realUserOf(const std::weak_ptr<AuthController> &auth)
{
    const std::shared_ptr<AuthController> controller = auth.lock();
    // A card can outlive its container (closed while the container is disposed): a
    // disposed controller has no user to ask.
    return controller && controller->mounted() && isRealUser(controller->state());
}

} // namespace

AuthTutorialTipHost::AuthTutorialTipHost(state::ProviderContainer &providers,
                                         std::function<void()> openIntegrationSettings)
    : m_auth(providers.notifier(authControllerProvider)),
      m_prefs(providers.notifier(localPrefControllerProvider)),
      m_openIntegrationSettings(std::move(openIntegrationSettings))
{
}

bool AuthTutorialTipHost::isRealUser() const
{
    return realUserOf(m_auth);
}

QStringList AuthTutorialTipHost::tutorialDoneList() const
{
    QStringList names;
    const std::shared_ptr<AuthController> controller = m_auth.lock();
    if (!controller || !controller->state().userTutorialDoneList)
        return names;
    for (UserTutorialType done : *controller->state().userTutorialDoneList)
        names << enumName(done);
    return names;
}

void AuthTutorialTipHost::saveTutorialDoneList(const QStringList &doneList)
{
    const std::shared_ptr<AuthController> controller = m_auth.lock();
    if (!controller || !realUserOf(m_auth))
        return;
    QList<UserTutorialType> done;
    for (const QString &name : doneList) {
        if (const std::optional<UserTutorialType> known = enumFromName<UserTutorialType>(name))
            done << *known;
    }
    UserEntity user = controller->state();
    user.userTutorialDoneList = done;
    controller->updateUser(std::move(user));
}

void AuthTutorialTipHost::markCreateTaskFromMailDone()
{
    const std::shared_ptr<LocalPrefController> prefs = m_prefs.lock();
    if (!prefs)
        return;
    LocalPrefUpdate change;
    change.createTaskFromMailTutorialDone = true;
    startTask(prefs->update(change), "create-task-from-mail tip seen");
}

void AuthTutorialTipHost::openIntegrationSettings()
{
    if (m_openIntegrationSettings)
        m_openIntegrationSettings();
}

AuthFirstRunPromptHost::AuthFirstRunPromptHost(state::ProviderContainer &providers)
    : m_auth(providers.notifier(authControllerProvider))
{
}

bool AuthFirstRunPromptHost::isRealUser() const
{
    return realUserOf(m_auth);
}

void AuthFirstRunPromptHost::markDesktopAppOpened()
{
    const std::shared_ptr<AuthController> controller = m_auth.lock();
    if (!controller || !realUserOf(m_auth))
        return;
    UserEntity user = controller->state();
    user.desktopAppOpened = true;
    controller->updateUser(std::move(user));
}

} // namespace quorin
