#pragma once

// What the time-saved controllers and screens read of the rest of the program: who is
// signed in, the device's preferences they use (hourly wage, saved hours, the accounts of
// each kind), and how they write those preferences back. The time-saved module fills it
// in from the accounts feature; a container without it has a signed-out session.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/core/time_saved_view_type.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorin {

// One connected account as the recording sees it.
struct TimeSavedAccount {
    QString oAuthType; // value name: "google", "microsoft", "slack", ...
    QString email;
    // Chat workspaces: the team's id and name. Mail and calendar accounts have no team.
    std::optional<QString> teamId;
    std::optional<QString> teamName;
    bool operator==(const TimeSavedAccount &) const = default;
};

struct TimeSavedSession {
    bool realUser = false;
    QString userId;
    std::optional<QString> userEmail;
    std::optional<QDateTime> userCreatedAt;
    bool timeSavedTipDone = false;
    bool shareTipDone = false;
    bool preferencesLoaded = false;
    std::optional<double> hourlyWage;
    std::optional<double> totalSavedTime;
    QList<TimeSavedAccount> mailAccounts;
    QList<TimeSavedAccount> calendarAccounts;
    QList<TimeSavedAccount> chatAccounts;
};

// Which preference fields to write; unset ones stay.
struct TimeSavedPrefChange {
    std::optional<double> hourlyWage;
    std::optional<double> totalSavedTime;
    std::optional<TimeSavedViewType> lastTimeSavedViewType;
};

class TimeSavedSessionPort {
public:
    // Read at each use, so callers follow the session as it changes.
    std::function<TimeSavedSession()> read;
    // Writes the preference fields; nothing when the preferences are not available.
    std::function<void(TimeSavedPrefChange)> updatePrefs;
    // Notes that the user saw a tutorial of this kind ("timeSaved", "timeSavedShare").
    std::function<void(QString kind)> markTutorialDone;
    // Bumped whenever the user or the preferences change.
    ValueNotifier<quint64> changed{0};
    // What the filler of the port listens to, kept as long as the port.
    std::vector<state::ProviderSubscription> sources;

    TimeSavedSession current() const { return read ? read() : TimeSavedSession{}; }
};

// "timeSavedSessionProvider"
extern const state::Provider<std::shared_ptr<TimeSavedSessionPort>> timeSavedSessionProvider;

// The stored hourly wage: 50 when unset, 0 while the preferences are not loaded.
double storedHourlyWage(const TimeSavedSession &session);

} // namespace quorin
