/*
 * Rebuilds its one child button by running the builder again with the same long-lived key.
 */
#include "app/ui/toolbar_dropdown_button.h"

#include <QVBoxLayout>

namespace quorin::ui {

ToolbarDropdownButton::ToolbarDropdownButton(Builder builder, QWidget *parent)
    : QWidget(parent), m_builder(std::move(builder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void ToolbarDropdownButton::rebuild()
{
    if (m_button) {
        // The key lets go of the old widget while it still exists, since delete destroys it at
        // once.
        m_key.detach(m_button);
        delete m_button;
        m_button = nullptr;
    }
    m_button = m_builder ? m_builder(m_key) : nullptr;
    if (!m_button)
        return;
    layout()->addWidget(m_button);
    m_button->show();
}

} // namespace quorin::ui
