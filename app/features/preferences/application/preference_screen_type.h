#pragma once

#include "app/core/tab_type.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin::preferences {

// The entries of the settings sidebar, in declaration order.
enum class PreferenceScreenType { general, integration, notification, home, mail, chat, calendar };

// The value name ("integration"): the id of the entry's page.
QString preferenceScreenName(PreferenceScreenType type);
std::optional<PreferenceScreenType> preferenceScreenFromName(const QString &name);
// "PreferenceScreenType.general"
QString toString(PreferenceScreenType type);
// The sidebar caption ("Integrations").
QString preferenceSidebarLabel(PreferenceScreenType type);
// The icon-font glyph before the caption.
char32_t preferenceSidebarGlyph(PreferenceScreenType type);

// The page a window opened without one starts on, from the tab on screen.
PreferenceScreenType initialScreenForTab(TabType tab);

// What decides which entries the sidebar lists.
struct ConnectedAccountKinds {
    bool loaded = false;
    bool calendar = false;
    bool mail = false;
    bool chat = false;
};
// The listed entries: every entry, less chat, mail and calendar without such an account
// (all three while the local preferences load).
QList<PreferenceScreenType> preferenceEntries(const ConnectedAccountKinds &accounts);

// The entry to show: the wanted one when listed, else the first.
int selectedEntryIndex(const QList<PreferenceScreenType> &entries, PreferenceScreenType wanted);

// The keyboard digit of the entry at `position`: "1" to "9" for 0 to 8, "0" for 9; none
// beyond.
std::optional<QChar> entryDigit(int position);
// The entry that the arrow keys reach from `selected` in a list of `count` entries (they
// wrap around).
int entryAbove(int selected, int count);
int entryBelow(int selected, int count);

} // namespace quorin::preferences
