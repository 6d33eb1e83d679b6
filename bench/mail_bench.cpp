// The mail list's merge of 4,000 mails from four accounts (the limit is 5 ms), beside a
// raw loop that only gathers and sorts the same mails by a precomputed date. Prints the
// ratio of the two times at the end.

#include "app/core/flags/app_flags.h"
#include "app/features/mail/application/mail_list_controller.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace quorin;

namespace {

constexpr int kAccounts = 4;
constexpr int kPerAccount = 1000;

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
            message.threadId = QStringLiteral("t%1-%2").arg(a).arg(i / 2);
            message.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
            GmailMessagePart payload;
            payload.headers = QList<GmailMessagePartHeader>{
                {QStringLiteral("From"), QStringLiteral("Sender %1 <sender%1@example.org>").arg(i)},
                {QStringLiteral("Subject"), QStringLiteral("Subject %1").arg(i)},
                {QStringLiteral("Date"), start.addSecs(-(i * 600 + a * 77)).toString(Qt::RFC2822Date)}};
            message.payload = payload;
            auto head = std::make_shared<const GmailMessage>(message);
            page.messages << MailEntity::google(account, head, QList<GmailMessagePtr>{head}, page.nextPageToken);
        }
        pages.insert(account, page);
    }
    return pages;
}

const MailPages &fixture()
{
    static const MailPages pages = makePages();
    return pages;
}

void BM_MergedMailList(benchmark::State &state)
{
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
    std::vector<std::pair<qint64, const MailEntity *>> dated;
    for (const MailFetchResultEntity &page : pages) {
        for (const MailEntity &mail : page.messages)
            dated.emplace_back(mail.threadDate()->toMSecsSinceEpoch(), &mail);
    }
    for (auto _ : state) {
        std::vector<std::pair<qint64, const MailEntity *>> order = dated;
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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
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
    signedInNotifier().setValue(true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto timeOf = [&](const std::string &name) {
        const auto median = reporter.times.find(name + "_median");
        return median != reporter.times.end() ? median : reporter.times.find(name);
    };
    const auto merged = timeOf("BM_MergedMailList/min_time:1.000");
    const auto raw = timeOf("BM_RawGatherAndSort/min_time:1.000");
    if (merged != reporter.times.end() && raw != reporter.times.end() && raw->second > 0)
        std::printf("merged list of %d mails: %.3f ms (limit 5 ms); merged / raw loop = %.2f\n", kAccounts * kPerAccount,
                    merged->second, merged->second / raw->second);
    benchmark::Shutdown();
    return 0;
}
