// The mail list's merge of 4,000 mails from four accounts (the limit is 5 ms), beside a
// raw loop that only gathers and sorts the same mails by a precomputed date; a 5 MB
// Gmail batch answer of 40 threads read into list entries (the limit is 40 ms); and 500
// mailbox history records applied to the shown list and its cache against a local Gmail
// peer that answers at once (the limit is 2 s). Prints each time beside its limit, and
// the merge beside its raw loop, as ratios at the end.

#include "app/core/flags/app_flags.h"
#include "app/core/google/batch_requests.h"
#include "app/core/integrations/account_access.h"
#include "app/db/app_database.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_push_service.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"
#ifdef QUORIN_BENCH_WITH_GMAIL_PEER
#include "tests/peers/gmail/gmail_peer.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace quorin;

namespace {

// Four accounts of 1,000 mails give the 4,000 that the item rates and the printed summary multiply
// out from these two constants.
constexpr int kAccounts = 4;
constexpr int kPerAccount = 1000;

// Makes one page per account, keyed by its address. The messages carry labels and three headers
// but no body, so the merge benchmarks work on list data alone.
MailPages makePages()
{
    MailPages pages;
    const QDateTime start(QDate(2025, 9, 9), QTime(13, 55), QTimeZone::utc());
    for (int a = 0; a < kAccounts; ++a) {
        const QString account = QStringLiteral("account%1@example.com").arg(a);
        MailFetchResultEntity page;
        page.nextPageToken = QStringLiteral("next-%1").arg(a);
        page.hasMore = true;
        for (int i = 0; i < kPerAccount; ++i) {
            GmailMessage message;
            message.id = QStringLiteral("m%1-%2").arg(a).arg(i);
            // Neighbouring messages share a thread id: m0-0 and m0-1 both belong to t0-0. Each
            // still becomes a list entry of its own.
            message.threadId = QStringLiteral("t%1-%2").arg(a).arg(i / 2);
            message.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
            GmailMessagePart payload;
            // Within an account the mails run newest first, 600 s apart, and each account lags the
            // one before by 77 s. The newest of accounts 0 to 3 are at 13:55:00, 13:53:43,
            // 13:52:26 and 13:51:09, and account 0 follows at 13:45:00. The accounts therefore
            // interleave throughout, and no two mails have the same date.
            payload.headers = QList<GmailMessagePartHeader>{
                {QStringLiteral("From"), QStringLiteral("Sender %1 <sender%1@example.org>").arg(i)},
                {QStringLiteral("Subject"), QStringLiteral("Subject %1").arg(i)},
                {QStringLiteral("Date"), start.addSecs(-(i * 600 + a * 77)).toString(Qt::RFC2822Date)}};
            message.payload = payload;
            // The entry takes one shared, constant message both as its head and as the only member
            // of its thread.
            auto head = std::make_shared<const GmailMessage>(message);
            page.messages << MailEntity::google(account, head, QList<GmailMessagePtr>{head}, page.nextPageToken);
        }
        pages.insert(account, page);
    }
    return pages;
}

// Built on the first call and kept until the program ends. The merge and the raw loop read the
// same mails, which keeps their ratio fair, and the raw loop's pointers into the pages stay valid.
const MailPages &fixture()
{
    static const MailPages pages = makePages();
    return pages;
}

void BM_MergedMailList(benchmark::State &state)
{
    // Fetched before the loop, so building the pages on first use is not timed.
    const MailPages &pages = fixture();
    for (auto _ : state) {
        QList<MailEntity> merged = mergeMailPages(pages, QStringLiteral("INBOX"), std::nullopt);
        benchmark::DoNotOptimize(merged);
    }
    state.SetItemsProcessed(state.iterations() * kAccounts * kPerAccount);
}
BENCHMARK(BM_MergedMailList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Gathers every mail and sorts by a date read beforehand: the floor of any merge.
void BM_RawGatherAndSort(benchmark::State &state)
{
    const MailPages &pages = fixture();
    // Reads each date once, ahead of the timing, and points at the mail in the fixture instead of
    // copying it.
    std::vector<std::pair<qint64, const MailEntity *>> dated;
    for (const MailFetchResultEntity &page : pages) {
        for (const MailEntity &mail : page.messages)
            dated.emplace_back(mail.threadDate()->toMSecsSinceEpoch(), &mail);
    }
    for (auto _ : state) {
        // Sorting works in place, so each pass starts from a fresh copy in gathered order;
        // otherwise the second pass would sort a list already in order. The copy is part of the
        // measured time.
        std::vector<std::pair<qint64, const MailEntity *>> order = dated;
        // Newest first. The sort is not stable, but the fixture's dates are all different, so the
        // order is fully determined.
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<MailEntity> list;
        list.reserve(static_cast<qsizetype>(order.size()));
        for (const auto &entry : order)
            list << *entry.second;
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * kAccounts * kPerAccount);
}
BENCHMARK(BM_RawGatherAndSort)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- a Gmail batch answer of 40 full threads, 5 MB ------------------------------------

constexpr int kBatchThreads = 40;
// The target size of the whole answer, 5,242,880 bytes; the message bodies are sized from it.
constexpr qsizetype kBatchBytes = 5 * 1024 * 1024;
// The same text must stand in the content type and before each part, or the parser cannot find
// where parts begin. It must not occur inside a part.
const QByteArray kBoundary = "batch_mail0123456789";

// Uses the URL-safe alphabet without trailing padding, the form Gmail gives body data in. The
// result is ASCII, so Latin-1 conversion loses nothing.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds one message in the JSON form of the Gmail API, for the batch answer and, with small
// bodies, for the history peer. The HTML grows by whole sentences until it reaches bodyBytes, so
// it ends slightly above that size.
QJsonObject benchMessage(const QString &id, const QString &threadId, int index, qsizetype bodyBytes)
{
    QByteArray html = "<div dir=\"ltr\"><p>Hi team,</p><p>Here are the notes from Tuesday's review. ";
    while (html.size() < bodyBytes)
        html += "We agreed to move the launch checklist into the shared folder and to send the draft to legal by Friday. ";
    html += "</p></div>";
    // Each step of index is 15 minutes older: index 4 gives 12:55 where index 0 gives 13:55. The
    // Date header and internalDate both come from this value and so agree.
    const QDateTime at = QDateTime(QDate(2025, 9, 9), QTime(13, 55), QTimeZone::utc()).addSecs(-index * 900);
    QJsonArray headers{QJsonObject{{"name", "From"}, {"value", "Maya Lindqvist <maya@northwind.example>"}},
                       QJsonObject{{"name", "To"}, {"value", "Jonas Berg <jonas@northwind.example>"}},
                       QJsonObject{{"name", "Subject"}, {"value", "Re: Launch review notes"}},
                       QJsonObject{{"name", "Date"}, {"value", at.toString(Qt::RFC2822Date)}},
                       QJsonObject{{"name", "Message-ID"}, {"value", QString("<" + id + "@mail.northwind.example>")}}};
    // The body's size is the length of the HTML before encoding, while data holds the longer
    // Base64 text. internalDate is milliseconds since the epoch, written as a string.
    return QJsonObject{{"id", id},
                       {"threadId", threadId},
                       {"labelIds", QJsonArray{"INBOX", "UNREAD", "CATEGORY_UPDATES"}},
                       {"snippet", "Hi team, Here are the notes from Tuesday's review."},
                       {"internalDate", QString::number(at.toMSecsSinceEpoch())},
                       {"payload",
                        QJsonObject{{"mimeType", "multipart/alternative"},
                                    {"headers", headers},
                                    {"parts", QJsonArray{QJsonObject{{"partId", "0"},
                                                                     {"mimeType", "text/html"},
                                                                     {"body", QJsonObject{{"size", static_cast<int>(html.size())},
                                                                                          {"data", base64Url(html)}}}}}}}}};
}

// Holds a finished multipart answer and its matching content type, so the benchmark can parse it
// without any network.
struct GmailBatchFixture {
    QByteArray body;
    QByteArray contentType = "multipart/mixed; boundary=" + kBoundary;
    GmailBatchFixture()
    {
        // With 40 threads of 5 messages, 5,242,880 / 40 / 5 gives 26,214 bytes for each message,
        // and three quarters of that is 19,660 bytes of HTML, which Base64 brings back to about
        // 26,214.
        constexpr int kMessagesPerThread = 5;
        // Base64 grows the body by a third; the JSON around it is small beside it.
        const qsizetype bodyBytes = kBatchBytes / kBatchThreads / kMessagesPerThread * 3 / 4;
        for (int t = 0; t < kBatchThreads; ++t) {
            // The number is padded to four digits, so thread 7 becomes 18c4f0007 and its third
            // message 18c4f0007m2.
            const QString threadId = QStringLiteral("18c4f%1").arg(t, 4, 10, QLatin1Char('0'));
            QJsonArray messages;
            // The index runs on across threads, from 0 to 199, so every message in the answer has
            // its own date.
            for (int m = 0; m < kMessagesPerThread; ++m)
                messages.append(benchMessage(threadId + QStringLiteral("m%1").arg(m), threadId, t * kMessagesPerThread + m, bodyBytes));
            const QByteArray json = QJsonDocument(QJsonObject{{"id", threadId}, {"historyId", "99120"}, {"messages", messages}})
                                        .toJson(QJsonDocument::Compact);
            // Each part nests a whole HTTP response: the part's own headers, a blank line, the
            // status line with the response headers, another blank line, then the JSON. Both blank
            // lines are needed to tell the layers apart.
            body += "--" + kBoundary + "\r\nContent-Type: application/http\r\nContent-ID: <response-" + threadId.toLatin1()
                    + ">\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + json + "\r\n";
        }
        // The two dashes after the boundary mark the end of the multipart body.
        body += "--" + kBoundary + "--\r\n";
    }
};

// Made on first use and then shared by the benchmark and the summary in main, which reads its
// size.
const GmailBatchFixture &gmailBatch()
{
    static const GmailBatchFixture fixture;
    return fixture;
}

void BM_GmailBatchOf40Threads(benchmark::State &state)
{
    // Building 5 MB of JSON happens here, before the timed loop.
    const GmailBatchFixture &fixture = gmailBatch();
    const QStringList inbox{QStringLiteral("INBOX")};
    for (auto _ : state) {
        // The timing covers splitting the answer into parts as well as turning each thread into a
        // list entry.
        const QList<BatchResponsePart> parts = parseBatchResponse(fixture.body, fixture.contentType);
        QList<MailEntity> heads;
        for (const BatchResponsePart &part : parts) {
            // Parts without an answer and threads that give no entry are passed over here; the
            // count below then shows the loss.
            if (part.answer) {
                if (std::optional<MailEntity> head = gmailThreadHead(*part.answer, inbox, QStringLiteral("jonas@northwind.example"),
                                                                     QStringLiteral("page/40")))
                    heads << *head;
            }
        }
        // All 40 threads must come through. A parser that drops parts would otherwise look fast,
        // so the run is reported as an error instead.
        if (heads.size() != kBatchThreads)
            state.SkipWithError("not every thread was read");
        benchmark::DoNotOptimize(heads);
    }
    state.SetBytesProcessed(state.iterations() * fixture.body.size());
    state.counters["MB"] = static_cast<double>(fixture.body.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_GmailBatchOf40Threads)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef QUORIN_BENCH_WITH_GMAIL_PEER
// ---- 500 history records against a local Gmail peer --------------------------------

constexpr int kHistoryRecords = 500;
const QString kBenchAccount = QStringLiteral("jonas@northwind.example");

// Stands in for the account layer: one Google account, for mail only, whose token is ready at
// once, so no sign-in or token refresh enters the run.
class BenchAccounts : public AccountAccess {
public:
    QList<IntegrationAccount> accounts(IntegrationUse use) const override
    {
        if (use != IntegrationUse::mail)
            return {};
        return {IntegrationAccount{kBenchAccount, IntegrationService::google}};
    }
    // Must give the same token that HistoryPeer sets on the peer.
    QCoro::Task<QString> accessToken(IntegrationUse, IntegrationAccount, QStringList, bool) override
    {
        co_return QStringLiteral("ya29.bench");
    }
    QCoro::Task<> reportRequestFailure(IntegrationUse, IntegrationAccount, QString) override { co_return; }
};

// Runs the event loop until done() holds, and returns false once timeoutMs has passed. Loading
// goes on through events, so a plain waiting loop would block it. The condition is tested before
// the first round, so one that already holds returns at once.
template<typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Bodies of about 600 bytes keep the history run on applying changes, not on decoding text.
QJsonObject historyMessage(const QString &id, const QString &threadId, int index)
{
    return benchMessage(id, threadId, index, 600);
}

// A mailbox of 200 threads, then 500 changes: 250 arrivals, 150 label changes and 100
// deletions of the older mail.
struct HistoryPeer {
    quorin::test::GmailPeer peer;
    QString start;
    HistoryPeer()
    {
        peer.setAccessToken(QStringLiteral("ya29.bench"));
        // The older mail starts at index 200, which is 200 x 900 s or 50 hours before the newest
        // arrival.
        for (int i = 0; i < 200; ++i) {
            const QString thread = QStringLiteral("old%1").arg(i);
            QJsonObject message = historyMessage(thread + "m", thread, 200 + i);
            peer.addThread(QJsonObject{{"id", thread}, {"messages", QJsonArray{message}}});
        }
        // Must be read after the 200 threads are in and before the changes below: history asked
        // for from this id then covers the changes and not the filling of the mailbox.
        start = QString::number(peer.historyId());
        for (int i = 0; i < 250; ++i) {
            const QString thread = QStringLiteral("new%1").arg(i);
            peer.addMessage(historyMessage(thread + "m", thread, i));
        }
        // Label changes touch old0 to old149 and deletions old100 to old199, so 50 messages are
        // first changed and then deleted. The changes have to come first, while those messages
        // still exist.
        for (int i = 0; i < 150; ++i)
            peer.changeLabels(QStringLiteral("old%1m").arg(i), {QStringLiteral("STARRED")}, {QStringLiteral("UNREAD")});
        for (int i = 100; i < 200; ++i)
            peer.deleteMessage(QStringLiteral("old%1m").arg(i));
    }
};

// Times one history notification from its arrival to its end. Each iteration sets up a new
// database, repository and container with the timer paused, so none starts from what the last one
// stored.
void BM_GmailHistoryOf500Records(benchmark::State &state)
{
    // Static, so the mailbox and its 500 changes are made once and serve every iteration.
    static HistoryPeer history;
    // Batch requests have a base address of their own; without this they would not go to the peer.
    setGoogleBatchBaseUrl(history.peer.batch().baseUrl());
    auto access = std::make_shared<BenchAccounts>();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        // Declared after the folder and before the container. On an early exit, destruction runs
        // in reverse: the container goes first, then the database, then the folder with its file.
        auto database = std::make_unique<db::AppDatabase>(folder.filePath(QStringLiteral("mail.sqlite")));
        auto google = std::make_shared<GoogleMailDatasource>(access, history.peer.baseUrl());
        auto repository = std::make_shared<MailRepository>(MailRepository::RemoteSources{{DatasourceType::google, google}},
                                                           std::make_shared<DriftMailDatasource>(*database), access);
        // Overrides make the container hand out the datasource and repository built above, which
        // lead to the local peer and the temporary database.
        auto container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            googleMailDatasourceProvider.overrideWithValue(google), mailRepositoryProvider.overrideWithValue(repository)});
        container->notifier(accountAccessProvider)->setAccess(access);
        container->notifier(mailListControllerProvider);
        // The value is null until the list has loaded. Waiting for the account's entry makes sure
        // the changes meet a filled list and that the first load is not timed.
        if (!spinUntil([&] {
                const auto value = container->read(mailListControllerProvider);
                return value.valueOrNull() && value.valueOrNull()->contains(kBenchAccount);
            })) {
            state.SkipWithError("the inbox did not load");
            break;
        }
        const std::shared_ptr<MailPushService> push = container->read(mailPushServiceProvider);
        state.ResumeTiming();

        // Blocks until the coroutine has finished while still running events, so requests, answers
        // and storing all fall within the measured time.
        QCoro::waitFor(push->handleGmailHistoryNotification(history.start, kBenchAccount));

        state.PauseTiming();
        // The applied id must equal the peer's newest one; stopping partway would give a short but
        // meaningless time.
        if (push->appliedGmailHistoryId(kBenchAccount) != history.peer.historyId())
            state.SkipWithError("the history was not applied to its end");
        // The container is closed before the database, since the repository it hands out works on
        // that database.
        container->dispose();
        container.reset();
        database.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kHistoryRecords);
}
// Three fixed iterations, as each needs a costly setup. Real time is used because much of the work
// is waiting for answers, which CPU time leaves out. Both settings become part of the benchmark's
// name, which main looks up.
BENCHMARK(BM_GmailHistoryOf500Records)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
constexpr bool kWithHistory = true;
#else
// Defined in this build too, so that the summary in main compiles without the peer.
constexpr int kHistoryRecords = 500;
constexpr bool kWithHistory = false;
#endif

// Prints as the console reporter does and also notes each run's time for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Keyed by the full name. Repetitions share one name, so the last one stays, while
        // aggregates have a suffix such as _median and keep their own entry. The time is in the
        // benchmark's unit, milliseconds here.
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Set before any benchmark runs, so the providers they use find a signed-in user.
    signedInNotifier().setValue(true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prefers the median, present when repetitions are asked for, and falls back to the single
    // run. The result is the map's end if a filter left the benchmark out.
    auto timeOf = [&](const std::string &name) {
        const auto median = reporter.times.find(name + "_median");
        return median != reporter.times.end() ? median : reporter.times.find(name);
    };
    // The suffix comes from MinTime(1.0) at registration. If that changes, this name must change
    // with it, or the line is no longer printed.
    const auto merged = timeOf("BM_MergedMailList/min_time:1.000");
    const auto raw = timeOf("BM_RawGatherAndSort/min_time:1.000");
    // Needs both times, and a raw time above zero to divide by. A merge of 2.5 ms prints as 0.50
    // of its 5 ms limit.
    if (merged != reporter.times.end() && raw != reporter.times.end() && raw->second > 0)
        std::printf("merged list of %d mails: %.3f ms (limit 5 ms, %.2f of it); merged / raw loop = %.2f\n",
                    kAccounts * kPerAccount, merged->second, merged->second / 5.0, merged->second / raw->second);
    const auto batch = timeOf("BM_GmailBatchOf40Threads/min_time:1.000");
    if (batch != reporter.times.end())
        std::printf("Gmail batch of %d threads, %.1f MB: %.3f ms (limit 40 ms, %.2f of it)\n", kBatchThreads,
                    static_cast<double>(gmailBatch().body.size()) / (1024.0 * 1024.0), batch->second, batch->second / 40.0);
    // This name carries the iteration count and the real-time mark from the registration, and must
    // follow them.
    const auto history = timeOf("BM_GmailHistoryOf500Records/iterations:3/real_time");
    if (kWithHistory && history != reporter.times.end())
        std::printf("%d history records applied: %.1f ms (limit 2000 ms, %.3f of it)\n", kHistoryRecords, history->second,
                    history->second / 2000.0);
    benchmark::Shutdown();
    return 0;
}
