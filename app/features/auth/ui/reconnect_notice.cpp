#include "app/features/auth/ui/reconnect_notice.h"

#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"

#include <QVBoxLayout>

namespace quorin {

namespace {

ui::QuorinButton *noticeButton(ui::ThemeColor fill, const QString &caption, ui::ThemeColor captionColor)
{
    ui::QuorinButtonStyle style;
    style.width = 288;
    style.height = 36;
    style.padding = QMarginsF(8, 5, 8, 5);
    style.backgroundColor = fill;
    style.borderRadius = 8;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    auto *label = new ui::TextLabel(caption, [] { return ui::labelLargeTextStyle(); }, captionColor);
    label->setAlignment(Qt::AlignCenter);
    button->setChild(label);
    return button;
}

// Closes the notice first: the action may open a dialog of its own.
void closeThen(const std::function<void()> &action)
{
    if (ui::RootHost *root = ui::UiGlobals::rootHost())
        root->pop();
    if (action)
        action();
}

} // namespace

ReconnectNotice::ReconnectNotice(QString title, QString message, std::function<void()> onReconnect,
                                 std::function<void()> onIgnore, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_message(std::move(message))
{
    auto *layout = new QVBoxLayout(this);
    ui::styleMargins(this, layout, QMarginsF(16, 24, 16, 24));
    layout->setSpacing(0);
    layout->addWidget(new ui::TextLabel(ui::TextSpan::plain(m_title),
                                        [] { return ui::boldTextStyle(ui::currentComponents().dialog.titleStyle); },
                                        ui::ThemeColor(&ui::themeOutlineVariantColor), Qt::AlignHCenter));
    ui::addStyledSpacing(this, layout, 12);
    layout->addWidget(new ui::TextLabel(ui::TextSpan::plain(m_message), [] { return ui::titleSmallTextStyle(); },
                                        ui::ThemeColor(&ui::themeOnInverseSurfaceColor), Qt::AlignHCenter));
    ui::addStyledSpacing(this, layout, 16);

    m_reconnect = noticeButton(ui::ThemeColor(&ui::currentPrimaryColor), QStringLiteral("Reconnect"),
                               ui::ThemeColor(&ui::themeOnPrimaryColor));
    ui::QuorinButtonTooltip tip;
    tip.items = {ui::QuorinButtonTooltipItem({ui::LogicalKey::enter}, QStringLiteral("Reconnect"))};
    m_reconnect->setOptions(tip);
    m_reconnect->onTap = [onReconnect = std::move(onReconnect)] { closeThen(onReconnect); };
    layout->addWidget(m_reconnect, 0, Qt::AlignHCenter);
    ui::addStyledSpacing(this, layout, 8);

    m_ignore = noticeButton(ui::ThemeColor(&ui::themeInversePrimaryColor), QStringLiteral("Don't show again"),
                            ui::ThemeColor(&ui::themeOutlineVariantColor));
    m_ignore->onTap = [onIgnore = std::move(onIgnore)] { closeThen(onIgnore); };
    layout->addWidget(m_ignore, 0, Qt::AlignHCenter);
}

} // namespace quorin
