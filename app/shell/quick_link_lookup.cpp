/*
 * Learns a page's title and icon address by downloading the page and reading its HTML. Each lookup
 * is a coroutine that sends its own request, parses the answer on a worker thread and resumes with
 * the result. Both parsing functions share one size-limited tree walk that hands elements to a
 * visitor, and they need no network themselves. A failed page fetch reaches the caller as an
 * exception, while a page that names nothing useful gives an empty result or, for icons, a try at
 * the usual address.
 */
#include "app/shell/quick_link_lookup.h"

#include "app/core/backend/backend_http.h"
#include "app/core/http_client_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "app/core/html/bounded_html.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <functional>

namespace quorin::shell {

namespace {

// Applies to one request, not to a whole lookup: bestIcon may send two in a row.
constexpr int kLookupTimeoutMs = 10'000;
// A declared "any" size or a vector picture outranks every fixed size.
constexpr int kScalableScore = 100'000;
constexpr qsizetype kMaxPageBytes = 1024 * 1024;

// A missing attribute gives a null string, which also counts as empty, so callers need one check
// for both.
QString attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&element.attributes, name);
    return found ? QString::fromUtf8(found->value) : QString();
}

// Joins the text directly under the element; text inside nested elements is left out.
QString textOf(const GumboElement &element)
{
    QString text;
    for (unsigned i = 0; i < element.children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
            text += QString::fromUtf8(child->v.text.text);
    }
    return text;
}

QString collapsedWhitespace(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}

// Parses the start of `html` (what a page says of itself stands near its top) and hands
// every element to `visit`.
void walkPage(const QByteArray &html, const std::function<void(const GumboElement &)> &visit)
{
    const html::BoundedHtml parsed(html, kMaxPageBytes);
    html::walkTree(parsed.root(), [&visit](const GumboNode *node) {
        // GumboNode keeps its payload in a union, so `v.element` may be read only after this
        // check.
        if (!html::isElement(node))
            return false;
        visit(node->v.element);
        return true;
    });
}

// Scores by the longest side declared: "16x16 32x32" gives 32 and "48x16" gives 48. The start
// value of -1 means that no size was found, and only then do the type and the file ending count,
// so a vector picture declared as "32x32" scores 32. With no hint at all the score is 0, which
// still keeps the icon as a candidate.
int iconScore(const GumboElement &link, const QUrl &href)
{
    const QString sizes = attribute(link, "sizes").toLower();
    if (sizes.contains(QLatin1String("any")))
        return kScalableScore;
    int best = -1;
    static const QRegularExpression size(QStringLiteral("(\\d+)x(\\d+)"));
    for (auto match = size.globalMatch(sizes); match.hasNext();) {
        const auto found = match.next();
        best = std::max({best, found.captured(1).toInt(), found.captured(2).toInt()});
    }
    if (best >= 0)
        return best;
    const bool vector = attribute(link, "type").toLower() == QLatin1String("image/svg+xml")
        || href.path().endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    return vector ? kScalableScore : 0;
}

} // namespace

// Collects both titles in one walk, since the "og:title" may come after the <title>. For each, the
// first text that is not blank wins; a blank one leaves the place open for a later element.
std::optional<QString> pageTitleOf(const QByteArray &html)
{
    std::optional<QString> ogTitle;
    std::optional<QString> title;
    walkPage(html, [&](const GumboElement &element) {
        if (element.tag == GUMBO_TAG_META && !ogTitle
            && attribute(element, "property").compare(QLatin1String("og:title"), Qt::CaseInsensitive) == 0) {
            const QString content = collapsedWhitespace(attribute(element, "content"));
            if (!content.isEmpty())
                ogTitle = content;
        } else if (element.tag == GUMBO_TAG_TITLE && !title) {
            const QString text = collapsedWhitespace(textOf(element));
            if (!text.isEmpty())
                title = text;
        }
    });
    return ogTitle ? ogTitle : title;
}

QList<QUrl> pageIconsOf(const QByteArray &html, const QUrl &page)
{
    struct Candidate {
        QUrl url;
        int score;
    };
    QList<Candidate> candidates;
    walkPage(html, [&](const GumboElement &element) {
        if (element.tag != GUMBO_TAG_LINK)
            return;
        // Splitting into words lets "shortcut icon" match through "icon", while "mask-icon" stays
        // a different word and is skipped.
        const QStringList rel = attribute(element, "rel").toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!rel.contains(QLatin1String("icon")) && !rel.contains(QLatin1String("apple-touch-icon")))
            return;
        const QString href = attribute(element, "href").trimmed();
        if (href.isEmpty())
            return;
        const QUrl url = page.resolved(QUrl(href));
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            return;
        candidates.append({url, iconScore(element, url)});
    });
    // Stable: equal scores keep the page's order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    QList<QUrl> icons;
    for (const Candidate &candidate : std::as_const(candidates))
        icons.append(candidate.url);
    return icons;
}

// `m_owner` is passed on while `m_client` is being initialised, so it must stay declared before
// it.
PageLookups::PageLookups(std::optional<QNetworkProxy> proxy)
    : m_owner(std::make_unique<QObject>()), m_client(AppHttpClientFactory::instance().create(m_owner.get()))
{
    if (proxy)
        m_client->setProxy(*proxy);
}

PageLookups::~PageLookups() = default;

// Runs as a coroutine of this object and uses `m_client`, so the object must live until the
// request ends; the editor's runLookup holds a shared pointer for that.
QCoro::Task<QByteArray> PageLookups::fetch(QUrl url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,image/*;q=0.8,*/*;q=0.5");
    auto sending = backend::detail::send(m_client, "GET", request, {}, kLookupTimeoutMs);
    const backend::detail::HttpResponse response = co_await sending;
    QByteArray body = response.body;
    co_return body;
}

QCoro::Task<std::optional<QString>> PageLookups::pageTitle(QUrl page)
{
    auto fetching = fetch(page);
    const QByteArray html = co_await fetching;
    // A page may be large: read it on a worker, not on the UI thread.
    QFuture<std::optional<QString>> reading = QtConcurrent::run([html] { return pageTitleOf(html); });
    co_return co_await reading;
}

// A failed fetch of the page itself throws to the caller, but a failed try for "/favicon.ico" is
// caught and means no icon. An icon named by the page is returned without being fetched.
QCoro::Task<std::optional<QString>> PageLookups::bestIcon(QUrl page)
{
    auto fetching = fetch(page);
    const QByteArray html = co_await fetching;
    // The lambda captures copies, so the worker shares no variable with the coroutine's frame.
    QFuture<QList<QUrl>> reading = QtConcurrent::run([html, page] { return pageIconsOf(html, page); });
    const QList<QUrl> icons = co_await reading;
    if (!icons.isEmpty())
        co_return icons.first().toString();
    QUrl fallback = page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    fallback.setPath(QStringLiteral("/favicon.ico"));
    try {
        auto probing = fetch(fallback);
        const QByteArray icon = co_await probing;
        if (!icon.isEmpty())
            co_return fallback.toString();
    } catch (...) {
        // No icon at the usual place either.
    }
    co_return std::nullopt;
}

const state::Provider<std::shared_ptr<QuickLinkLookups>> quickLinkLookupsProvider{
    "quickLinkLookupsProvider", [](state::Ref &) -> std::shared_ptr<QuickLinkLookups> {
        return std::make_shared<PageLookups>();
    }};

} // namespace quorin::shell
