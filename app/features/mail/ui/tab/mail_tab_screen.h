#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class ResizableSidePanel;
}

namespace quorin::mail_ui {

class MailLabelSidebar;
class MailListScreen;
class PaneWidthSave;

// The mail tab: the connect card while no mail account is connected, otherwise the label
// sidebar beside the list of the chosen label. Signed out it shows the demo mailboxes.
class MailTabScreen : public QWidget {
    Q_OBJECT
public:
    explicit MailTabScreen(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~MailTabScreen() override;

    // The one way the tab changes what it shows; the same label again changes nothing.
    void selectMailLabel(const std::optional<QString> &accountEmail, const QString &labelId);

    MailLabelSidebar *sidebar() const;
    MailListScreen *listScreen() const;

private:
    // The tour's mail steps show the inbox of every account.
    void followTourStep();
    bool hasMailAccounts() const;
    void rebuild();

    state::ProviderContainer &m_providers;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_face;
    QPointer<MailLabelSidebar> m_sidebar;
    QPointer<MailListScreen> m_list;
    QWidget *m_main = nullptr;
    std::optional<bool> m_showingPanes;
    std::unique_ptr<PaneWidthSave> m_sideWidthSave;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::mail_ui
