// Cost of one stored local-preference write and read (the record with ten accounts):
// JSON text, sealing, opening and the field-by-field read. A pane drag calls update
// for every move, so this runs often.
//   quorin_local_pref_bench

#include "app/core/secrets/sealed_text.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "app/features/auth/data/local_pref_entity.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// Fills a record with count accounts and stores the same list twice, as mail and as calendar
// accounts. Each account holds a 100-character refresh token and 1,200 characters of access token
// data, so 5 accounts bring 2 x 5 x 1,300 = 13,000 characters of token text and 20 bring 52,000.
quorin::LocalPrefEntity recordWithAccounts(int count)
{
    quorin::LocalPrefEntity record;
    QList<quorin::OAuthEntity> accounts;
    for (int i = 0; i < count; ++i) {
        quorin::OAuthEntity account;
        account.email = QStringLiteral("person%1@example.com").arg(i);
        account.name = QStringLiteral("Person %1").arg(i);
        account.refreshToken = QString(100, QLatin1Char('r'));
        account.accessToken = QJsonObject{{QStringLiteral("type"), QStringLiteral("Bearer")},
                                          {QStringLiteral("data"), QString(1200, QLatin1Char('a'))},
                                          {QStringLiteral("expiry"), QStringLiteral("2026-01-01T00:00:00.000Z")}};
        accounts.append(account);
    }
    record.mailOAuths = accounts;
    record.calendarOAuths = accounts;
    record.mailListWidth = 360;
    record.desktopTabValuesV2 = QList<quorin::TabType>{quorin::TabType::home, quorin::TabType::mail};
    return record;
}

// Sealing and opening must use the same key. Its length comes from kSealKeyBytes, so it follows
// that constant.
const QByteArray kKey(quorin::secrets::kSealKeyBytes, 'k');

void BM_SealLocalPref(benchmark::State &state)
{
    // Built ahead of the loop, so the making of the accounts is not timed.
    const quorin::LocalPrefEntity record = recordWithAccounts(int(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString sealed = quorin::sealLocalPrefText(record, kKey);
        // The size is the same kind of count on each pass, so the last one is kept. It counts
        // characters of the sealed QString.
        bytes = sealed.size();
        benchmark::DoNotOptimize(sealed);
    }
    state.counters["stored_chars"] = double(bytes);
}
BENCHMARK(BM_SealLocalPref)->Arg(5)->Arg(20);

void BM_OpenAndReadLocalPref(benchmark::State &state)
{
    // Sealed once before the loop; the timed part is opening, JSON parsing and reading the fields.
    const QString sealed = quorin::sealLocalPrefText(recordWithAccounts(int(state.range(0))), kKey);
    for (auto _ : state) {
        const QByteArray json = quorin::secrets::openSealedText(sealed, kKey, "pref");
        benchmark::DoNotOptimize(quorin::readLocalPrefEntityPartially(QJsonDocument::fromJson(json).object()));
    }
}
BENCHMARK(BM_OpenAndReadLocalPref)->Arg(5)->Arg(20);

// The sealing alone, for comparison with the JSON work around it.
void BM_SealBytesOnly(benchmark::State &state)
{
    const QByteArray plain(state.range(0), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(quorin::secrets::sealText(plain, kKey, "pref"));
}
// 30,000 bytes lie between the token text of 5 accounts (13,000) and of 20 (52,000).
BENCHMARK(BM_SealBytesOnly)->Arg(30000);

} // namespace

BENCHMARK_MAIN();
