/*
 * Tells the user once that a connected account has to be reconnected. The free functions work out
 * from the preference record which accounts are affected and what the notice says;
 * LostAccessNotices waits, reads the record again and opens the dialog. Its two flags keep a
 * second wait from starting and a second dialog from opening. The dialog can lead to the
 * integration settings or store that such notices are to be ignored, which empties the list of
 * accounts from then on.
 */
#include "app/shell/lost_access_notice.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/ui/reconnect_notice.h"
#include "app/ui/dialogs.h"
#include "app/ui/ui_clock.h"

#include <QLoggingCategory>
#include <QPointer>

namespace quorin::shell {

namespace {

Q_LOGGING_CATEGORY(lcLostAccess, "quorin.shell.lost_access")

void collect(QList<LostAccessAccount> &into, const std::optional<QList<OAuthEntity>> &accounts, bool inMailList)
{
    // A missing list counts as empty, and an account whose needReAuth is unset counts as
    // connected.
    for (const OAuthEntity &account : accounts.value_or(QList<OAuthEntity>())) {
        if (account.needReAuth.value_or(false))
            into.append({account, inMailList});
    }
}

void openIntegrationSettings()
{
    openPreferenceWindowOn(QStringLiteral("integration"));
}

// Holds the controller by shared pointer until the write is done; a null one, when the controller
// was gone before the user chose, stores nothing.
QCoro::Task<> storeIgnored(QPointer<LostAccessNotices> notices, std::shared_ptr<LocalPrefController> prefs)
{
    Q_UNUSED(notices);
    if (!prefs)
        co_return;
    auto storing = prefs->update({.oAuthDisconnectedIgnored = true});
    co_await storing;
}

} // namespace

// The flag matters only for Google and Microsoft, whose accounts can stand in the mail list or the
// calendar list: Google is "Gmail" in the first and "Google Calendar" in the second.
QString integrationProviderName(OAuthType type, bool inMailList)
{
    switch (type) {
    case OAuthType::slack: return QStringLiteral("Slack");
    case OAuthType::discord: return QStringLiteral("Discord");
    case OAuthType::apple: return QString();
    case OAuthType::google: return inMailList ? QStringLiteral("Gmail") : QStringLiteral("Google Calendar");
    case OAuthType::microsoft: return inMailList ? QStringLiteral("Outlook") : QStringLiteral("Outlook Calendar");
    }
    return QString();
}

QList<LostAccessAccount> accountsNeedingReconnection(const LocalPrefEntity &prefs)
{
    QList<LostAccessAccount> accounts;
    if (prefs.oAuthDisconnectedIgnored.value_or(false))
        return accounts;
    // The order decides which account the notice names: messengers, then mail, then calendars.
    // With Slack and Gmail both lost, it speaks of Slack.
    collect(accounts, prefs.messengerOAuths, false);
    collect(accounts, prefs.mailOAuths, true);
    collect(accounts, prefs.calendarOAuths, false);
    return accounts;
}

std::optional<LostAccessNoticeText> lostAccessNoticeFor(const LocalPrefEntity &prefs)
{
    const QList<LostAccessAccount> accounts = accountsNeedingReconnection(prefs);
    if (accounts.isEmpty())
        return std::nullopt;
    const LostAccessAccount &first = accounts.first();
    const QString name = integrationProviderName(first.account.type, first.inMailList);
    return LostAccessNoticeText{name + QStringLiteral(" account disconnected"),
                                QStringLiteral("Lost access to ") + name + QStringLiteral(" account (") + first.account.email
                                    + QStringLiteral("). Reconnect to continue syncing.")};
}

LostAccessNotices::LostAccessNotices(state::ProviderContainer &providers, QObject *parent)
    : QObject(parent), m_providers(providers)
{
}

LostAccessNotices::~LostAccessNotices() = default;

// Returns a copy, so the caller's record does not change or vanish with the controller's state.
std::optional<LocalPrefEntity> LostAccessNotices::currentPrefs() const
{
    if (m_providers.isDisposed())
        return std::nullopt;
    const auto prefs = m_providers.readIfExists(localPrefControllerProvider);
    if (!prefs || !prefs->valueOrNull())
        return std::nullopt;
    return *prefs->valueOrNull();
}

void LostAccessNotices::showLostAccessNotice()
{
    // While a wait runs or once the notice was shown, further calls do nothing. A call that finds
    // nothing to tell sets neither flag, so a later one can still succeed.
    if (m_shown || m_waiting)
        return;
    const std::optional<LocalPrefEntity> prefs = currentPrefs();
    if (!prefs || !lostAccessNoticeFor(*prefs))
        return;
    m_waiting = true;
    ui::UiClock::instance().singleShot(kWaitMs, this, [this] {
        m_waiting = false;
        showAfterWait();
    });
}

void LostAccessNotices::showAfterWait()
{
    // The record is read anew because an account may have been reconnected, or the notice ignored,
    // during the wait. Leaving here keeps m_shown false, so a later call may wait again.
    const std::optional<LocalPrefEntity> prefs = currentPrefs();
    if (!prefs || m_shown)
        return;
    const std::optional<LostAccessNoticeText> text = lostAccessNoticeFor(*prefs);
    if (!text)
        return;
    // Set before the dialog is opened: if opening throws, the failure is logged and this object
    // does not try again.
    m_shown = true;
    // Held weakly, so an open dialog does not keep the controller alive; the lock is taken only
    // when the user chooses to ignore.
    std::weak_ptr<LocalPrefController> prefsController = m_providers.notifier(localPrefControllerProvider);
    QPointer<LostAccessNotices> self(this);
    const auto ignore = [self, prefsController] {
        startTask(storeIgnored(self, prefsController.lock()), "storing that lost access is not to be told");
    };
    ui::AppDialogOptions options;
    options.size = QSizeF(320, 0);
    options.fitContent = true;
    try {
        ui::showAppDialog([text, ignore] { return new ReconnectNotice(text->title, text->message, openIntegrationSettings, ignore); },
                          options);
    } catch (const std::exception &error) {
        qCWarning(lcLostAccess) << "the lost-access notice could not be shown:" << error.what();
    }
}

// True from the moment opening is attempted, even if the dialog then failed to show.
bool LostAccessNotices::shown() const
{
    return m_shown;
}

} // namespace quorin::shell
