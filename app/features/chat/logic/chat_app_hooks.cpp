#include "app/features/chat/logic/chat_app_hooks.h"

namespace quorin {

const state::Provider<std::shared_ptr<ChatAppHooks>> chatAppHooksProvider{
    QStringLiteral("chatAppHooksProvider"), [](state::Ref &) { return std::make_shared<ChatAppHooks>(); }};

QStringList withFrequentEmoji(const QStringList &ids, const QString &name)
{
    QStringList next{name};
    for (const QString &id : ids) {
        if (next.size() == kFrequentEmojiLimit)
            break;
        if (id != name)
            next << id;
    }
    return next;
}

void noteFrequentEmoji(state::ProviderContainer &container, const QString &name)
{
    if (name.isEmpty())
        return;
    const std::shared_ptr<ChatAppHooks> hooks = container.read(chatAppHooksProvider);
    const QStringList next = withFrequentEmoji(hooks->frequentEmojiIds.value(), name);
    hooks->frequentEmojiIds.setValue(next);
    if (hooks->storeFrequentEmoji)
        hooks->storeFrequentEmoji(next);
}

} // namespace quorin
