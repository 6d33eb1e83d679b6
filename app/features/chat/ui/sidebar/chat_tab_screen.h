#pragma once

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QPointer>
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
    void select(const MessageChannelEntity &conversation);
    // Opens the conversation `step` rows below (above, when negative) the open one.
    bool selectNeighbour(int step);

    state::ProviderContainer &m_providers;
    std::weak_ptr<const bool> m_lifetime;
    std::vector<state::ProviderSubscription> m_subscriptions;
    ConversationSidebar *m_sidebar;
    QWidget *m_detail;
    QLabel *m_empty;
    QPointer<ChatChannelView> m_view;
};

} // namespace quorin::chat_ui
