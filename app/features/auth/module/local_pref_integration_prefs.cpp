#include "app/features/auth/module/local_pref_integration_prefs.h"

#include "app/features/auth/application/local_pref_controller.h"

namespace quorin::integrations {

LocalPrefEntity LocalPrefIntegrationPrefs::current() const
{
    LocalPrefController *controller = m_controller ? m_controller() : nullptr;
    if (!controller)
        return {};
    const LocalPrefEntity *record = controller->state().valueOrNull();
    return record ? *record : LocalPrefEntity();
}

QCoro::Task<> LocalPrefIntegrationPrefs::update(std::function<void(LocalPrefEntity &)> change)
{
    LocalPrefController *controller = m_controller ? m_controller() : nullptr;
    if (!controller)
        co_return;
    const LocalPrefEntity before = current();
    LocalPrefEntity after = before;
    change(after);
    // Only the fields the integrations own travel, so nothing else is overwritten.
    LocalPrefUpdate update;
    if (after.mailOAuths != before.mailOAuths)
        update.mailOAuths = after.mailOAuths.value_or(QList<OAuthEntity>());
    if (after.calendarOAuths != before.calendarOAuths)
        update.calendarOAuths = after.calendarOAuths.value_or(QList<OAuthEntity>());
    if (after.messengerOAuths != before.messengerOAuths)
        update.messengerOAuths = after.messengerOAuths.value_or(QList<OAuthEntity>());
    if (after.googleConnectionSyncToken != before.googleConnectionSyncToken)
        update.googleConnectionSyncToken = after.googleConnectionSyncToken.value_or(QMap<QString, std::optional<QString>>());
    auto storing = controller->update(update);
    co_await storing;
}

} // namespace quorin::integrations
