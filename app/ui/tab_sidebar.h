#pragma once

#include "app/ui/app_theme.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quorin::ui {

class QuorinButton;
class TabKeyEventScope;
struct KeyEventInfo;

// One entry of a TabSidebar; an entry with children is an expandable group.
struct SidebarItem {
    QString key{};
    std::optional<QString> title{};
    std::optional<QString> expandedTitle{};
    QList<SidebarItem> children{};
    std::optional<int> badgeCount{};
    bool compact = false;
    ThemeColor color{};
    double height = 32;

    QString shownTitle() const { return title.value_or(key); }
};

// The left column of the mail and task tabs: nested entries, one selected; with Alt held
// the down and up arrows move to the next or previous leaf.
class TabSidebar : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QList<SidebarItem> items{};
        QString selectedKey{};
        // Called before the sidebar marks the entry selected.
        std::function<void(const SidebarItem &)> onSelected{};
        double width = 180;
        std::function<QWidget *()> header{};
        ThemeColor backgroundColor = ThemeColor(&themeSurfaceColor);
        ThemeColor hoverColor = ThemeColor(&themeOutlineVariantColor, 0.05);
        ThemeColor selectedColor = ThemeColor(&themeOutlineColor);
        ThemeColor dividerColor = ThemeColor(&surfaceVariantColor);
        std::function<TextStyle()> labelStyle = [] { return bodyMediumTextStyle(); };
        std::function<TextStyle()> compactLabelStyle = [] { return bodySmallTextStyle(); };
        std::optional<int> tab{};
    };
    explicit TabSidebar(Settings settings, QWidget *parent = nullptr);

    static constexpr char32_t kCollapsedGlyph = 59579;
    static constexpr char32_t kExpandedGlyph = 59582;

    QString selectedKey() const { return m_selectedKey; }
    // The owner passes a different selection; the group holding it expands.
    void setSelectedKey(const QString &key);
    // The leaf entries, depth first in display order.
    QList<SidebarItem> leaves() const;
    bool isExpanded(const QString &key) const { return m_expanded.value(key, false); }
    void setExpanded(const QString &key, bool expanded);
    // The row of a leaf, or the header tile of a group, while it is built.
    QuorinButton *buttonFor(const QString &key) const;
    TabKeyEventScope *keyScope() const { return m_scope; }

    // Both key callbacks of the scope: Alt+Down / Alt+Up with exactly two keys held.
    bool handleKey(const KeyEventInfo &info);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void select(const SidebarItem &item);
    void rebuild();
    QWidget *buildRow(const SidebarItem &item, int depth, bool lastChild);
    QWidget *buildLabel(const SidebarItem &item);

    Settings m_settings;
    QString m_selectedKey{};
    QHash<QString, bool> m_expanded;
    QHash<QString, QPointer<QuorinButton>> m_buttons;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    TabKeyEventScope *m_scope;
};

} // namespace quorin::ui
