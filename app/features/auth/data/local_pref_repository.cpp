#include "app/features/auth/data/local_pref_repository.h"

#include "app/core/left_from_error.h"
#include "app/features/auth/data/local_pref_datasource.h"

namespace quorin {

LocalPrefRepository::LocalPrefRepository(std::shared_ptr<LocalPrefDatasource> datasource)
    : m_datasource(std::move(datasource))
{
}

// Each call keeps the data source alive for as long as it runs, so a container that is
// replaced meanwhile does not pull it away.
QCoro::Task<Result<bool>> LocalPrefRepository::save(LocalPrefEntity record)
{
    const std::shared_ptr<LocalPrefDatasource> datasource = m_datasource;
    try {
        auto saving = datasource->save(std::move(record));
        co_await saving;
        co_return Result<bool>(true);
    } catch (...) {
        co_return leftFromError<bool>(std::current_exception());
    }
}

QCoro::Task<Result<LocalPrefEntity>> LocalPrefRepository::load()
{
    const std::shared_ptr<LocalPrefDatasource> datasource = m_datasource;
    try {
        auto loading = datasource->load();
        LocalPrefEntity record = co_await loading;
        co_return Result<LocalPrefEntity>(std::move(record));
    } catch (...) {
        co_return leftFromError<LocalPrefEntity>(std::current_exception());
    }
}

QCoro::Task<Result<QList<ConnectionEntity>>> LocalPrefRepository::searchContacts(QString text)
{
    const std::shared_ptr<LocalPrefDatasource> datasource = m_datasource;
    try {
        auto searching = datasource->searchContacts(std::move(text));
        QList<ConnectionEntity> contacts = co_await searching;
        co_return Result<QList<ConnectionEntity>>(std::move(contacts));
    } catch (...) {
        co_return leftFromError<QList<ConnectionEntity>>(std::current_exception());
    }
}

QCoro::Task<Result<bool>> LocalPrefRepository::saveContacts(QString accountKey, QList<ConnectionEntity> contacts)
{
    const std::shared_ptr<LocalPrefDatasource> datasource = m_datasource;
    try {
        auto saving = datasource->saveContacts(std::move(accountKey), std::move(contacts));
        co_await saving;
        co_return Result<bool>(true);
    } catch (...) {
        co_return leftFromError<bool>(std::current_exception());
    }
}

const state::Provider<std::shared_ptr<LocalPrefRepository>> localPrefRepositoryProvider{
    QStringLiteral("localPrefRepositoryProvider"), [](state::Ref &ref) {
        return std::make_shared<LocalPrefRepository>(ref.watch(driftLocalPrefDatasourceProvider));
    }};

} // namespace quorin
