#include "host/deep_link_plugin.h"

#include "host/common/hand_over.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDeepLinks, "quorin.host.links", QtInfoMsg)

namespace quorin::host {

DeepLinkPlugin::Subscription DeepLinkPlugin::listen(Handler handler)
{
    auto subscription = std::make_shared<Handler>(std::move(handler));
    m_listeners.push_back(subscription);
    return subscription;
}

std::optional<QString> DeepLinkPlugin::linkFromArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (handover::isLink(argument.toStdString()))
            return argument;
    }
    return std::nullopt;
}

void DeepLinkPlugin::deliverArguments(const QStringList &arguments)
{
    if (const std::optional<QString> link = linkFromArguments(arguments))
        deliver(*link);
    else
        qCDebug(lcDeepLinks, "hand-over without a link (%lld arguments)", qlonglong(arguments.size()));
}

void DeepLinkPlugin::deliver(const QString &link)
{
    // Over a snapshot: a listener may subscribe or unsubscribe while it runs.
    std::erase_if(m_listeners, [](const std::weak_ptr<Handler> &listener) { return listener.expired(); });
    std::vector<std::shared_ptr<Handler>> snapshot;
    for (const auto &listener : m_listeners) {
        if (auto handler = listener.lock())
            snapshot.push_back(std::move(handler));
    }
    for (const auto &handler : snapshot)
        (*handler)(link);
}

} // namespace quorin::host
