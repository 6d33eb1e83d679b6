#pragma once

#include "app/features/auth/data/local_pref_entity.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorin::backend {
class BackendClient;
}

namespace quorin::integrations {

// The part of the device-local preference record the integrations read and write: the
// account lists and the contact sync tokens. The application wires it to the local
// preference controller; tests use MemoryIntegrationPrefs.
class IntegrationPrefs {
public:
    virtual ~IntegrationPrefs() = default;
    virtual LocalPrefEntity current() const = 0;
    // Applies `change` to the current record and stores the result. The change runs on
    // the latest record, so concurrent write-backs do not undo each other.
    virtual QCoro::Task<> update(std::function<void(LocalPrefEntity &)> change) = 0;
};

class MemoryIntegrationPrefs : public IntegrationPrefs {
public:
    explicit MemoryIntegrationPrefs(LocalPrefEntity initial = {}) : m_record(std::move(initial)) {}
    LocalPrefEntity current() const override { return m_record; }
    QCoro::Task<> update(std::function<void(LocalPrefEntity &)> change) override;
    int updateCount() const { return m_updates; }

private:
    LocalPrefEntity m_record;
    int m_updates = 0;
};

// The process-wide store; none until the application (or a test) sets one, and then
// write-backs and marks store nothing.
std::shared_ptr<IntegrationPrefs> integrationPrefs();
void setIntegrationPrefs(std::shared_ptr<IntegrationPrefs> prefs);

// The backend client of the container on screen, as the application wires it (a test
// sets its own); none before the start and between containers.
using BackendClientSource = std::function<QPointer<backend::BackendClient>()>;
void setBackendClientSource(BackendClientSource source);
// The client now; throws StateError("The backend client has not started") when none.
backend::BackendClient &integrationBackendClient();

// Which list of the record holds an account.
enum class AccountPurpose { mail, calendar, none };
AccountPurpose purposeOf(bool isCalendar, bool isMail);
// The list of `purpose` (empty for none) and its replacement.
QList<OAuthEntity> accountsOf(const LocalPrefEntity &record, AccountPurpose purpose);
void setAccountsOf(LocalPrefEntity &record, AccountPurpose purpose, QList<OAuthEntity> accounts);

} // namespace quorin::integrations
