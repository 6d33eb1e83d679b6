#pragma once

#include "app/core/startup/app_module.h"
#include "app/core/state/value_notifier.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QStackedLayout;

namespace quorin::root {

using startup::kAuthRoute;
using startup::kMainRoute;
inline constexpr int kMaxRedirects = 5;

// Where the signed-in state sends a requested location, or none to stay.
std::optional<QString> redirectForAuth(const QString &location, bool signedIn);

// The application's router: named routes over one content area, the redirect by the
// signed-in flag, evaluated again whenever the flag changes. Pages replace each other
// without a transition.
class AppRouter : public QWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<QWidget *(QWidget *parent)>;
    struct Route {
        QString path;
        QString name;
        PageBuilder build;
    };

    // "/" ("main") and "/auth" ("auth"), each a placeholder page naming its route until
    // its screen replaces it through setPageBuilder().
    static QList<Route> defaultRoutes();

    explicit AppRouter(QList<Route> routes = defaultRoutes(), ValueNotifier<bool> *signedIn = nullptr,
                       QWidget *parent = nullptr);

    // Where a page builder's exception goes; the route then shows an empty page. Until
    // one is set the exception is printed.
    static void setBuildErrorHandler(std::function<void(std::exception_ptr)> handler);

    // Replaces the page of a route; the current page is rebuilt when it is that route.
    void setPageBuilder(const QString &path, PageBuilder build);

    // Goes to `location` after the redirects; an unknown location shows the error page.
    void go(const QString &location);
    // The page stays as it is whatever the signed-in flag does from now on (a replaced
    // App's router: its container is on its way out).
    void stopFollowingSignIn();

    QString location() const { return m_location; }
    // The route's name, or empty on the error page.
    QString routeName() const { return m_routeName; }
    QWidget *page() const { return m_page; }

Q_SIGNALS:
    void locationChanged(const QString &location, const QString &routeName);

private:
    void show(const QString &location);
    const Route *routeFor(const QString &location) const;

    QList<Route> m_routes;
    ValueNotifier<bool> *m_signedIn;
    ValueNotifier<bool>::Subscription m_refresh;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_page;
    QString m_location;
    QString m_routeName;
};

// The page of an unknown location.
QWidget *makeRouteErrorPage(QWidget *parent);

} // namespace quorin::root
