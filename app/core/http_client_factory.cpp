#include "app/core/http_client_factory.h"

#include <QNetworkAccessManager>

#include <atomic>

namespace quorin {

namespace {
std::atomic_bool installed{false};
}

AppHttpClientFactory &AppHttpClientFactory::instance()
{
    static AppHttpClientFactory factory;
    return factory;
}

void AppHttpClientFactory::install()
{
    instance();
    installed = true;
}

bool AppHttpClientFactory::isInstalled()
{
    return installed;
}

QNetworkAccessManager *AppHttpClientFactory::create(QObject *parent) const
{
    // Qt keeps its own bound on connections per host; it is not configurable in the
    // Qt of this platform, so the client takes the default.
    auto *client = new QNetworkAccessManager(parent);
    client->setTransferTimeout(m_transferTimeoutMs);
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return client;
}

} // namespace quorin
