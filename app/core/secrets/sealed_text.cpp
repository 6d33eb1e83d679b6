/*
 * Seals bytes into printable text with AES-256-GCM and opens them again, through OpenSSL.
 * sealText() builds a binary body of key id, fresh nonce, ciphertext and tag, then encodes it
 * behind the marker; openSealedText() takes the same layout apart and checks its form and key id
 * before it decrypts. Both get the authenticated data from associatedData(), so a change there
 * makes values sealed earlier fail to open. No state is kept between calls.
 */
#include "app/core/secrets/sealed_text.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace quorin::secrets {

namespace {

constexpr QLatin1StringView kMarker("qsealed:1:");
// These three sizes fix the body layout and add 32 bytes to the plain size: 5 plain bytes give a
// 37-byte body, which is 52 base64 characters, or 62 with the marker.
constexpr qsizetype kKeyIdBytes = 4;
constexpr qsizetype kNonceBytes = 12;
constexpr qsizetype kTagBytes = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

void requireKey(const QByteArray &key)
{
    if (key.size() != kSealKeyBytes)
        throw CipherError(QStringLiteral("a sealing key has %1 bytes, not %2").arg(key.size()).arg(kSealKeyBytes));
}

// The id is the first 4 bytes of SHA-256 over a fixed label and the key. Two keys could share an
// id by chance; opening with the wrong one then fails authentication and is reported as damaged.
QByteArray keyIdOf(const QByteArray &key)
{
    QByteArray input("quorin sealing key id\n");
    input.append(key);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()), digest);
    // This buffer holds a copy of the key, so it is overwritten before it is freed.
    OPENSSL_cleanse(input.data(), size_t(input.size()));
    return QByteArray(reinterpret_cast<const char *>(digest), kKeyIdBytes);
}

// The authenticated data: the context and the header, so neither can be swapped.
QByteArray associatedData(QByteArrayView context, const QByteArray &keyId)
{
    QByteArray data = QByteArray(kMarker.data(), kMarker.size());
    data.append(keyId);
    // Marker and key id have fixed lengths, so the context starts at offset 15 whatever it
    // contains, and an empty one is allowed.
    data.append(char(0));
    data.append(context.data(), context.size());
    return data;
}

CipherContext newContext()
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        throw CipherError(QStringLiteral("no cipher context"));
    return context;
}

} // namespace

QByteArray randomSealKey()
{
    QByteArray key(kSealKeyBytes, Qt::Uninitialized);
    // The buffer is uninitialized until this call fills it, so a failure must throw rather than
    // return it as a key.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size())) != 1)
        throw CipherError(QStringLiteral("the secure random generator failed"));
    return key;
}

QString sealText(QByteArrayView plain, const QByteArray &key, QByteArrayView context)
{
    requireKey(key);
    const QByteArray keyId = keyIdOf(key);
    // GCM must not see the same nonce twice under one key, so each call draws a new one; sealing
    // the same value twice gives different texts.
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), int(nonce.size())) != 1)
        throw CipherError(QStringLiteral("the secure random generator failed"));

    CipherContext cipher = newContext();
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *nonceBytes = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce is passed in.
    if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceBytes), nullptr) != 1
        || EVP_EncryptInit_ex(cipher.get(), nullptr, nullptr, keyBytes, nonceBytes) != 1)
        throw CipherError(QStringLiteral("the cipher could not start"));

    const QByteArray aad = associatedData(context, keyId);
    int length = 0;
    // A null output buffer marks these bytes as authenticated but not encrypted. They must go in
    // before any plain text.
    if (EVP_EncryptUpdate(cipher.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(aad.constData()),
                          int(aad.size()))
        != 1)
        throw CipherError(QStringLiteral("the cipher failed"));

    QByteArray body = keyId + nonce;
    const qsizetype headerSize = body.size();
    body.resize(headerSize + plain.size() + kTagBytes);
    // Taken after the resize, which may move the buffer.
    auto *out = reinterpret_cast<unsigned char *>(body.data()) + headerSize;
    int written = 0;
    if (!plain.isEmpty()
        && EVP_EncryptUpdate(cipher.get(), out, &written, reinterpret_cast<const unsigned char *>(plain.data()),
                             int(plain.size()))
            != 1)
        throw CipherError(QStringLiteral("the cipher failed"));
    int finalBytes = 0;
    // GCM adds no padding here; this step completes the tag, which can be fetched only afterwards.
    if (EVP_EncryptFinal_ex(cipher.get(), out + written, &finalBytes) != 1)
        throw CipherError(QStringLiteral("the cipher failed"));
    const qsizetype cipherSize = written + finalBytes;
    if (EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes), out + cipherSize) != 1)
        throw CipherError(QStringLiteral("the cipher gave no tag"));
    body.resize(headerSize + cipherSize + kTagBytes);
    return kMarker + QString::fromLatin1(body.toBase64());
}

bool isSealedText(const QString &text)
{
    return text.startsWith(kMarker);
}

QByteArray openSealedText(const QString &sealed, const QByteArray &key, QByteArrayView context)
{
    requireKey(key);
    if (!isSealedText(sealed))
        throw SealOpenError(OpenProblem::damaged, QStringLiteral("the value is not sealed"));
    // Without the abort option Qt skips invalid characters, and damage would show up later as a
    // less exact error.
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(kMarker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw SealOpenError(OpenProblem::damaged, QStringLiteral("the sealed value is not valid base64"));
    const QByteArray &body = *decoded;
    // Exactly 32 bytes is valid: that is a sealed empty value, with no ciphertext between nonce
    // and tag.
    if (body.size() < kKeyIdBytes + kNonceBytes + kTagBytes)
        throw SealOpenError(OpenProblem::damaged, QStringLiteral("the sealed value is cut short"));
    const QByteArray keyId = body.first(kKeyIdBytes);
    // Compared before decrypting, since GCM itself cannot tell a wrong key from damaged data.
    if (keyId != keyIdOf(key))
        throw SealOpenError(OpenProblem::otherKey, QStringLiteral("the value was sealed with a different key"));

    // These pointers look into body, which must stay unchanged while they are used. In a 37-byte
    // body the nonce starts at 4, the ciphertext at 16 and the tag at 21.
    const auto *nonce = reinterpret_cast<const unsigned char *>(body.constData()) + kKeyIdBytes;
    const auto *cipherText = nonce + kNonceBytes;
    const qsizetype cipherSize = body.size() - kKeyIdBytes - kNonceBytes - kTagBytes;
    QByteArray tag = body.last(kTagBytes);

    CipherContext cipher = newContext();
    if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceBytes), nullptr) != 1
        || EVP_DecryptInit_ex(cipher.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              nonce)
            != 1)
        throw CipherError(QStringLiteral("the cipher could not start"));
    const QByteArray aad = associatedData(context, keyId);
    int length = 0;
    if (EVP_DecryptUpdate(cipher.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(aad.constData()),
                          int(aad.size()))
        != 1)
        throw CipherError(QStringLiteral("the cipher failed"));
    QByteArray plain(cipherSize, Qt::Uninitialized);
    int written = 0;
    if (cipherSize > 0
        && EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char *>(plain.data()), &written, cipherText,
                             int(cipherSize))
            != 1)
        throw SealOpenError(OpenProblem::damaged, QStringLiteral("the sealed value is damaged"));
    // The expected tag must be set before the final step, which compares it with the computed one.
    if (EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag.data()) != 1)
        throw CipherError(QStringLiteral("the cipher failed"));
    int finalBytes = 0;
    // Until this succeeds the bytes in plain are unverified, so on failure they are wiped and not
    // returned.
    if (EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char *>(plain.data()) + written, &finalBytes) != 1) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throw SealOpenError(OpenProblem::damaged,
                            QStringLiteral("the sealed value is damaged (it failed authentication)"));
    }
    plain.resize(written + finalBytes);
    return plain;
}

} // namespace quorin::secrets
