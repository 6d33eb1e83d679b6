#pragma once

// Where the inbox keeps its data: a day's published list in the local key-value cache,
// the item state rows in the backend table "inbox_config", the AI suggestions in the local
// table "inbox_suggestion_model" (made by the language model). Data sources throw; the
// repository turns what they throw into failures.

#include "app/features/inbox/data/inbox_entity.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quorin {
namespace db {
class AppDatabase;
}
namespace backend {
class BackendClient;
}
} // namespace quorin

namespace quorin::inbox {

class InboxDatasource {
public:
    virtual ~InboxDatasource() = default;
    virtual QCoro::Task<> cacheInboxList(InboxListEntity list, QDateTime day);
    virtual QCoro::Task<InboxListEntity> fetchInboxList(QDateTime day);
    virtual QCoro::Task<QList<InboxConfigEntity>> fetchConfigs(std::optional<QStringList> ids,
                                                                std::optional<QDateTime> day, QString userId);
    virtual QCoro::Task<> saveConfigs(QList<InboxConfigEntity> rows);
    virtual QCoro::Task<QList<InboxSuggestionEntity>> fetchSuggestions(QList<InboxEntity> items);
    // Only the local source keeps suggestions; the others throw.
    virtual QCoro::Task<> saveSuggestions(QList<InboxSuggestionEntity> suggestions);
};

// The calendar day of `day`: from its local midnight to the next one's, which a change of
// the clock puts 23 or 25 hours later.
std::pair<QDateTime, QDateTime> inboxDayWindow(const QDateTime &day);

// "inbox_list_" and the day in the locale's numeric month, day and year ("1/15/2025").
QString inboxListCacheKey(const QDate &day, const QLocale &locale);

class DriftInboxDatasource final : public InboxDatasource {
public:
    // The database is looked up at each call: it may be replaced while the source lives.
    explicit DriftInboxDatasource(std::function<db::AppDatabase *()> database) : m_database(std::move(database)) {}
    QCoro::Task<> cacheInboxList(InboxListEntity list, QDateTime day) override;
    QCoro::Task<InboxListEntity> fetchInboxList(QDateTime day) override;
    QCoro::Task<QList<InboxSuggestionEntity>> fetchSuggestions(QList<InboxEntity> items) override;
    QCoro::Task<> saveSuggestions(QList<InboxSuggestionEntity> suggestions) override;

private:
    db::AppDatabase &database() const;
    std::function<db::AppDatabase *()> m_database;
};

class SupabaseInboxDatasource final : public InboxDatasource {
public:
    static constexpr char kTable[] = "inbox_config";
    explicit SupabaseInboxDatasource(std::function<QPointer<backend::BackendClient>()> client) : m_client(std::move(client)) {}
    QCoro::Task<QList<InboxConfigEntity>> fetchConfigs(std::optional<QStringList> ids, std::optional<QDateTime> day,
                                                        QString userId) override;
    QCoro::Task<> saveConfigs(QList<InboxConfigEntity> rows) override;
    QCoro::Task<> saveSuggestions(QList<InboxSuggestionEntity> suggestions) override;

private:
    backend::BackendClient &client() const;
    std::function<QPointer<backend::BackendClient>()> m_client;
};

// How the language model is reached. The key is read from the configuration at each call.
struct OpenAiSettings {
    QUrl baseUrl = QUrl(QStringLiteral("https://api.openai.com"));
    std::function<QCoro::Task<QString>()> apiKey;
    std::function<QNetworkAccessManager *()> network;
    // Chunk i starts i times this after the first.
    std::chrono::milliseconds stagger{1000};
    std::chrono::milliseconds timeout{30000};
    // A chunk answered 429 is asked again after this, doubled each time, up to `retries` times.
    std::chrono::milliseconds retryAfter{2000};
    int retries = 2;
    // The device's IANA zone name, sent for items whose mail has no offset.
    QString deviceTimeZone;
};

class OpenAiInboxDatasource final : public InboxDatasource {
public:
    static constexpr int kChunkSize = 10;
    explicit OpenAiInboxDatasource(OpenAiSettings settings) : m_settings(std::move(settings)) {}
    // One request per ten items, staggered; throws when any chunk failed (after all ended).
    QCoro::Task<QList<InboxSuggestionEntity>> fetchSuggestions(QList<InboxEntity> items) override;
    QCoro::Task<> saveSuggestions(QList<InboxSuggestionEntity> suggestions) override;

private:
    OpenAiSettings m_settings;
};

// The request body of one chunk, and what an answer's text gives for the ids sent: the
// first element per sent id; elements for other ids and elements that do not read are
// dropped.
QJsonObject suggestionRequestBody(const QList<InboxEntity> &chunk, const QString &deviceTimeZone);
QString suggestionInstructions();
QJsonObject suggestionRequestItem(const InboxEntity &item, const QString &deviceTimeZone);
QList<InboxSuggestionEntity> suggestionsFromResponse(const QByteArray &body, const QStringList &sentIds);

} // namespace quorin::inbox
