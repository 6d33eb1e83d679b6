#include "app/core/encrypted_text.h"

#include "app/core/errors.h"

#include <QByteArray>
#include <QVarLengthArray>
#include <QMutex>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>

namespace quorin {

namespace {

constexpr int kSaltSize = 8;
constexpr int kHeaderSize = 8;
constexpr int kBlockSize = 16;
constexpr int kKeySize = 32;
constexpr int kIvSize = 16;
constexpr char kHeader[] = "Salted__";

// Each UTF-16 code unit reduced to its low eight bits; on the stack for the usual
// short passphrase.
using PassphraseBytes = QVarLengthArray<char, 128>;
PassphraseBytes passphraseBytes(const QString &passphrase)
{
    PassphraseBytes bytes(passphrase.size());
    for (qsizetype i = 0; i < passphrase.size(); ++i)
        bytes[i] = static_cast<char>(passphrase.at(i).unicode() & 0xff);
    return bytes;
}

// Salt bytes are uniform in 1..245: draws of 245 and above are rejected. The draws come
// from a small per-thread pool, since one call into the random source costs more than
// the cipher work of a short text. Parent and child of a fork must never share a salt:
// the pool lives in a page that the kernel wipes in the child, and a wiped pool reads as
// empty. Where no such page can be had, the pool is dropped when the process id changes.
class SaltPool {
public:
    SaltPool()
    {
        const long pageSize = sysconf(_SC_PAGESIZE);
        m_pageSize = pageSize >= long(sizeof(Draws)) ? size_t(pageSize) : 0;
        void *page = m_pageSize ? mmap(nullptr, m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : MAP_FAILED;
        if (page != MAP_FAILED && madvise(page, m_pageSize, MADV_WIPEONFORK) == 0) {
            m_page = page;
            m_draws = static_cast<Draws *>(page);
        } else if (page != MAP_FAILED) {
            munmap(page, m_pageSize);
        }
    }
    ~SaltPool()
    {
        OPENSSL_cleanse(m_draws, sizeof *m_draws);
        if (m_page)
            munmap(m_page, m_pageSize);
    }
    SaltPool(const SaltPool &) = delete;
    SaltPool &operator=(const SaltPool &) = delete;

    void draw(unsigned char *salt)
    {
        Draws &draws = *m_draws;
        if (!m_page) {
            const pid_t process = getpid();
            if (m_owner != process) {
                draws.left = 0;
                m_owner = process;
            }
        }
        int filled = 0;
        while (filled < kSaltSize) {
            if (draws.left <= 0 || draws.left > int(sizeof draws.bytes)) {
                if (RAND_bytes(draws.bytes, sizeof draws.bytes) != 1)
                    throw CipherError(QStringLiteral("secure random source failed"));
                draws.left = sizeof draws.bytes;
            }
            unsigned char *const next = draws.bytes + (sizeof draws.bytes - size_t(draws.left));
            int used = 0;
            while (filled < kSaltSize && used < draws.left) {
                const unsigned char byte = next[used++];
                if (byte < 245)
                    salt[filled++] = static_cast<unsigned char>(byte + 1);
            }
            OPENSSL_cleanse(next, size_t(used));
            draws.left -= used;
        }
    }

private:
    struct Draws {
        unsigned char bytes[256];
        int left; // unused draws at the end of `bytes`; zero in a wiped page
    };
    Draws m_fallback{};
    Draws *m_draws = &m_fallback;
    void *m_page = nullptr;
    size_t m_pageSize = 0;
    pid_t m_owner = 0;
};

void randomSalt(unsigned char *salt)
{
    thread_local SaltPool pool;
    pool.draw(salt);
}

struct Key {
    unsigned char key[kKeySize];
    unsigned char iv[kIvSize];
};

// Fetched once: EVP_aes_256_cbc() and EVP_md5() fetch their implementation again on
// every use.
const EVP_CIPHER *aes256Cbc()
{
    static const EVP_CIPHER *cipher = [] {
        EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
        return fetched ? static_cast<const EVP_CIPHER *>(fetched) : EVP_aes_256_cbc();
    }();
    return cipher;
}

const EVP_MD *md5()
{
    static const EVP_MD *digest = [] {
        EVP_MD *fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        return fetched ? static_cast<const EVP_MD *>(fetched) : EVP_md5();
    }();
    return digest;
}

// One cipher and one digest context per thread, set up once and re-keyed for each text:
// making and freeing them cost more than a short text's cipher work.
struct ThreadContexts {
    ThreadContexts()
        : cipher(EVP_CIPHER_CTX_new())
        , digest(EVP_MD_CTX_new())
    {
        if (cipher && EVP_CipherInit_ex(cipher, aes256Cbc(), nullptr, nullptr, nullptr, 1) != 1) {
            EVP_CIPHER_CTX_free(cipher);
            cipher = nullptr;
        }
    }
    ~ThreadContexts()
    {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MD_CTX_free(digest);
    }
    ThreadContexts(const ThreadContexts &) = delete;
    ThreadContexts &operator=(const ThreadContexts &) = delete;

    EVP_CIPHER_CTX *cipher;
    EVP_MD_CTX *digest;
};

ThreadContexts &threadContexts()
{
    thread_local ThreadContexts contexts;
    return contexts;
}

// EVP_BytesToKey with MD5 and one round: D_i = MD5(D_(i-1) | passphrase | salt), and
// D_0 | D_1 | D_2 are the key and the IV.
Key deriveKey(const PassphraseBytes &passphrase, const unsigned char *salt)
{
    EVP_MD_CTX *digest = threadContexts().digest;
    if (!digest)
        throw CipherError(QStringLiteral("key derivation failed"));
    Key derived;
    unsigned char *out[3] = {derived.key, derived.key + 16, derived.iv};
    for (int round = 0; round < 3; ++round) {
        unsigned int length = 0;
        if (EVP_DigestInit_ex2(digest, md5(), nullptr) != 1
            || (round > 0 && EVP_DigestUpdate(digest, out[round - 1], 16) != 1)
            || EVP_DigestUpdate(digest, passphrase.constData(), size_t(passphrase.size())) != 1
            || EVP_DigestUpdate(digest, salt, kSaltSize) != 1 || EVP_DigestFinal_ex(digest, out[round], &length) != 1
            || length != 16)
            throw CipherError(QStringLiteral("key derivation failed"));
    }
    return derived;
}

// The thread's cipher context keyed for one text.
EVP_CIPHER_CTX *startCipher(bool encrypt, const Key &key)
{
    EVP_CIPHER_CTX *context = threadContexts().cipher;
    if (!context || EVP_CipherInit_ex(context, nullptr, nullptr, key.key, key.iv, encrypt ? 1 : 0) != 1)
        throw CipherError(QStringLiteral("cipher set-up failed"));
    return context;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes standard base64 with "=" padding straight into UTF-16, from pieces of input
// that need not end on a three-byte boundary.
class Base64Writer {
public:
    explicit Base64Writer(char16_t *out) : m_out(out) {}

    static qsizetype encodedSize(qsizetype bytes) { return 4 * ((bytes + 2) / 3); }

    void append(const unsigned char *in, qsizetype size)
    {
        while (m_carrySize > 0 && m_carrySize < 3 && size > 0) {
            m_carry[m_carrySize++] = *in++;
            --size;
        }
        if (m_carrySize == 3) {
            writeGroup(m_carry);
            m_carrySize = 0;
        }
        for (; size >= 8; in += 6, size -= 6)
            writeTwoGroups(in);
        for (; size >= 3; in += 3, size -= 3)
            writeGroup(in);
        for (; size > 0; --size)
            m_carry[m_carrySize++] = *in++;
    }

    char16_t *finish()
    {
        if (m_carrySize > 0) {
            const unsigned b0 = m_carry[0];
            const unsigned b1 = m_carrySize > 1 ? m_carry[1] : 0;
            *m_out++ = kAlphabet[b0 >> 2];
            *m_out++ = kAlphabet[((b0 & 0x3) << 4) | (b1 >> 4)];
            *m_out++ = m_carrySize > 1 ? kAlphabet[(b1 & 0xf) << 2] : u'=';
            *m_out++ = u'=';
            m_carrySize = 0;
        }
        return m_out;
    }

private:
    // Two output characters per twelve input bits.
    static const std::array<quint32, 4096> &pairs()
    {
        static const auto table = [] {
            std::array<quint32, 4096> values;
            for (unsigned v = 0; v < 4096; ++v) {
                const char16_t pair[2] = {char16_t(kAlphabet[v >> 6]), char16_t(kAlphabet[v & 63])};
                std::memcpy(&values[v], pair, sizeof pair);
            }
            return values;
        }();
        return table;
    }

    void writeGroup(const unsigned char *in)
    {
        const auto &table = pairs();
        const quint32 bits = (quint32(in[0]) << 16) | (quint32(in[1]) << 8) | in[2];
        const quint32 chars[2] = {table[bits >> 12], table[bits & 0xfff]};
        std::memcpy(m_out, chars, sizeof chars);
        m_out += 4;
    }

    // Reads eight bytes, writes the eight characters of the first six.
    void writeTwoGroups(const unsigned char *in)
    {
        const auto &table = pairs();
        const quint64 bits = qFromBigEndian<quint64>(in);
        const quint32 chars[4] = {table[(bits >> 52) & 0xfff], table[(bits >> 40) & 0xfff], table[(bits >> 28) & 0xfff],
                                  table[(bits >> 16) & 0xfff]};
        std::memcpy(m_out, chars, sizeof chars);
        m_out += 8;
    }

    char16_t *m_out;
    unsigned char m_carry[3] = {};
    int m_carrySize = 0;
};

// Per position in a group of four characters: the character's six bits already shifted
// into place, or kInvalid. Indexed by the low byte; higher bytes are checked apart.
struct DecodeTables {
    static constexpr quint32 kInvalid = 0xff000000;
    std::array<quint32, 256> shifted[4];
};

const DecodeTables &decodeTables()
{
    static const DecodeTables tables = [] {
        DecodeTables t;
        for (auto &table : t.shifted)
            table.fill(DecodeTables::kInvalid);
        for (quint32 i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(kAlphabet[i]);
            for (int position = 0; position < 4; ++position)
                t.shifted[position][c] = i << (18 - 6 * position);
        }
        return t;
    }();
    return tables;
}

// Decoded size of standard base64 with optional final padding, or nullopt. `length` is
// set to the number of characters before the padding.
std::optional<qsizetype> decodedSize(QStringView text, qsizetype *length)
{
    qsizetype size = text.size();
    qsizetype padding = 0;
    while (size > 0 && padding < 2 && text[size - 1] == u'=') {
        --size;
        ++padding;
    }
    if (size % 4 == 1 || (padding && (size + padding) % 4 != 0))
        return std::nullopt;
    *length = size;
    return size / 4 * 3 + (size % 4 ? size % 4 - 1 : 0);
}

// Decodes the `length` characters before the padding into `out`. A character outside
// the alphabet (anything else, including whitespace and "=") fails the whole text; the
// check is folded into one word and tested once at the end.
bool decodeBase64(const char16_t *in, qsizetype length, unsigned char *out)
{
    const DecodeTables &t = decodeTables();
    quint32 bad = 0;
    const qsizetype whole = length / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4, out += 3) {
        const char16_t c0 = in[i], c1 = in[i + 1], c2 = in[i + 2], c3 = in[i + 3];
        const quint32 bits = t.shifted[0][c0 & 0xff] | t.shifted[1][c1 & 0xff] | t.shifted[2][c2 & 0xff]
            | t.shifted[3][c3 & 0xff];
        bad |= (bits & DecodeTables::kInvalid) | ((c0 | c1 | c2 | c3) & 0xff00);
        out[0] = static_cast<unsigned char>(bits >> 16);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits);
    }
    const qsizetype rest = length - whole;
    if (rest > 0) {
        quint32 bits = 0;
        for (qsizetype k = 0; k < rest; ++k) {
            const char16_t c = in[whole + k];
            const quint32 value = t.shifted[k][c & 0xff];
            bad |= (value & DecodeTables::kInvalid) | (c & 0xff00);
            bits |= value;
        }
        out[0] = static_cast<unsigned char>(bits >> 16);
        if (rest == 3)
            out[1] = static_cast<unsigned char>(bits >> 8);
    }
    return bad == 0;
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
    unsigned char head[kHeaderSize + kSaltSize];
    std::memcpy(head, kHeader, kHeaderSize);
    randomSalt(head + kHeaderSize);
    const Key key = deriveKey(passphraseBytes(passphrase), head + kHeaderSize);

    // The whole blocks are encrypted in place in the UTF-8 buffer and the padded last
    // block goes to `tail`, so the only large buffers are that one and the result.
    QByteArray plain = plainText.toUtf8();
    auto *body = reinterpret_cast<unsigned char *>(plain.data());
    EVP_CIPHER_CTX *context = startCipher(true, key);
    int written = 0;
    if (EVP_CipherUpdate(context, body, &written, body, static_cast<int>(plain.size())) != 1)
        throw CipherError(QStringLiteral("cipher failed"));
    unsigned char tail[2 * kBlockSize];
    int tailWritten = 0;
    if (EVP_CipherFinal_ex(context, tail, &tailWritten) != 1)
        throw CipherError(QStringLiteral("cipher failed"));

    QString encoded(Base64Writer::encodedSize(qsizetype(sizeof head) + written + tailWritten), Qt::Uninitialized);
    Base64Writer writer(reinterpret_cast<char16_t *>(encoded.data()));
    writer.append(head, sizeof head);
    writer.append(body, written);
    writer.append(tail, tailWritten);
    writer.finish();
    return encoded;
}

QString decryptText(const QString &encryptedText, const QString &passphrase)
{
    qsizetype length = 0;
    const std::optional<qsizetype> size = decodedSize(encryptedText, &length);
    if (!size)
        throw FormatError(QStringLiteral("encrypted text is not valid base64"));
    QByteArray bytes(*size, Qt::Uninitialized);
    auto *data = reinterpret_cast<unsigned char *>(bytes.data());
    if (!decodeBase64(reinterpret_cast<const char16_t *>(encryptedText.constData()), length, data))
        throw FormatError(QStringLiteral("encrypted text is not valid base64"));
    if (bytes.size() < kHeaderSize + kSaltSize)
        throw FormatError(QStringLiteral("encrypted text is too short"));
    const qsizetype cipherSize = bytes.size() - kHeaderSize - kSaltSize;
    if (cipherSize == 0 || cipherSize % kBlockSize != 0)
        throw CipherError(QStringLiteral("ciphertext is not a whole number of blocks"));
    // The first eight bytes are not checked: other writers use other headers.
    const Key key = deriveKey(passphraseBytes(passphrase), data + kHeaderSize);
    // Decrypted in place: the plain text ends up where the ciphertext was.
    unsigned char *body = data + kHeaderSize + kSaltSize;
    EVP_CIPHER_CTX *context = startCipher(false, key);
    int written = 0;
    if (EVP_CipherUpdate(context, body, &written, body, static_cast<int>(cipherSize)) != 1)
        throw CipherError(QStringLiteral("cipher failed"));
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context, body + written, &finalWritten) != 1)
        throw CipherError(QStringLiteral("bad padding or wrong passphrase"));
    // Malformed UTF-8 becomes U+FFFD rather than failing.
    return QString::fromUtf8(reinterpret_cast<const char *>(body), written + finalWritten);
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
