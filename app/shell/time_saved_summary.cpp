#include "app/shell/time_saved_summary.h"

#include "app/features/time_saved/ui/time_saved_button.h"
#include "app/ui/global_key.h"

#include <QHBoxLayout>

namespace quorin::shell {

ui::GlobalKey &timeSavedWidgetKey()
{
    static ui::GlobalKey key;
    return key;
}

TimeSavedScreen::TimeSavedScreen(state::ProviderContainer &providers, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new TimeSavedButton(providers);
    row->addWidget(m_button);
    // The shell being replaced (a sign-in swaps the whole window) may still show its
    // control until the next frame: the new one takes the key.
    if (QWidget *held = timeSavedWidgetKey().currentWidget(); held && held != this)
        timeSavedWidgetKey().detach(held);
    timeSavedWidgetKey().attach(this);
}

TimeSavedScreen::~TimeSavedScreen()
{
    timeSavedWidgetKey().detach(this);
}

QString TimeSavedScreen::text() const
{
    return m_button->labelText();
}

} // namespace quorin::shell
