/*
 * Runs the browser half of an OAuth sign-in: it opens the authorisation page and suspends until a
 * matching app link, a time-out or a cancellation ends the wait. One process-wide record holds the
 * link source, the browser opener, the time limit and the pending waits, at most one per provider.
 * The listener and the opener must be set before a wait starts. Whatever ends a wait first settles
 * it: the result or error is stored, and the suspended coroutine is woken to return or rethrow it.
 */
#include "app/features/auth/integrations/authorization_flow.h"

#include "app/features/auth/integrations/integration_http.h"
#include "app/features/auth/integrations/service_endpoints.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <optional>

namespace quorin::integrations {

namespace {

class PendingAuthorization : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    std::optional<QMap<QString, QString>> values;
    std::exception_ptr error;
    LinkSubscription subscription;
    QTimer timer;

    void complete(QMap<QString, QString> result)
    {
        if (finished)
            return;
        values = std::move(result);
        end();
    }
    void fail(IntegrationFailure kind, const QString &message)
    {
        if (finished)
            return;
        error = std::make_exception_ptr(IntegrationError(kind, message));
        end();
    }
Q_SIGNALS:
    void done();

private:
    // The order matters: finished is set first so that a further result or failure is dropped, and
    // the signal comes last because it wakes the coroutine, which reads values or error.
    void end()
    {
        finished = true;
        timer.stop();
        subscription.reset();
        Q_EMIT done();
    }
};

struct FlowState {
    LinkListener listener;
    BrowserOpener opener;
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};
    QHash<int, std::shared_ptr<PendingAuthorization>> pending;
};

FlowState &flows()
{
    static FlowState s;
    return s;
}

QString randomText(int length)
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString text;
    text.reserve(length);
    QRandomGenerator *random = QRandomGenerator::system();
    // 62 is the alphabet's length (10 + 26 + 26). The bound is exclusive, so the index runs from 0
    // to 61 and never meets the terminating zero.
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(alphabet[random->bounded(62)]));
    return text;
}

} // namespace

void setLinkListener(LinkListener listener)
{
    flows().listener = std::move(listener);
}

void setBrowserOpener(BrowserOpener opener)
{
    flows().opener = std::move(opener);
}

void setAuthorizationTimeout(std::chrono::milliseconds timeout)
{
    flows().timeout = timeout;
}

ProofKey makeProofKey()
{
    ProofKey key;
    key.verifier = randomText(64);
    // The hash is taken over the verifier's characters, as S256 requires. Its 32 bytes make 44
    // Base64 characters, or 43 once the padding is dropped.
    const QByteArray digest = QCryptographicHash::hash(key.verifier.toLatin1(), QCryptographicHash::Sha256);
    key.challenge = QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return key;
}

QString makeAuthorizationState()
{
    return randomText(32);
}

void cancelAuthorization(AuthProvider provider)
{
    if (std::shared_ptr<PendingAuthorization> pending = flows().pending.take(static_cast<int>(provider)))
        pending->fail(IntegrationFailure::cancelled, QStringLiteral("The authorisation was cancelled"));
}

bool hasPendingAuthorization(AuthProvider provider)
{
    return flows().pending.contains(static_cast<int>(provider));
}

std::optional<QMap<QString, QString>> readAuthorizationLink(const QString &text, const QString &host,
                                                            const QStringList &required, const QString &state,
                                                            MissingState missingState)
{
    const QUrl link(text);
    if (link.scheme() != QLatin1String(kAppLinkScheme) || link.host().compare(host, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QUrlQuery query(link);
    QMap<QString, QString> values;
    // A repeated parameter keeps its last value, since inserting replaces the earlier one.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        values.insert(key, value);
    // A required parameter that is present but empty counts as missing.
    for (const QString &name : required) {
        if (values.value(name).isEmpty())
            return std::nullopt;
    }
    // The missingState setting excuses only an absent parameter: a state that is present but
    // differs is refused under either setting.
    if (!values.contains(QStringLiteral("state"))) {
        if (missingState != MissingState::acceptedWithProofKey) {
            qWarning() << "Ignored an authorisation link without state";
            return std::nullopt;
        }
    } else if (values.value(QStringLiteral("state")) != state) {
        qWarning() << "Ignored an authorisation link whose state does not match the pending authorisation";
        return std::nullopt;
    }
    return values;
}

QCoro::Task<QMap<QString, QString>> waitForAuthorizationLink(AuthProvider provider, QString host, QStringList required,
                                                             QString state, QUrl authorizationUrl, MissingState missingState)
{
    FlowState &s = flows();
    // The earlier wait ends even when one of the checks below then throws.
    cancelAuthorization(provider);
    if (!s.listener)
        throw IntegrationError(IntegrationFailure::cancelled, QStringLiteral("No incoming-link stream to wait on"));
    if (!s.opener)
        throw IntegrationError(IntegrationFailure::cancelled, QStringLiteral("No browser to open the authorisation page in"));

    auto pending = std::make_shared<PendingAuthorization>();
    s.pending.insert(static_cast<int>(provider), pending);
    // The handler belongs to the subscription stored inside pending. Capturing the shared pointer
    // there would make the object keep itself alive until the wait ends, so the handler gets a
    // weak pointer.
    QPointer<PendingAuthorization> weak(pending.get());
    pending->subscription = s.listener([weak, host, required, state, missingState](const QString &text) {
        if (!weak || weak->finished)
            return;
        std::optional<QMap<QString, QString>> values = readAuthorizationLink(text, host, required, state, missingState);
        if (!values)
            return;
        weak->complete(*values);
    });
    pending->timer.setSingleShot(true);
    QObject::connect(&pending->timer, &QTimer::timeout, pending.get(), [weak] {
        if (weak)
            weak->fail(IntegrationFailure::timedOut, QStringLiteral("The authorisation timed out"));
    });
    pending->timer.start(s.timeout);

    // Whether the browser could open the page is not known for sure either way; the
    // link (or the time-out) ends the wait.
    s.opener(authorizationUrl);

    // The flag is tested before each suspension because the opener may already have led to a
    // delivered link; waiting for a signal that was sent earlier would not return.
    while (!pending->finished) {
        auto waiting = qCoro(pending.get(), &PendingAuthorization::done);
        co_await waiting;
    }
    // A newer authorisation for the same provider may have taken this slot by the time the
    // coroutine resumes, so the entry is removed only if it is still this one.
    if (s.pending.value(static_cast<int>(provider)) == pending)
        s.pending.remove(static_cast<int>(provider));
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return QMap<QString, QString>(*pending->values);
}

} // namespace quorin::integrations

#include "authorization_flow.moc"
