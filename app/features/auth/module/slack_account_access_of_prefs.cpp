/*
 * Answers questions about Slack accounts from the stored preference record. The accounts are read
 * and converted anew at each call, so a changed record shows at the next one. An auth error is
 * traced back to its stored entry before the integration code handles it, and connecting turns a
 * callback-driven sign-in into one awaited result through a shared ConnectionReport.
 */
#include "app/features/auth/module/slack_account_access_of_prefs.h"

#include "app/core/state/settle_signal.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/slack_account.h"
#include "app/features/auth/module/local_pref_integration_prefs.h"


#include <exception>

namespace quorin::integrations {

namespace {

QList<OAuthEntity> storedSlackAccounts(const IntegrationPrefs *prefs)
{
    QList<OAuthEntity> found;
    if (!prefs)
        return found;
    // value_or yields a list of its own, which the loop keeps alive to its end; a record without
    // one counts as empty.
    for (const OAuthEntity &stored : prefs->current().messengerOAuths.value_or(QList<OAuthEntity>())) {
        if (stored.type == OAuthType::slack)
            found.append(stored);
    }
    return found;
}

SlackAccount slackAccountOf(const OAuthEntity &stored)
{
    return SlackAccount{stored.email, stored.team, stored.accessToken, stored.notificationUrl,
                        stored.needReAuth.value_or(false)};
}

// The first report of one Slack connection; later ones are ignored.
struct ConnectionReport {
    std::unique_ptr<state::SettleSignal> arrived = std::make_unique<state::SettleSignal>();
    bool done = false;
    std::optional<OAuthEntity> account;
    std::exception_ptr error;

    // The flag is set before the signal, so a waiter resumed from within notify() already finds
    // its loop condition met.
    void finish()
    {
        done = true;
        arrived->notify();
    }
};

} // namespace

QList<SlackAccount> SlackAccountAccessOfPrefs::slackAccounts() const
{
    QList<SlackAccount> accounts;
    for (const OAuthEntity &stored : storedSlackAccounts(m_prefs.get()))
        accounts.append(slackAccountOf(stored));
    return accounts;
}

QCoro::Task<bool> SlackAccountAccessOfPrefs::handleSlackAuthError(SlackAccount account, QJsonObject answer)
{
    // The loop runs over a list held in the coroutine frame, so the entry stays valid across the
    // co_await. Email and team must both match: one email in teams T1 and T2 gives two entries,
    // and an error for T2 passes over the first.
    for (const OAuthEntity &stored : storedSlackAccounts(m_prefs.get())) {
        if (stored.email == account.email && stored.slackTeamId() == account.slackTeamId()) {
            // Qualified, since the plain name would find this member function instead.
            auto handling = integrations::handleSlackAuthError(stored, answer);
            const bool marked = co_await handling;
            co_return marked;
        }
    }
    co_return false;
}

QCoro::Task<std::optional<OAuthEntity>> connectSlackAccountOnce()
{
    // The callbacks may come after this call has gone (the web sign-in outlives it), so
    // they hold the report, not the call.
    auto report = std::make_shared<ConnectionReport>();
    auto starting = connectSlackAccount(
        [report](std::optional<OAuthEntity> account) {
            if (report->done)
                return;
            report->account = std::move(account);
            report->finish();
        },
        false,
        [report](std::exception_ptr error) {
            if (report->done)
                return;
            report->error = error;
            report->finish();
        });
    co_await starting;
    // A report that came during the start has already set done, so the loop is skipped rather than
    // waiting for a signal that has passed.
    while (!report->done) {
        co_await report->arrived->next();
    }
    if (report->error)
        std::rethrow_exception(report->error);
    co_return report->account;
}

QCoro::Task<std::optional<SlackAccount>> SlackAccountAccessOfPrefs::connectAccount()
{
    auto connecting = connectSlackAccountOnce();
    const std::optional<OAuthEntity> account = co_await connecting;
    if (!account)
        co_return std::nullopt;
    co_return slackAccountOf(*account);
}

void handOverSlackAccountAccess(state::ProviderContainer &container)
{
    // Weak: the access may be held by a request that outlives the container.
    const std::weak_ptr<LocalPrefController> controller = container.notifier(localPrefControllerProvider);
    // The controller is looked up at each use, so once it is destroyed or unmounted the lookup
    // gives null.
    auto prefs = std::make_shared<LocalPrefIntegrationPrefs>([controller]() -> LocalPrefController * {
        const std::shared_ptr<LocalPrefController> held = controller.lock();
        return held && held->mounted() ? held.get() : nullptr;
    });
    container.notifier(slackAccountAccessProvider)->setAccess(std::make_shared<SlackAccountAccessOfPrefs>(std::move(prefs)));
}

} // namespace quorin::integrations
