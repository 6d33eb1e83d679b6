/*
 * Shows one page at a time, chosen by the location and the signed-in flag. go() follows the
 * redirects to a final target, and show() builds that target's page, swaps it in and announces it.
 * A change of the flag sends the current location through go() again, while setPageBuilder() calls
 * show() directly.
 */
#include "app/root/app_router.h"

#include "app/core/errors.h"
#include "app/ui/route_placeholder.h"
#include "app/core/flags/app_flags.h"

#include <QLabel>
#include <QStackedLayout>
#include <QUrl>

#include <cstdio>

namespace quorin::root {

std::optional<QString> redirectForAuth(const QString &location, bool signedIn)
{
    const QString auth = QLatin1String(kAuthRoute);
    // Tested first, so a signed-out location that carries a token goes to the sign-in page too;
    // the token test below acts only on signed-in requests.
    if (!signedIn && location != auth)
        return auth;
    if (signedIn && location == auth)
        return QString::fromLatin1(kMainRoute);
    // An authorisation result that arrives as a location.
    if (location.contains(QLatin1String("access_token=")))
        return QString::fromLatin1(kMainRoute);
    return std::nullopt;
}

QWidget *makeRouteErrorPage(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("Error"), parent);
    label->setObjectName(QStringLiteral("routeError"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QList<AppRouter::Route> AppRouter::defaultRoutes()
{
    QList<Route> routes;
    const std::pair<const char *, const char *> table[] = {{kMainRoute, "main"}, {kAuthRoute, "auth"}};
    for (const auto &[path, name] : table) {
        const QString routePath = QString::fromLatin1(path);
        const QString routeName = QString::fromLatin1(name);
        routes.append(Route{routePath, routeName, [routePath, routeName](QWidget *parent) {
                                return ui::makeRoutePlaceholder(routePath, routeName, parent);
                            }});
    }
    return routes;
}

AppRouter::AppRouter(QList<Route> routes, ValueNotifier<bool> *signedIn, QWidget *parent)
    : QWidget(parent),
      m_routes(std::move(routes)),
      m_signedIn(signedIn ? signedIn : &signedInNotifier()),
      m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    QPointer<AppRouter> self(this);
    // m_location holds the target after redirects, so signing in at "/auth" leads to "/", whatever
    // location was asked for before.
    m_refresh = m_signedIn->listen([self] {
        if (self)
            self->go(self->m_location);
    });
    go(QString::fromLatin1(kMainRoute));
}

void AppRouter::stopFollowingSignIn()
{
    m_refresh.close();
}

void AppRouter::setPageBuilder(const QString &path, PageBuilder build)
{
    for (Route &route : m_routes) {
        if (route.path != path)
            continue;
        route.build = std::move(build);
        // go() would return early here because the location is unchanged, leaving the old
        // builder's page up.
        if (routeFor(m_location) == &route)
            show(m_location);
        return;
    }
}

const AppRouter::Route *AppRouter::routeFor(const QString &location) const
{
    // Only the path is compared, so "/auth?x=1" finds the "/auth" route.
    const QString path = QUrl(location).path();
    for (const Route &route : m_routes) {
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

void AppRouter::go(const QString &location)
{
    QString target = location;
    const bool signedIn = m_signedIn->value();
    int redirects = 0;
    // Signed out, "/" becomes "/auth" on the first pass and the second pass ends the loop.
    while (const std::optional<QString> next = redirectForAuth(target, signedIn)) {
        if (*next == target)
            break;
        if (++redirects > kMaxRedirects) {
            target.clear(); // too many: the error page
            break;
        }
        target = *next;
    }
    if (target == m_location && m_page)
        return;
    show(target);
}

namespace {
std::function<void(std::exception_ptr)> &buildErrorHandler()
{
    // One handler serves every router. The constructor already builds a page, so the handler must
    // be set earlier to receive that page's failure.
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}
} // namespace

void AppRouter::setBuildErrorHandler(std::function<void(std::exception_ptr)> handler)
{
    buildErrorHandler() = std::move(handler);
}

void AppRouter::show(const QString &location)
{
    const Route *route = location.isEmpty() ? nullptr : routeFor(location);
    QWidget *next = nullptr;
    try {
        next = route && route->build ? route->build(this) : makeRouteErrorPage(this);
    } catch (...) {
        if (buildErrorHandler())
            buildErrorHandler()(std::current_exception());
        else
            std::fprintf(stderr, "Quorin: a page failed to build: %s\n",
                         qPrintable(describeException(std::current_exception())));
    }
    // Reached with null after a builder threw or returned nothing; a blank page takes the place.
    if (!next)
        next = new QWidget(this);
    QWidget *previous = m_page;
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    m_page = next;
    m_location = location;
    m_routeName = route ? route->name : QString();
    if (previous) {
        m_stack->removeWidget(previous);
        previous->hide();
        // Deletion waits for the event loop, since the old page's own code may have started this
        // navigation and still be running.
        previous->deleteLater();
    }
    // Emitted last, so listeners that query the router see the new page, location and name.
    Q_EMIT locationChanged(m_location, m_routeName);
}

} // namespace quorin::root
