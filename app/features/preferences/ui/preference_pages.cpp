#include "app/features/preferences/ui/preference_window.h"

#include "app/features/preferences/ui/chat_settings_page.h"
#include "app/features/preferences/ui/general_settings_page.h"
#include "app/features/preferences/ui/home_settings_page.h"
#include "app/features/preferences/ui/integration_settings_page.h"
#include "app/features/preferences/ui/mail_settings_page.h"
#include "app/features/preferences/ui/notification_settings_page.h"

namespace quorin::preferences {

QWidget *preferencePageFor(PreferenceScreenType type, std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
{
    switch (type) {
    case PreferenceScreenType::general: return new GeneralSettingsPage(std::move(hooks), singlePane, parent);
    case PreferenceScreenType::integration: return new IntegrationSettingsPage(std::move(hooks), singlePane, parent);
    case PreferenceScreenType::notification: return new NotificationSettingsPage(std::move(hooks), singlePane, parent);
    case PreferenceScreenType::home: return new HomeSettingsPage(std::move(hooks), singlePane, parent);
    case PreferenceScreenType::mail: return new MailSettingsPage(std::move(hooks), singlePane, parent);
    case PreferenceScreenType::chat: return new ChatSettingsPage(std::move(hooks), singlePane, parent);
    case PreferenceScreenType::calendar: return new CalendarSettingsPage(std::move(hooks), singlePane, parent);
    }
    return new QWidget(parent);
}

} // namespace quorin::preferences
