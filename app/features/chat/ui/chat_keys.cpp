#include "app/features/chat/ui/chat_keys.h"

#include <QKeyEvent>

namespace quorin::chat_ui {

bool isPress(const ui::KeyEventInfo &info, ui::LogicalKey key, Qt::KeyboardModifiers modifiers)
{
    if (info.kind != ui::KeyEventInfo::Kind::down || info.key != key || !info.event)
        return false;
    constexpr Qt::KeyboardModifiers kChord = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    return (info.event->modifiers() & kChord) == modifiers;
}

ui::LogicalKey letterKey(char letter) { return ui::characterKey(QChar::fromLatin1(letter)); }

} // namespace quorin::chat_ui
