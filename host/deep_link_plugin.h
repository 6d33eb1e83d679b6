#pragma once

#include "engine/plugins/deep_links.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quorin::host {

// The running instance's stream of incoming links.
class DeepLinkPlugin final : public engine::DeepLinks {
public:
    Subscription listen(Handler handler) override;

    // The link in a later launch's arguments: the first one that is an absolute URL
    // with a scheme, exactly as it was given.
    static std::optional<QString> linkFromArguments(const QStringList &arguments);

    // Hands a later launch's arguments to the stream; arguments without a link deliver
    // nothing.
    void deliverArguments(const QStringList &arguments);
    void deliver(const QString &link);

private:
    std::vector<std::weak_ptr<Handler>> m_listeners;
};

} // namespace quorin::host
