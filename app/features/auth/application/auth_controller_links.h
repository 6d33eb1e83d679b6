#pragma once

// The app's own sign-in link ("com.brinvault.plovet://login-callback/?code=..."): the
// browser sign-in and the sign-up confirmation mail come back through it.

#include "engine/plugins/deep_links.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quorin {

namespace backend {
class BackendClient;
}

// The scheme and host of the redirect address, nothing else.
bool isLoginCallbackLink(const QUrl &link);

// Completes the pending sign-in of `client` from the link. Refuses (false) a link of
// another address, one without a pending flow and one the service does not accept (a
// code of another flow, a wrong PKCE verifier). Never throws; logs no link contents.
QCoro::Task<bool> completeSignInFromLink(backend::BackendClient *client, QString link);

// Hands every login callback of the deep-link stream to the client `currentClient`
// gives at that moment (none: the link is refused). Links of other hosts are left to
// their own listeners.
engine::DeepLinks::Subscription listenForLoginCallbacks(engine::DeepLinks &links,
                                                        std::function<backend::BackendClient *()> currentClient);

} // namespace quorin
