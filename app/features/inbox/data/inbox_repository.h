#pragma once

// The one way to the inbox's stored data: the local cache and suggestion table, the
// backend's state rows and the language model, each operation answering a result.

#include "app/core/datasource_type.h"
#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/features/inbox/data/inbox_datasource.h"

#include <QMap>

#include <memory>

namespace quorin::inbox {

class InboxRepository {
public:
    explicit InboxRepository(QMap<DatasourceType, std::shared_ptr<InboxDatasource>> sources)
        : m_sources(std::move(sources)) {}

    // The caller ignores the outcome; what the write throws reaches it.
    QCoro::Task<> cacheInboxList(InboxListEntity list, QDateTime day);
    QCoro::Task<Result<InboxListEntity>> fetchCachedInboxList(QDateTime day);
    // By ids when given, else by the 24 hours from the day's local midnight.
    QCoro::Task<Result<QList<InboxConfigEntity>>> fetchConfigs(QString userId, std::optional<QStringList> ids,
                                                               std::optional<QDateTime> day);
    QCoro::Task<Result<QList<InboxConfigEntity>>> saveConfigs(QList<InboxConfigEntity> rows);
    QCoro::Task<Result<QList<InboxSuggestionEntity>>> fetchSuggestions(QList<InboxEntity> items, bool fromLocal);
    QCoro::Task<UnitResult> saveSuggestions(QList<InboxSuggestionEntity> suggestions);

private:
    std::shared_ptr<InboxDatasource> local() const;
    QList<std::shared_ptr<InboxDatasource>> remotes() const;
    QMap<DatasourceType, std::shared_ptr<InboxDatasource>> m_sources;
};

// "driftInboxDatasourceProvider", "supabaseInboxDatasourceProvider",
// "openAiInboxDatasourceProvider", "inboxRepositoryProvider"
extern const state::Provider<std::shared_ptr<InboxDatasource>> driftInboxDatasourceProvider;
extern const state::Provider<std::shared_ptr<InboxDatasource>> supabaseInboxDatasourceProvider;
extern const state::Provider<std::shared_ptr<InboxDatasource>> openAiInboxDatasourceProvider;
extern const state::Provider<std::shared_ptr<InboxRepository>> inboxRepositoryProvider;

} // namespace quorin::inbox
