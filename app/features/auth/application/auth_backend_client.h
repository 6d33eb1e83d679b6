#pragma once

// The backend client the auth controller talks to. Screens never include this: they
// call the controller's operations and render its state.

#include "app/core/state/provider.h"

#include <QPointer>

namespace quorin {

namespace backend {
class BackendClient;
}

// The client this container started (its "initSupabase" value), none before that.
extern const state::Provider<QPointer<backend::BackendClient>> authBackendClientProvider;

} // namespace quorin
