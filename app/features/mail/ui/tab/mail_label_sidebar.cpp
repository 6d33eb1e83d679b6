#include "app/features/mail/ui/tab/mail_label_sidebar.h"

#include "app/core/analytics/analytics.h"
#include "app/core/colors.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/ui/tab/mail_tab_prefs.h"

#include <QUuid>
#include <QVBoxLayout>

namespace quorin::mail_ui {

namespace {

struct Common {
    const char *id;
    const char *caption;
};
// The provider-neutral labels and their captions.
constexpr Common kCommon[] = {
    {"INBOX", "Inbox"}, {"STARRED", "Pinned"},  {"UNREAD", "Unread"}, {"DRAFT", "Draft"},    {"ARCHIVE", "Archive"},
    {"SENT", "Sent"},   {"SPAM", "Spam"},       {"TRASH", "Trash"},   {"ALL", "All Mail"},
};

std::optional<QString> commonCaption(const QString &id)
{
    for (const Common &common : kCommon) {
        if (id == QLatin1String(common.id))
            return QString::fromLatin1(common.caption);
    }
    return std::nullopt;
}

enum class Count { none, unread, total };

qint64 summed(const MailLabelsByAccount &labels, const QString &id, Count count)
{
    qint64 sum = 0;
    for (const QList<MailLabelEntity> &account : labels) {
        for (const MailLabelEntity &label : account) {
            if (label.outlookFolderLabelId() != id)
                continue;
            sum += count == Count::unread ? labelUnreadCount(label) : count == Count::total ? labelTotalCount(label) : 0;
        }
    }
    return sum;
}

ui::SidebarItem entry(const QString &key, const QString &title, qint64 count)
{
    ui::SidebarItem item;
    item.key = key;
    item.title = title;
    if (count >= 1)
        item.badgeCount = int(count);
    return item;
}

} // namespace

QList<ui::SidebarItem> mailSidebarItems(const MailLabelsByAccount &labels, const QHash<QString, QString> &accountColors)
{
    QList<ui::SidebarItem> items;
    const auto common = [&labels](const char *id, const char *summedId, Count count) {
        return entry(QString::fromLatin1(id), *commonCaption(QString::fromLatin1(id)),
                     summedId ? summed(labels, QString::fromLatin1(summedId), count) : 0);
    };
    items << common("INBOX", nullptr, Count::none) << common("UNREAD", "INBOX", Count::unread)
          << common("STARRED", "STARRED", Count::total) << common("DRAFT", "DRAFT", Count::total)
          << common("SENT", "SENT", Count::unread);
    ui::SidebarItem more;
    more.key = QStringLiteral("More");
    more.title = QStringLiteral("More");
    more.expandedTitle = QStringLiteral("Less");
    more.children << common("ALL", nullptr, Count::none) << common("SPAM", "SPAM", Count::unread)
                  << common("TRASH", "TRASH", Count::unread);
    items << more;

    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        ui::SidebarItem group;
        group.key = it.key();
        group.title = it.key();
        group.color = accountColors.contains(it.key()) ? ui::ThemeColor(hexToColor(accountColors.value(it.key())))
                                                       : ui::ThemeColor(QColor(Qt::transparent));
        QStringList ids;
        for (const MailLabelEntity &label : it.value()) {
            const std::optional<QString> id = label.outlookFolderLabelId();
            if (id && ids.contains(*id))
                continue;
            qint64 count = 0;
            if (id) {
                ids << *id;
                static const QStringList totals{QStringLiteral("STARRED"), QStringLiteral("DRAFT"), QStringLiteral("SPAM"),
                                                QStringLiteral("TRASH")};
                const Count kind = *id == QLatin1String("UNREAD") ? Count::none : totals.contains(*id) ? Count::total : Count::unread;
                for (const MailLabelEntity &same : it.value()) {
                    if (same.outlookFolderLabelId() == *id)
                        count += kind == Count::unread ? labelUnreadCount(same) : kind == Count::total ? labelTotalCount(same) : 0;
                }
            }
            const QString title = id ? commonCaption(*id).value_or(label.labelDisplayName().value_or(*id))
                                     : label.labelDisplayName().value_or(QString());
            const QString key = it.key() + (id ? *id : QUuid::createUuid().toString(QUuid::WithoutBraces));
            group.children << entry(key, title, count);
        }
        items << group;
    }
    return items;
}

std::pair<std::optional<QString>, QString> mailSidebarSelection(const MailLabelsByAccount &labels, const QString &entryKey)
{
    std::optional<QString> account;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        if (entryKey.startsWith(it.key()) && (!account || it.key().size() > account->size()))
            account = it.key();
    }
    if (!account)
        return {std::nullopt, entryKey};
    return {account, entryKey.mid(account->size())};
}

MailLabelSidebar::MailLabelSidebar(state::ProviderContainer &providers, Settings settings, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_settings(std::move(settings)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("mailLabelSidebar"));
    m_column->setContentsMargins(0, 0, 0, 0);
    QPointer<MailLabelSidebar> self(this);
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(providers.listen(
        mailLabelListControllerProvider,
        [self](const auto *, const auto &) {
            if (self)
                self->rebuild();
        })));
    m_subscriptions.push_back(listenMailAccountColors(providers.read(mailTabPrefsProvider), [self] {
        if (self)
            self->rebuild();
    }));
    rebuild();
}

MailLabelSidebar::~MailLabelSidebar() = default;

void MailLabelSidebar::setSelectedKey(const QString &key)
{
    m_settings.selectedKey = key;
    if (m_sidebar && m_sidebar->selectedKey() != key)
        m_sidebar->setSelectedKey(key);
}

void MailLabelSidebar::rebuild()
{
    if (m_providers.isDisposed())
        return;
    const state::AsyncValue<MailLabelsByAccount> state = m_providers.read(mailLabelListControllerProvider);
    m_labels = state.valueOrNull() ? *state.valueOrNull() : MailLabelsByAccount{};
    QHash<QString, bool> expanded;
    if (m_sidebar) {
        expanded.insert(QStringLiteral("More"), m_sidebar->isExpanded(QStringLiteral("More")));
        for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
            expanded.insert(it.key(), m_sidebar->isExpanded(it.key()));
        m_sidebar->hide();
        m_sidebar->deleteLater();
    }
    ui::TabSidebar::Settings settings;
    settings.items = mailSidebarItems(m_labels, mailAccountColors(m_providers.read(mailTabPrefsProvider)));
    settings.selectedKey = m_settings.selectedKey;
    settings.width = m_settings.width;
    settings.tab = int(TabType::mail);
    QPointer<MailLabelSidebar> self(this);
    settings.onSelected = [self](const ui::SidebarItem &item) {
        if (!self)
            return;
        const bool common = commonCaption(item.key).has_value();
        startTask(trackEvent(QStringLiteral("mail_tab_change"),
                             {{QStringLiteral("tab"), common ? item.shownTitle() : QStringLiteral("Etc")}}),
                  "mail tab change event");
        self->m_settings.selectedKey = item.key;
        const auto [account, label] = mailSidebarSelection(self->m_labels, item.key);
        if (self->m_settings.onSelected)
            self->m_settings.onSelected(account, label);
    };
    m_sidebar = new ui::TabSidebar(std::move(settings), this);
    for (auto it = expanded.cbegin(); it != expanded.cend(); ++it) {
        if (it.value())
            m_sidebar->setExpanded(it.key(), true);
    }
    m_column->addWidget(m_sidebar);
}

} // namespace quorin::mail_ui
