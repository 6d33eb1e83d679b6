#include "app/features/preferences/application/preference_screen_type.h"

#include <array>

namespace quorin::preferences {

namespace {

struct ScreenRow {
    PreferenceScreenType type;
    const char *name;
    const char *label;
    char32_t glyph;
};

constexpr std::array<ScreenRow, 7> kScreens{{
    {PreferenceScreenType::general, "general", "General", 0xE8AB},
    {PreferenceScreenType::integration, "integration", "Integrations", 0xE86A},
    {PreferenceScreenType::notification, "notification", "Notifications", 0xE888},
    {PreferenceScreenType::home, "home", "Home", 0xE853},
    {PreferenceScreenType::mail, "mail", "Mail", 0xE859},
    {PreferenceScreenType::chat, "chat", "Chat", 0xE81B},
    {PreferenceScreenType::calendar, "calendar", "Calendar", 0xE80E},
}};

const ScreenRow &rowOf(PreferenceScreenType type)
{
    return kScreens[static_cast<std::size_t>(type)];
}

} // namespace

QString preferenceScreenName(PreferenceScreenType type)
{
    return QString::fromLatin1(rowOf(type).name);
}

std::optional<PreferenceScreenType> preferenceScreenFromName(const QString &name)
{
    for (const ScreenRow &row : kScreens) {
        if (name == QLatin1String(row.name))
            return row.type;
    }
    return std::nullopt;
}

QString toString(PreferenceScreenType type)
{
    return QStringLiteral("PreferenceScreenType.") + preferenceScreenName(type);
}

QString preferenceSidebarLabel(PreferenceScreenType type)
{
    return QString::fromLatin1(rowOf(type).label);
}

char32_t preferenceSidebarGlyph(PreferenceScreenType type)
{
    return rowOf(type).glyph;
}

PreferenceScreenType initialScreenForTab(TabType tab)
{
    switch (tab) {
    case TabType::messages: return PreferenceScreenType::chat;
    case TabType::mail: return PreferenceScreenType::mail;
    case TabType::calendar: return PreferenceScreenType::calendar;
    case TabType::task: return PreferenceScreenType::general;
    case TabType::home:
    case TabType::inbox:
    case TabType::global: break;
    }
    return PreferenceScreenType::home;
}

QList<PreferenceScreenType> preferenceEntries(const ConnectedAccountKinds &accounts)
{
    QList<PreferenceScreenType> entries;
    for (const ScreenRow &row : kScreens) {
        const bool kept = (row.type != PreferenceScreenType::chat || (accounts.loaded && accounts.chat))
                          && (row.type != PreferenceScreenType::mail || (accounts.loaded && accounts.mail))
                          && (row.type != PreferenceScreenType::calendar || (accounts.loaded && accounts.calendar));
        if (kept)
            entries.append(row.type);
    }
    return entries;
}

int selectedEntryIndex(const QList<PreferenceScreenType> &entries, PreferenceScreenType wanted)
{
    const qsizetype at = entries.indexOf(wanted);
    return at < 0 ? 0 : int(at);
}

std::optional<QChar> entryDigit(int position)
{
    if (position < 0 || position > 9)
        return std::nullopt;
    return position == 9 ? QChar(u'0') : QChar(char16_t(u'1' + position));
}

int entryAbove(int selected, int count)
{
    return count <= 0 ? 0 : (selected <= 0 ? count - 1 : selected - 1);
}

int entryBelow(int selected, int count)
{
    return count <= 0 ? 0 : (selected >= count - 1 ? 0 : selected + 1);
}

} // namespace quorin::preferences
