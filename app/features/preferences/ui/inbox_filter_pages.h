#pragma once

// What the unified inbox takes from one mail account or one chat workspace, set from the
// account's row on the Integrations page. Both pages write the synced user record.

#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/settings_widgets.h"

namespace quorin::preferences {

// The stored filters of the user record, by value name.
QString mailInboxFilterOf(const QJsonObject &user, const QString &email);
QStringList mailInboxFilterLabelIdsOf(const QJsonObject &user, const QString &email);
QString chatDmInboxFilterOf(const QJsonObject &user, const QString &teamKey);
QString chatChannelInboxFilterOf(const QJsonObject &user, const QString &teamKey);

// One mail account's choice: none, the mails of chosen labels, or the inbox's mails.
class MailInboxFilterAccountPage : public SettingsPage {
    Q_OBJECT
public:
    MailInboxFilterAccountPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account, QWidget *parent = nullptr);

    void setMailInboxFilterType(const QString &type);
    void toggleInboxFilterLabel(const SettingsLabel &label);

protected:
    void build(QVBoxLayout *column) override;

private:
    SettingsAccount m_account;
};

// The labels an account's filter can choose, each with a check box that follows the user
// record while the list is open.
class MailLabelSelector : public QWidget {
    Q_OBJECT
public:
    MailLabelSelector(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account,
                      std::function<void(const SettingsLabel &)> onToggle, QWidget *parent = nullptr);
    bool isChosen(const QString &labelId) const;

private:
    std::shared_ptr<PreferenceHooks> m_hooks;
    SettingsAccount m_account;
    std::shared_ptr<void> m_watch;
};

// One chat workspace's levels for direct messages and for channels.
class ChatInboxFilterTeamPage : public SettingsPage {
    Q_OBJECT
public:
    ChatInboxFilterTeamPage(std::shared_ptr<PreferenceHooks> hooks, SettingsAccount account, QWidget *parent = nullptr);

    void setChatDmInboxFilter(const QString &level);
    void setChatChannelInboxFilter(const QString &level);

protected:
    void build(QVBoxLayout *column) override;

private:
    void store(const QString &field, const QString &event, const QString &level);

    SettingsAccount m_account;
};

// Opens the page of one account in a dialog of 460 by 420.
void showInboxFilterDialog(std::shared_ptr<PreferenceHooks> hooks, const QString &kind, const SettingsAccount &account);

} // namespace quorin::preferences
