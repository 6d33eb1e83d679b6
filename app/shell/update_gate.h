#pragma once

#include <QWidget>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// A card over the whole window asking for an update or for the web runtime. It covers its
// parent and stays hidden while neither is needed.
class UpdateGate : public QWidget {
public:
    UpdateGate(state::ProviderContainer &providers, QWidget *parent = nullptr);

private:
    state::ProviderContainer &m_providers;
};

} // namespace quorin::shell
