#include "app/core/encrypted_text.h"

#include "app/core/errors.h"

#include <QByteArray>
#include <QMutex>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <optional>

namespace quorin {

namespace {

constexpr int kSaltSize = 8;
constexpr int kHeaderSize = 8;
constexpr int kBlockSize = 16;
constexpr int kKeySize = 32;
constexpr int kIvSize = 16;
constexpr char kHeader[] = "Salted__";

// Each UTF-16 code unit reduced to its low eight bits.
QByteArray passphraseBytes(const QString &passphrase)
{
    QByteArray bytes(passphrase.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < passphrase.size(); ++i)
        bytes[i] = static_cast<char>(passphrase.at(i).unicode() & 0xff);
    return bytes;
}

// Salt bytes are uniform in 1..245: draws of 245 and above are rejected.
QByteArray randomSalt()
{
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    int filled = 0;
    unsigned char pool[32];
    while (filled < kSaltSize) {
        if (RAND_bytes(pool, sizeof pool) != 1)
            throw CipherError(QStringLiteral("secure random source failed"));
        for (unsigned char byte : pool) {
            if (byte < 245 && filled < kSaltSize)
                salt[filled++] = static_cast<char>(byte + 1);
        }
    }
    return salt;
}

struct Key {
    unsigned char key[kKeySize];
    unsigned char iv[kIvSize];
};

Key deriveKey(const QByteArray &passphrase, const QByteArray &salt)
{
    Key derived;
    const int length = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(),
                                      reinterpret_cast<const unsigned char *>(salt.constData()),
                                      reinterpret_cast<const unsigned char *>(passphrase.constData()),
                                      static_cast<int>(passphrase.size()), 1, derived.key, derived.iv);
    if (length != kKeySize)
        throw CipherError(QStringLiteral("key derivation failed"));
    return derived;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray runCipher(bool encrypt, const Key &key, const char *input, qsizetype inputSize)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.key, key.iv, encrypt ? 1 : 0) != 1)
        throw CipherError(QStringLiteral("cipher set-up failed"));
    QByteArray output(inputSize + kBlockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(input),
                         static_cast<int>(inputSize)) != 1)
        throw CipherError(QStringLiteral("cipher failed"));
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        throw CipherError(encrypt ? QStringLiteral("cipher failed") : QStringLiteral("bad padding or wrong passphrase"));
    output.truncate(written + finalWritten);
    return output;
}

// Standard base64 with "=" padding. Qt's own codec is the slow part of a large text, so
// encoding goes through libcrypto and decoding through a table.
QString toBase64(const QByteArray &bytes)
{
    QByteArray encoded(4 * ((bytes.size() + 2) / 3) + 1, Qt::Uninitialized);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()),
                                        reinterpret_cast<const unsigned char *>(bytes.constData()),
                                        static_cast<int>(bytes.size()));
    encoded.truncate(written);
    return QString::fromLatin1(encoded);
}

// Accepts the standard alphabet with optional final padding; anything else is an error.
std::optional<QByteArray> fromBase64(const QString &text)
{
    static const auto table = [] {
        std::array<signed char, 128> values;
        values.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return values;
    }();
    qsizetype length = text.size();
    qsizetype padding = 0;
    while (length > 0 && padding < 2 && text.at(length - 1) == QLatin1Char('=')) {
        --length;
        ++padding;
    }
    if (length % 4 == 1 || (padding && (length + padding) % 4 != 0))
        return std::nullopt;
    QByteArray bytes(length * 3 / 4, Qt::Uninitialized);
    char *out = bytes.data();
    quint32 buffer = 0;
    int bits = 0;
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = chars[i];
        const int value = c < 128 ? table[c] : -1;
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<quint32>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *out++ = static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QMutex passphraseMutex;
QString &processPassphrase()
{
    static QString passphrase;
    return passphrase;
}

} // namespace

QString encryptText(const QString &plainText, const QString &passphrase)
{
    const QByteArray salt = randomSalt();
    const Key key = deriveKey(passphraseBytes(passphrase), salt);
    const QByteArray plain = plainText.toUtf8();
    QByteArray sealed;
    sealed.reserve(kHeaderSize + kSaltSize + plain.size() + kBlockSize);
    sealed.append(kHeader, kHeaderSize);
    sealed.append(salt);
    sealed.append(runCipher(true, key, plain.constData(), plain.size()));
    return toBase64(sealed);
}

QString decryptText(const QString &encryptedText, const QString &passphrase)
{
    const std::optional<QByteArray> decoded = fromBase64(encryptedText);
    if (!decoded)
        throw FormatError(QStringLiteral("encrypted text is not valid base64"));
    const QByteArray &bytes = *decoded;
    if (bytes.size() < kHeaderSize + kSaltSize)
        throw FormatError(QStringLiteral("encrypted text is too short"));
    const qsizetype cipherSize = bytes.size() - kHeaderSize - kSaltSize;
    if (cipherSize == 0 || cipherSize % kBlockSize != 0)
        throw CipherError(QStringLiteral("ciphertext is not a whole number of blocks"));
    // The first eight bytes are not checked: other writers use other headers.
    const Key key = deriveKey(passphraseBytes(passphrase), bytes.mid(kHeaderSize, kSaltSize));
    const QByteArray plain = runCipher(false, key, bytes.constData() + kHeaderSize + kSaltSize, cipherSize);
    // Malformed UTF-8 becomes U+FFFD rather than failing.
    return QString::fromUtf8(plain);
}

QString encryptionPassphrase()
{
    QMutexLocker lock(&passphraseMutex);
    return processPassphrase();
}

void setEncryptionPassphrase(const QString &passphrase)
{
    QMutexLocker lock(&passphraseMutex);
    processPassphrase() = passphrase;
}

} // namespace quorin
