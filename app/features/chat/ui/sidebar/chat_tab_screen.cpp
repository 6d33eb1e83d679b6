#include "app/features/chat/ui/sidebar/chat_tab_screen.h"

#include "app/core/fan_out.h"
#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/core/flags/app_flags.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/chat_keys.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::chat_ui {

ChatTabScreen::ChatTabScreen(state::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_lifetime(providers.lifetime())
{
    setObjectName(QStringLiteral("chatTabScreen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new ConversationSidebar(this);
    row->addWidget(m_sidebar);
    m_detail = new QWidget(this);
    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(QStringLiteral("Select a conversation"), m_detail);
    m_empty->setAlignment(Qt::AlignCenter);
    detail->addWidget(m_empty);
    row->addWidget(m_detail, 1);
    ui::onStyleChanged(this, [this] {
        m_empty->setFont(ui::bodyLargeTextStyle().font());
        QPalette palette = m_empty->palette();
        palette.setColor(QPalette::WindowText, ui::secondaryTextColor());
        m_empty->setPalette(palette);
    });
    m_sidebar->onSelect = [this](const MessageChannelEntity &conversation) { select(conversation); };
    // A direct message's row shows the person's picture; a person not known yet is asked
    // for once.
    m_sidebar->list()->pictureOf = [this](const MessageChannelEntity &conversation) -> QString {
        if (!state::ProviderContainer::isLive(m_lifetime, m_providers) || !conversation.slackChannel)
            return {};
        const QString user = conversation.slackChannel->user.value_or(QString());
        if (user.isEmpty())
            return {};
        const std::shared_ptr<ChatWorkspaceCache> cache = m_providers.read(chatWorkspaceCacheProvider);
        if (const MessageMemberEntity *member = cache->member(user))
            return member->slackMember.profile ? member->slackMember.profile->image_72.value_or(QString()) : QString();
        if (!m_askedPictures.contains(user)) {
            m_askedPictures.insert(user);
            QPointer<ConversationList> list = m_sidebar->list();
            auto loading = loadWorkspaceMembers(m_providers.read(messageRepositoryProvider), cache, conversation.teamId,
                                                {user}, signedInNotifier().value());
            startTask([](QCoro::Task<bool> loading, QPointer<ConversationList> list) -> QCoro::Task<> {
                co_await loading;
                if (list)
                    list->viewport()->update();
            }(std::move(loading), list), "loading a direct message's person");
        }
        return {};
    };
    m_sidebar->onReadAll = [this](const QList<MessageChannelEntity> &unread) {
        std::vector<QCoro::Task<>> marking;
        if (state::ProviderContainer::isLive(m_lifetime, m_providers)) {
            const auto channels = m_providers.notifier(messageChannelListControllerProvider);
            for (const MessageChannelEntity &conversation : unread) {
                // Up to the newest message of each: the list knows its exact ts only as the
                // read mark Slack keeps, so the latest-message time stands for it.
                if (!conversation.slackChannel || !conversation.slackChannel->lastUpdated)
                    continue;
                const qint64 micros = conversation.slackChannel->lastUpdated->toMSecsSinceEpoch() * 1000;
                marking.push_back(channels->setReadCursor(
                    conversation.slackChannel->id.value_or(QString()),
                    QString::number(micros / 1000000) + QLatin1Char('.')
                        + QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'))));
            }
        }
        return awaitAll(std::move(marking));
    };
    // The tab's keys. Ctrl+F searches the conversations and R reads them all, not while
    // text is typed; Alt+Down and Alt+Up move to the next or previous conversation, also
    // from the composer.
    auto *keys = new ui::TabKeyEventScope(this);
    keys->tab = int(TabType::messages);
    keys->onKeyDown = [this](const ui::KeyEventInfo &info) {
        if (isPress(info, letterKey('f'), Qt::ControlModifier)) {
            m_sidebar->openSearch();
            return true;
        }
        if (isPress(info, letterKey('r')) && m_sidebar->readAllButton()->isVisible()) {
            m_sidebar->readAllButton()->press();
            return true;
        }
        return false;
    };
    auto *moving = new ui::TabKeyEventScope(this);
    moving->tab = int(TabType::messages);
    moving->whileEditing = true;
    moving->onKeyDown = [this](const ui::KeyEventInfo &info) {
        if (isPress(info, ui::LogicalKey::arrowDown, Qt::AltModifier))
            return selectNeighbour(1);
        if (isPress(info, ui::LogicalKey::arrowUp, Qt::AltModifier))
            return selectNeighbour(-1);
        return false;
    };
    m_routeSubscription.emplace(shellNotifiers().pendingNotificationRoute.listen([this] { takeRequestedMessage(); }));
    m_tourSubscription.emplace(shellNotifiers().currentShowcaseKey.listen([this] { followTourStep(); }));
    // The display options of the settings' Chat page, live.
    const std::shared_ptr<ValueNotifier<SidebarOptions>> options = providers.read(chatSidebarOptionsProvider);
    m_sidebar->setOptions(options->value());
    m_optionsSubscription.emplace(options->listen([this, held = std::weak_ptr(options)] {
        if (const auto options = held.lock())
            m_sidebar->setOptions(options->value());
    }));
    // The card that leads to the channel list's settings, until its button was pressed.
    const std::shared_ptr<ChannelListTutorial> tutorial = providers.read(chatChannelListTutorialProvider);
    m_sidebar->setTutorialShown(tutorial->pending.value());
    m_tutorialSubscription.emplace(tutorial->pending.listen([this, held = std::weak_ptr(tutorial)] {
        if (const auto tutorial = held.lock())
            m_sidebar->setTutorialShown(tutorial->pending.value());
    }));
    m_sidebar->onEditChannelList = [held = std::weak_ptr(tutorial)] {
        openPreferenceWindowOn(QStringLiteral("chat"));
        if (const auto tutorial = held.lock(); tutorial && tutorial->complete)
            tutorial->complete();
    };
    // The search field's spinner while the conversation list loads.
    m_sidebar->setListLoading(channelListLoadingNotifier().value().value_or(false));
    m_loadingSubscription.emplace(channelListLoadingNotifier().listen(
        [this] { m_sidebar->setListLoading(channelListLoadingNotifier().value().value_or(false)); }));
    // A list made before this screen (an earlier face of the tab, with the accounts of
    // then) loads again: a workspace connected since then shows.
    const bool listedBefore = providers.notifierIfExists(messageChannelListControllerProvider) != nullptr;
    m_subscriptions.push_back(
        providers.listen(messageChannelListControllerProvider, [this](const auto *, const auto &) { refresh(); }));
    if (listedBefore)
        startTask(m_providers.notifier(messageChannelListControllerProvider)->loadChannels(), "listing the conversations");
    refresh();
    QTimer::singleShot(0, this, [this] { followTourStep(); });
}

void ChatTabScreen::followTourStep()
{
    const std::optional<QString> key = shellNotifiers().currentShowcaseKey.value();
    m_tourConversationPending = key == QLatin1String("chatTabShowcaseKey") || key == QLatin1String("chatCreateTaskShowcaseKey");
    openTourConversation();
}

void ChatTabScreen::openTourConversation()
{
    if (!m_tourConversationPending || !state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    const std::optional<MessageChannelEntity> sample =
        m_providers.notifier(messageChannelListControllerProvider)->findChannel(QStringLiteral("C1001"));
    if (!sample)
        return;
    m_tourConversationPending = false;
    select(*sample);
}

ChatTabScreen::~ChatTabScreen()
{
    m_tourSubscription.reset();
    m_routeSubscription.reset();
    m_optionsSubscription.reset();
    m_tutorialSubscription.reset();
    m_loadingSubscription.reset();
    m_subscriptions.clear();
}

ChatChannelView *ChatTabScreen::channelView() const { return m_view; }

void ChatTabScreen::refresh()
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    const auto channels = m_providers.notifier(messageChannelListControllerProvider);
    QList<MessageChannelEntity> active;
    for (const MessageChannelEntity &conversation : channels->allConversations()) {
        if (isActiveConversation(conversation))
            active << conversation;
    }
    // The workspaces listed, with their names and pictures.
    QHash<QString, SidebarWorkspace> workspaces;
    const ChannelsByTeam byTeam = channels->channels();
    for (auto it = byTeam.cbegin(); it != byTeam.cend(); ++it) {
        SidebarWorkspace workspace;
        if (const std::optional<MessageTeamEntity> team = channels->team(it.key())) {
            workspace.name = team->name();
            if (team->slackTeam.icon)
                workspace.iconUrl = team->slackTeam.icon->image_44.value_or(QString());
        }
        workspaces.insert(it.key(), workspace);
    }
    m_sidebar->setWorkspaces(workspaces);
    m_sidebar->setConversations(active);
    openTourConversation();
    // A request that waited for its conversation; later, as a change of the list may come
    // from within the open view, which the request may replace.
    if (shellNotifiers().pendingNotificationRoute.value() && shellNotifiers().pendingNotificationRoute.value() != m_routeTaken)
        QTimer::singleShot(0, this, [this] { takeRequestedMessage(); });
}

void ChatTabScreen::takeRequestedMessage()
{
    const std::optional<NotificationRoute> route = shellNotifiers().pendingNotificationRoute.value();
    if (!route) {
        m_routeTaken.reset();
        return;
    }
    if (route == m_routeTaken || route->contains(QStringLiteral("isHome"))
        || route->value(QStringLiteral("type")) != QLatin1String("slack")
        || !state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    const QString channelId = route->value(QStringLiteral("channelId"));
    const QString messageTs = route->value(QStringLiteral("messageId"));
    if (channelId.isEmpty() || messageTs.isEmpty())
        return;
    const std::optional<MessageChannelEntity> conversation =
        m_providers.notifier(messageChannelListControllerProvider)->findChannel(channelId);
    if (!conversation)
        return;
    m_routeTaken = route;
    // A reply is shown in its thread, beside its parent in the history.
    const QString threadTs = route->value(QStringLiteral("threadId"));
    const ChatChannelView::Jump jump{messageTs, threadTs == messageTs ? QString() : threadTs};
    select(*conversation, jump.threadTs.isEmpty() ? jump.messageTs : jump.threadTs);
    if (!m_view)
        return;
    m_view->jumpTo(jump, [route] {
        // Done with it: a later request for the same message is a new one.
        if (shellNotifiers().pendingNotificationRoute.value() == route)
            shellNotifiers().pendingNotificationRoute.setValue(std::nullopt);
    });
}

bool ChatTabScreen::selectNeighbour(int step)
{
    const SidebarLists &lists = m_sidebar->list()->lists();
    if (!m_view) {
        if (step < 0)
            return false;
        const QList<MessageChannelEntity> &first = lists.channels.isEmpty() ? lists.dms : lists.channels;
        if (first.isEmpty())
            return false;
        select(first.first());
        return true;
    }
    const QString current = m_view->conversation().slackChannel->id.value_or(QString());
    for (const bool dms : {false, true}) {
        const QList<MessageChannelEntity> &section = dms ? lists.dms : lists.channels;
        const QList<MessageChannelEntity> &other = dms ? lists.channels : lists.dms;
        for (qsizetype i = 0; i < section.size(); ++i) {
            if (section.at(i).slackChannel->id != current)
                continue;
            const qsizetype next = i + step;
            if (next >= 0 && next < section.size())
                select(section.at(next));
            else if (!other.isEmpty())
                select(step > 0 ? other.first() : other.last());
            else
                return false;
            return true;
        }
    }
    return false;
}

void ChatTabScreen::openConversationById(const QString &conversationId)
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    if (const std::optional<MessageChannelEntity> found =
            m_providers.notifier(messageChannelListControllerProvider)->findChannel(conversationId))
        select(*found);
}

void ChatTabScreen::select(const MessageChannelEntity &conversation, std::optional<QString> anchorTs)
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers) || !conversation.slackChannel)
        return;
    const QString id = conversation.slackChannel->id.value_or(QString());
    if (m_view && m_view->conversation().slackChannel->id == id)
        return;
    // The list opens on the page around the anchor when there is one.
    m_providers.notifier(tabChatSelectionProvider)->select(TabType::messages,
                                                           TabChatSelection{conversation, std::nullopt, anchorTs});
    delete m_view;
    m_empty->hide();
    m_view = new ChatChannelView(m_providers, TabType::messages, conversation, m_detail);
    m_detail->layout()->addWidget(m_view);
    m_view->show();
    m_sidebar->setSelectedId(id);
}

} // namespace quorin::chat_ui
