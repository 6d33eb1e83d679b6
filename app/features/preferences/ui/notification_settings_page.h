#pragma once

#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/settings_widgets.h"

namespace quorin::preferences {

// Which notifications reach this device: task reminders, each calendar account, each mail
// account's filter and each chat workspace's levels. Every change is written to the local
// record and then to this device's notification row.
class NotificationSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    NotificationSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
};

// The dialog page of one chat workspace's levels for direct messages and channels.
class ChatNotificationTeamPage : public SettingsPage {
    Q_OBJECT
public:
    ChatNotificationTeamPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;

private:
    SettingsAccount m_account;
};

// The dialog page of one mail account's filter.
class MailNotificationAccountPage : public SettingsPage {
    Q_OBJECT
public:
    MailNotificationAccountPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;

private:
    SettingsAccount m_account;
};

} // namespace quorin::preferences
