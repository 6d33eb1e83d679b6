#include "app/shell/update_gate.h"

namespace quorin::shell {

UpdateGate::UpdateGate(state::ProviderContainer &providers, QWidget *parent) : QWidget(parent), m_providers(providers)
{
    hide();
}

} // namespace quorin::shell
