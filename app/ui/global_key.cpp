/*
 * Hands one key from widget to widget; a destroyed holder counts as none, and re-attaching the
 * current holder changes nothing.
 */
#include "app/ui/global_key.h"

#include "app/core/errors.h"

namespace quorin::ui {

void GlobalKey::attach(QWidget *widget)
{
    if (m_widget && m_widget != widget)
        throw StateError(QStringLiteral("the key is already held by another widget"));
    m_widget = widget;
}

void GlobalKey::detach(QWidget *widget)
{
    if (m_widget == widget)
        m_widget = nullptr;
}

} // namespace quorin::ui
