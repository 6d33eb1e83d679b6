#include "app/shell/time_saved_summary.h"

#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "app/features/auth/ui/tutorial_hosts.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/user_action_recorder.h"
#include "app/features/time_saved/ui/time_saved_button.h"
#include "app/ui/global_key.h"
#include "app/ui/tutorial_tip.h"

#include <QHBoxLayout>

namespace quorin::shell {

namespace {

QList<TimeSavedAccount> timeSavedAccountsOf(const std::optional<QList<OAuthEntity>> &list)
{
    QList<TimeSavedAccount> accounts;
    if (!list)
        return accounts;
    for (const OAuthEntity &account : *list) {
        TimeSavedAccount entry;
        entry.oAuthType = enumName(account.type);
        entry.email = account.email;
        if (account.team) {
            entry.teamId = account.team->id();
            entry.teamName = account.team->name();
        }
        accounts.append(entry);
    }
    return accounts;
}

TimeSavedSession timeSavedSessionOf(state::ProviderContainer &providers)
{
    TimeSavedSession session;
    if (providers.isDisposed())
        return session;
    const UserEntity user = providers.read(authControllerProvider);
    session.realUser = isRealUser(user);
    // The signed-out sample user has seen every tip.
    if (user.userTutorialDoneList) {
        session.timeSavedTipDone = user.userTutorialDoneList->contains(UserTutorialType::timeSaved);
        session.shareTipDone = user.userTutorialDoneList->contains(UserTutorialType::timeSavedShare);
    }
    if (session.realUser) {
        session.userId = user.id;
        session.userEmail = user.email;
        session.userCreatedAt = user.createdAt;
    } else {
        // The signed-out sample user has used the product for a year: 366 days.
        session.userCreatedAt = QDateTime(QDate::currentDate().addDays(-365), QTime(0, 0));
    }
    const state::AsyncValue<LocalPrefEntity> prefsState = providers.read(localPrefControllerProvider);
    if (const LocalPrefEntity *prefs = prefsState.valueOrNull()) {
        session.preferencesLoaded = true;
        session.hourlyWage = prefs->hourlyWage;
        session.totalSavedTime = prefs->totalSavedTime;
        session.mailAccounts = timeSavedAccountsOf(prefs->mailOAuths);
        session.calendarAccounts = timeSavedAccountsOf(prefs->calendarOAuths);
        session.chatAccounts = timeSavedAccountsOf(prefs->messengerOAuths);
    }
    return session;
}

}

void handSessionToTimeSaved(state::ProviderContainer &providers)
{
    const std::shared_ptr<TimeSavedSessionPort> port = providers.read(timeSavedSessionProvider);
    state::ProviderContainer *container = &providers;
    const std::weak_ptr<const bool> lifetime = providers.lifetime();
    port->read = [container, lifetime] {
        return state::ProviderContainer::isLive(lifetime, *container) ? timeSavedSessionOf(*container) : TimeSavedSession{};
    };
    port->updatePrefs = [container, lifetime](TimeSavedPrefChange change) {
        if (!state::ProviderContainer::isLive(lifetime, *container))
            return;
        const std::shared_ptr<LocalPrefController> prefs = container->notifier(localPrefControllerProvider);
        if (!prefs || !prefs->mounted())
            return;
        LocalPrefUpdate update;
        update.hourlyWage = change.hourlyWage;
        update.totalSavedTime = change.totalSavedTime;
        update.lastTimeSavedViewType = change.lastTimeSavedViewType;
        startTask(prefs->update(update), "storing a time-saved preference");
    };
    port->markTutorialDone = [container, lifetime](QString kind) {
        if (!state::ProviderContainer::isLive(lifetime, *container))
            return;
        AuthTutorialTipHost host(*container, {});
        host.saveTutorialDoneList(ui::withTutorialMarker(host.tutorialDoneList(), kind));
    };
    const std::weak_ptr<TimeSavedSessionPort> weak = port;
    const auto bump = [weak](const auto *, const auto &) {
        if (const std::shared_ptr<TimeSavedSessionPort> held = weak.lock())
            held->changed.setValue(held->changed.value() + 1);
    };
    port->sources.push_back(providers.listen(authControllerProvider, bump));
    port->sources.push_back(providers.listen(localPrefControllerProvider, bump));

    const std::shared_ptr<TimeSavedPopups> popups = providers.read(timeSavedPopupsProvider);
    popups->showCongrats = [container, lifetime] {
        if (state::ProviderContainer::isLive(lifetime, *container))
            showTimeSavedCongrats(*container);
    };
    popups->showTimeSavedTip = [container, lifetime] {
        if (state::ProviderContainer::isLive(lifetime, *container))
            showTimeSavedTip(*container, std::make_shared<AuthTutorialTipHost>(*container, std::function<void()>{}));
    };
}

ui::GlobalKey &timeSavedWidgetKey()
{
    static ui::GlobalKey key;
    return key;
}

TimeSavedScreen::TimeSavedScreen(state::ProviderContainer &providers, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new TimeSavedButton(providers);
    row->addWidget(m_button);
    // The shell being replaced (a sign-in swaps the whole window) may still show its
    // control until the next frame: the new one takes the key.
    if (QWidget *held = timeSavedWidgetKey().currentWidget(); held && held != this)
        timeSavedWidgetKey().detach(held);
    timeSavedWidgetKey().attach(this);
}

TimeSavedScreen::~TimeSavedScreen()
{
    timeSavedWidgetKey().detach(this);
}

QString TimeSavedScreen::text() const
{
    return m_button->labelText();
}

} // namespace quorin::shell
