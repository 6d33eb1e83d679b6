#pragma once

#include "app/features/auth/integrations/integration_prefs.h"

#include <functional>

namespace quorin {
class LocalPrefController;
}

namespace quorin::integrations {

// IntegrationPrefs over the application's local preference controller: reads its
// published record and stores the account lists and contact sync tokens through its
// update(). `controller` gives the controller of the current container (none while
// there is none; then nothing is read or stored).
class LocalPrefIntegrationPrefs : public IntegrationPrefs {
public:
    explicit LocalPrefIntegrationPrefs(std::function<LocalPrefController *()> controller)
        : m_controller(std::move(controller))
    {
    }
    LocalPrefEntity current() const override;
    QCoro::Task<> update(std::function<void(LocalPrefEntity &)> change) override;

private:
    std::function<LocalPrefController *()> m_controller;
};

} // namespace quorin::integrations
