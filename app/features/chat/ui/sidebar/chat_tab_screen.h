#pragma once

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/ui/sidebar/sidebar_options.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QLabel;

namespace quorin::chat_ui {

class ChatChannelView;
class ConversationSidebar;

// The messages tab: the conversations of every connected workspace on the left, the one
// chosen on the right.
class ChatTabScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatTabScreen(state::ProviderContainer &providers, QWidget *parent = nullptr);
    ~ChatTabScreen() override;

    ConversationSidebar *sidebar() const { return m_sidebar; }
    ChatChannelView *channelView() const;
    void openConversationById(const QString &conversationId);

private:
    void refresh();
    void select(const MessageChannelEntity &conversation, std::optional<QString> anchorTs = std::nullopt);
    // The message a tapped notification asks for: its conversation opens at it. A request
    // for a conversation not listed yet waits for the list.
    void takeRequestedMessage();
    // Opens the conversation after (`step` 1) or before (-1) the open one, the sections
    // following each other in a ring; with none open, Alt+Down opens the first.
    bool selectNeighbour(int step);
    // The tour's chat steps show the sample conversation, as soon as it is listed.
    void followTourStep();
    void openTourConversation();

    state::ProviderContainer &m_providers;
    std::weak_ptr<const bool> m_lifetime;
    QSet<QString> m_askedPictures;
    std::vector<state::ProviderSubscription> m_subscriptions;
    ConversationSidebar *m_sidebar;
    QWidget *m_detail;
    QLabel *m_empty;
    QPointer<ChatChannelView> m_view;
    std::optional<ValueNotifier<std::optional<NotificationRoute>>::Subscription> m_routeSubscription;
    std::optional<ValueNotifier<SidebarOptions>::Subscription> m_optionsSubscription;
    std::optional<ValueNotifier<bool>::Subscription> m_tutorialSubscription;
    std::optional<ValueNotifier<std::optional<bool>>::Subscription> m_loadingSubscription;
    std::optional<NotificationRoute> m_routeTaken;
    std::optional<ValueNotifier<std::optional<QString>>::Subscription> m_tourSubscription;
    bool m_tourConversationPending = false;
};

} // namespace quorin::chat_ui
