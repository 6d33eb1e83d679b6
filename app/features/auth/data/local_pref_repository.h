#pragma once

#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/features/auth/data/connection_entity.h"
#include "app/features/auth/data/local_pref_entity.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace quorin {

class LocalPrefDatasource;

// The local preference record and the contacts, as results: an exception of the data
// source becomes a Failure through leftFromError (which files a "debugLeft: " report).
class LocalPrefRepository {
public:
    explicit LocalPrefRepository(std::shared_ptr<LocalPrefDatasource> datasource);

    QCoro::Task<Result<bool>> save(LocalPrefEntity record);
    QCoro::Task<Result<LocalPrefEntity>> load();
    QCoro::Task<Result<QList<ConnectionEntity>>> searchContacts(QString text);
    QCoro::Task<Result<bool>> saveContacts(QString accountKey, QList<ConnectionEntity> contacts);

private:
    std::shared_ptr<LocalPrefDatasource> m_datasource;
};

// "localPrefRepositoryProvider": the repository over driftLocalPrefDatasourceProvider,
// which it watches.
extern const state::Provider<std::shared_ptr<LocalPrefRepository>> localPrefRepositoryProvider;

} // namespace quorin
