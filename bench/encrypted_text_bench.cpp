// Encrypted text throughput beside its limit: raw AES-256-CBC plus raw base64 on the same
// bytes. The figure is the ratio of the two real times at each size:
//   quorin_bench --benchmark_filter=Text --benchmark_repetitions=9 --benchmark_out=text.json --benchmark_out_format=json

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

// The limit: AES-256-CBC encrypt and decrypt of the same bytes with a key made once, and
// libcrypto's own base64 encoding and decoding of the sealed bytes (header, salt,
// ciphertext), all into buffers made once: no key derivation, no text conversion.
void BM_EncryptedTextLimit(benchmark::State &state)
{
    const QByteArray plain = plainText(state.range(0)).toUtf8();
    unsigned char key[32] = {1, 2, 3};
    unsigned char iv[16] = {4, 5, 6};
    QByteArray sealed(16 + plain.size() + 16, 'S');
    QByteArray encoded(4 * ((sealed.size() + 2) / 3) + 1, Qt::Uninitialized);
    QByteArray decoded(encoded.size(), Qt::Uninitialized);
    QByteArray opened(plain.size() + 16, Qt::Uninitialized);
    auto *sealedBytes = reinterpret_cast<unsigned char *>(sealed.data());
    auto *encodedBytes = reinterpret_cast<unsigned char *>(encoded.data());
    auto *decodedBytes = reinterpret_cast<unsigned char *>(decoded.data());
    auto *openedBytes = reinterpret_cast<unsigned char *>(opened.data());
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int written = 0, tail = 0;
        EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_EncryptUpdate(context, sealedBytes + 16, &written, reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size()));
        EVP_EncryptFinal_ex(context, sealedBytes + 16 + written, &tail);
        const int sealedSize = 16 + written + tail;
        const int encodedSize = EVP_EncodeBlock(encodedBytes, sealedBytes, sealedSize);
        const int decodedSize = EVP_DecodeBlock(decodedBytes, encodedBytes, encodedSize);
        if (decodedSize < sealedSize) {
            state.SkipWithError("base64 round trip failed");
            break;
        }
        EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_DecryptUpdate(context, openedBytes, &written, decodedBytes + 16, sealedSize - 16);
        EVP_DecryptFinal_ex(context, openedBytes + written, &tail);
        benchmark::DoNotOptimize(opened.data());
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_EncryptDecryptText)->Arg(1024)->Arg(1024 * 1024);
BENCHMARK(BM_EncryptedTextLimit)->Arg(1024)->Arg(1024 * 1024);

BENCHMARK_MAIN();
