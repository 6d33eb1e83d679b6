#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QKeyEvent;

namespace quorin::ui {

// Logical keys with codes of our own table: characters are their lower-case code point,
// named keys lie above them and modifier keys above those, the generic modifiers highest
// (Meta > Alt > Shift > Control), so sorting by code, highest first, puts modifiers
// before the other keys.
enum class LogicalKey : quint64 {
    none = 0,
    space = 0x20,
    backspace = 0x100000008,
    tab = 0x100000009,
    enter = 0x10000000d,
    escape = 0x10000001b,
    deleteKey = 0x10000007f,
    arrowDown = 0x100000301,
    arrowLeft = 0x100000302,
    arrowRight = 0x100000303,
    arrowUp = 0x100000304,
    end = 0x100000305,
    home = 0x100000306,
    pageDown = 0x100000307,
    pageUp = 0x100000308,
    insert = 0x100000407,
    f1 = 0x100000801,
    f12 = 0x10000080c,
    controlLeft = 0x200000100,
    controlRight = 0x200000101,
    shiftLeft = 0x200000102,
    shiftRight = 0x200000103,
    altLeft = 0x200000104,
    altRight = 0x200000105,
    metaLeft = 0x200000106,
    metaRight = 0x200000107,
    control = 0x2000001f0,
    shift = 0x2000001f2,
    alt = 0x2000001f4,
    meta = 0x2000001f6,
};

using KeyList = QList<LogicalKey>;

inline size_t qHash(LogicalKey key, size_t seed = 0)
{
    return ::qHash(static_cast<quint64>(key), seed);
}

// A character key ('k', '1', ',', ...). Letters are folded to lower case.
LogicalKey characterKey(QChar character);
// A function key F1..F12.
LogicalKey functionKey(int number);

// The logical key of a Qt key event (left/right modifiers told apart by scan code where
// the platform gives one; Super counts as Meta), or none.
LogicalKey logicalKeyOf(const QKeyEvent &event);
LogicalKey logicalKeyFromQt(int qtKey, quint32 nativeScanCode = 0);

bool isModifierKey(LogicalKey key);

// "Ctrl", "⌘", "Esc", "→", "K", ...
QString keyLabel(LogicalKey key);
// Keys sorted by code, highest first, labelled and joined by spaces.
QString keyListText(const KeyList &keys);

} // namespace quorin::ui
