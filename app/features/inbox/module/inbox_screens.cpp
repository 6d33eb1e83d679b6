#include "app/features/inbox/module/inbox_screens.h"

#include "app/core/colors.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/tutorial_hosts.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/features/calendar/editor/event/event_popup_entry.h"
#include "app/features/calendar/editor/event/event_popup_session.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/features/inbox/ui/inbox_panel.h"
#include "app/features/inbox/ui/linked_tasks_card.h"
#include "app/features/mail/application/mail_detail_targets.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/task/ui/linked_items.h"
#include "app/features/time_saved/logic/user_action_recorder.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QWidget>
#include <QMenu>
#include <QWindow>

namespace quorin::inbox {

// A mail's thread for a tab: the tab's mail target moves to it and the view shows it.
QWidget *mailThreadView(state::ProviderContainer &providers, const LinkedMailEntity &mail, TabType tab,
                        std::function<void()> close, std::function<bool(const ui::KeyEventInfo &)> keyProbe,
                        QList<ui::HeaderAction> openerActions)
{
    MailDetailTarget target;
    target.labelId = QStringLiteral("INBOX");
    target.threadId = mail.threadId;
    target.accountEmail = mail.hostMail;
    target.type = mail.type;
    providers.notifier(mailDetailTargetsProvider)->setTarget(tab, target);
    mail_ui::MailDetailsScreen::Settings settings;
    settings.tab = tab;
    settings.primaryMessageId = mail.messageId;
    settings.onClose = std::move(close);
    settings.shortcutGuard = std::move(keyProbe);
    settings.openerActions = std::move(openerActions);
    return new mail_ui::MailDetailsScreen(providers, std::move(settings));
}

namespace {

// The mail thread and the conversation that the linked-item cards of the task and event
// popups show as their quick view, and what opening an item in its application records.
void fillLinkedItemViews(state::ProviderContainer &container)
{
    state::ProviderContainer *providers = &container;
    const std::shared_ptr<task::LinkedItemViews> views = container.read(task::linkedItemViewsProvider);
    views->mailThread = [providers](const LinkedMailEntity &mail, TabType tab, std::function<void()> close) -> QWidget * {
        if (providers->isDisposed())
            return nullptr;
        QWidget *view = mailThreadView(*providers, mail, tab, std::move(close), {});
        view->setObjectName(QStringLiteral("linkedMailQuickView"));
        return view;
    };
    views->conversation = [providers](const LinkedMessageEntity &message, TabType tab,
                                      std::function<void()>) -> QWidget * {
        if (providers->isDisposed())
            return nullptr;
        const auto chat = providers->notifierIfExists(messageChannelListControllerProvider);
        const std::optional<MessageChannelEntity> conversation =
            chat ? chat->findChannel(message.channelId) : std::nullopt;
        if (!conversation)
            return nullptr;
        providers->notifier(tabChatSelectionProvider)->select(tab, {*conversation, message.threadId, message.messageId});
        auto *view = new chat_ui::ChatChannelView(*providers, tab, *conversation);
        view->setObjectName(QStringLiteral("linkedChatQuickView"));
        return view;
    };
    // The event popup lists the item it is made from and its task's links with the same
    // cards, mails first.
    container.read(event_popup::eventPopupSessionProvider)->linkedItemCards =
        [providers](const event_popup::EventPopupLinks &links) {
            QList<QWidget *> cards;
            if (providers->isDisposed())
                return cards;
            const task::LinkedItemPlace place{TabType(links.tab), true};
            QList<LinkedMailEntity> mails;
            if (links.sourceMail.canConvert<LinkedMailEntity>())
                mails << links.sourceMail.value<LinkedMailEntity>();
            for (const QVariant &mail : links.linkedMails)
                mails << mail.value<LinkedMailEntity>();
            QList<LinkedMessageEntity> messages;
            if (links.sourceMessage.canConvert<LinkedMessageEntity>())
                messages << links.sourceMessage.value<LinkedMessageEntity>();
            for (const QVariant &message : links.linkedMessages)
                messages << message.value<LinkedMessageEntity>();
            TaskEntity linked;
            linked.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(mails);
            linked.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(messages);
            for (task::LinkedItemCard *card : task::buildLinkedItemCards(*providers, linked, nullptr, place))
                cards << card;
            return cards;
        };
    views->mailOpenedInApp = [providers](const LinkedMailEntity &mail) {
        if (!providers->isDisposed())
            recordMailUserAction(*providers, mail.hostMail);
    };
    views->messageOpenedInApp = [providers](const LinkedMessageEntity &message) {
        if (!providers->isDisposed())
            recordMessageUserAction(*providers, message.teamId);
    };
}

} // namespace

void addInboxScreens(startup::AppModule &module)
{
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        fillLinkedItemViews(container);
        return container.listen(task::linkedItemViewsProvider, [](const auto *, const auto &) {});
    });
}

std::optional<EventEntity> linkedEventOf(const TaskEntity &task)
{
    if (!task.linkedEvent || task.linkedEvent->json.isEmpty())
        return std::nullopt;
    try {
        EventEntity event = eventFromJson(task.linkedEvent->json);
        // A task made or moved on this device keeps its event's times as they stand, as
        // the task's own times do: the demonstration's date shift is for its own records.
        event.isLocallyChanged = event.isLocallyChanged || task.locallyChanged;
        return event;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace quorin::inbox

namespace quorin::inbox_ui {

namespace {

// "Remove from inbox" of an item's quick view, mail or chat: the inbox's delete (a restore
// for a deleted item). Its keys are the inbox's own, so the button leaves them to it.
ui::HeaderAction removeFromInboxAction(TabType tab, const inbox::InboxEntity &item,
                                       const InboxPanelHost::QuickViewActions &actions)
{
    ui::HeaderAction remove;
    remove.key = QStringLiteral("inbox_quick_view_remove");
    remove.icon = inbox::isInboxItemDeleted(item) ? 0xE86C : 0xE8CA;
    remove.onTap = actions.remove;
    ui::QuorinButtonTooltip tooltip;
    tooltip.tab = int(tab);
    ui::QuorinButtonTooltipItem line({ui::LogicalKey::control, ui::LogicalKey::backspace},
                                     QStringLiteral("Remove from inbox"));
    line.alternatives = {{ui::LogicalKey::control, ui::LogicalKey::deleteKey}};
    line.ignoreWhen = [probe = actions.keyProbe](const ui::KeyEventInfo &info) { return probe && probe(info); };
    tooltip.items << line;
    remove.options = tooltip;
    return remove;
}

const LocalPrefEntity *localPrefs(state::ProviderContainer &providers)
{
    if (providers.isDisposed())
        return nullptr;
    const auto prefs = providers.notifierIfExists(localPrefControllerProvider);
    return prefs ? prefs->state().valueOrNull() : nullptr;
}

// The tips the signed-out session has seen: kept for the session, like its other changes.
const state::Provider<std::shared_ptr<QStringList>> inboxSessionTipsProvider{
    QStringLiteral("inboxSessionTipsProvider"), [](state::Ref &) { return std::make_shared<QStringList>(); }};

// The inbox's tips: the signed-in user's record, or the signed-out session's own list.
class InboxTipHost final : public ui::TutorialTipHost {
public:
    explicit InboxTipHost(state::ProviderContainer &providers)
        : m_providers(&providers), m_user(std::make_shared<AuthTutorialTipHost>(providers, std::function<void()>{})),
          m_session(providers.read(inboxSessionTipsProvider))
    {
    }

    bool isRealUser() const override { return true; }
    QStringList tutorialDoneList() const override { return signedIn() ? m_user->tutorialDoneList() : *m_session; }
    void saveTutorialDoneList(const QStringList &doneList) override
    {
        if (signedIn())
            m_user->saveTutorialDoneList(doneList);
        else
            *m_session = doneList;
    }
    void markCreateTaskFromMailDone() override { m_user->markCreateTaskFromMailDone(); }
    void openIntegrationSettings() override { m_user->openIntegrationSettings(); }

private:
    bool signedIn() const { return !m_providers->isDisposed() && m_providers->read(signedInIsRealUserProvider); }

    state::ProviderContainer *m_providers;
    std::shared_ptr<AuthTutorialTipHost> m_user;
    std::shared_ptr<QStringList> m_session;
};

// The fields a new task or event takes from an item: the suggestion's summary (else the
// item's title), the item's text and its mail or message.
QVariantMap newItemFields(const inbox::InboxEntity &item)
{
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
    return fields;
}

// The calendar account whose picture an event's chip shows: the one of the calendar's
// address and kind, else the first.
std::optional<QString> calendarAccountImage(const EventEntity &event, const LocalPrefEntity *prefs)
{
    if (!prefs || !prefs->calendarOAuths || prefs->calendarOAuths->isEmpty())
        return std::nullopt;
    const QList<OAuthEntity> &accounts = *prefs->calendarOAuths;
    const auto corresponds = [&event](const OAuthEntity &account) {
        if (account.email != event.calendar.email.value_or(QString()))
            return false;
        return event.calendarType == CalendarEntityType::google ? account.type == OAuthType::google
                                                                : account.type == OAuthType::microsoft;
    };
    const auto found = std::find_if(accounts.begin(), accounts.end(), corresponds);
    return (found != accounts.end() ? *found : accounts.first()).notificationUrl;
}

inbox_ui::LinkedTaskFacts linkedTaskFacts(const TaskEntity &task, const LocalPrefEntity *prefs)
{
    inbox_ui::LinkedTaskFacts facts;
    facts.title = taskDisplayTitle(task).value_or(QString());
    facts.description = task.description.value_or(QString());
    if (const std::optional<EventEntity> event = inbox::linkedEventOf(task)) {
        facts.isEvent = true;
        facts.kindText = event->calendar.name;
        facts.kindColor = hexToColor(event->calendar.backgroundColor);
        facts.googleCalendar = event->calendarType == CalendarEntityType::google;
        facts.accountImageUrl = calendarAccountImage(*event, prefs);
        facts.start = eventStartAt(*event);
        facts.end = eventEndAt(*event);
        facts.isAllDay = eventIsAllDay(*event);
        return facts;
    }
    facts.kindText = QStringLiteral("Task");
    facts.kindColor = task.backgroundColor.value_or(ui::currentPrimaryColor());
    facts.start = task.occurrenceStart.value_or(taskDisplayStart(task)).toLocalTime();
    facts.end = task.occurrenceEnd.value_or(taskDisplayEnd(task)).toLocalTime();
    facts.isAllDay = taskIsAllDay(task);
    return facts;
}

// A linked task's own popup, its top-left corner at the global point: the event popup of
// a task made into an event, else the task's detail popup, both for the home tab.
void openLinkedTaskDetail(state::ProviderContainer &container, const TaskEntity &task, const QPoint &topLeft)
{
    if (container.isDisposed())
        return;
    if (const std::optional<EventEntity> event = inbox::linkedEventOf(task)) {
        // The event popup, with the mails and chat messages the task carries.
        event_popup::EventPopupPlace place;
        place.topLeft = topLeft;
        place.width = 300;
        QVariantList mails;
        for (const LinkedMailEntity &mail : task.mails())
            mails << QVariant::fromValue(mail);
        QVariantList messages;
        for (const LinkedMessageEntity &message : task.messages())
            messages << QVariant::fromValue(message);
        event_popup::openEventPopup(container, place, *event, event->occurrenceStart.value_or(eventStartAt(*event)),
                                    TabType::home, CalendarTaskEditSourceType::editOriginal, std::move(mails),
                                    std::move(messages));
        return;
    }
    const std::shared_ptr<calendar_view::CalendarEditingHooks> hooks =
        container.read(calendar_view::calendarEditingHooksProvider);
    if (!hooks)
        return;
    calendar_view::PopupPlace place;
    place.topLeft = topLeft;
    place.width = 300;
    if (hooks->openTaskDetailPopup)
        hooks->openTaskDetailPopup(place, QVariant::fromValue(task), task.occurrenceStart.value_or(taskDisplayStart(task)),
                                   TabType::home, CalendarTaskEditSourceType::editOriginal);
}

// Popups beside a chip or a card row stand to its right, raised 36 above its top edge.
QPoint raisedBeside(const QRect &global)
{
    return QPoint(global.right() + ui::ipx(4), global.top() - ui::ipx(36));
}

void showLinkedTasks(state::ProviderContainer &container, const QList<TaskEntity> &tasks, const QRect &chip)
{
    state::ProviderContainer *providers = &container;
    if (tasks.size() == 1) {
        openLinkedTaskDetail(container, tasks.first(), raisedBeside(chip));
        return;
    }
    QList<inbox_ui::LinkedTaskFacts> facts;
    const LocalPrefEntity *prefs = localPrefs(container);
    for (const TaskEntity &task : tasks)
        facts << linkedTaskFacts(task, prefs);
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root)
        return;
    // Placed as an anchored popup to the right of the chip places it.
    const QPointF chipTopLeft(root->mapFromGlobal(chip.topLeft()));
    ui::AnchoredPopupRequest request;
    request.color = ui::ThemeColor(&ui::popupFillColor);
    request.anchor = QPointF(chipTopLeft.x() + chip.width() + ui::px(8), chipTopLeft.y());
    request.anchorSize = QSizeF(chip.size());
    request.location = ui::PopupMenuLocation::right;
    request.width = 300;
    request.content = [providers, tasks, facts] {
        return new inbox_ui::LinkedTasksCard(facts, [providers, tasks](int index, QWidget *row) {
            const QRect global(row->mapToGlobal(QPoint(0, 0)), row->size());
            openLinkedTaskDetail(*providers, tasks[index], raisedBeside(global));
        });
    };
    ui::showAnchoredPopup(request);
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
        ended(newItemFields(item), position);
    };
    host.onSuggestedSlot = [suggested = drag.suggested](const inbox::InboxEntity &item, const inbox_ui::SuggestedSlot &slot,
                                                        bool isEvent, const QRect &chip) {
        if (suggested)
            suggested(newItemFields(item), slot.start, slot.end, slot.isAllDay, isEvent, raisedBeside(chip));
    };
    host.defaultTaskMinutes = [container]() -> std::optional<qint64> {
        if (container->isDisposed())
            return std::nullopt;
        return container->read(authControllerProvider).taskDefaultDurationInMinutes;
    };
    host.mailQuickView = [container](TabType tab, const inbox::InboxEntity &item,
                                     const InboxPanelHost::QuickViewActions &actions) -> QWidget * {
        if (container->isDisposed() || !item.linkedMail)
            return nullptr;
        QWidget *view = inbox::mailThreadView(*container, *item.linkedMail, tab, actions.close, actions.keyProbe,
                                              {removeFromInboxAction(tab, item, actions)});
        view->setObjectName(QStringLiteral("inboxMailQuickView"));
        return view;
    };
    host.chatQuickView = [container](TabType tab, const inbox::InboxEntity &item, const MessageChannelEntity &conversation,
                                     const InboxPanelHost::QuickViewActions &actions) -> QWidget * {
        if (container->isDisposed())
            return nullptr;
        chat_ui::ChatChannelView::QuickViewHost quick;
        quick.close = actions.close;
        quick.keyProbe = actions.keyProbe;
        quick.headerActions = {removeFromInboxAction(tab, item, actions)};
        if (item.linkedMessage)
            quick.linkedMessage = chat_ui::ChatChannelView::QuickViewHost::LinkedChatMessage{
                item.linkedMessage->teamId, item.linkedMessage->channelId, item.linkedMessage->messageId,
                item.linkedMessage->threadId, item.linkedMessage->link};
        auto *view = new chat_ui::ChatChannelView(*container, tab, conversation, nullptr, std::move(quick));
        view->setObjectName(QStringLiteral("inboxChatQuickView"));
        return view;
    };
    host.tipHost = std::make_shared<InboxTipHost>(providers);
    host.hasAccounts = [container] {
        const LocalPrefEntity *prefs = localPrefs(*container);
        return prefs && ((prefs->mailOAuths && !prefs->mailOAuths->isEmpty())
                         || (prefs->messengerOAuths && !prefs->messengerOAuths->isEmpty()));
    };
    auto *panel = new InboxPanel(providers, tab, std::move(host), parent);
    QPointer<InboxPanel> weak(panel);
    panel->setLinkedTasksHandler([container, weak](const QList<TaskEntity> &tasks, const QRect &chip) {
        if (weak && !container->isDisposed())
            showLinkedTasks(*container, tasks, chip);
    });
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
