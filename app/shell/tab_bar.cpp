#include "app/shell/tab_bar.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/shell/sidebar_layout.h"
#include "app/ui/app_icons.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QResizeEvent>

namespace quorin::shell {

namespace {

constexpr char kInboxLabelId[] = "INBOX";
constexpr int kShortcutDigits = 6;

double buttonWidth(bool collapsed)
{
    return collapsed ? 36 : 56;
}

double iconSize(bool collapsed)
{
    return collapsed ? 20 : ui::currentComponents().icons.size;
}

// The icon over the caption, painted in the primary text colour while selected.
class TabEntryFace : public QWidget {
public:
    explicit TabEntryFace(TabType tab, QWidget *parent = nullptr) : QWidget(parent), m_tab(tab)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setLook(bool selected, bool collapsed)
    {
        m_selected = selected;
        m_collapsed = collapsed;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        double height = 8 + iconSize(m_collapsed) + 8;
        if (!m_collapsed)
            height += 6 + ui::labelSmallTextStyle().linePx() / ui::px(1);
        return QSize(ui::ipx(buttonWidth(m_collapsed)), ui::ipx(height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_selected ? ui::themeOutlineVariantColor() : ui::secondaryTextColor();
        const double icon = ui::px(iconSize(m_collapsed));
        const QRectF iconBox(0, ui::px(8), width(), icon);
        ui::paintIcon(painter, iconBox, tabIconCodePoint(m_tab), iconSize(m_collapsed), color);
        if (m_collapsed)
            return;
        const ui::TextStyle style = ui::labelSmallTextStyle();
        painter.setFont(style.font());
        painter.setPen(color);
        const QRectF captionBox(0, iconBox.bottom() + ui::px(6), width(), style.linePx());
        painter.drawText(captionBox, Qt::AlignHCenter | Qt::AlignVCenter, tabLabel(m_tab));
    }

private:
    TabType m_tab;
    bool m_selected = false;
    bool m_collapsed = false;
};

// What the guided tour says about the entries it shows.
std::optional<ui::ShowcaseStep> tabShowcaseStep(TabType tab)
{
    ui::ShowcaseStep step;
    switch (tab) {
    case TabType::task:
        step.title = QStringLiteral("Task Tab");
        step.description = QStringLiteral("Manage all your tasks created in Quorin with a familiar list view. Use filters "
                                          "like Unscheduled and Today to organize your tasks efficiently.");
        return step;
    case TabType::mail:
        step.title = QStringLiteral("Full-Featured Mail Tab");
        step.description = QStringLiteral("Access all the essential features of a standard mail app—star, unread, "
                                          "trash, spam, and more—right from the Mail tab.");
        return step;
    case TabType::messages:
        step.title = QStringLiteral("Unified Chat Tab");
        step.description = QStringLiteral("View and manage channels from multiple workspaces in one place. Stay on top "
                                          "of new messages, reply, and react with ease.");
        return step;
    case TabType::calendar:
        step.title = QStringLiteral("Comprehensive Calendar Tab");
        step.description = QStringLiteral("Manage your team’s calendars together and focus on your schedule, even "
                                          "without tasks. Enjoy a full-featured calendar experience.");
        return step;
    case TabType::home:
    case TabType::inbox:
    case TabType::global: break;
    }
    return std::nullopt;
}

} // namespace

QString tabLabel(TabType tab)
{
    switch (tab) {
    case TabType::home: return QStringLiteral("Home");
    case TabType::messages: return QStringLiteral("Chat");
    case TabType::mail: return QStringLiteral("Mail");
    case TabType::calendar: return QStringLiteral("Calendar");
    case TabType::inbox: return QStringLiteral("Inbox");
    case TabType::task: return QStringLiteral("Task");
    case TabType::global: return QStringLiteral("Home");
    }
    return {};
}

char32_t tabIconCodePoint(TabType tab)
{
    switch (tab) {
    case TabType::home: return 59475;
    case TabType::messages: return 59419;
    case TabType::mail: return 59481;
    case TabType::calendar: return 59406;
    case TabType::inbox: return 59500;
    case TabType::task: return 59413;
    case TabType::global: return 59475;
    }
    return 59475;
}

std::optional<QString> tabShowcaseKey(TabType tab)
{
    switch (tab) {
    case TabType::messages: return QStringLiteral("chatTabShowcaseKey");
    case TabType::mail: return QStringLiteral("mailTabShowcaseKey");
    case TabType::calendar: return QStringLiteral("calendarTabShowcaseKey");
    case TabType::task: return QStringLiteral("taskTabShowcaseKey");
    case TabType::home:
    case TabType::inbox:
    case TabType::global: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> tabShortcutDigit(TabType tab, const QList<TabType> &tabs)
{
    const qsizetype position = tabs.indexOf(tab);
    if (position < 0 || position >= kShortcutDigits)
        return std::nullopt;
    return int(position) + 1;
}

int mailUnreadCount(const QList<UnreadEntry> &labelsOfAllAccounts)
{
    return int(std::count_if(labelsOfAllAccounts.begin(), labelsOfAllAccounts.end(), [](const UnreadEntry &label) {
        return label.id == QLatin1String(kInboxLabelId) && label.unread > 0;
    }));
}

int chatUnreadCount(const QList<UnreadEntry> &conversations, const QStringList &excludedIds)
{
    return int(std::count_if(conversations.begin(), conversations.end(), [&](const UnreadEntry &conversation) {
        return conversation.unread > 0 && !excludedIds.contains(conversation.id);
    }));
}

int tabUnreadCount(TabType tab, int mailCount, int chatCount)
{
    switch (tab) {
    case TabType::messages: return chatCount;
    case TabType::mail: return mailCount;
    default: return 0;
    }
}

QList<UnreadEntry> mailLabelUnreadEntries(state::ProviderContainer &providers)
{
    QList<UnreadEntry> entries;
    if (providers.isDisposed())
        return entries;
    const std::optional<state::AsyncValue<MailLabelsByAccount>> labels = providers.readIfExists(mailLabelListControllerProvider);
    const MailLabelsByAccount *byAccount = labels ? labels->valueOrNull() : nullptr;
    if (!byAccount)
        return entries;
    for (const QList<MailLabelEntity> &account : *byAccount) {
        for (const MailLabelEntity &label : account)
            entries.append({label.outlookFolderLabelId().value_or(QString()), labelUnreadCount(label)});
    }
    return entries;
}

QList<UnreadEntry> chatConversationUnreadEntries(state::ProviderContainer &)
{
    // The conversation list controller does not exist yet: no conversation is unread.
    return {};
}

bool onTabShortcut(const QList<TabType> &tabs, TabType tab)
{
    if (tabs.isEmpty())
        return true;
    if (ui::RootHost *root = ui::UiGlobals::rootHost())
        root->popUntil([](ui::Route *route) { return ui::isFirstRoute(route); });
    ShellNotifiers &notifiers = shellNotifiers();
    if (notifiers.currentTab.value() != tab)
        notifiers.currentTab.setValue(tab);
    return true;
}

ui::QuorinButtonTooltip tabButtonTooltip(TabType tab, const QList<TabType> &tabs)
{
    ui::QuorinButtonTooltip tooltip;
    tooltip.location = ui::QuorinButtonTooltipLocation::right;
    tooltip.whileEditing = true;
    tooltip.whileComposeOpen = true;
    tooltip.windowLevel = true;
    ui::KeyList keys;
    if (const std::optional<int> digit = tabShortcutDigit(tab, tabs))
        keys = {ui::characterKey(QChar(u'0' + *digit)), ui::LogicalKey::control};
    ui::QuorinButtonTooltipItem item(keys, tabLabel(tab));
    item.action = [tabs, tab] { return onTabShortcut(tabs, tab); };
    tooltip.items = {item};
    return tooltip;
}

TabButton::TabButton(state::ProviderContainer &providers, TabType tab, QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_tab(tab), m_tabs(std::move(tabs))
{
    m_collapse = new SidebarCollapse(this, providers, [this](bool) { applyLook(); });

    ui::QuorinButtonStyle style;
    style.borderRadius = 8;
    style.cursor = Qt::PointingHandCursor;
    m_button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_face = new TabEntryFace(tab);
    m_button->setChild(m_face);
    m_button->setOptions(tabButtonTooltip(m_tab, m_tabs));
    m_button->onTap = [tab] { shellNotifiers().currentTab.setValue(tab); };
    m_dot = new SidebarDot(this);
    m_dot->hide();

    const std::shared_ptr<ShellNotifiers> notifiers = currentShellNotifiers();
    m_subscriptions.push_back(std::make_shared<ValueNotifier<TabType>::Subscription>(
        notifiers->currentTab.listen([this] { refreshUnread(); })));
    m_subscriptions.push_back(notifiers);

    auto readPrefs = [this](const state::AsyncValue<LocalPrefEntity> &prefs) {
        const LocalPrefEntity *record = prefs.valueOrNull();
        m_hideUnread = record && record->hideUnreadIndicator.value_or(false);
    };
    readPrefs(providers.read(localPrefControllerProvider));
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(providers.listen(
        localPrefControllerProvider,
        [this, readPrefs](const state::AsyncValue<LocalPrefEntity> *, const state::AsyncValue<LocalPrefEntity> &next) {
            readPrefs(next);
            applyLook();
        })));
    auto readUser = [this](const UserEntity &user) { m_excludedIds = user.excludedChannelIds.value_or(QStringList()); };
    const UserEntity user = providers.read(authControllerProvider);
    readUser(user);
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(providers.listen(
        authControllerProvider, [this, readUser](const UserEntity *, const UserEntity &next) {
            readUser(next);
            refreshUnread();
        })));

    if (tab == TabType::mail) {
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(providers.listen(
            mailLabelListControllerProvider,
            [this](const state::AsyncValue<MailLabelsByAccount> *, const state::AsyncValue<MailLabelsByAccount> &) {
                refreshUnread();
            })));
    }

    if (!isRealUser(user)) {
        const std::optional<QString> key = tabShowcaseKey(tab);
        const std::optional<ui::ShowcaseStep> step = tabShowcaseStep(tab);
        if (key && step)
            ui::attachTutorialShowcase(m_button, *key, *step);
    }

    ui::onStyleChanged(this, [this] { applyLook(); });
    refreshUnread();
}

TabButton::~TabButton() = default;

bool TabButton::isSelected() const
{
    return shellNotifiers().currentTab.value() == m_tab;
}

bool TabButton::isCollapsed() const
{
    return m_collapse->collapsed();
}

bool TabButton::showsUnreadDot() const
{
    return m_count > 0 && !m_hideUnread;
}

void TabButton::refreshUnread()
{
    const int mail = m_tab == TabType::mail ? mailUnreadCount(mailLabelUnreadEntries(m_providers)) : 0;
    const int chat =
        m_tab == TabType::messages ? chatUnreadCount(chatConversationUnreadEntries(m_providers), m_excludedIds) : 0;
    m_count = tabUnreadCount(m_tab, mail, chat);
    applyLook();
}

void TabButton::applyLook()
{
    const bool collapsed = isCollapsed();
    ui::QuorinButtonStyle style = m_button->style();
    style.width = buttonWidth(collapsed);
    m_button->setStyle(style);
    m_button->setSelected(isSelected());
    static_cast<TabEntryFace *>(m_face)->setLook(isSelected(), collapsed);
    m_dot->setVisible(showsUnreadDot());
    setFixedSize(m_button->sizeHint());
    m_button->setGeometry(rect());
    placeDot();
    updateGeometry();
}

void TabButton::placeDot()
{
    const double size = ui::px(6);
    const double right = ui::px(isCollapsed() ? 4 : 12);
    m_dot->setGeometry(QRect(qRound(width() - right - size), ui::ipx(4), qRound(size), qRound(size)));
    m_dot->raise();
}

QSize TabButton::sizeHint() const
{
    return m_button->sizeHint();
}

void TabButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_button->setGeometry(rect());
    placeDot();
}

} // namespace quorin::shell
