// Files attached to the composer of the started program, signed out: a pasted picture and
// dropped files show as tiles while they go up, a file the workspace refuses says so on
// its tile and costs nothing else, and a send shares what went up with the text.

#include "app/features/chat/logic/message_file_list_controller.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/composer/upload_strip.h"
#include "app/features/chat/ui/files/media_players.h"
#include "app/root/bootstrap.h"
#include "app/ui/app_theme.h"
#include "tests/features/chat/ui/chat_walkthrough.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

// Drops `paths` on the history of `view` the way a file manager's drag ends there.
void dropFiles(chat_ui::ChatChannelView *view, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = view->history()->mapTo(view, view->history()->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
}

QStringList tileStates(chat_ui::MessageUploadFiles *strip)
{
    QStringList states;
    for (const MessageFileUploadEntity &entry : strip->files())
        states << entry.file.name + (entry.isUploading ? QStringLiteral(":uploading")
                                     : entry.isUploaded ? QStringLiteral(":uploaded")
                                                        : QStringLiteral(":failed"));
    return states;
}

bool nearColor(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

} // namespace

TEST_F(ChatWalkthrough, PastedAndDroppedFilesGoUpAndASendSharesThemWithTheText)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1003"));
    ASSERT_TRUE(view);
    chat_ui::MessageComposer *composer = view->composer();
    chat_ui::MessageUploadFiles *strip = composer->uploadStrip();
    EXPECT_FALSE(strip->isVisible());

    // A screenshot pasted twice is attached once; the text field takes nothing of it.
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QGuiApplication::clipboard()->setImage(picture);
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClick(composer->editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return strip->files().size() == 1 && strip->files()[0].isUploaded; }, 10s));
    EXPECT_TRUE(strip->files()[0].file.name.startsWith(QStringLiteral("Clipboard_")));
    EXPECT_TRUE(strip->files()[0].file.name.endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(strip->isVisible());
    QTest::keyClick(composer->editor(), Qt::Key_V, Qt::ControlModifier);
    test::spin(100ms);
    EXPECT_EQ(strip->files().size(), 1);
    EXPECT_TRUE(composer->editor()->toPlainText().isEmpty());

    // A second picture within the same second is a file of its own.
    picture.fill(QColor(40, 40, 200));
    QGuiApplication::clipboard()->setImage(picture);
    QTest::keyClick(composer->editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return strip->files().size() == 2 && strip->files()[1].isUploaded; }, 10s));
    QTest::keyClicks(composer->editor(), QStringLiteral("Here are the files"));

    // Two files dropped on the history: the empty one is refused, as Slack refuses it; the
    // refusal shows on its tile, and the other files and the text stay.
    QTemporaryDir dir;
    const QString notes = writeFile(dir, QStringLiteral("notes.txt"), "Agenda\n");
    const QString empty = writeFile(dir, QStringLiteral("empty.log"), QByteArray());
    ASSERT_NO_FATAL_FAILURE(dropFiles(view, {notes, empty}));
    ASSERT_TRUE(test::spinUntil([&] { return tileStates(strip).size() == 4 && !tileStates(strip).join(' ').contains("uploading"); }, 10s));
    EXPECT_EQ(tileStates(strip).mid(2), (QStringList{"notes.txt:uploaded", "empty.log:failed"}));
    EXPECT_EQ(composer->editor()->toPlainText(), QStringLiteral("Here are the files"));
    test::spin(100ms);
    const QImage shown = strip->grab().toImage();
    const QRect failedButton = strip->removeRect(3);
    EXPECT_TRUE(nearColor(shown.pixelColor(failedButton.center().x(), failedButton.top() + 2), ui::schemeAccentColor()));
    EXPECT_FALSE(nearColor(shown.pixelColor(strip->removeRect(2).center().x(), strip->removeRect(2).top() + 2),
                      ui::schemeAccentColor()));
    grabStep(program.window, QStringLiteral("attachments-01-strip"));

    // The refused file goes with its button; the first picture too.
    click(strip, strip->removeRect(3));
    ASSERT_TRUE(test::spinUntil([&] { return strip->files().size() == 3; }, 5s));
    click(strip, strip->removeRect(0));
    ASSERT_TRUE(test::spinUntil([&] { return strip->files().size() == 2; }, 5s));

    // Enter shares the two that are left with the text as their message, once.
    const int shownBefore = static_cast<int>(shownTexts(view->history()).size());
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return shownMessage(view->history(), QStringLiteral("Here are the files")).has_value(); }, 10s));
    const MessageEntity sent = *shownMessage(view->history(), QStringLiteral("Here are the files"));
    ASSERT_TRUE(sent.slackMessage.files.has_value());
    QStringList names;
    for (const SlackMessageFileEntity &file : *sent.slackMessage.files)
        names << file.name.value_or(QString());
    EXPECT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(composer->editor()->toPlainText().isEmpty());
    EXPECT_TRUE(strip->files().isEmpty());
    EXPECT_FALSE(strip->isVisible());
    test::spin(300ms);
    EXPECT_EQ(shownTexts(view->history()).size(), shownBefore + 1);
    grabStep(program.window, QStringLiteral("attachments-02-shared"));
}

namespace {

void putU32(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xff));
}

void putU16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray out(id, 4);
    putU32(out, quint32(body.size()));
    out += body;
    if (body.size() % 2)
        out.append('\0');
    return out;
}

QByteArray list(const char *type, const QByteArray &body) { return chunk("LIST", QByteArray(type, 4) + body); }

// A short uncompressed clip (AVI, 32-bit frames) of one colour, as a camera would save
// a clip: enough for a player to show its first frame.
QByteArray solidClip(int width, int height, const QColor &color, int frames)
{
    QByteArray pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.append(char(color.blue())).append(char(color.green())).append(char(color.red())).append(char(0xff));
    QByteArray avih;
    for (quint32 value : {quint32(100000), quint32(pixels.size() * 10), 0u, 0x10u, quint32(frames), 0u, 1u,
                          quint32(pixels.size()), quint32(width), quint32(height), 0u, 0u, 0u, 0u})
        putU32(avih, value);
    QByteArray strh("vids", 4);
    strh += QByteArray("DIB ", 4);
    putU32(strh, 0);
    putU16(strh, 0);
    putU16(strh, 0);
    for (quint32 value : {0u, 1u, 10u, 0u, quint32(frames), quint32(pixels.size()), 0xffffffffu, 0u})
        putU32(strh, value);
    for (quint16 value : {quint16(0), quint16(0), quint16(width), quint16(height)})
        putU16(strh, value);
    QByteArray strf;
    for (quint32 value : {40u, quint32(width), quint32(height)})
        putU32(strf, value);
    putU16(strf, 1);
    putU16(strf, 32);
    for (quint32 value : {0u, quint32(pixels.size()), 0u, 0u, 0u, 0u})
        putU32(strf, value);
    const QByteArray header = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray index;
    for (int frame = 0; frame < frames; ++frame) {
        index += QByteArray("00db", 4);
        putU32(index, 0x10);
        putU32(index, quint32(4 + movi.size()));
        putU32(index, quint32(pixels.size()));
        movi += chunk("00db", pixels);
    }
    return chunk("RIFF", QByteArray("AVI ", 4) + header + list("movi", movi) + chunk("idx1", index));
}

} // namespace

// A video dropped on the composer shows its first frame on its tile, under the "video"
// band, once its upload has begun and after it went up; removed, its tile goes.
TEST_F(ChatWalkthrough, ADroppedVideoShowsItsPictureOnItsTile)
{
    root::initMediaRuntime();
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1003"));
    ASSERT_TRUE(view);
    chat_ui::MessageUploadFiles *strip = view->composer()->uploadStrip();
    QTemporaryDir dir;
    const QColor teal(0, 150, 136);
    const QString clip = writeFile(dir, QStringLiteral("harbour.avi"), solidClip(64, 48, teal, 10));
    ASSERT_NO_FATAL_FAILURE(dropFiles(view, {clip}));
    ASSERT_TRUE(test::spinUntil([&] { return tileStates(strip) == QStringList{"harbour.avi:uploaded"}; }, 10s))
        << qPrintable(tileStates(strip).join(u','));
    // The picture above the band: the clip's colour; the band stays dark.
    const QRect tile = strip->tileRect(0);
    const QPoint picture(tile.left() + tile.width() / 3, tile.top() + tile.height() / 2);
    const QPoint band(tile.left() + 4, tile.bottom() - 4);
    ASSERT_TRUE(test::spinUntil([&] { return nearColor(strip->grab().toImage().pixelColor(picture), teal); }, 10s))
        << qPrintable(strip->grab().toImage().pixelColor(picture).name());
    EXPECT_LT(strip->grab().toImage().pixelColor(band).lightness(), 110);
    grabStep(program.window, QStringLiteral("attachments-04-video"));
    // Its private copy goes with the tile.
    const QDir media(chat_ui::PrivateMediaFiles::folder());
    const auto copies = [&] { return media.entryList(QDir::Files).filter(QStringLiteral(".avi")).size(); };
    EXPECT_EQ(copies(), 1);
    click(strip, strip->removeRect(0));
    ASSERT_TRUE(test::spinUntil([&] { return strip->files().isEmpty(); }, 5s));
    EXPECT_TRUE(test::spinUntil([&] { return copies() == 0; }, 5s));
}
