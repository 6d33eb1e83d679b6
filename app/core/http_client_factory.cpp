#include "app/core/http_client_factory.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>

namespace quorin {

namespace {
std::atomic_bool installed{false};

// Qt's own "no less safe" policy follows a 307/308 to any host and sends the original
// headers (Authorization, Cookie, API keys, a forced Host) and the body along. A request
// that carries a body or any header beyond a few harmless ones may only be redirected
// within its own origin; anything else follows redirects as before.
class AppNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *outgoingData) override
    {
        if (!carriesCredentials(original, outgoingData))
            return QNetworkAccessManager::createRequest(op, original, outgoingData);
        QNetworkRequest request(original);
        const QVariant chosen = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
        if (!chosen.isValid() || chosen.toInt() != QNetworkRequest::ManualRedirectPolicy)
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
};

} // namespace

bool carriesCredentials(const QNetworkRequest &request, const QIODevice *outgoingData)
{
    // Headers that say only how to answer. Every other header, whatever its name
    // ("X-Goog-Api-Key", "apikey", a service's own token header), counts as a credential.
    static const QList<QByteArray> harmless{"accept", "accept-encoding", "accept-language", "cache-control",
                                            "content-language", "content-length", "content-type", "if-modified-since",
                                            "if-none-match", "pragma", "range", "user-agent"};
    for (const QByteArray &header : request.rawHeaderList()) {
        if (!harmless.contains(header.toLower()))
            return true;
    }
    return outgoingData && (outgoingData->isSequential() || outgoingData->size() > 0);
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
    auto *client = new AppNetworkAccessManager(parent);
    client->setTransferTimeout(m_transferTimeoutMs);
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return client;
}

bool isRefusedRedirect(const QNetworkReply &reply)
{
    return reply.error() == QNetworkReply::InsecureRedirectError;
}

} // namespace quorin
