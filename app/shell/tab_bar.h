#pragma once

#include "app/core/tab_type.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class QuorinButton;
struct QuorinButtonTooltip;
} // namespace quorin::ui

namespace quorin::shell {

class SidebarCollapse;

// The caption of a tab's entry ("Chat" for messages).
QString tabLabel(TabType tab);
// The code point of the tab's icon in the app's icon font.
char32_t tabIconCodePoint(TabType tab);
// The guided tour's key of the tab's entry; none for tabs the tour does not show.
std::optional<QString> tabShowcaseKey(TabType tab);

// The digit of Ctrl+digit that selects `tab`: its position in `tabs` counted from 1. None
// for a tab that is not in the list or lies beyond the sixth place.
std::optional<int> tabShortcutDigit(TabType tab, const QList<TabType> &tabs);

// The unread figure of one mail label or one conversation.
struct UnreadEntry {
    QString id;
    qint64 unread = 0;
};
// Mail: the inbox labels, over all accounts, that hold unread mail.
int mailUnreadCount(const QList<UnreadEntry> &labelsOfAllAccounts);
// Chat: the conversations with unread messages, leaving out those the user excluded.
int chatUnreadCount(const QList<UnreadEntry> &conversations, const QStringList &excludedIds);
// The figure behind a tab's unread dot: chat for messages, mail for mail, none elsewhere.
int tabUnreadCount(TabType tab, int mailCount, int chatCount);

// The labels of every mail account with their unread counts, and the conversations of
// every chat account with theirs. Empty while the container has no mail label list or
// conversation list controller.
QList<UnreadEntry> mailLabelUnreadEntries(state::ProviderContainer &providers);
QList<UnreadEntry> chatConversationUnreadEntries(state::ProviderContainer &providers);

// Ctrl+digit on a tab entry: closes dialogs and popups down to the first route, then
// selects `tab` unless it is already selected. Nothing happens while `tabs` is empty.
// Always handled.
bool onTabShortcut(const QList<TabType> &tabs, TabType tab);

// The tooltip of a tab entry: its caption with Ctrl+digit, live while a text field is
// being edited, while the compose window is open and under dialogs and popups.
ui::QuorinButtonTooltip tabButtonTooltip(TabType tab, const QList<TabType> &tabs);

// One tab's entry in the sidebar: icon and caption, selected while its tab is the current
// one, with a dot while the tab has unread items.
class TabButton : public QWidget {
    Q_OBJECT
public:
    TabButton(state::ProviderContainer &providers, TabType tab, QList<TabType> tabs, QWidget *parent = nullptr);
    ~TabButton() override;

    TabType tab() const { return m_tab; }
    bool isSelected() const;
    bool isCollapsed() const;
    int unreadCount() const { return m_count; }
    bool showsUnreadDot() const;
    ui::QuorinButton *button() const { return m_button; }

    // Reads the unread figures again.
    void refreshUnread();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLook();
    void placeDot();

    state::ProviderContainer &m_providers;
    TabType m_tab;
    QList<TabType> m_tabs;
    ui::QuorinButton *m_button;
    QWidget *m_face;
    QWidget *m_dot;
    SidebarCollapse *m_collapse;
    int m_count = 0;
    bool m_hideUnread = false;
    QStringList m_excludedIds;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::shell
