/*
 * Builds the body of the reconnect dialog and opens it. showReconnectDialog composes the texts and
 * gives the dialog code a factory that creates the banner. A tap on the banner's button then
 * closes the surrounding route and runs the caller's callback, in that order.
 */
#include "app/features/auth/integrations/ui/reconnect_banner.h"

#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quorin::integrations {

using namespace quorin::ui;

ReconnectBanner::ReconnectBanner(QString title, QString message, std::function<void()> onReconnect, QWidget *parent)
    : QWidget(parent), m_onReconnect(std::move(onReconnect))
{
    auto *layout = new QVBoxLayout(this);
    styleMargins(this, layout, QMarginsF(16, 24, 16, 24));
    layout->setSpacing(0);
    layout->addWidget(new TextLabel(TextSpan::plain(title), [] { return boldTextStyle(themeTitleMediumStyle()); },
                                    ThemeColor(&themeOutlineVariantColor), Qt::AlignHCenter));
    addStyledSpacing(this, layout, 12);
    layout->addWidget(new TextLabel(TextSpan::plain(message), [] { return titleSmallTextStyle(); },
                                    ThemeColor(&themeOnInverseSurfaceColor), Qt::AlignHCenter));
    addStyledSpacing(this, layout, 16);

    QuorinButtonStyle style;
    // Fills the content width: the dialog's 320 less the 16 margin on each side leaves 288.
    style.width = 288;
    style.height = 36;
    style.padding = QMarginsF(8, 5, 8, 5);
    style.backgroundColor = ThemeColor(&currentPrimaryColor);
    style.borderRadius = 8;
    m_button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity);
    auto *label = new TextLabel(QStringLiteral("Reconnect"), [] { return labelLargeTextStyle(); }, ThemeColor(&themeOnPrimaryColor));
    label->setAlignment(Qt::AlignCenter);
    m_button->setChild(label);
    QuorinButtonTooltip tip;
    tip.items = {QuorinButtonTooltipItem({LogicalKey::enter}, QStringLiteral("Reconnect"))};
    m_button->setOptions(tip);
    // Capturing this is sound because the layout makes the button a child of the banner, so the
    // button does not outlive it.
    m_button->onTap = [this] { reconnect(); };
    layout->addWidget(m_button, 0, Qt::AlignHCenter);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a parent layout ask for the height that suits the width it gives, instead of relying on
    // one fixed size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Works from a local copy of the callback, since closing the route may destroy this banner along
// with its members; after close() nothing may touch them. Without a root or route the closing is
// skipped and the callback still runs, and an empty callback is ignored.
void ReconnectBanner::reconnect()
{
    // The action may open another window; the dialog goes first.
    const std::function<void()> action = m_onReconnect;
    if (RootHost *root = UiGlobals::rootHost()) {
        if (Route *route = root->routeOf(this))
            route->close();
    }
    if (action)
        action();
}

QString reconnectTitle(const QString &serviceName)
{
    return serviceName + QStringLiteral(" account disconnected");
}

QString reconnectMessage(const QString &serviceName, const QString &email)
{
    return QStringLiteral("Lost access to ") + serviceName + QStringLiteral(" account (") + email
           + QStringLiteral("). Reconnect to continue syncing.");
}

ModalDialogRoute *showReconnectDialog(const QString &serviceName, const QString &email, std::function<void()> onReconnect)
{
    AppDialogOptions options;
    options.size = QSizeF(320, 0);
    const QString title = reconnectTitle(serviceName);
    const QString message = reconnectMessage(serviceName, email);
    // The factory captures copies, so it stays valid even if it is called after this function has
    // returned.
    return showAppDialog([title, message, onReconnect] { return new ReconnectBanner(title, message, onReconnect); }, options);
}

} // namespace quorin::integrations
