// Files of messages in the started program, signed out: pictures open large and step
// with the arrows, Download saves the picture shown, a document's tile saves it through
// the save dialog (a cancelled dialog saves nothing), and an audio file plays in its bar.

#include "app/core/asset_bundle.h"
#include "app/features/chat/data/demo_message_datasource.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/composer/upload_strip.h"
#include "app/features/chat/ui/files/file_preview_dialog.h"
#include "app/features/chat/ui/files/media_players.h"
#include "app/features/chat/ui/message/message_file_download.h"
#include "app/features/chat/ui/thread/thread_view.h"
#include "app/root/bootstrap.h"
#include "tests/features/chat/ui/chat_walkthrough.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSlider>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace quorin;
using namespace quorin::chat_walkthrough;
using namespace std::chrono_literals;

namespace {

const QString kMockupsTs = QStringLiteral("1757541600.000100");
const QString kRoadmapTs = QStringLiteral("1757543400.000100");

// Wheels the history up until the part of `ts`'s file is in view.
QRect scrollToFile(chat_ui::ChannelHistoryList *history, const QString &ts, const QString &name, const QString &part)
{
    for (int i = 0; i < 40 && history->fileRect(ts, name, part).isEmpty(); ++i) {
        const QPointF at(100, 100);
        QWheelEvent wheel(at, history->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(history->viewport(), &wheel);
        test::spin(30ms);
    }
    // The whole of it, not a sliver at the top edge.
    for (int i = 0; i < 4 && history->fileRect(ts, name, part).top() < 40; ++i) {
        const QPointF at(100, 100);
        QWheelEvent wheel(at, history->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(history->viewport(), &wheel);
        test::spin(30ms);
    }
    return history->fileRect(ts, name, part);
}

chat_ui::MessageFilePreviewDialog *openPreview(ui::RootHost &window)
{
    chat_ui::MessageFilePreviewDialog *preview = nullptr;
    test::spinUntil([&] {
        preview = window.findChild<chat_ui::MessageFilePreviewDialog *>();
        return preview && preview->isVisible();
    }, 5s);
    return preview;
}

// The program's file dialog of that name while it is open.
QFileDialog *openDialog(ui::RootHost &window, const char *name)
{
    QFileDialog *dialog = nullptr;
    test::spinUntil([&] {
        for (QFileDialog *found : window.findChildren<QFileDialog *>(QString::fromLatin1(name))) {
            if (found->isVisible())
                dialog = found;
        }
        return dialog != nullptr;
    }, 5s);
    return dialog;
}

QFileDialog *saveDialog(ui::RootHost &window)
{
    return openDialog(window, chat_ui::kSaveDialogName);
}

QFileDialog *attachDialog(ui::RootHost &window)
{
    return openDialog(window, chat_ui::kAttachDialogName);
}

// Types `path` into the dialog's name field, as a person would, puts the list of
// suggestions away and presses Save.
void saveAs(QFileDialog *dialog, const QString &path)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, path);
    test::spin(100ms);
    if (QCompleter *completer = name->completer(); completer && completer->popup()->isVisible())
        QTest::keyClick(completer->popup(), Qt::Key_Escape);
    ASSERT_EQ(name->text(), path);
    QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    ASSERT_TRUE(save && save->isEnabled());
    // A typed path first takes the dialog to its folder; the next press saves.
    const QPointer<QFileDialog> open(dialog);
    for (int i = 0; i < 3 && open && open->isVisible(); ++i) {
        QTest::mouseClick(save, Qt::LeftButton);
        test::spin(100ms);
    }
    EXPECT_TRUE(!open || !open->isVisible());
}

// Picks `path` in the attach dialog: the dialog stands in the file's folder (as where
// the person last was), the name is typed and Open pressed.
void pick(QFileDialog *dialog, const QString &path)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    QPushButton *open = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
    ASSERT_TRUE(open);
    const QFileInfo info(path);
    dialog->setDirectory(info.absolutePath());
    test::spin(150ms);
    QTest::keyClicks(name, info.fileName());
    test::spin(150ms);
    if (QCompleter *completer = name->completer(); completer && completer->popup()->isVisible())
        QTest::keyClick(completer->popup(), Qt::Key_Escape);
    ASSERT_TRUE(open->isEnabled());
    const QPointer<QFileDialog> shown(dialog);
    QWidget *window = dialog->parentWidget()->window();
    QTest::mouseClick(open, Qt::LeftButton);
    test::spin(150ms);
    EXPECT_TRUE(!shown || !shown->isVisible());
    // The window manager gives the keys back to the window.
    QApplication::setActiveWindow(window);
}

// Presses the composer's attach button and picks `path` in the picker that opens.
void attachPicked(ui::RootHost &window, chat_ui::MessageComposer *composer, const QString &path)
{
    QTest::mouseClick(composer->attachButton(), Qt::LeftButton);
    QFileDialog *dialog = attachDialog(window);
    ASSERT_TRUE(dialog);
    ASSERT_NO_FATAL_FAILURE(pick(dialog, path));
}

// Writes a file of `bytes` into `folder`; its path.
QString writePickedFile(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    QFile out(folder.filePath(name));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return out.fileName();
}

QStringList stripNames(chat_ui::MessageUploadFiles *strip)
{
    QStringList names;
    for (const MessageFileUploadEntity &entry : strip->files())
        names << entry.file.name + (entry.isUploaded ? QStringLiteral(":up") : QString());
    return names;
}

QString shownName(const chat_ui::MessageFilePreviewDialog *preview)
{
    return preview->currentFile() ? preview->currentFile()->slackMessageFile.name.value_or(QString()) : QString();
}

QByteArray assetBytes(const QString &name)
{
    QFile file(AssetBundle::instance().filePath(QStringLiteral("assets/mock/chat/files/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(ChatWalkthrough, PicturesOpenLargeStepWithTheArrowsAndDownloadSavesThePictureShown)
{
    // The start's media step, which picks the backend the players use.
    root::initMediaRuntime();
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1002"));
    ASSERT_TRUE(view);
    chat_ui::ChannelHistoryList *history = view->history();
    const QRect first = scrollToFile(history, kMockupsTs, QStringLiteral("homepage_mockup_v1.png"),
                                     QString::fromLatin1(chat_ui::ChannelHistoryList::kFileOpen));
    ASSERT_FALSE(first.isEmpty());
    grabStep(program.window, QStringLiteral("files-01-pictures"));

    // The first of the two pictures: no way back, a way on.
    click(history->viewport(), first);
    chat_ui::MessageFilePreviewDialog *preview = openPreview(program.window);
    ASSERT_TRUE(preview);
    EXPECT_EQ(shownName(preview), QStringLiteral("homepage_mockup_v1.png"));
    EXPECT_FALSE(preview->previousButton()->isVisible());
    EXPECT_TRUE(preview->nextButton()->isVisible());
    test::spinUntil([&] { return !preview->grab().toImage().isNull(); }, 1s);
    grabStep(program.window, QStringLiteral("files-02-preview"));

    // Right steps to the second and stops there; Shift+Right is not a step; Left goes back.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *shown;
        bool previous, next;
    };
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, "homepage_mockup_v2.png", true, false},
        {Qt::Key_Right, Qt::NoModifier, "homepage_mockup_v2.png", true, false},
        {Qt::Key_Left, Qt::ShiftModifier, "homepage_mockup_v2.png", true, false},
        {Qt::Key_Left, Qt::NoModifier, "homepage_mockup_v1.png", false, true},
    };
    for (const Step &step : steps) {
        QTest::keyClick(&program.window, step.key, step.modifiers);
        test::spin(50ms);
        EXPECT_EQ(shownName(preview), QString::fromLatin1(step.shown)) << step.key << " " << int(step.modifiers);
        EXPECT_EQ(preview->previousButton()->isVisible(), step.previous) << step.shown;
        EXPECT_EQ(preview->nextButton()->isVisible(), step.next) << step.shown;
    }
    // The Next arrow, then Download: the dialog offers the picture shown, not the one the
    // preview opened with, and saves its bytes.
    QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
    ASSERT_EQ(shownName(preview), QStringLiteral("homepage_mockup_v2.png"));
    QTest::mouseClick(preview->downloadButton(), Qt::LeftButton);
    QFileDialog *dialog = saveDialog(program.window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("homepage_mockup_v2.png"));
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("chosen.png"));
    ASSERT_NO_FATAL_FAILURE(saveAs(dialog, saved));
    ASSERT_TRUE(test::spinUntil([&] { return !preview->isDownloading(); }, 5s));
    EXPECT_EQ(readFile(saved), assetBytes(QStringLiteral("homepage_mockup_v2.png")));
    EXPECT_NE(readFile(saved), assetBytes(QStringLiteral("homepage_mockup_v1.png")));

    // Escape closes the preview; the history takes clicks again.
    QTest::keyClick(&program.window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !program.window.findChild<chat_ui::MessageFilePreviewDialog *>(); }, 5s));

    // A click beside the picture closes a preview too.
    click(history->viewport(), history->fileRect(kMockupsTs, QStringLiteral("homepage_mockup_v2.png"),
                                                 QString::fromLatin1(chat_ui::ChannelHistoryList::kFileOpen)));
    preview = openPreview(program.window);
    ASSERT_TRUE(preview);
    EXPECT_EQ(shownName(preview), QStringLiteral("homepage_mockup_v2.png"));
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, QPoint(10, preview->height() / 2));
    ASSERT_TRUE(test::spinUntil([&] { return !program.window.findChild<chat_ui::MessageFilePreviewDialog *>(); }, 5s));
}

TEST_F(ChatWalkthrough, ADocumentsTileSavesItAndAnAudioFilePlaysInItsBar)
{
    // The start's media step, which picks the backend the players use.
    root::initMediaRuntime();
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1002"));
    ASSERT_TRUE(view);
    chat_ui::ChannelHistoryList *history = view->history();
    const QString download = QString::fromLatin1(chat_ui::ChannelHistoryList::kFileDownload);
    const QRect tile = scrollToFile(history, kRoadmapTs, QStringLiteral("q3_roadmap.pdf"), download);
    ASSERT_FALSE(tile.isEmpty());

    // Cancelled: nothing is written, and the tile can be pressed again.
    QTemporaryDir folder;
    click(history->viewport(), tile);
    QFileDialog *dialog = saveDialog(program.window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("q3_roadmap.pdf"));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !saveDialog(program.window); }, 3s));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    click(history->viewport(), history->fileRect(kRoadmapTs, QStringLiteral("q3_roadmap.pdf"), download));
    dialog = saveDialog(program.window);
    ASSERT_TRUE(dialog);
    const QString saved = folder.filePath(QStringLiteral("roadmap.pdf"));
    ASSERT_NO_FATAL_FAILURE(saveAs(dialog, saved));
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(saved); }, 5s));
    EXPECT_EQ(readFile(saved), assetBytes(QStringLiteral("q3_roadmap.pdf")));

    // The recap's bar tells its length before it plays, then plays and pauses with its
    // button.
    const QString play = QString::fromLatin1(chat_ui::ChannelHistoryList::kFilePlay);
    const QRect button = scrollToFile(history, kRoadmapTs, QStringLiteral("standup_recap.wav"), play);
    ASSERT_FALSE(button.isEmpty());
    chat_ui::MessageAudioPlayer *player = history->audioPlayer(QStringLiteral("standup_recap.wav"));
    ASSERT_TRUE(player);
    ASSERT_TRUE(test::spinUntil([&] { return player->duration() > 0; }, 5s));
    EXPECT_EQ(player->timeText(), QStringLiteral("0:04"));
    grabStep(program.window, QStringLiteral("files-03-tiles"));
    click(history->viewport(), button);
    ASSERT_TRUE(test::spinUntil([&] { return player->isPlaying(); }, 5s));
    click(history->viewport(), history->fileRect(kRoadmapTs, QStringLiteral("standup_recap.wav"), play));
    ASSERT_TRUE(test::spinUntil([&] { return !player->isPlaying(); }, 5s));
}

TEST_F(ChatWalkthrough, TheAttachButtonsPickFilesForTheConversationAndForAThreadsReply)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1001"));
    ASSERT_TRUE(view);
    QTemporaryDir folder;
    const QString agenda = writePickedFile(folder, QStringLiteral("agenda.txt"), "1. Launch date\n2. Budget\n");
    const QString budget = writePickedFile(folder, QStringLiteral("budget.csv"), "item,cost\nads,1200\n");

    // The conversation's composer: the button opens the picker; the picked file goes up.
    chat_ui::MessageComposer *composer = view->composer();
    ASSERT_NO_FATAL_FAILURE(attachPicked(program.window, composer, agenda));
    ASSERT_TRUE(test::spinUntil([&] { return stripNames(composer->uploadStrip()) == QStringList{"agenda.txt:up"}; }, 10s));
    // A cancelled picker adds nothing.
    QTest::mouseClick(composer->attachButton(), Qt::LeftButton);
    QFileDialog *dialog = attachDialog(program.window);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    test::spin(200ms);
    EXPECT_EQ(stripNames(composer->uploadStrip()), QStringList{"agenda.txt:up"});

    // A thread's composer has files of its own: the conversation's strip keeps its file,
    // and the reply shares the picked one into the thread.
    chat_ui::ChannelHistoryList *history = view->history();
    const QString questionTs = shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.ts.value();
    history->scrollToMessage(questionTs);
    history->viewport()->repaint();
    click(history->viewport(), history->repliesRect(questionTs));
    chat_ui::ThreadView *thread = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        thread = view->threadView();
        return thread && thread->isVisible() && shownTexts(thread->replies()).size() == 3;
    }, 10s));
    chat_ui::MessageUploadFiles *threadStrip = thread->composer()->uploadStrip();
    EXPECT_TRUE(threadStrip->files().isEmpty());
    ASSERT_NO_FATAL_FAILURE(attachPicked(program.window, thread->composer(), budget));
    ASSERT_TRUE(test::spinUntil([&] { return stripNames(threadStrip) == QStringList{"budget.csv:up"}; }, 10s));
    EXPECT_TRUE(threadStrip->isVisible());
    EXPECT_EQ(stripNames(composer->uploadStrip()), QStringList{"agenda.txt:up"});
    grabStep(program.window, QStringLiteral("files-04-thread-strip"));

    QTest::mouseClick(thread->composer()->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(thread->composer()->editor(), QStringLiteral("Numbers attached"));
    QTest::keyClick(thread->composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return shownTexts(thread->replies()).size() == 4; }, 10s));
    const std::optional<MessageEntity> reply = shownMessage(thread->replies(), QStringLiteral("Numbers attached"));
    ASSERT_TRUE(reply && reply->slackMessage.files && reply->slackMessage.files->size() == 1);
    EXPECT_EQ(reply->slackMessage.files->first().name, QStringLiteral("budget.csv"));
    EXPECT_EQ(reply->slackMessage.threadTs, questionTs);
    EXPECT_TRUE(threadStrip->files().isEmpty());
    EXPECT_TRUE(test::spinUntil([&] { return shownMessage(history, QStringLiteral("Can someone review"))->slackMessage.replyCount == 3; }, 5s));
    // The conversation's own file waits for its own send; nothing went into the channel.
    EXPECT_EQ(stripNames(composer->uploadStrip()), QStringList{"agenda.txt:up"});
    EXPECT_FALSE(shownMessage(history, QStringLiteral("Numbers attached")).has_value());
    grabStep(program.window, QStringLiteral("files-05-thread-reply"));
}

TEST_F(ChatWalkthrough, AVideoOpensOverTheWindowWithItsControlsAndKeys)
{
    root::initMediaRuntime();
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1003"));
    ASSERT_TRUE(view);
    // A clip arrives in the conversation (the sample workspace's recap stands in for its
    // stream: it has a length to seek in).
    const QString ts = demoTsForNow();
    program.container()->providers().read(chatRealtimeDispatcherProvider)->handleSlackRealtimePayload(QJsonObject{
        {"messageEventType", "slack"},
        {"_messageEvent",
         QJsonObject{{"type", "message"}, {"channel", "C1003"}, {"user", "U1002"}, {"team", "T0DEMO"}, {"text", "Game night recap"}, {"ts", ts},
                     {"files", QJsonArray{QJsonObject{{"id", "F7001"}, {"name", "game_night.mp4"}, {"mimetype", "video/mp4"},
                                                      {"filetype", "mp4"}, {"original_w", 640}, {"original_h", 360},
                                                      {"url_private_download", "assets/mock/chat/files/standup_recap.wav"}}}}}}});
    chat_ui::ChannelHistoryList *history = view->history();
    const QString open = QString::fromLatin1(chat_ui::ChannelHistoryList::kFileOpen);
    ASSERT_TRUE(test::spinUntil([&] { history->viewport()->repaint(); return !history->fileRect(ts, QStringLiteral("game_night.mp4"), open).isEmpty(); }, 10s));
    click(history->viewport(), history->fileRect(ts, QStringLiteral("game_night.mp4"), open));
    chat_ui::MessageVideoScreen *screen = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        screen = program.window.findChild<chat_ui::MessageVideoScreen *>();
        return screen && screen->isVisible() && screen->player()->duration() > 0;
    }, 10s));
    // It starts playing at full volume; the controls show while the pointer is on it.
    EXPECT_FALSE(screen->isMuted());
    EXPECT_FALSE(screen->controlsVisible());
    QTest::mouseMove(screen, screen->videoRect().center());
    ASSERT_TRUE(test::spinUntil([&] { return screen->controlsVisible(); }, 2s));
    EXPECT_TRUE(screen->playButton()->isVisible());
    grabStep(program.window, QStringLiteral("files-06-video"));

    // Space pauses, M mutes and unmutes to full volume, Left stops at the start, Right at
    // the end.
    QTest::keyClick(&program.window, Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return screen->playButton()->toolTip() == QStringLiteral("Play"); }, 3s));
    QTest::keyClick(&program.window, Qt::Key_M);
    EXPECT_TRUE(screen->isMuted());
    EXPECT_EQ(screen->muteButton()->toolTip(), QStringLiteral("Unmute"));
    const QPointer<chat_ui::MessageVideoScreen> stays(screen);
    QTest::mouseClick(screen->muteButton(), Qt::LeftButton);
    test::spin(50ms);
    // The press was the button's: the screen stays.
    ASSERT_TRUE(stays && stays->isVisible());
    EXPECT_FALSE(screen->isMuted());
    QTest::keyClick(&program.window, Qt::Key_Left);
    ASSERT_TRUE(test::spinUntil([&] { return screen->player()->position() == 0; }, 3s));
    QTest::keyClick(&program.window, Qt::Key_Right);
    const qint64 end = screen->player()->duration();
    ASSERT_TRUE(test::spinUntil([&] { return screen->player()->position() >= end - 100; }, 3s)) << screen->player()->position();
    EXPECT_EQ(screen->timeText(), QStringLiteral("0:04 / 0:04"));

    // Leaving the picture hides the controls at once; Escape closes the screen.
    QTest::mouseMove(screen, QPoint(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(screen->playButton()->parentWidget(), &leave);
    EXPECT_FALSE(screen->controlsVisible());
    QTest::keyClick(&program.window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !program.window.findChild<chat_ui::MessageVideoScreen *>(); }, 5s));
}

namespace {

// The day each row of the history shows under, oldest first, and whether the row starts
// that day with a separator.
struct ShownDay {
    QString text;
    QDate day;
    bool separated = false;
};

QList<ShownDay> shownDays(chat_ui::ChannelHistoryList *history)
{
    QList<ShownDay> days;
    for (const chat_ui::HistoryEntry &entry : history->entries()) {
        if (entry.kind != chat_ui::HistoryEntry::Kind::message)
            continue;
        const std::optional<QDateTime> time = messageDateTime(entry.message);
        days << ShownDay{entry.message.slackMessage.text.value_or(QString()), time ? time->date() : QDate(), entry.showsDate};
    }
    return days;
}

} // namespace

TEST_F(ChatWalkthrough, FilesSharedIntoTheSampleShowUnderTodayAfterItsOlderFiles)
{
    StartedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_NO_FATAL_FAILURE(program.openMessagesTab());
    chat_ui::ChatChannelView *view = openConversation(program.screen, QStringLiteral("C1002"));
    ASSERT_TRUE(view);
    chat_ui::ChannelHistoryList *history = view->history();
    const QDate today = QDate::currentDate();
    // The sample's own messages with files sit on their days up to today, in order.
    const auto inOrderUpToToday = [&] {
        const QList<ShownDay> days = shownDays(history);
        for (qsizetype i = 0; i < days.size(); ++i) {
            if (!days[i].day.isValid() || days[i].day > today || (i > 0 && days[i].day < days[i - 1].day))
                return false;
        }
        return !days.isEmpty();
    };
    ASSERT_TRUE(test::spinUntil([&] { return shownMessage(history, QStringLiteral("Two takes on the new homepage")).has_value(); }, 10s));
    const std::optional<QDateTime> mockups = messageDateTime(*shownMessage(history, QStringLiteral("Two takes on the new homepage")));
    ASSERT_TRUE(mockups);
    EXPECT_LE(mockups->date(), today);
    EXPECT_TRUE(inOrderUpToToday());

    QTemporaryDir folder;
    chat_ui::MessageComposer *composer = view->composer();
    ASSERT_NO_FATAL_FAILURE(attachPicked(program.window, composer,
                                         writePickedFile(folder, QStringLiteral("review-notes.txt"), "Spacing on the header is tight.\n")));
    ASSERT_TRUE(test::spinUntil([&] { return stripNames(composer->uploadStrip()) == QStringList{"review-notes.txt:up"}; }, 10s));
    QTest::mouseClick(composer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(composer->editor(), QStringLiteral("Notes from the review"));
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return shownMessage(history, QStringLiteral("Notes from the review")).has_value(); }, 10s));

    // The shared file is the newest row, under today, after the sample's older files.
    QList<ShownDay> days = shownDays(history);
    EXPECT_EQ(days.last().text, QStringLiteral("Notes from the review"));
    EXPECT_EQ(days.last().day, today);
    EXPECT_TRUE(inOrderUpToToday());

    // A message typed after it follows it on the same day, with no separator between.
    QTest::keyClicks(composer->editor(), QStringLiteral("And the icons next week"));
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return shownDays(history).last().text == QStringLiteral("And the icons next week"); }, 10s));
    days = shownDays(history);
    ASSERT_GE(days.size(), 2);
    EXPECT_EQ(days[days.size() - 2].text, QStringLiteral("Notes from the review"));
    EXPECT_EQ(days.last().day, today);
    EXPECT_FALSE(days.last().separated);
    EXPECT_TRUE(inOrderUpToToday());
    grabStep(program.window, QStringLiteral("files-06-shared-today"));
}
