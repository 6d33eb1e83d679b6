#include "app/ui/logical_key.h"

#include <QKeyEvent>

#include <algorithm>

namespace quorin::ui {

namespace {

constexpr quint64 kFunctionBase = 0x100000800;

// X11 key codes of the right-hand modifiers; the offscreen platform gives 0 and so
// reports the left-hand keys.
constexpr quint32 kScanShiftRight = 62;
constexpr quint32 kScanControlRight = 105;
constexpr quint32 kScanAltRight = 108;
constexpr quint32 kScanMetaRight = 134;

} // namespace

LogicalKey characterKey(QChar character)
{
    return static_cast<LogicalKey>(character.toLower().unicode());
}

LogicalKey functionKey(int number)
{
    return static_cast<LogicalKey>(kFunctionBase + static_cast<quint64>(number));
}

LogicalKey logicalKeyFromQt(int qtKey, quint32 scan)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return LogicalKey::backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return LogicalKey::tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return LogicalKey::enter;
    case Qt::Key_Escape: return LogicalKey::escape;
    case Qt::Key_Delete: return LogicalKey::deleteKey;
    case Qt::Key_Down: return LogicalKey::arrowDown;
    case Qt::Key_Left: return LogicalKey::arrowLeft;
    case Qt::Key_Right: return LogicalKey::arrowRight;
    case Qt::Key_Up: return LogicalKey::arrowUp;
    case Qt::Key_End: return LogicalKey::end;
    case Qt::Key_Home: return LogicalKey::home;
    case Qt::Key_PageDown: return LogicalKey::pageDown;
    case Qt::Key_PageUp: return LogicalKey::pageUp;
    case Qt::Key_Insert: return LogicalKey::insert;
    case Qt::Key_Space: return LogicalKey::space;
    case Qt::Key_Shift: return scan == kScanShiftRight ? LogicalKey::shiftRight : LogicalKey::shiftLeft;
    case Qt::Key_Control: return scan == kScanControlRight ? LogicalKey::controlRight : LogicalKey::controlLeft;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return scan == kScanAltRight || qtKey == Qt::Key_AltGr ? LogicalKey::altRight : LogicalKey::altLeft;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return scan == kScanMetaRight ? LogicalKey::metaRight : LogicalKey::metaLeft;
    case Qt::Key_Super_R: return LogicalKey::metaRight;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return functionKey(qtKey - Qt::Key_F1 + 1);
    if (qtKey > 0x20 && qtKey < 0x7f)
        return characterKey(QChar(qtKey));
    if (qtKey >= 0xa0 && qtKey < 0x1000000)
        return characterKey(QChar(char16_t(qtKey)));
    return LogicalKey::none;
}

LogicalKey logicalKeyOf(const QKeyEvent &event)
{
    return logicalKeyFromQt(event.key(), event.nativeScanCode());
}

bool isModifierKey(LogicalKey key)
{
    return static_cast<quint64>(key) >= static_cast<quint64>(LogicalKey::controlLeft);
}

QString keyLabel(LogicalKey key)
{
    switch (key) {
    case LogicalKey::meta:
    case LogicalKey::metaLeft:
    case LogicalKey::metaRight: return QStringLiteral("⌘");
    case LogicalKey::control:
    case LogicalKey::controlLeft:
    case LogicalKey::controlRight: return QStringLiteral("Ctrl");
    case LogicalKey::shift:
    case LogicalKey::shiftLeft:
    case LogicalKey::shiftRight: return QStringLiteral("Shift");
    case LogicalKey::alt:
    case LogicalKey::altLeft:
    case LogicalKey::altRight: return QStringLiteral("Alt");
    case LogicalKey::escape: return QStringLiteral("Esc");
    case LogicalKey::backspace: return QStringLiteral("Backspace");
    case LogicalKey::enter: return QStringLiteral("Enter");
    case LogicalKey::arrowRight: return QStringLiteral("→");
    case LogicalKey::arrowLeft: return QStringLiteral("←");
    case LogicalKey::arrowUp: return QStringLiteral("↑");
    case LogicalKey::arrowDown: return QStringLiteral("↓");
    case LogicalKey::space: return QStringLiteral("Spacebar");
    case LogicalKey::tab: return QStringLiteral("Tab");
    case LogicalKey::deleteKey: return QStringLiteral("Delete");
    case LogicalKey::end: return QStringLiteral("End");
    case LogicalKey::home: return QStringLiteral("Home");
    case LogicalKey::pageDown: return QStringLiteral("Page Down");
    case LogicalKey::pageUp: return QStringLiteral("Page Up");
    case LogicalKey::insert: return QStringLiteral("Insert");
    case LogicalKey::none: return QString();
    default: break;
    }
    const auto code = static_cast<quint64>(key);
    if (code > kFunctionBase && code <= kFunctionBase + 12)
        return QStringLiteral("F") + QString::number(code - kFunctionBase);
    if (code < 0x10000)
        return QString(QChar(char16_t(code))).toUpper();
    return QString();
}

QString keyListText(const KeyList &keys)
{
    KeyList sorted = keys;
    std::sort(sorted.begin(), sorted.end(),
              [](LogicalKey a, LogicalKey b) { return static_cast<quint64>(a) > static_cast<quint64>(b); });
    QStringList labels;
    for (LogicalKey key : sorted)
        labels << keyLabel(key);
    return labels.join(QLatin1Char(' '));
}

} // namespace quorin::ui
