#pragma once

#include "app/features/mail/data/mail_datasource.h"
#include "app/ui/tab_sidebar.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::mail_ui {

// The sidebar's entries: five for all accounts, a "More" group, then one group per
// account with its own labels and folders.
QList<ui::SidebarItem> mailSidebarItems(const MailLabelsByAccount &labels, const QHash<QString, QString> &accountColors = {});
// The account an entry belongs to (none for the entries of all accounts) and its label id.
std::pair<std::optional<QString>, QString> mailSidebarSelection(const MailLabelsByAccount &labels, const QString &entryKey);

// The mail tab's left pane: the label list of every connected account, rebuilt whenever
// the labels or their counts change.
class MailLabelSidebar : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString selectedKey;
        double width = 180;
        std::function<void(std::optional<QString> account, QString labelId)> onSelected;
    };
    MailLabelSidebar(state::ProviderContainer &providers, Settings settings, QWidget *parent = nullptr);
    ~MailLabelSidebar() override;

    ui::TabSidebar *sidebar() const { return m_sidebar; }
    void setSelectedKey(const QString &key);

private:
    void rebuild();

    state::ProviderContainer &m_providers;
    Settings m_settings;
    MailLabelsByAccount m_labels;
    QVBoxLayout *m_column;
    QPointer<ui::TabSidebar> m_sidebar;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::mail_ui
