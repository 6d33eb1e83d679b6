/*
 * Decides which quick links the user has, how they are labelled and laid out in the sidebar, and
 * how they are opened, moved and stored. Reading prefers the user record and falls back to the
 * local preferences, both in the watching provider and in the one-time read used by editors.
 * Writing goes to the user record alone, so the first store also ends the fallback. The layout
 * functions are plain arithmetic on counts and heights and keep no state.
 */
#include "app/shell/quick_links.h"

#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/sign_in_dialog.h"

#include <QUrl>

#include <cmath>

namespace quorin::shell {

namespace {

bool anyNeedsReAuth(const std::optional<QList<OAuthEntity>> &accounts)
{
    if (!accounts)
        return false;
    return std::any_of(accounts->begin(), accounts->end(),
                       [](const OAuthEntity &account) { return account.needReAuth.value_or(false); });
}

// Keeps an absent value distinct from an empty one inside a key.
QString printed(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

QString shortQuickLink(const QString &link)
{
    QString text = link;
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("http://"));
    text.remove(QStringLiteral("www."));
    return text;
}

// A missing key and a key without a value both give an empty string.
QString quickLinkText(const QuickLink &entry, const QString &key)
{
    return entry.value(key).value_or(QString());
}

QString quickLinkLabel(const QuickLink &entry)
{
    const QString title = quickLinkText(entry, QStringLiteral("title"));
    return title.isEmpty() ? shortQuickLink(quickLinkText(entry, QStringLiteral("link"))) : title;
}

QList<QuickLink> quickLinksOf(const UserEntity &user, const LocalPrefEntity *prefs)
{
    if (user.quickLinks)
        return *user.quickLinks;
    if (prefs && prefs->quickLinks)
        return *prefs->quickLinks;
    return {};
}

// Absent preferences, account lists and flags all count as no need to reconnect.
bool accountNeedsReconnect(const LocalPrefEntity *prefs)
{
    if (!prefs)
        return false;
    return anyNeedsReAuth(prefs->messengerOAuths) || anyNeedsReAuth(prefs->mailOAuths)
        || anyNeedsReAuth(prefs->calendarOAuths);
}

// `watch` makes the list follow changes of the user and of the preferences, unlike the single
// `read` in currentQuickLinks.
const state::Provider<QList<QuickLink>> quickLinksProvider{"quickLinksProvider", [](state::Ref &ref) {
    const UserEntity user = ref.watch(authControllerProvider);
    const state::AsyncValue<LocalPrefEntity> prefs = ref.watch(localPrefControllerProvider);
    return quickLinksOf(user, prefs.valueOrNull());
}};

const state::Provider<bool> accountNeedsReconnectProvider{"accountNeedsReconnectProvider", [](state::Ref &ref) {
    const state::AsyncValue<LocalPrefEntity> prefs = ref.watch(localPrefControllerProvider);
    return accountNeedsReconnect(prefs.valueOrNull());
}};

// With a button of 36, the margin is 8 when collapsed and 4 otherwise.
double quickLinkSlotHeight(bool collapsed)
{
    return collapsed ? 44 : 40;
}

// A height of 210 with slots of 40 holds 5 whole slots, less one for the last button: 4 links. A
// height of 30 would give -1, which is raised to 0.
int quickLinkSlots(double availableHeight, bool collapsed)
{
    const int slots = int(std::floor(availableHeight / quickLinkSlotHeight(collapsed))) - 1;
    return std::max(slots, 0);
}

// Equal counts still give "add": 4 links in 4 slots are all shown, and a fifth turns the button
// into "more".
QuickLinkMarker quickLinkMarker(int linkCount, int slots)
{
    return linkCount > slots ? QuickLinkMarker::more : QuickLinkMarker::add;
}

int shownQuickLinkCount(int linkCount, int slots)
{
    return std::min(linkCount, slots);
}

QString quickLinkKey(const QuickLink &entry, int position)
{
    return QStringLiteral("quick_link_key_%1_%2_%3_%4")
        .arg(printed(entry.value(QStringLiteral("link"))), printed(entry.value(QStringLiteral("title"))),
             printed(entry.value(QStringLiteral("favicon"))))
        .arg(position);
}

QString quickLinkListKey(int itemCount, std::optional<int> slots)
{
    QString key = QStringLiteral("quick_link_side_bar_list_view:") + QString::number(itemCount);
    if (slots)
        key += QLatin1Char('_') + QString::number(*slots);
    return key;
}

// `to` is a position in the list after the entry was taken out: moving 0 to 2 in [A, B, C] gives
// [B, C, A]. A target outside the list is clamped to its ends, while a bad `from` returns the list
// unchanged.
QList<QuickLink> movedQuickLinks(QList<QuickLink> links, int from, int to)
{
    if (from < 0 || from >= links.size())
        return links;
    const QuickLink entry = links.takeAt(from);
    links.insert(std::clamp<qsizetype>(to, 0, links.size()), entry);
    return links;
}

bool dropOpensLink(std::optional<int> dragStart, int endPosition, bool itemIsLink)
{
    return dragStart && *dragStart == endPosition && itemIsLink;
}

// The host check refuses text such as "https:page", which has a web scheme but names no host.
bool isOpenableQuickLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool openQuickLink(const QString &link)
{
    if (!isOpenableQuickLink(link))
        return false;
    // Trimmed and parsed exactly as in the check, so the address opened is the one that was
    // checked.
    return launchUrl(QUrl(link.trimmed(), QUrl::StrictMode));
}

QList<QuickLink> currentQuickLinks(state::ProviderContainer &providers)
{
    const UserEntity user = providers.read(authControllerProvider);
    const state::AsyncValue<LocalPrefEntity> prefs = providers.read(localPrefControllerProvider);
    return quickLinksOf(user, prefs.valueOrNull());
}

// Starts from the current user so that the other fields survive. A list that came from the
// preferences is written to the user record here, and even an empty one then hides the older copy.
void storeQuickLinks(state::ProviderContainer &providers, QList<QuickLink> links)
{
    const std::shared_ptr<AuthController> auth = providers.notifier(authControllerProvider);
    UserEntity user = providers.read(authControllerProvider);
    user.quickLinks = std::move(links);
    auth->updateUser(std::move(user));
}

} // namespace quorin::shell
