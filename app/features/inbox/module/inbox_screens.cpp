#include "app/features/inbox/module/inbox_screens.h"

#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/inbox/ui/inbox_panel.h"
#include "app/features/mail/application/mail_detail_targets.h"
#include "app/features/mail/ui/details/mail_details_screen.h"

#include <QWidget>
#include <QMenu>
#include <QWindow>

namespace quorin::inbox {

void addInboxScreens(startup::AppModule &) {}

} // namespace quorin::inbox

namespace quorin::inbox_ui {

namespace {

const LocalPrefEntity *localPrefs(state::ProviderContainer &providers)
{
    if (providers.isDisposed())
        return nullptr;
    const auto prefs = providers.notifierIfExists(localPrefControllerProvider);
    return prefs ? prefs->state().valueOrNull() : nullptr;
}

} // namespace

QWidget *createInboxPanel(state::ProviderContainer &providers, TabType tab, InboxPanelDrag drag, QWidget *parent)
{
    state::ProviderContainer *container = &providers;
    InboxPanelHost host;
    host.onDragMoved = [moved = drag.moved](const inbox::InboxEntity &, const QPointF &position) {
        if (moved)
            moved(position);
    };
    host.onDragEnded = [ended = drag.ended](const inbox::InboxEntity &item, const QPointF &position) {
        if (!ended)
            return;
        // The new task or event starts from the suggestion's summary (else the item's
        // title), the item's text and its mail or message.
        QVariantMap fields;
        fields.insert(QStringLiteral("id"), item.id);
        const bool summarised = item.suggestion && item.suggestion->summary && !item.suggestion->summary->isEmpty();
        fields.insert(QStringLiteral("title"), summarised ? *item.suggestion->summary : item.title);
        if (item.description)
            fields.insert(QStringLiteral("description"), *item.description);
        if (item.linkedMail)
            fields.insert(QStringLiteral("linkedMail"), QVariant::fromValue(*item.linkedMail));
        if (item.linkedMessage)
            fields.insert(QStringLiteral("linkedMessage"), QVariant::fromValue(*item.linkedMessage));
        ended(fields, position);
    };
    host.mailQuickView = [container](TabType tab, const inbox::InboxEntity &item,
                                     const InboxPanelHost::QuickViewActions &actions) -> QWidget * {
        if (container->isDisposed() || !item.linkedMail)
            return nullptr;
        const LinkedMailEntity &mail = *item.linkedMail;
        MailDetailTarget target;
        target.labelId = QStringLiteral("INBOX");
        target.threadId = mail.threadId;
        target.accountEmail = mail.hostMail;
        target.type = mail.type;
        container->notifier(mailDetailTargetsProvider)->setTarget(tab, target);
        mail_ui::MailDetailsScreen::Settings settings;
        settings.tab = tab;
        settings.primaryMessageId = mail.messageId;
        settings.onClose = actions.close;
        settings.shortcutGuard = actions.keyProbe;
        auto *view = new mail_ui::MailDetailsScreen(*container, std::move(settings));
        view->setObjectName(QStringLiteral("inboxMailQuickView"));
        return view;
    };
    host.chatQuickView = [container](TabType tab, const inbox::InboxEntity &, const MessageChannelEntity &conversation,
                                     const InboxPanelHost::QuickViewActions &) -> QWidget * {
        if (container->isDisposed())
            return nullptr;
        auto *view = new chat_ui::ChatChannelView(*container, tab, conversation);
        view->setObjectName(QStringLiteral("inboxChatQuickView"));
        return view;
    };
    host.hasAccounts = [container] {
        const LocalPrefEntity *prefs = localPrefs(*container);
        return prefs && ((prefs->mailOAuths && !prefs->mailOAuths->isEmpty())
                         || (prefs->messengerOAuths && !prefs->messengerOAuths->isEmpty()));
    };
    auto *panel = new InboxPanel(providers, tab, std::move(host), parent);
    QPointer<InboxPanel> weak(panel);
    // The stored zoom over the window's own pixel ratio: drag positions are in the zoomed
    // interface's coordinates.
    panel->setDragScale([container, weak] {
        const LocalPrefEntity *prefs = localPrefs(*container);
        const double window = weak && weak->window()->windowHandle() ? weak->window()->windowHandle()->devicePixelRatio()
                                                                       : 1.0;
        if (!(window > 0))
            return 1.0;
        const double stored = prefs && prefs->devicePixelRatio && *prefs->devicePixelRatio > 0 ? *prefs->devicePixelRatio
                                                                                               : window;
        return stored / window;
    });
    return panel;
}

} // namespace quorin::inbox_ui
