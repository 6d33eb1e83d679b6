#pragma once

#include "app/features/preferences/ui/settings_widgets.h"

#include <QList>

#include <optional>

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::preferences {

class ToggleSwitch;

// The scales the "Text size" buttons offer, in order.
inline const QList<double> kTextScales{0.8, 0.9, 1.0, 1.1, 1.2};

// The tab list after one "Customize Tabs" row is tapped: added tabs are sorted into the
// fixed order home, inbox, task, mail, messages, calendar ("global" counts as home).
QStringList tabsToggled(QStringList tabs, const QString &tab);

// Appearance, start with the system, the tabs of the tab bar, the account with sign-out
// and account deletion, and the version with an update check.
class GeneralSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    GeneralSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);

    // The five "Aa" buttons of "Text size", in scale order.
    QList<ui::QuorinButton *> textSizeButtons() const { return m_textSizes; }

protected:
    void build(QVBoxLayout *column) override;

private:
    void setLocal(const QString &key, const QJsonValue &value);
    void signOut();
    void confirmDeletion();

    QList<ui::QuorinButton *> m_textSizes;
    std::optional<bool> m_launchAtStartup;
    QString m_version;
};

} // namespace quorin::preferences
