#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorin::ui {

class RootHost;
class OverlayWatcher;

// One entry of the root's route stack: a page ("/" and "/auth"), a dialog or a popup.
// Every route covers the whole root; the topmost route is offered keys first.
class Route : public QWidget {
    Q_OBJECT
public:
    explicit Route(QWidget *parent = nullptr);
    ~Route() override;

    // Puts `page` into the route, filling it. The route owns it.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    // Closes this route with `result` (an invalid QVariant means "no value"). Pages
    // above it are not touched; closing twice does nothing.
    void close(const QVariant &result = {});
    bool isClosed() const { return m_closed; }
    QVariant result() const { return m_result; }

    // A route with an exit transition fades out over `ms` after it closed; it takes no
    // input while it fades.
    void setExitTransition(int ms) { m_exitMs = ms; }

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

Q_SIGNALS:
    void closed(const QVariant &result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_page;
    QVariant m_result;
    QString m_name;
    bool m_closed = false;
    int m_exitMs = 0;
};

// Waits until `route` closes and gives the value it was closed with.
QCoro::Task<QVariant> routeResult(QPointer<Route> route);

// How the root lays out one overlay entry.
struct OverlayPlacement {
    // The entry covers the whole root and is resized with it; only its shown children
    // take clicks, the rest falls through to the routes below.
    bool fill = false;
    // Lays the entry out again; runs when it is added, when the root is resized and when
    // the followed widget moves.
    std::function<void()> place;
    // The entry follows this widget: `place` runs whenever it moves or is resized within
    // the root (its own move or any of its parents'), and the entry is hidden while the
    // widget is not shown.
    QPointer<QWidget> follow;
};

// The root of the interface: the route stack and, above every route, the overlay layer
// (tooltips, snacks, keyed overlays). Overlay entries are children of the root kept
// above the routes, so they never become top-level windows.
class RootHost : public QWidget {
    Q_OBJECT
public:
    explicit RootHost(QWidget *parent = nullptr);
    ~RootHost() override;

    // Pushes `route` on top (the root takes ownership) and returns it.
    Route *push(Route *route);
    // Wraps `page` in a route and pushes it.
    Route *pushPage(QWidget *page, const QString &name = {});
    // Closes the top route with `result`; false when only the first route remains (or
    // none), which is never popped by this call.
    bool pop(const QVariant &result = {});
    // Closes routes from the top while `keep` answers false for the top one.
    void popUntil(const std::function<bool(Route *)> &keep);
    QList<Route *> routes() const;
    Route *topRoute() const;
    // The route that holds `widget`, or none when it lies outside every route.
    Route *routeOf(const QWidget *widget) const;

    // Adds a floating entry to the overlay layer, above every route and earlier entry.
    void addOverlay(QWidget *entry, OverlayPlacement placement = {});
    void removeOverlay(QWidget *entry);
    QList<QWidget *> overlays() const;

    // Repaints every widget (after a theme change).
    void repaintAll();
    // Covers the root with a picture of its present look and fades it out over `ms`, so
    // a change made right after this call blends in. A fade already running is taken
    // into the picture.
    void crossFade(int ms);
    // The picture of a running cross-fade, for tests; none when no fade runs.
    QWidget *crossFadeCover() const { return m_crossFade; }

Q_SIGNALS:
    void routesChanged();
    // The route that became the top route again after the route above it closed.
    void routeRevealed(Route *route);
    void resized(QSize size);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    // Tab and Shift+Tab: see the definition.
    bool focusNextPrevChild(bool next) override;

private:
    void onRouteClosed(Route *route);
    void restack();

    QList<QPointer<Route>> m_routes;
    QList<QPointer<QWidget>> m_overlays;
    QList<QPointer<OverlayWatcher>> m_watchers;
    QPointer<QWidget> m_crossFade;
    bool m_destroying = false;
};

bool isFirstRoute(const Route *route);

} // namespace quorin::ui
