#include "app/shell/title_bar.h"

namespace quorin::shell {

AppWindowTitleBar::AppWindowTitleBar(state::ProviderContainer &providers,
                                     std::function<void(const QStringList &showcaseKeys)> startTour, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_startTour(std::move(startTour))
{
    setFixedHeight(40);
}

} // namespace quorin::shell
