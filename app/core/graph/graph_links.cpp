/*
 * Reduces an absolute link to the path and query below a given root, or gives nothing if it points
 * elsewhere.
 */
#include "app/core/graph/graph_links.h"

namespace quorin {

std::optional<QString> graphRelativeLink(const QString &link, const QUrl &root)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != root.scheme() || url.host() != root.host()
        || url.port(root.scheme() == QLatin1String("https") ? 443 : 80)
               != root.port(root.scheme() == QLatin1String("https") ? 443 : 80)
        || !url.userInfo().isEmpty() || url.hasFragment())
        return std::nullopt;
    QString rootPath = root.path(QUrl::FullyEncoded);
    while (rootPath.endsWith(QLatin1Char('/')))
        rootPath.chop(1);
    const QString path = url.path(QUrl::FullyEncoded);
    // The added slash makes the match end at a segment: root path "/v1" does not accept "/v10/a".
    if (!path.startsWith(rootPath + QLatin1Char('/')))
        return std::nullopt;
    const QString below = path.mid(rootPath.size());
    for (const QString &segment : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Decoding also catches dot segments written as "%2E%2E".
        const QString decoded = QUrl::fromPercentEncoding(segment.toLatin1());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return std::nullopt;
    }
    return url.hasQuery() ? below + QLatin1Char('?') + url.query(QUrl::FullyEncoded) : below;
}

} // namespace quorin
