#pragma once

#include "app/features/auth/data/connection_entity.h"
#include "app/features/auth/data/oauth_entity.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::db {
class AppDatabase;
}

namespace quorin::integrations {

using quorin::ConnectionEntity;

// One account's "other contacts" from the People API, every page. Stores them (rows of
// connection_model) and the account's new sync token, which the People API gives on the
// last page; returns them. Nothing is stored when there are none.
QCoro::Task<QList<ConnectionEntity>> fetchGoogleContacts(OAuthEntity account, std::optional<QString> syncToken,
                                                         bool isCalendar, bool isMail);
// One account's Outlook contacts through Graph (at most 100 pages); stored and returned.
QCoro::Task<QList<ConnectionEntity>> fetchOutlookContacts(OAuthEntity account, bool isCalendar, bool isMail);

// Every connected account of the service: the mail accounts, then the calendar accounts
// whose e-mail no mail account has, one after the other. The first failure ends the
// run and is raised.
QCoro::Task<> syncGoogleContacts();
QCoro::Task<> syncOutlookContacts();

// Rows "<account key>_<email>" of connection_model, one transaction; contacts without an
// e-mail are dropped; an existing row is updated.
QCoro::Task<> saveContacts(db::AppDatabase &database, QString accountKey, QList<ConnectionEntity> contacts);
// Contacts whose name or e-mail contains `query` (SQL LIKE, case-insensitive for ASCII),
// one per e-mail, in the database's order. Never fails: a failure gives no suggestions.
QCoro::Task<QList<ConnectionEntity>> searchContacts(db::AppDatabase &database, QString query);

// The database the sync stores into (appDatabase() unless set; tests).
void setContactsDatabase(db::AppDatabase *database);

} // namespace quorin::integrations
