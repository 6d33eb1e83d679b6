/*
 * Carries each inbox operation to the stored sources and gathers their answers. Reads and saves of
 * config rows go to the remote sources side by side, the cached day list and saved suggestions go
 * to the local one, and suggestions are read from either side. Apart from the cache write, an
 * operation catches what its sources throw and answers it as a left result, so callers check the
 * result instead of catching. The providers at the end build the sources and hand them over in a
 * map keyed by type, which is how the operations find them.
 */
#include "app/features/inbox/data/inbox_repository.h"

#include "app/core/backend/backend_start.h"
#include "app/core/config/environment.h"
#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/http_client_factory.h"
#include "app/core/left_from_error.h"
#include "app/core/time/time_zones.h"
#include "app/db/app_database.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace quorin::inbox {

namespace {

// Starts the operation on every source at once, waits for all, joins their lists in the
// sources' order. One that throws makes the whole call throw, after all have ended.
template<typename T, typename Operation>
QCoro::Task<QList<T>> joinAll(QList<std::shared_ptr<InboxDatasource>> sources, Operation operation)
{
    // One slot a source, sized before any step starts: the steps keep pointers into this vector,
    // so it must not grow afterwards. The slots also fix the order: if the second source answers
    // first, its rows still come after the first one's.
    std::vector<QList<T>> lists(sources.size());
    std::vector<QCoro::Task<>> steps;
    steps.reserve(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // The lambda captures nothing on purpose of lifetime: the closure is gone after this
        // statement while its coroutine may still be suspended. The task and the target pointer
        // are parameters, which the coroutine's own frame keeps.
        steps.push_back([](QCoro::Task<QList<T>> running, QList<T> *into) -> QCoro::Task<> {
            *into = co_await running;
        }(operation(*sources.at(i)), &lists[std::size_t(i)]));
    }
    // The steps write into lists held by this frame, so it may not be left before all of them have
    // ended.
    auto waiting = awaitAll(std::move(steps));
    co_await waiting;
    QList<T> joined;
    for (const QList<T> &list : lists)
        joined.append(list);
    co_return joined;
}

} // namespace

// Null when the map has no local source; each caller decides whether that is an error.
std::shared_ptr<InboxDatasource> InboxRepository::local() const
{
    return m_sources.value(DatasourceType::drift);
}

// The order is that of remoteDatasourceTypes(), not of the map, and it becomes the order of joined
// rows. Types without a source are skipped, so the list can be empty.
QList<std::shared_ptr<InboxDatasource>> InboxRepository::remotes() const
{
    QList<std::shared_ptr<InboxDatasource>> found;
    for (const DatasourceType type : remoteDatasourceTypes()) {
        if (const auto source = m_sources.value(type))
            found.append(source);
    }
    return found;
}

QCoro::Task<> InboxRepository::cacheInboxList(InboxListEntity list, QDateTime day)
{
    const auto source = local();
    // Thrown inside the coroutine, so it reaches the caller when the task is awaited, not at the
    // call.
    if (!source)
        throw StateError(QStringLiteral("no local inbox source"));
    auto writing = source->cacheInboxList(std::move(list), std::move(day));
    co_await writing;
}

QCoro::Task<Result<InboxListEntity>> InboxRepository::fetchCachedInboxList(QDateTime day)
{
    try {
        const auto source = local();
        if (!source)
            throw StateError(QStringLiteral("no local inbox source"));
        auto reading = source->fetchInboxList(std::move(day));
        InboxListEntity list = co_await reading;
        co_return list;
    } catch (...) {
        // leftFromError is given no error, so the call has to stay inside the handler, where the
        // exception is still the current one.
        co_return leftFromError<InboxListEntity>();
    }
}

QCoro::Task<Result<QList<InboxConfigEntity>>> InboxRepository::fetchConfigs(QString userId, std::optional<QStringList> ids,
                                                                            std::optional<QDateTime> day)
{
    try {
        // Capturing by reference holds because ids, day and userId live in this coroutine's frame,
        // which stays until the join has ended. If one remote fails, the rows of the others are
        // dropped and the answer is a left.
        auto joining = joinAll<InboxConfigEntity>(remotes(), [&](InboxDatasource &source) {
            return source.fetchConfigs(ids, day, userId);
        });
        QList<InboxConfigEntity> rows = co_await joining;
        co_return rows;
    } catch (...) {
        co_return leftFromError<QList<InboxConfigEntity>>();
    }
}

QCoro::Task<Result<QList<InboxConfigEntity>>> InboxRepository::saveConfigs(QList<InboxConfigEntity> rows)
{
    try {
        std::vector<QCoro::Task<>> saves;
        // Each source gets the same rows, so they are not moved. The answer is the rows as passed
        // in, not as stored, and with no remotes it is still a success. A left does not mean that
        // nothing was saved: another source may have finished its write.
        for (const auto &source : remotes())
            saves.push_back(source->saveConfigs(rows));
        auto waiting = awaitAll(std::move(saves));
        co_await waiting;
        co_return rows;
    } catch (...) {
        co_return leftFromError<QList<InboxConfigEntity>>();
    }
}

QCoro::Task<Result<QList<InboxSuggestionEntity>>> InboxRepository::fetchSuggestions(QList<InboxEntity> items, bool fromLocal)
{
    try {
        QList<std::shared_ptr<InboxDatasource>> sources;
        if (fromLocal) {
            // Without a local source the answer is an empty list, whereas saveSuggestions answers
            // an error.
            if (const auto source = local())
                sources.append(source);
        } else {
            sources = remotes();
        }
        auto joining = joinAll<InboxSuggestionEntity>(sources, [&](InboxDatasource &source) {
            return source.fetchSuggestions(items);
        });
        QList<InboxSuggestionEntity> suggestions = co_await joining;
        co_return suggestions;
    } catch (...) {
        co_return leftFromError<QList<InboxSuggestionEntity>>();
    }
}

QCoro::Task<UnitResult> InboxRepository::saveSuggestions(QList<InboxSuggestionEntity> suggestions)
{
    try {
        const auto source = local();
        // Inside the try, so a missing source comes back as a left, unlike in cacheInboxList.
        if (!source)
            throw StateError(QStringLiteral("no local inbox source"));
        auto saving = source->saveSuggestions(std::move(suggestions));
        co_await saving;
        co_return Unit{};
    } catch (...) {
        co_return leftFromError<Unit>();
    }
}

// ---- providers ------------------------------------------------------------------------

const state::Provider<std::shared_ptr<InboxDatasource>> driftInboxDatasourceProvider{
    QStringLiteral("driftInboxDatasourceProvider"), [](state::Ref &) -> std::shared_ptr<InboxDatasource> {
        // The database is looked up when the source asks for it, not when the source is made.
        return std::make_shared<DriftInboxDatasource>([]() { return &db::appDatabase(); });
    }};

const state::Provider<std::shared_ptr<InboxDatasource>> supabaseInboxDatasourceProvider{
    QStringLiteral("supabaseInboxDatasourceProvider"), [](state::Ref &ref) -> std::shared_ptr<InboxDatasource> {
        // Looked up at each call: the client starts after the container is made.
        state::ProviderContainer *container = &ref.container();
        // Once the container is disposed the source gets a null client and no provider is looked
        // up in it.
        return std::make_shared<SupabaseInboxDatasource>([container]() -> QPointer<backend::BackendClient> {
            return container->isDisposed() ? nullptr : backend::startedBackendClient(*container);
        });
    }};

const state::Provider<std::shared_ptr<InboxDatasource>> openAiInboxDatasourceProvider{
    QStringLiteral("openAiInboxDatasourceProvider"), [](state::Ref &) -> std::shared_ptr<InboxDatasource> {
        OpenAiSettings settings;
        // The key is loaded anew at each call of this function, not held in the settings.
        settings.apiKey = []() -> QCoro::Task<QString> {
            auto loading = loadEnvironment();
            const Environment environment = co_await loading;
            co_return environment.openAiApiKey;
        };
        // One client for the source's lifetime, made on first use on the UI thread.
        auto network = std::make_shared<QPointer<QNetworkAccessManager>>();
        // Copies of this function share the one pointer through the shared_ptr, so they use the
        // same manager. The QPointer turns null if the manager is destroyed, and the next call
        // then makes another.
        settings.network = [network]() -> QNetworkAccessManager * {
            if (!*network)
                *network = AppHttpClientFactory::instance().create(QCoreApplication::instance());
            return *network;
        };
        // Read once, when the source is made; a later change of the system's zone does not reach
        // this source.
        settings.deviceTimeZone = systemTimeZoneName();
        return std::make_shared<OpenAiInboxDatasource>(std::move(settings));
    }};

const state::Provider<std::shared_ptr<InboxRepository>> inboxRepositoryProvider{
    QStringLiteral("inboxRepositoryProvider"), [](state::Ref &ref) {
        // The keys matter, not the order written here: local() looks for drift, and remotes() goes
        // by its own list of types.
        QMap<DatasourceType, std::shared_ptr<InboxDatasource>> sources{
            {DatasourceType::supabase, ref.watch(supabaseInboxDatasourceProvider)},
            {DatasourceType::openai, ref.watch(openAiInboxDatasourceProvider)},
            {DatasourceType::drift, ref.watch(driftInboxDatasourceProvider)},
        };
        return std::make_shared<InboxRepository>(std::move(sources));
    }};

} // namespace quorin::inbox
