#pragma once

#include "app/features/preferences/ui/settings_widgets.h"

#include <QHash>
#include <QSet>

namespace quorin::preferences {

// The connected accounts of calendars, mails and chats, with a Connect button per
// provider and, per account, Reconnect when its access was lost and Disconnect.
class IntegrationSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    IntegrationSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);

    // The providers whose flow runs now, as "<kind>:<provider>".
    const QSet<QString> &connecting() const { return m_connecting; }
    // The account of a section ("mail", "chat") connected last while the page was shown:
    // its inbox filter button shows the filter tip first.
    QString tipAccount(const QString &kind) const { return m_tipAccount.value(kind); }

protected:
    void build(QVBoxLayout *column) override;

private:
    void connectProvider(const QString &kind, const QString &provider);

    QSet<QString> m_connecting;
    QHash<QString, QString> m_tipAccount;
};

} // namespace quorin::preferences
