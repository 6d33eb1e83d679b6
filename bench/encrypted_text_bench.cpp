// Encrypted text throughput beside the limit: raw AES-256-CBC on the same bytes.
//   quorin_bench --benchmark_filter=Text

#include "app/core/encrypted_text.h"

#include <QString>

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

namespace {

QString plainText(qsizetype bytes)
{
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += QStringLiteral("Plan the quarterly review with the team. ");
    text.truncate(bytes);
    return text;
}

void BM_EncryptDecryptText(benchmark::State &state)
{
    const QString plain = plainText(state.range(0));
    const QString passphrase = QStringLiteral("bench passphrase");
    for (auto _ : state) {
        const QString sealed = quorin::encryptText(plain, passphrase);
        benchmark::DoNotOptimize(quorin::decryptText(sealed, passphrase));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The floor: AES-256-CBC encrypt and decrypt of the same bytes with a key made once,
// no key derivation, no base64, no text conversion.
void BM_RawAes256Cbc(benchmark::State &state)
{
    const QByteArray plain = plainText(state.range(0)).toUtf8();
    unsigned char key[32] = {1, 2, 3};
    unsigned char iv[16] = {4, 5, 6};
    QByteArray sealed(plain.size() + 16, Qt::Uninitialized);
    QByteArray opened(plain.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int written = 0, tail = 0;
        EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(sealed.data()), &written,
                          reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(sealed.data()) + written, &tail);
        const int sealedSize = written + tail;
        EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(opened.data()), &written,
                          reinterpret_cast<const unsigned char *>(sealed.constData()), sealedSize);
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(opened.data()) + written, &tail);
        benchmark::DoNotOptimize(opened.data());
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_EncryptDecryptText)->Arg(1024)->Arg(1024 * 1024);
BENCHMARK(BM_RawAes256Cbc)->Arg(1024)->Arg(1024 * 1024);

BENCHMARK_MAIN();
