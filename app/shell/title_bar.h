#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// The strip along the top of the main window: saved time, refresh or tour buttons, the
// drag area and the window buttons.
class AppWindowTitleBar : public QWidget {
public:
    // `startTour` receives the guided tour's showcase keys in the order the tour shows them.
    AppWindowTitleBar(state::ProviderContainer &providers, std::function<void(const QStringList &showcaseKeys)> startTour,
                      QWidget *parent = nullptr);

private:
    state::ProviderContainer &m_providers;
    std::function<void(const QStringList &)> m_startTour;
};

} // namespace quorin::shell
