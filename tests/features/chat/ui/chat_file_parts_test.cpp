// The pieces behind message files: where a download's credentials go, how saved and
// played files are named and kept, the media times, and how previews and video screens
// are sized.

#include "app/features/chat/ui/files/file_preview_dialog.h"
#include "app/features/chat/ui/files/media_players.h"
#include "app/features/chat/ui/message/message_file_download.h"
#include "tests/support/async_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::chat_ui;
using namespace std::chrono_literals;

namespace {

// A plain HTTP peer that answers every request with `body` (or a redirect to
// `redirectTo`) and keeps the request heads it got.
struct FilePeer {
    QTcpServer server;
    // Request heads in order of arrival: the first belongs to the address under test, and later
    // ones appear only if the fetch makes further requests.
    QStringList heads;
    QByteArray body = "file bytes";
    // Empty means a 200 with `body`; otherwise the answer is a bodyless 302 to this address.
    QString redirectTo;

    FilePeer()
    {
        // No port is given, so the system picks a free one; url() has to read it back from the
        // server once it is listening.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            // The socket is also the connection's context object, so the handler goes when the
            // socket does. One readyRead is taken as one whole request, which suits short GET
            // heads without a body.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray head = socket->readAll();
                heads << QString::fromLatin1(head);
                QByteArray answer;
                if (!redirectTo.isEmpty())
                    answer = "HTTP/1.1 302 Found\r\nLocation: " + redirectTo.toLatin1() + "\r\nContent-Length: 0\r\n\r\n";
                else
                    answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
                socket->write(answer);
                // Closes only after the pending answer is written. Since the connection ends here,
                // a followed redirect would arrive on a new one and add its own entry to `heads`.
                socket->disconnectFromHost();
            });
        });
    }
    QString url(const QString &host) const
    {
        return QStringLiteral("http://%1:%2/files/report.pdf").arg(host).arg(server.serverPort());
    }
};

// Runs the asynchronous download to its end and returns the bytes, or nullopt when it fails or
// gives no answer within five seconds.
std::optional<QByteArray> fetch(const QString &url, const std::optional<ui::ImageCredentials> &credentials)
{
    QObject context;
    // The outer optional tells whether the callback has run, the inner one whether it brought
    // bytes. A failed download therefore ends the wait at once instead of using up the five
    // seconds.
    std::optional<std::optional<QByteArray>> got;
    fetchMessageFile(url, credentials, &context, [&](std::optional<QByteArray> bytes) { got = std::move(bytes); });
    test::spinUntil([&] { return got.has_value(); }, 5s);
    return got.value_or(std::nullopt);
}

// A file with just the fields previewDialogSize is tested on here; nullopt for the sizes stands
// for a picture whose dimensions are unknown.
MessageFileEntity file(const QString &id, std::optional<qint64> thumbW, std::optional<qint64> thumbH)
{
    MessageFileEntity built;
    built.slackMessageFile.id = id;
    built.slackMessageFile.thumb_360_w = thumbW;
    built.slackMessageFile.thumb_360_h = thumbH;
    return built;
}

} // namespace

TEST(MessageFileDownload, TheAccountsCredentialsGoOnlyToItsOwnHostsAndNeverAcrossARedirect)
{
    FilePeer peer;
    ui::ImageCredentials credentials;
    credentials.headers = {{"Authorization", "Bearer xoxc-secret"}};
    // Only the numeric address is listed, so localhost counts as another host although the same
    // peer answers there.
    credentials.hosts = {QStringLiteral("127.0.0.1")};
    credentials.scheme = QStringLiteral("http");
    struct Case {
        const char *what;
        QString url;
        QString redirectTo;
        bool carriesToken;
        bool gotBytes;
    };
    const Case cases[] = {
        {"its own host", peer.url(QStringLiteral("127.0.0.1")), {}, true, true},
        {"another host", peer.url(QStringLiteral("localhost")), {}, false, true},
        {"its host sending on to another", peer.url(QStringLiteral("127.0.0.1")), peer.url(QStringLiteral("localhost")), true, false},
    };
    for (const Case &c : cases) {
        // The peer is shared by the cases, so the old heads must go first, or first() below would
        // judge an earlier case's request.
        peer.heads.clear();
        peer.redirectTo = c.redirectTo;
        const std::optional<QByteArray> bytes = fetch(c.url, credentials);
        EXPECT_EQ(bytes.has_value(), c.gotBytes) << c.what;
        // Fatal, because first() on the next line needs at least one recorded request.
        ASSERT_FALSE(peer.heads.isEmpty()) << c.what;
        EXPECT_EQ(peer.heads.first().contains(QStringLiteral("xoxc-secret")), c.carriesToken) << c.what;
        // Whatever came after the first request never carried the token.
        for (const QString &head : peer.heads.mid(1))
            EXPECT_FALSE(head.contains(QStringLiteral("xoxc-secret"))) << c.what;
    }
    // Addresses that fetch nothing at all.
    for (const QString &url : {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/x"),
                               QStringLiteral("assets/mock/chat/../../config/config.json")})
        EXPECT_FALSE(fetch(url, credentials).has_value()) << qPrintable(url);
}

TEST(MessageFileDownload, OfferedNamesAreBaseNamesAndExtensionsPlain)
{
    // Both slash and backslash end a folder part, a leading dot survives, and a line break is
    // dropped from the name. Where no usable name is left, as with ".." or an empty string, "file"
    // is offered.
    const std::pair<const char *, const char *> names[] = {
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", ".bashrc"},
        {"C:\\Users\\x\\notes.txt", "notes.txt"},
        {"line\nbreak.txt", "linebreak.txt"},
        {"..", "file"},
        {"", "file"},
    };
    for (const auto &[given, offered] : names)
        EXPECT_EQ(safeFileBaseName(QString::fromUtf8(given)), QString::fromUtf8(offered)) << given;
    // An extension is lowercased and kept whole or refused whole: "tar.gz" does not become "gz",
    // and eleven plain letters are refused as well.
    const std::pair<const char *, std::optional<QString>> extensions[] = {
        {"PNG", QStringLiteral("png")}, {"mp4", QStringLiteral("mp4")}, {"", std::nullopt},
        {"tar.gz", std::nullopt},       {"sh;rm", std::nullopt},        {"abcdefghijk", std::nullopt},
    };
    for (const auto &[given, kept] : extensions)
        EXPECT_EQ(safeFileExtension(QString::fromUtf8(given)), kept) << given;

    // A body picture without a file takes its name and type from its address.
    const DownloadTarget fromAddress =
        downloadTargetOf(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("https://files.slack.com/a/b/chart.png"));
    EXPECT_EQ(fromAddress.url, QStringLiteral("https://files.slack.com/a/b/chart.png"));
    EXPECT_EQ(fromAddress.name, QStringLiteral("chart.png"));
    EXPECT_EQ(fromAddress.fileType, QStringLiteral("png"));
    // With a name and type given, both are kept as they are: "Q3 plan" gains no extension.
    const DownloadTarget fromFile = downloadTargetOf(QStringLiteral("https://files.slack.com/f"), QStringLiteral("Q3 plan"),
                                                     QStringLiteral("gdoc"), QString());
    EXPECT_EQ(fromFile.name, QStringLiteral("Q3 plan"));
    EXPECT_EQ(fromFile.fileType, QStringLiteral("gdoc"));
}

TEST(PrivateMediaFiles, FilesAreTheUsersAloneUnderRandomNamesAndGoWhenRemoved)
{
    const std::optional<QString> first = PrivateMediaFiles::write("one", QStringLiteral("mp4"));
    // The same bytes again, now with an extension that tries to climb out of the folder: the write
    // still succeeds, but the extension must not reach the path.
    const std::optional<QString> second = PrivateMediaFiles::write("one", QStringLiteral("../x"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(first->endsWith(QStringLiteral(".mp4")));
    EXPECT_FALSE(second->contains(QStringLiteral("..")));
    EXPECT_EQ(QFileInfo(*second).absolutePath(), PrivateMediaFiles::folder());
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt reports the current user's rights (ReadUser, WriteUser) beside the owner's. Masking them
    // out leaves a comparison that fails on any group, other or execute bit.
    EXPECT_EQ(QFile::permissions(*first) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
    EXPECT_EQ(QFile::permissions(PrivateMediaFiles::folder()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QFile written(*first);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("one"));
    // Closed before the removal, since Windows does not delete a file that is still open.
    written.close();
    PrivateMediaFiles::remove(*first);
    PrivateMediaFiles::remove(*second);
    EXPECT_FALSE(QFile::exists(*first));
    EXPECT_FALSE(QFile::exists(*second));
}

TEST(MediaTimes, MinutesArePaddedOnceHoursShowAndDaysAreLeftOut)
{
    // Milliseconds are cut, not rounded, so 999 gives 0:00. 90'061'000 is 25 h 1 min 1 s; the full
    // day drops out and 1:01:01 remains. Negative times show as zero.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0:00"},           {999, "0:00"},         {75'000, "1:15"},  {187'000, "3:07"},
        {3'669'000, "1:01:09"}, {90'061'000, "1:01:01"}, {-5'000, "0:00"}, {36'000'000, "10:00:00"},
    };
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(formatMediaDuration(ms), QString::fromLatin1(text)) << ms;
}

TEST(PreviewSizes, EachPictureTakesItsRatioOrThePreviousOnesAndTheLargestFitWins)
{
    // The box is the window less 160 by 104: 1360 - 160 = 1200 and 904 - 104 = 800. The dialog's
    // width gets the 160 back, its height does not get the 104.
    const QSizeF window(1360, 904); // a box of 1200 x 800 for the fits
    struct Case {
        const char *what;
        QList<MessageFileEntity> files;
        QSizeF size;
    };
    // Width and height take their maximum separately. In the last case the first picture gives the
    // width, 1200 + 160 = 1360, and the 1:2 ones give the height, 800, so the result matches no
    // single picture.
    const Case cases[] = {
        // 16:9 fills the width: 1200 x 675.
        {"one picture without sizes", {file("F1", std::nullopt, std::nullopt)}, QSizeF(1360, 675)},
        // 1:2 fills the height: 400 x 800.
        {"a tall picture", {file("F1", 100, 200)}, QSizeF(560, 800)},
        // 16:9 (1200 x 675), 1:2 (400 x 800), the third again 1:2.
        {"three, only the second with sizes",
         {file("F1", std::nullopt, std::nullopt), file("F2", 100, 200), file("F3", std::nullopt, std::nullopt)},
         QSizeF(1360, 800)},
    };
    for (const Case &c : cases) {
        const QSizeF size = previewDialogSize(c.files, window);
        EXPECT_NEAR(size.width(), c.size.width(), 0.5) << c.what;
        EXPECT_NEAR(size.height(), c.size.height(), 0.5) << c.what;
    }
    // A video without sizes plays at 16:9 fitted to the window less 160 by 104.
    const QSizeF video = MessageVideoScreen::fittedSize(MessageFileEntity{}, window);
    // Unlike the preview dialog, the video's size has no 160 added back to its width.
    EXPECT_NEAR(video.width(), 1200, 0.5);
    // 497.78 / 280 is about 1.7778, the 16:9 ratio in rounded form, so the height comes to about
    // 675, within the half-pixel tolerance.
    EXPECT_NEAR(video.height(), 1200 / (497.78 / 280.0), 0.5);
}
