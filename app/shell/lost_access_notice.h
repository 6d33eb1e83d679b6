#pragma once

// Tells the user, once per main window, that an integration account lost its access and
// offers to reconnect it or to stop being told.

#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/oauth_entity.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// "Slack", "Discord", "" for Apple; Google is "Gmail" in the mail list and "Google
// Calendar" elsewhere, Microsoft "Outlook" and "Outlook Calendar".
QString integrationProviderName(OAuthType type, bool inMailList);

struct LostAccessAccount {
    OAuthEntity account;
    bool inMailList = false;
    bool operator==(const LostAccessAccount &) const = default;
};

// The accounts marked for reconnection: the chat accounts, then the mail accounts, then
// the calendar accounts, each in stored order. Empty when the user chose not to be told.
QList<LostAccessAccount> accountsNeedingReconnection(const LocalPrefEntity &prefs);

struct LostAccessNoticeText {
    QString title;
    QString message;
    bool operator==(const LostAccessNoticeText &) const = default;
};

// The notice about the first account of accountsNeedingReconnection, or none.
std::optional<LostAccessNoticeText> lostAccessNoticeFor(const LocalPrefEntity &prefs);

class LostAccessNotices : public QObject {
    Q_OBJECT
public:
    LostAccessNotices(state::ProviderContainer &providers, QObject *parent = nullptr);
    ~LostAccessNotices() override;

    // When an account needs reconnection: waits, reads the preferences again (the user
    // may have reconnected meanwhile) and shows the notice unless one was shown already.
    void showLostAccessNotice();
    bool shown() const;

    static constexpr int kWaitMs = 3000;

private:
    void showAfterWait();
    std::optional<LocalPrefEntity> currentPrefs() const;

    state::ProviderContainer &m_providers;
    bool m_shown = false;
    bool m_waiting = false;
};

} // namespace quorin::shell
