/*
 * Holds one process-wide set of base addresses and builds request URLs by appending paths to them.
 */
#include "app/features/auth/integrations/service_endpoints.h"

namespace quorin::integrations {

namespace {
ServiceEndpoints &endpointsStorage()
{
    static ServiceEndpoints endpoints;
    return endpoints;
}
} // namespace

const ServiceEndpoints &serviceEndpoints()
{
    return endpointsStorage();
}

void setServiceEndpoints(const ServiceEndpoints &endpoints)
{
    endpointsStorage() = endpoints;
}

QUrl endpointUrl(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = url.path();
    // Trailing slashes go first because the path brings its own: "/api/" with "/team.info" gives
    // "/api/team.info", not "/api//team.info".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

QUrl backendFunctionUrl(const QString &name)
{
    return endpointUrl(serviceEndpoints().backendProject, QStringLiteral("/functions/v1/") + name);
}

} // namespace quorin::integrations
