#pragma once

// The real program, signed in from a stored session with one Google calendar account
// whose calendars and events come from the local Google Calendar peer, with the calendar
// tab's events loaded: what the calendar tab has when it opens an event popup.

#include "app/core/startup/app_module.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/root/splash_gate.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/support/temp_home.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <vector>

namespace quorin::test {

inline const QString kPopupAccount = QStringLiteral("ada@example.com");

class PopupProgram {
public:
    // `events` are the primary calendar's events as the peer lists them.
    explicit PopupProgram(const QJsonArray &events);
    ~PopupProgram();

    // False (with a reason in failure()) when the program did not come up.
    bool started() const { return m_providers != nullptr; }
    QString failure() const { return m_failure; }
    state::ProviderContainer &providers() { return *m_providers; }
    ui::RootHost &window() { return m_window; }
    GoogleCalendarPeer &peer() { return m_peer; }
    // The calendar tab's event of this id.
    std::optional<EventEntity> shownEvent(const QString &id);
    // Event writes the peer received, as "METHOD calendars/<id>/events/<id>" lines.
    QStringList writeLines() const;
    QList<GoogleCalendarPeer::Request> writes() const;
    // Waits until the peer has had `count` event writes.
    bool waitForWrites(int count, int ms = 10000);
    void closeRoutesAboveMain();

private:
    TempHome m_home;
    QString m_previousRoot;
    GoogleCalendarPeer m_peer;
    ui::RootHost m_window;
    engine::PluginRegistrar m_plugins;
    QObject m_owner;
    std::vector<startup::AppModule> m_modules;
    root::SplashGate *m_gate = nullptr;
    state::ProviderContainer *m_providers = nullptr;
    QString m_failure;
};

// A Google event of the primary calendar from `start` for `minutes`; `extra` keys added.
QJsonObject popupEventJson(const QString &id, const QString &summary, const QDateTime &start, int minutes,
                           const QJsonObject &extra = {});

} // namespace quorin::test
