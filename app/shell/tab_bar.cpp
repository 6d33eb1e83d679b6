#include "app/shell/tab_bar.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/ui/app_icons.h"
#include "app/ui/quorin_button.h"

#include <QVBoxLayout>

namespace quorin::shell {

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

TabButton::TabButton(state::ProviderContainer &providers, TabType tab, QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_tab(tab), m_tabs(std::move(tabs))
{
    ui::QuorinButtonStyle style;
    style.borderRadius = 8;
    style.width = 56;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    button->setChild(new ui::IconView(tabIconCodePoint(tab)));
    button->onTap = [tab] { shellNotifiers().currentTab.setValue(tab); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button, 0, Qt::AlignHCenter);
}

TabButton::~TabButton() = default;

} // namespace quorin::shell
