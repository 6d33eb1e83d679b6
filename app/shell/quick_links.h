#pragma once

// The user's quick links: bookmarks of web pages in the sidebar. The list is the user
// record's; the device-local preferences hold an older copy read only as a fallback.

#include "app/core/state/provider.h"
#include "app/features/auth/data/user_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {
struct LocalPrefEntity;
}

namespace quorin::shell {

// The link without "https://", "http://" and "www." wherever they occur.
QString shortQuickLink(const QString &link);
// The title when it is given and not empty, else the short link.
QString quickLinkLabel(const QuickLink &entry);
QString quickLinkText(const QuickLink &entry, const QString &key);

// The user record's list when it has one (an empty list included), else the local
// preferences' list, else none.
QList<QuickLink> quickLinksOf(const UserEntity &user, const LocalPrefEntity *prefs);
// Whether any chat, mail or calendar account of the preferences must be connected again.
bool accountNeedsReconnect(const LocalPrefEntity *prefs);

extern const state::Provider<QList<QuickLink>> quickLinksProvider;
extern const state::Provider<bool> accountNeedsReconnectProvider;

// ---- the sidebar's quick link area ----------------------------------------------------

// A 36-pixel button and its bottom margin.
double quickLinkSlotHeight(bool collapsed);
// The links that fit in `availableHeight`, one slot being kept for the last button.
int quickLinkSlots(double availableHeight, bool collapsed);
// What the last button of the area is: "more" when links are left over, else "add".
enum class QuickLinkMarker { more, add };
QuickLinkMarker quickLinkMarker(int linkCount, int slots);
// How many links the area itself shows.
int shownQuickLinkCount(int linkCount, int slots);

// The names items and lists go by, so a change of the entry or of the item and slot
// counts builds them anew.
QString quickLinkKey(const QuickLink &entry, int position);
QString quickLinkListKey(int itemCount, std::optional<int> slots = std::nullopt);

// `links` with the entry at `from` taken out and put back at `to`.
QList<QuickLink> movedQuickLinks(QList<QuickLink> links, int from, int to);
// A drag that ends where it started is a click: it opens the link under it.
bool dropOpensLink(std::optional<int> dragStart, int endPosition, bool itemIsLink);

// Stored links open only as web pages: whatever else a synced list holds ("file:",
// "javascript:", a custom scheme) is left alone.
bool isOpenableQuickLink(const QString &link);
// Opens a web page link in the system's browser; false when it is not one or nothing
// opened it.
bool openQuickLink(const QString &link);

// The list as the screens see it now.
QList<QuickLink> currentQuickLinks(state::ProviderContainer &providers);
// Stores `links` as the user record's list: a copy of the current user with only that
// field changed.
void storeQuickLinks(state::ProviderContainer &providers, QList<QuickLink> links);

} // namespace quorin::shell
