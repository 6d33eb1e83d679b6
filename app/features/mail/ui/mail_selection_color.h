#pragma once

#include <QColor>

namespace quorin::mail_ui {

// The one pair of selection colours of the mail pages (message bodies and the editor): a
// light blue on the light page, a muted blue on the dark one.
inline QColor mailSelectionColor(bool dark)
{
    return dark ? QColor(0x66, 0x80, 0x9e) : QColor(0xb7, 0xd8, 0xff);
}

} // namespace quorin::mail_ui
