// The inbox's local store in a real database file: a day's list under its cache key, the
// suggestion table, and the repository's failures; the backend's state rows by the day.
#include "app/db/app_database.h"
#include "app/db/tables.h"
#include "app/features/inbox/data/inbox_repository.h"
#include "tests/support/async_test.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using test::runAsync;

namespace {

// Each test gets a new SQLite file in its own temporary directory, and the repository reaches it
// through one drift source, with no remote registered. The member order matters: destruction runs
// backwards, so the repository and the source go before the database they use, and the database
// goes before the directory that holds its file.
class InboxStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_database = std::make_unique<db::AppDatabase>(m_home.filePath(QStringLiteral("inbox.sqlite")));
        db::AppDatabase *database = m_database.get();
        // The source gets a callable that returns a raw pointer, so it owns nothing: m_database
        // has to stay alive for as long as the source is used.
        m_local = std::make_shared<DriftInboxDatasource>([database] { return database; });
        m_repository = std::make_shared<InboxRepository>(QMap<DatasourceType, std::shared_ptr<InboxDatasource>>{
            {DatasourceType::drift, m_local}});
    }

    InboxEntity item(const QString &id)
    {
        InboxEntity item;
        item.id = id;
        item.title = QStringLiteral("Title of ") + id;
        return item;
    }

    QTemporaryDir m_home;
    std::unique_ptr<db::AppDatabase> m_database;
    std::shared_ptr<DriftInboxDatasource> m_local;
    std::shared_ptr<InboxRepository> m_repository;
};

// A source whose every operation fails, as a backend that cannot be reached.
class FailingSource final : public InboxDatasource {
public:
    QCoro::Task<QList<InboxConfigEntity>> fetchConfigs(std::optional<QStringList>, std::optional<QDateTime>, QString) override
    {
        throw std::runtime_error("the backend could not be reached");
        // The statement is never reached, but it makes the function a coroutine. The exception is
        // then kept in the task and comes out where the task is awaited, instead of at the plain
        // call.
        co_return {};
    }
    QCoro::Task<> saveConfigs(QList<InboxConfigEntity>) override
    {
        throw std::runtime_error("the backend could not be reached");
        co_return;
    }
};

} // namespace

TEST(InboxCacheKey, TheDayIsWrittenInTheLocalesNumericForm)
{
    // Month and day carry no leading zeros here. For the German locale only the difference is
    // checked, so its exact form is left open.
    EXPECT_EQ(inboxListCacheKey(QDate(2025, 1, 15), QLocale(QLocale::English, QLocale::UnitedStates)), "inbox_list_1/15/2025");
    EXPECT_NE(inboxListCacheKey(QDate(2025, 1, 15), QLocale(QLocale::German, QLocale::Germany)), "inbox_list_1/15/2025");
}

TEST_F(InboxStore, ADayNeverCachedIsEmptyAndACachedDayReadsBack)
{
    const QDateTime day(QDate(2025, 1, 15), QTime(0, 0), Qt::LocalTime);
    const Result<InboxListEntity> empty = runAsync(m_repository->fetchCachedInboxList(day));
    ASSERT_TRUE(empty.isValue());
    EXPECT_TRUE(empty.value().inboxes.isEmpty());

    InboxListEntity list{{item("a"), item("b")}, {day.addSecs(3600)}};
    // The list is cached at 20:00 (20 * 3600 seconds after midnight) and read back with midnight:
    // the key is built from the date alone, so both times meet the same entry.
    runAsync(m_repository->cacheInboxList(list, day.addSecs(20 * 3600)));
    const Result<InboxListEntity> cached = runAsync(m_repository->fetchCachedInboxList(day));
    ASSERT_TRUE(cached.isValue());
    EXPECT_EQ(cached.value().inboxes.size(), 2);
    EXPECT_EQ(cached.value().separator, list.separator);
    EXPECT_TRUE(runAsync(m_repository->fetchCachedInboxList(day.addDays(1))).value().inboxes.isEmpty());

    // A value that is no list is a failure, not an empty day.
    runAsync(m_database->writeCacheEntries({db::CacheEntry{inboxListCacheKey(day.date(), QLocale()), QStringLiteral("{]")}}));
    // The broken text was written under the key the list already had, built with the default
    // locale. With a differing key the read would still find the good list and this check would
    // fail.
    EXPECT_TRUE(runAsync(m_repository->fetchCachedInboxList(day)).isFailure());
}

TEST_F(InboxStore, ASavedSuggestionReplacesTheRowOfItsItemAndAnUnknownReasonReadsAsNone)
{
    InboxSuggestionEntity first;
    first.id = QStringLiteral("a");
    first.reason = InboxSuggestionReason::urgent;
    first.dateType = InboxSuggestionDateType::event;
    first.targetDate = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::LocalTime);
    first.duration = 30;
    ASSERT_TRUE(runAsync(m_repository->saveSuggestions({first})).isValue());
    // The copy keeps the id, target date and duration, so only the reason and the date type change
    // between the two saves.
    InboxSuggestionEntity second = first;
    second.reason = InboxSuggestionReason::important;
    // An emptied optional has to overwrite the stored event; an update that skipped empty fields
    // would leave the old date type in the row.
    second.dateType.reset();
    ASSERT_TRUE(runAsync(m_repository->saveSuggestions({second})).isValue());

    // This row goes straight to the table, because the entity's enums could not carry the words
    // "later" and "meeting".
    db::InboxSuggestionModelData odd;
    odd.id = QStringLiteral("b");
    odd.reason = QStringLiteral("later");
    odd.date_type = QStringLiteral("meeting");
    runAsync(db::upsertRows(*m_database, db::inboxSuggestionModel, {odd.toCompanion()}));

    const Result<QList<InboxSuggestionEntity>> read =
        runAsync(m_repository->fetchSuggestions({item("a"), item("b"), item("c")}, true));
    ASSERT_TRUE(read.isValue());
    // Three items are asked for and two come back: "c" has no row, and "a" was saved twice but has
    // one row. The loop below tells them apart by id, so no order is relied on.
    ASSERT_EQ(read.value().size(), 2);
    for (const InboxSuggestionEntity &suggestion : read.value()) {
        if (suggestion.id == "a") {
            EXPECT_EQ(suggestion.reason, InboxSuggestionReason::important);
            EXPECT_FALSE(suggestion.dateType);
            EXPECT_EQ(suggestion.duration, 30);
            EXPECT_EQ(suggestion.targetDate, first.targetDate);
        } else {
            EXPECT_EQ(suggestion.reason, InboxSuggestionReason::none);
            EXPECT_FALSE(suggestion.dateType);
        }
    }
}

TEST(InboxRepositoryFailures, ARemoteThatThrowsIsAFailureAndNoLocalSourceIsAFailureToo)
{
    // The only source is a remote one, so the first two calls fail through its exceptions, while
    // the cached list fails because there is no local source to read.
    InboxRepository repository({{DatasourceType::supabase, std::make_shared<FailingSource>()}});
    EXPECT_TRUE(runAsync(repository.fetchConfigs("u", std::nullopt, QDateTime::currentDateTime())).isFailure());
    EXPECT_TRUE(runAsync(repository.saveConfigs({InboxConfigEntity{}})).isFailure());
    EXPECT_TRUE(runAsync(repository.fetchCachedInboxList(QDateTime::currentDateTime())).isFailure());
    // Without a remote, nothing is asked and nothing fails.
    InboxRepository alone({});
    EXPECT_TRUE(runAsync(alone.fetchConfigs("u", QStringList{"x"}, std::nullopt)).value().isEmpty());
}

TEST(InboxDayWindow, ADayIsACalendarDayAlsoWhenTheClockChanges)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Stockholm");
    tzset();
    // 26 October 2025 has 25 hours there, 30 March 2025 has 23.
    for (const auto &[date, hours] : {std::pair{QDate(2025, 10, 26), 25}, std::pair{QDate(2025, 3, 30), 23},
                                      std::pair{QDate(2025, 6, 1), 24}}) {
        // 13:00 lies after the clock change, so the start must come from the date. Going back 13
        // elapsed hours on 26 October would give 01:00, and on 30 March 23:00 of the day before.
        const auto [start, end] = inboxDayWindow(QDateTime(date, QTime(13, 0), Qt::LocalTime));
        EXPECT_EQ(start.time(), QTime(0, 0));
        EXPECT_EQ(end.date(), date.addDays(1));
        // secsTo counts elapsed seconds, not clock readings: 25 hours are 90000 seconds and 23
        // hours are 82800, though both windows run from midnight to midnight.
        EXPECT_EQ(start.secsTo(end), hours * 3600) << qPrintable(date.toString());
    }
    qputenv("TZ", previous);
    tzset();
}
