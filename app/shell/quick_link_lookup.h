#pragma once

// What the quick link editor learns about a page: its title and the address of its icon.

#include "app/core/state/provider.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quorin::shell {

// The page's title: the "og:title" meta property, else the <title> text; none when the
// page has neither.
std::optional<QString> pageTitleOf(const QByteArray &html);
// The icons the page names (<link rel="icon">, "shortcut icon", "apple-touch-icon"),
// resolved against `page`, best first: the largest declared size, a scalable picture
// before a fixed size when none is declared.
QList<QUrl> pageIconsOf(const QByteArray &html, const QUrl &page);

class QuickLinkLookups {
public:
    virtual ~QuickLinkLookups() = default;
    // Each throws when the page cannot be fetched.
    virtual QCoro::Task<std::optional<QString>> pageTitle(QUrl page) = 0;
    // The page's best icon, else "/favicon.ico" of its host when that answers; none when
    // neither exists.
    virtual QCoro::Task<std::optional<QString>> bestIcon(QUrl page) = 0;
};

// The lookups over the app's HTTP client: one GET of the page (and of "/favicon.ico" when
// the page names no icon), bounded in time, without credentials.
class PageLookups : public QuickLinkLookups {
public:
    // `proxy` is for tests that serve made-up hosts from a loopback peer.
    explicit PageLookups(std::optional<QNetworkProxy> proxy = std::nullopt);
    ~PageLookups() override;

    QCoro::Task<std::optional<QString>> pageTitle(QUrl page) override;
    QCoro::Task<std::optional<QString>> bestIcon(QUrl page) override;

private:
    QCoro::Task<QByteArray> fetch(QUrl url);

    std::unique_ptr<QObject> m_owner;
    QNetworkAccessManager *m_client;
};

extern const state::Provider<std::shared_ptr<QuickLinkLookups>> quickLinkLookupsProvider;

} // namespace quorin::shell
