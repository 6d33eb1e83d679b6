/*
 * Checks encryptText and decryptText against the openssl command line tool in both directions,
 * then probes the text form itself: its layout, the range of its salts, how strict its base64 is,
 * and odd Unicode input. A table of cases drives the first test, where a Check value picks the
 * exchange to run for each row. Many rejected inputs are sound sealed texts with one thing
 * damaged, so the offsets used here rest on the layout of 8 header bytes, 8 salt bytes and then
 * 16-byte cipher blocks, all in base64. The fork test passes its child's salts back through a
 * pipe.
 */
#include "app/core/encrypted_text.h"
#include "app/core/errors.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace quorin;

namespace {

// Runs `openssl enc` with the passphrase's low bytes read from a private file, so the
// passphrase never appears on a command line.
QByteArray runOpenssl(const QStringList &arguments, const QString &passphrase, const QByteArray &input, bool *ok)
{
    // Deleting this object removes the file, so it has to live until openssl has finished reading
    // it.
    QTemporaryFile passFile;
    passFile.open();
    // One byte per UTF-16 unit: "ä" (U+00E4) is written as E4, not as the UTF-8 pair C3 A4. The
    // latin-1 row passes only if decryptText derives its key from the same bytes.
    QByteArray passBytes;
    for (QChar c : passphrase)
        passBytes.append(static_cast<char>(c.unicode() & 0xff));
    // openssl takes the first line of the file as the passphrase, so the line end is not part of
    // it.
    passFile.write(passBytes + '\n');
    // openssl opens the file by name, so the buffered bytes must reach it before the process
    // starts.
    passFile.flush();

    QProcess process;
    // The digest is named because openssl would otherwise derive the key with its own default.
    // With -a and -A the base64 is one line in both directions, the only form decryptText takes.
    QStringList all{QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-md"), QStringLiteral("md5"),
                    QStringLiteral("-a"), QStringLiteral("-A"), QStringLiteral("-pass"),
                    QStringLiteral("file:") + passFile.fileName()};
    all += arguments;
    process.start(QStringLiteral(OPENSSL_PROGRAM), all);
    process.write(input);
    // openssl reads until end of input; with the channel left open it would wait for more.
    process.closeWriteChannel();
    process.waitForFinished(10000);
    *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// Swaps the first 8 bytes and leaves salt and ciphertext alone. The header must be 8 bytes long,
// or the salt would move and another key would result.
QString sealWithHeader(const QByteArray &header, const QString &plain, const QString &passphrase)
{
    QByteArray bytes = QByteArray::fromBase64(encryptText(plain, passphrase).toLatin1());
    bytes.replace(0, 8, header);
    return QString::fromLatin1(bytes.toBase64());
}

// Says which side encrypts and which decrypts. Fails expects decryptText to throw.
enum class Check { OpensslEncrypts, OpensslDecrypts, RoundTrip, Fails };

// A Fails row must set the last member, since the loop calls it unchecked. A RoundTrip row may
// leave it empty and then gets encryptText's own output.
struct Case {
    const char *name;
    Check check;
    QString plain;
    QString passphrase;
    // For Fails: the encrypted text to decrypt, built lazily from the passphrase.
    std::function<QString()> encrypted = {};
};

} // namespace

TEST(EncryptedText, InteroperatesWithOpensslAndRejectsBadInput)
{
    const QString pass = QStringLiteral("correct horse battery staple");
    // 3003 bytes are 187 full blocks and 11 bytes over, so padding brings the ciphertext to 188
    // blocks. The distinct ending shows that the tail survives.
    const QString longText = QString(3000, QLatin1Char('x')) + QStringLiteral("end");
    const QString unicode = QStringLiteral("Réunion — déjà vu 🚀 中文");
    // Some rows capture the strings above by reference, so those must be declared before the table
    // and outlive it.
    const std::vector<Case> cases{
        {"openssl writes, we read: ascii", Check::OpensslEncrypts, QStringLiteral("Buy milk"), pass},
        {"openssl writes, we read: unicode", Check::OpensslEncrypts, unicode, pass},
        {"openssl writes, we read: long", Check::OpensslEncrypts, longText, pass},
        {"openssl writes, we read: latin-1 passphrase", Check::OpensslEncrypts, QStringLiteral("x"), QStringLiteral("pässwörd")},
        {"we write, openssl reads: ascii", Check::OpensslDecrypts, QStringLiteral("Buy milk"), pass},
        {"we write, openssl reads: unicode", Check::OpensslDecrypts, unicode, pass},
        {"we write, openssl reads: long", Check::OpensslDecrypts, longText, pass},
        {"we write, openssl reads: empty", Check::OpensslDecrypts, QString(), pass},
        {"round trip: empty", Check::RoundTrip, QString(), pass},
        {"round trip: empty passphrase", Check::RoundTrip, unicode, QString()},
        {"another header still decrypts", Check::RoundTrip, QStringLiteral("hello"), pass,
         [&] { return sealWithHeader("XXXXXXXX", QStringLiteral("hello"), pass); }},
        {"not base64", Check::Fails, {}, pass, [] { return QStringLiteral("%%%not base64%%%"); }},
        {"empty text", Check::Fails, {}, pass, [] { return QString(); }},
        {"padding inside the text", Check::Fails, {}, pass,
         [&]() -> QString {
             // "hello" seals to 44 characters. Two are overwritten, so the length stays valid and
             // only the place of the padding is wrong.
             const QString sealed = encryptText(QStringLiteral("hello"), pass);
             return sealed.left(8) + QStringLiteral("==") + sealed.mid(10);
         }},
        {"line break inside the text", Check::Fails, {}, pass,
         [&]() -> QString {
             const QString sealed = encryptText(longText, pass);
             return sealed.left(64) + QLatin1Char('\n') + sealed.mid(64);
         }},
        {"non-ASCII character", Check::Fails, {}, pass,
         [&] { return encryptText(QStringLiteral("hello"), pass).replace(4, 1, QChar(0x00e9)); }},
        {"shorter than header and salt", Check::Fails, {}, pass,
         [] { return QString::fromLatin1(QByteArray("Salted__1234").toBase64()); }},
        {"no ciphertext", Check::Fails, {}, pass,
         [] { return QString::fromLatin1(QByteArray("Salted__12345678").toBase64()); }},
        {"partial block", Check::Fails, {}, pass,
         [] { return QString::fromLatin1(QByteArray(QByteArray("Salted__12345678") + QByteArray(20, 'a')).toBase64()); }},
        {"wrong passphrase", Check::Fails, {}, pass,
         [] {
             // A fixed salt keeps this deterministic: a random one gives valid padding now and then.
             bool ok = false;
             const QByteArray sealed = runOpenssl({QStringLiteral("-S"), QStringLiteral("0102030405060708")},
                                                  QStringLiteral("other"), "a secret task title", &ok);
             return QString::fromLatin1(sealed.trimmed());
         }},
        {"truncated ciphertext", Check::Fails, {}, pass,
         [&] {
             QByteArray bytes = QByteArray::fromBase64(encryptText(longText, pass).toLatin1());
             // Removes one whole block and 3 bytes of the next: 3008 ciphertext bytes become 2989,
             // which is no multiple of 16.
             bytes.chop(16 + 3);
             return QString::fromLatin1(bytes.toBase64());
         }},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.check) {
        case Check::OpensslEncrypts: {
            bool ok = false;
            const QByteArray sealed = runOpenssl({QStringLiteral("-salt")}, c.passphrase, c.plain.toUtf8(), &ok);
            // A failed ASSERT leaves the whole test, so the remaining rows do not run.
            ASSERT_TRUE(ok);
            // trimmed() drops any line end that openssl puts after the base64.
            EXPECT_EQ(decryptText(QString::fromLatin1(sealed.trimmed()), c.passphrase), c.plain);
            break;
        }
        case Check::OpensslDecrypts: {
            bool ok = false;
            const QString sealed = encryptText(c.plain, c.passphrase);
            EXPECT_FALSE(sealed.contains(QLatin1Char('\n')));
            const QByteArray plain = runOpenssl({QStringLiteral("-d")}, c.passphrase, sealed.toLatin1() + '\n', &ok);
            ASSERT_TRUE(ok);
            // A null QString equals an empty one, so the row with no text needs no special case.
            EXPECT_EQ(QString::fromUtf8(plain), c.plain);
            break;
        }
        case Check::RoundTrip: {
            const QString sealed = c.encrypted ? c.encrypted() : encryptText(c.plain, c.passphrase);
            EXPECT_EQ(decryptText(sealed, c.passphrase), c.plain);
            break;
        }
        case Check::Fails: {
            const QString sealed = c.encrypted();
            // EXPECT_THROW also accepts classes derived from Error; the base64 test further down
            // asks for FormatError itself.
            EXPECT_THROW(decryptText(sealed, c.passphrase), Error) << sealed.toStdString();
            break;
        }
        }
    }
}

TEST(EncryptedText, EmptyTextIsHeaderSaltAndOneBlock)
{
    const QString sealed = encryptText(QString(), QStringLiteral("k"));
    // An empty text still gets a full block of padding: 8 + 8 + 16 = 32 bytes, which is ten groups
    // of three and 2 bytes over, so 44 characters with one "=".
    EXPECT_EQ(sealed.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(sealed.toLatin1()).size(), 32);
    EXPECT_TRUE(QByteArray::fromBase64(sealed.toLatin1()).startsWith("Salted__"));
}

TEST(EncryptedText, SaltsDifferAndStayWithinOneTo245)
{
    std::set<QString> outputs;
    // Both start values lie outside the byte range, so the first salt byte replaces them.
    int lowest = 256;
    int highest = -1;
    for (int i = 0; i < 400; ++i) {
        const QString sealed = encryptText(QStringLiteral("same"), QStringLiteral("k"));
        outputs.insert(sealed);
        const QByteArray salt = QByteArray::fromBase64(sealed.toLatin1()).mid(8, 8);
        for (char byte : salt) {
            // char may be signed, and then a salt byte of 245 would read as -11 without the cast.
            lowest = std::min(lowest, int(static_cast<unsigned char>(byte)));
            highest = std::max(highest, int(static_cast<unsigned char>(byte)));
        }
        EXPECT_EQ(decryptText(sealed, QStringLiteral("k")), QStringLiteral("same"));
    }
    // Text and passphrase are the same each time, so only the salt can make the outputs differ.
    EXPECT_EQ(outputs.size(), 400u);
    EXPECT_GE(lowest, 1);
    EXPECT_LE(highest, 245);
    // 3,200 uniform draws reach both ends of the range with near certainty.
    EXPECT_LE(lowest, 3);
    // With uniform draws, the chance that none of 3,200 bytes is 243 or higher is (242/245)^3200,
    // below one in 10^16.
    EXPECT_GE(highest, 243);
}

// Salts come from a per-thread pool of random draws: a forked child starts from the
// parent's pool, and must not draw the salts the parent draws next.
TEST(EncryptedText, AForkedChildNeverDrawsItsParentsSalts)
{
    // The encryption that follows must come before fork(): it leaves unused draws in the pool for
    // both processes to inherit. Without it the child might start with nothing to repeat.
    const auto saltOf = [](const QString &sealed) { return QByteArray::fromBase64(sealed.toLatin1()).mid(8, 8); };
    (void)encryptText(QStringLiteral("fill the pool"), QStringLiteral("k"));
    constexpr int kDraws = 8;
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        QByteArray salts;
        for (int i = 0; i < kDraws; ++i)
            salts += saltOf(encryptText(QStringLiteral("child"), QStringLiteral("k")));
        // 64 bytes fit in a pipe's buffer, so the child can write them at once and exit before the
        // parent reads.
        const bool sent = write(channel[1], salts.constData(), size_t(salts.size())) == salts.size();
        // _exit ends the child here, without running exit handlers or the parent's remaining tests
        // a second time.
        _exit(sent ? 0 : 1);
    }
    // While the parent holds a write end, read() cannot report end of input, and a child that died
    // early would leave the loop below waiting forever.
    close(channel[1]);
    QByteArray parentSalts;
    for (int i = 0; i < kDraws; ++i)
        parentSalts += saltOf(encryptText(QStringLiteral("parent"), QStringLiteral("k")));
    QByteArray childSalts(kDraws * 8, Qt::Uninitialized);
    qsizetype received = 0;
    // A read may return fewer bytes than asked for. End of input or an error stops the loop, and
    // the size check below then reports the shortfall.
    while (received < childSalts.size()) {
        const ssize_t n = read(channel[0], childSalts.data() + received, size_t(childSalts.size() - received));
        if (n <= 0)
            break;
        received += n;
    }
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Must pass before the comparison, because bytes that were not received are uninitialized.
    ASSERT_EQ(received, childSalts.size());
    // Compares all 64 pairs, not just equal positions: a child that skipped one draw would repeat
    // the parent's draw 1 as its own draw 0.
    for (int i = 0; i < kDraws; ++i) {
        for (int j = 0; j < kDraws; ++j)
            EXPECT_NE(childSalts.mid(i * 8, 8), parentSalts.mid(j * 8, 8)) << "child draw " << i << ", parent draw " << j;
    }
}

TEST(EncryptedText, MalformedUtf8BecomesReplacementCharacters)
{
    // openssl encrypts raw bytes that are not UTF-8; decryption must not fail on them.
    bool ok = false;
    // The literal is split because "\xfecd" would be read as one long hex escape. FF and FE each
    // become one U+FFFD.
    const QByteArray sealed = runOpenssl({QStringLiteral("-salt")}, QStringLiteral("k"), QByteArray("ab\xff\xfe" "cd"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(decryptText(QString::fromLatin1(sealed.trimmed()), QStringLiteral("k")),
              QStringLiteral("ab\uFFFD\uFFFDcd"));
}

TEST(EncryptedText, Base64IsStandardAtEveryLengthAndStrictAtEveryPosition)
{
    const QString pass = QStringLiteral("k");
    std::vector<qsizetype> lengths;
    // Sealed sizes grow in steps of 16 from 32 bytes, and 32, 48 and 64 leave 2, 0 and 1 over when
    // divided by three, so this range meets every base64 ending: "=", none and "==".
    for (qsizetype n = 0; n <= 80; ++n)
        lengths.push_back(n);
    lengths.push_back(100'003);
    for (qsizetype n : lengths) {
        SCOPED_TRACE(n);
        QString plain(n, Qt::Uninitialized);
        // Cycles through the 94 printable ASCII characters from "!" to "~", one UTF-8 byte each; i
        // = 14 gives 98 % 94 = 4, which is "%".
        for (qsizetype i = 0; i < n; ++i)
            plain[i] = QChar(u'!' + char16_t(i * 7 % 94));
        const QString sealed = encryptText(plain, pass);
        // Qt's strict decoder accepts it and encodes the bytes back to the same text.
        const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded);
        // A decoder may accept a last character whose unused bits are not zero; encoding again
        // would then give a different text.
        EXPECT_EQ(QString::fromLatin1(decoded.decoded.toBase64()), sealed);
        EXPECT_EQ(decryptText(sealed, pass), plain);
    }

    // 96 bytes: 128 characters without padding, so every position of a group of four
    // is tried in the first, a middle and the last group.
    const QString sealed = encryptText(QString(64, u'x'), pass);
    // 64 bytes fill four blocks and padding adds a fifth, so 16 + 80 = 96.
    ASSERT_EQ(sealed.size() % 4, 0);
    ASSERT_FALSE(sealed.endsWith(u'='));
    // U+0141 and U+012B end in the bytes of "A" and "+".
    const QChar wrong[] = {u' ', u'\n', u'=', u'-', u'_', u'.', QChar(0x00c1), QChar(0x0141), QChar(0x012b), QChar(0xff41)};
    std::vector<qsizetype> positions{0, 1, 2, 3, 52, 53, 54, 55};
    for (qsizetype p = sealed.size() - 4; p < sealed.size(); ++p)
        positions.push_back(p);
    for (qsizetype position : positions) {
        for (QChar c : wrong) {
            if (c == u'=' && position == sealed.size() - 1)
                continue; // final padding: valid base64 of a shorter, partial block
            SCOPED_TRACE(testing::Message() << "position " << position << " character U+" << std::hex << int(c.unicode()));
            QString broken = sealed;
            // Replacing one character keeps the length, so only the character can be at fault.
            // Code that cut U+0141 to its low byte 41 would take it for "A".
            broken[position] = c;
            EXPECT_THROW(decryptText(broken, pass), FormatError);
        }
    }
}

TEST(EncryptedText, LoneSurrogatesSealAsTheirUtf8Conversion)
{
    // The last two units are a low surrogate followed by a high one, the wrong order for a pair,
    // so all three surrogates stand alone.
    const QString plain = QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b") + QChar(0xde00) + QChar(0xd83d);
    // The expected text comes from Qt's own conversion, so sealing may lose just what toUtf8()
    // loses.
    EXPECT_EQ(decryptText(encryptText(plain, QStringLiteral("k")), QStringLiteral("k")), QString::fromUtf8(plain.toUtf8()));
}
