#include "app/features/mail/ui/tab/mail_tab_screen.h"

#include "app/core/flags/app_flags.h"
#include "app/core/flags/preference_window_flag.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/integrations/account_access.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/mail/application/mail_detail_targets.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_prefs.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/tab_sidebar.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quorin::mail_ui {

MailTabScreen::MailTabScreen(state::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("mailTabScreen"));
    m_column->setContentsMargins(0, 0, 0, 0);
    QPointer<MailTabScreen> self(this);
    // An account connected or removed switches between the connect card and the panes.
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
        providers.listen(accountAccessProvider, [self](const auto *, const auto &) {
            if (self)
                self->rebuild();
        })));
    m_subscriptions.push_back(std::make_shared<ValueNotifier<std::optional<QString>>::Subscription>(
        shellNotifiers().currentShowcaseKey.listen([self] {
            if (self)
                self->followTourStep();
        })));
    rebuild();
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->followTourStep();
    });
}

void MailTabScreen::followTourStep()
{
    const std::optional<QString> key = shellNotifiers().currentShowcaseKey.value();
    if (key == QLatin1String("mailTabShowcaseKey") || key == QLatin1String("mailCreateTaskShowcaseKey"))
        selectMailLabel(std::nullopt, QStringLiteral("INBOX"));
}

MailTabScreen::~MailTabScreen() = default;

MailLabelSidebar *MailTabScreen::sidebar() const
{
    return m_sidebar;
}

MailListScreen *MailTabScreen::listScreen() const
{
    return m_list;
}

bool MailTabScreen::hasMailAccounts() const
{
    if (!signedInNotifier().value())
        return true; // the demo mailboxes
    if (m_providers.isDisposed())
        return false;
    const std::shared_ptr<AccountAccess> access = m_providers.read(accountAccessProvider);
    return access && !access->accounts(IntegrationUse::mail).isEmpty();
}

void MailTabScreen::rebuild()
{
    const bool panes = hasMailAccounts();
    if (m_showingPanes == panes)
        return;
    m_showingPanes = panes;
    if (m_face) {
        m_face->hide();
        m_face->deleteLater();
    }
    if (!panes) {
        m_face = new ui::IntegrationConnectPlaceholder(QStringLiteral("Access and manage your emails"),
                                                       QStringLiteral("Read, reply, forward, compose, search, and archive your emails."),
                                                       QStringLiteral("Connect Mail"),
                                                       [] { openPreferenceWindowOn(QStringLiteral("integration")); }, this);
        m_column->addWidget(m_face);
        return;
    }
    const MailDetailTarget target = m_providers.read(mailDetailTargetsProvider).value(TabType::mail);
    const QString label = target.labelId.isEmpty() ? QStringLiteral("INBOX") : target.labelId;
    m_providers.notifier(mailViewTargetProvider)->select({label, target.selectedAccountEmail});

    QPointer<MailTabScreen> self(this);
    MailLabelSidebar::Settings sidebar;
    sidebar.selectedKey = target.selectedAccountEmail.value_or(QString()) + label;
    sidebar.onSelected = [self](std::optional<QString> account, QString labelId) {
        if (self)
            self->selectMailLabel(account, labelId);
    };
    m_sidebar = new MailLabelSidebar(m_providers, std::move(sidebar));
    m_main = new QWidget;
    auto *mainColumn = new QVBoxLayout(m_main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new MailListScreen(m_providers, label, target.selectedAccountEmail, m_main);
    mainColumn->addWidget(m_list);
    ui::ResizableSidePanel::Settings settings;
    settings.sidePanel = m_sidebar;
    settings.main = m_main;
    const std::shared_ptr<MailTabPrefs> prefs = m_providers.read(mailTabPrefsProvider);
    settings.sideWidth = (prefs && prefs->sidebarWidth ? prefs->sidebarWidth() : std::nullopt).value_or(180);
    settings.minSideWidth = 120;
    settings.maxSideWidth = 240;
    m_sideWidthSave = std::make_unique<PaneWidthSave>(this, [prefs](double width) {
        if (prefs && prefs->storeSidebarWidth)
            prefs->storeSidebarWidth(width);
    });
    settings.onSideResized = [self](double width) {
        if (self)
            self->m_sideWidthSave->changed(width);
    };
    m_face = new ui::ResizableSidePanel(std::move(settings), this);
    m_column->addWidget(m_face);
}

void MailTabScreen::selectMailLabel(const std::optional<QString> &accountEmail, const QString &labelId)
{
    if (m_providers.isDisposed() || !m_main)
        return;
    const auto targets = m_providers.notifier(mailDetailTargetsProvider);
    const MailDetailTarget current = targets->state().value(TabType::mail);
    if (current.labelId == labelId && current.selectedAccountEmail == accountEmail && m_list
        && m_list->labelId() == labelId)
        return;
    MailDetailTarget next;
    next.labelId = labelId;
    next.selectedAccountEmail = accountEmail;
    if (!(next == current))
        targets->setTarget(TabType::mail, next);
    m_providers.notifier(mailViewTargetProvider)->select({labelId, accountEmail});
    if (m_sidebar)
        m_sidebar->setSelectedKey(accountEmail.value_or(QString()) + labelId);
    // A new list screen: no selection, no opened thread, scrolled to the top.
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    m_list = new MailListScreen(m_providers, labelId, accountEmail, m_main);
    m_main->layout()->addWidget(m_list);
}

} // namespace quorin::mail_ui
