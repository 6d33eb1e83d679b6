#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {
enum class TabBarDisplayType;
namespace state {
class ProviderContainer;
}
} // namespace quorin

namespace quorin::shell {

// The width, in logical pixels, at or below which the sidebar shows icons only.
inline constexpr double kCollapseWidth = 900;

// Whether the sidebar's entries show their icon only: in a window at most 900 logical
// pixels wide, or when the user chose the always-collapsed display.
bool isSidebarCollapsed(double logicalWindowWidth, std::optional<TabBarDisplayType> displayType);

// The width of the window holding `widget` as the interface lays it out: the zoom enlarges
// everything, so a 1000-pixel window at zoom 1.25 lays out 800 logical pixels.
double logicalWindowWidth(const QWidget *widget);

// Follows whether `owner`'s sidebar is collapsed: the window's width, the zoom and the
// display type of the local preferences. Tells `changed` only when the answer flips.
class SidebarCollapse : public QObject {
    Q_OBJECT
public:
    SidebarCollapse(QWidget *owner, state::ProviderContainer &providers, std::function<void(bool collapsed)> changed);
    ~SidebarCollapse() override;

    bool collapsed() const { return m_collapsed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    void reevaluate();

    QWidget *m_owner;
    QPointer<QWidget> m_window;
    state::ProviderContainer &m_providers;
    std::function<void(bool)> m_changed;
    std::optional<TabBarDisplayType> m_displayType;
    bool m_collapsed = false;
    std::shared_ptr<void> m_prefs;
};

// A round dot in the accent colour laid over a sidebar button (unread items, an account to
// reconnect); clicks go through it to the button.
class SidebarDot : public QWidget {
public:
    explicit SidebarDot(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quorin::shell
