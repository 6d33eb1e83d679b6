#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorin::integrations {

// The incoming-link stream (the deep-link plug-in in the application): delivery lasts as
// long as the returned token.
using LinkHandler = std::function<void(const QString &link)>;
using LinkSubscription = std::shared_ptr<LinkHandler>;
using LinkListener = std::function<LinkSubscription(LinkHandler)>;
void setLinkListener(LinkListener listener);

// Opens an authorisation page in the user's browser: the program's URL launcher, handed
// over at start. Without one an authorisation fails at once.
using BrowserOpener = std::function<void(const QUrl &)>;
void setBrowserOpener(BrowserOpener opener);

enum class AuthProvider { google, microsoft, slack };

// How long an authorisation may wait for its link (300 s unless set).
void setAuthorizationTimeout(std::chrono::milliseconds timeout);

// PKCE (RFC 7636, S256): a 64-character verifier from [0-9a-zA-Z] drawn from the system's
// secure random source, and its challenge.
struct ProofKey {
    QString verifier;
    QString challenge;
};
ProofKey makeProofKey();
// A fresh random value for the "state" parameter.
QString makeAuthorizationState();

// What a link without "state" means to a pending authorisation. The backend's redirect
// functions may drop the parameter; where the flow's PKCE verifier binds the code to this
// authorisation (only it can redeem the code), such a link may complete the one pending
// flow of its provider. Where nothing binds it, the link is ignored.
enum class MissingState { ignored, acceptedWithProofKey };

// Waits for the provider's authorisation link: "com.brinvault.plovet://<host>?..." with
// every `required` parameter and a "state" equal to `state` (or none, as `missingState`
// allows); other links are ignored, and a link with another state never completes it.
// Opens `authorizationUrl` in the browser. Returns the link's query parameters.
// One authorisation per provider: a new one ends the pending one with an
// IntegrationError(cancelled); so does cancelAuthorization. Ends with
// IntegrationError(timedOut) when no link arrives in time.
// The query values of an incoming link when it is the authorisation answer awaited:
// the app's scheme and `host`, every `required` value present, and the `state` sent
// (`missingState` says whether an answer without one counts). None for any other link.
std::optional<QMap<QString, QString>> readAuthorizationLink(const QString &text, const QString &host,
                                                            const QStringList &required, const QString &state,
                                                            MissingState missingState);

QCoro::Task<QMap<QString, QString>> waitForAuthorizationLink(AuthProvider provider, QString host, QStringList required,
                                                             QString state, QUrl authorizationUrl,
                                                             MissingState missingState = MissingState::ignored);
void cancelAuthorization(AuthProvider provider);
bool hasPendingAuthorization(AuthProvider provider);

} // namespace quorin::integrations
