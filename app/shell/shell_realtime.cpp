#include "app/shell/shell_realtime.h"

namespace quorin::shell {

ShellRealtime::ShellRealtime(state::ProviderContainer &providers, QObject *parent)
    : QObject(parent), m_providers(providers)
{
}

ShellRealtime::~ShellRealtime() = default;

void ShellRealtime::startRealtimeSubscriptions(bool initial)
{
    Q_UNUSED(initial);
}

void ShellRealtime::routePendingNotification() {}

void ShellRealtime::registerListeners() {}

} // namespace quorin::shell
