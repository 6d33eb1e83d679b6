#pragma once

// What the chat views need of other features: the device's preferences (the frequently
// used emoji, the navigation payload of "Open in chat tab"), the time-saved record of a
// switch to the chat service and the usage events. The program fills the hooks once per
// container; until then the list is empty and the hooks do nothing.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

namespace quorin {

struct ChatAppHooks {
    // The emoji the person reacted with lately, most recent first.
    ValueNotifier<QStringList> frequentEmojiIds;
    std::function<void(QStringList)> storeFrequentEmoji;
    std::function<void(QMap<QString, QString>)> storeNotificationPayload;
    std::function<void(QString teamId)> recordMessageUserAction;
    std::function<void(QString event)> trackEvent;
};

// "chatAppHooksProvider": the hooks of one container.
extern const state::Provider<std::shared_ptr<ChatAppHooks>> chatAppHooksProvider;

// The most emoji the frequently used list holds.
inline constexpr qsizetype kFrequentEmojiLimit = 27;

// `ids` after a reaction with `name`: the name first, its earlier copies gone, at most
// the first 27.
QStringList withFrequentEmoji(const QStringList &ids, const QString &name);

// Puts `name` first in the container's list and keeps the new list.
void noteFrequentEmoji(state::ProviderContainer &container, const QString &name);

} // namespace quorin
