/*
 * Builds the inbox's callbacks into the mail and chat functions as one shared object handed out by
 * a provider. Each callback keeps the address of the container and passes its arguments on when
 * called, so creating the provider fetches nothing.
 */
#include "app/features/inbox/application/inbox_feeds.h"

namespace quorin::inbox {

const state::Provider<std::shared_ptr<InboxFeeds>> inboxFeedsProvider{
    QStringLiteral("inboxFeedsProvider"), [](state::Ref &ref) {
        // The container outlives every controller that reads these.
        state::ProviderContainer *container = &ref.container();
        auto feeds = std::make_shared<InboxFeeds>();
        feeds->conversations = [container](QString userId) { return inboxConversations(*container, std::move(userId)); };
        feeds->mailPages = [container](MailInboxRequest request) { return fetchInboxMailPages(*container, std::move(request)); };
        feeds->chatMessages = [container](ChatInboxRequest request) {
            return fetchInboxChatPage(*container, std::move(request));
        };
        feeds->loadChatReferences = [container](QList<MessageChannelEntity> conversations, QList<MessageEntity> messages,
                                                bool realUser) {
            return loadInboxChatReferences(*container, std::move(conversations), std::move(messages), realUser);
        };
        // Read at each call instead of captured here, so the caller gets the cache the container
        // holds at that time.
        feeds->workspaceCache = [container]() { return container->read(chatWorkspaceCacheProvider); };
        return feeds;
    }};

} // namespace quorin::inbox
