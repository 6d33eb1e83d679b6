// The chat screens with a long history, each beside the plainest Qt way to do the same
// work, as a ratio:
// - a history of 10,000 messages opened (rows built, measured and the first frame painted)
//   against a QListView over the same 10,000 texts with the default delegate;
// - one frame of a scroll through that history against a frame of the plain list;
// - the sidebar's lists of 2,000 conversations narrowed by a search text against a plain
//   loop of QString::contains over the names;
// - the composer's mention lookup over 50,000 cached members for a query that the names of
//   11,111 of them begin with (their index built off the UI thread first), against a plain
//   loop of QString::startsWith over their display names;
// - one keystroke in the composer holding a 3,000-character message, typed and painted,
//   against the same in a plain QTextEdit;
// - the emoji picker opened and its first frame painted, against a plain QLineEdit over a
//   QListView in icon mode showing the same emoji.
//   quorin_chat_screens_bench

#include "app/features/chat/data/slack_ts.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_view_support.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/ui/app_fonts.h"
#include "bench/bench_ratio_reporter.h"
#include "bench/chat_bench_authors.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace quorin;
using namespace quorin::chat_ui;
using quorin::chat_ui::bench::cacheWithAuthors;

constexpr int kMessages = 10000;
constexpr int kConversations = 2000;
constexpr int kMembers = 50000;

QString textOf(int i)
{
    return QStringLiteral("Message %1: the release checklist is pinned, %2 items left for the review").arg(i).arg(i % 17);
}

QList<MessageEntity> history()
{
    QList<MessageEntity> newestFirst;
    const qint64 start = 1726023600LL * 1000000;
    for (int i = kMessages - 1; i >= 0; --i) {
        MessageEntity message;
        message.slackMessage.ts = slackTsFromMicros(start + qint64(i) * 97 * 1000000);
        message.slackMessage.user = QStringLiteral("U%1").arg(i % 8);
        message.slackMessage.text = textOf(i);
        newestFirst << message;
    }
    return newestFirst;
}

struct HistoryFixture {
    std::shared_ptr<ChatWorkspaceCache> cache = cacheWithAuthors();
    QList<HistoryEntry> rows = historyEntries(history(), *cache, false, false, std::nullopt, false);
    MessageChannelEntity conversation = [] {
        MessageChannelEntity channel;
        channel.slackChannel = SlackMessageChannelEntity{};
        channel.slackChannel->id = QStringLiteral("C1");
        channel.customName = QStringLiteral("general");
        return channel;
    }();
};

HistoryFixture &fixture()
{
    static HistoryFixture held;
    return held;
}

void BM_HistoryOpen(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        ChannelHistoryList list;
        list.resize(900, 700);
        HistoryContext context;
        context.conversation = fixture().conversation;
        context.cache = fixture().cache;
        list.setContext(context);
        // The view stands at its size before a conversation's history arrives.
        QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
        list.render(&frame);
        list.setEntries(fixture().rows);
        list.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_HistoryOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainListOpen(benchmark::State &state)
{
    QStringList texts;
    for (int i = 0; i < kMessages; ++i)
        texts << textOf(i);
    for (auto _ : state) {
        QStringListModel model(texts);
        QListView view;
        view.setUniformItemSizes(false);
        view.resize(900, 700);
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&frame);
        view.setModel(&model);
        view.scrollToBottom();
        view.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_PlainListOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryScrollFrame(benchmark::State &state)
{
    ChannelHistoryList list;
    list.resize(900, 700);
    HistoryContext context;
    context.conversation = fixture().conversation;
    context.cache = fixture().cache;
    list.setContext(context);
    list.setEntries(fixture().rows);
    QImage frame(list.size(), QImage::Format_ARGB32_Premultiplied);
    list.render(&frame);
    QScrollBar *bar = list.verticalScrollBar();
    int value = bar->maximum();
    for (auto _ : state) {
        value = value - 240 < 0 ? bar->maximum() : value - 240;
        bar->setValue(value);
        list.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["heldBodies"] = static_cast<double>(list.heldDocumentCount());
}
BENCHMARK(BM_HistoryScrollFrame)->Unit(benchmark::kMillisecond);

void BM_PlainListScrollFrame(benchmark::State &state)
{
    QStringList texts;
    for (int i = 0; i < kMessages; ++i)
        texts << textOf(i);
    QStringListModel model(texts);
    QListView view;
    view.resize(900, 700);
    view.setModel(&model);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);
    QScrollBar *bar = view.verticalScrollBar();
    int value = bar->maximum();
    for (auto _ : state) {
        value = value - 12 < 0 ? bar->maximum() : value - 12;
        bar->setValue(value);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_PlainListScrollFrame)->Unit(benchmark::kMillisecond);

QList<MessageChannelEntity> conversations()
{
    QList<MessageChannelEntity> all;
    for (int i = 0; i < kConversations; ++i) {
        MessageChannelEntity channel;
        channel.slackChannel = SlackMessageChannelEntity{};
        channel.slackChannel->id = QStringLiteral("C%1").arg(i);
        channel.slackChannel->isIm = i % 3 == 0;
        channel.customName = QStringLiteral("team-%1-project-%2").arg(i % 50).arg(i);
        all << channel;
    }
    return all;
}

void BM_SidebarSearch(benchmark::State &state)
{
    const QList<MessageChannelEntity> all = conversations();
    for (auto _ : state) {
        const SidebarLists lists = sidebarLists(all, QStringLiteral("project-1"));
        benchmark::DoNotOptimize(lists.channels.size());
    }
}
BENCHMARK(BM_SidebarSearch)->Unit(benchmark::kMillisecond);

void BM_PlainContainsLoop(benchmark::State &state)
{
    QStringList names;
    for (const MessageChannelEntity &channel : conversations())
        names << *channel.customName;
    for (auto _ : state) {
        QStringList found;
        for (const QString &name : names) {
            if (name.contains(QStringLiteral("project-1"), Qt::CaseInsensitive))
                found << name;
        }
        found.sort();
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_PlainContainsLoop)->Unit(benchmark::kMillisecond);

QList<MessageMemberEntity> members()
{
    QList<MessageMemberEntity> all;
    for (int i = 0; i < kMembers; ++i) {
        MessageMemberEntity member;
        member.slackMember.id = QStringLiteral("U%1").arg(i);
        member.slackMember.profile = SlackMessageMemberProfileEntity{};
        member.slackMember.profile->displayName = QStringLiteral("Member %1 of team %2").arg(i).arg(i % 40);
        member.slackMember.profile->realName = QStringLiteral("Member %1").arg(i);
        all << member;
    }
    return all;
}

void BM_MentionLookup(benchmark::State &state)
{
    ChatWorkspaceCache cache;
    cache.appendMembers(members());
    while (!cache.memberIndexComplete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    MessageChannelEntity conversation;
    conversation.slackChannel = SlackMessageChannelEntity{};
    conversation.slackChannel->id = QStringLiteral("C1");
    conversation.meId = QStringLiteral("U0");
    for (auto _ : state) {
        const QList<MentionCandidate> found = mentionCandidates(cache, conversation, QStringLiteral("member 1"));
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_MentionLookup)->Unit(benchmark::kMillisecond);

void BM_PlainMemberScan(benchmark::State &state)
{
    QStringList names;
    for (const MessageMemberEntity &member : members())
        names << *member.slackMember.profile->displayName;
    for (auto _ : state) {
        QStringList found;
        for (const QString &name : names) {
            if (name.startsWith(QStringLiteral("member 1"), Qt::CaseInsensitive))
                found << name;
        }
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_PlainMemberScan)->Unit(benchmark::kMillisecond);

// A message of 3,000 characters in lines of words, as a long message is written.
QString longMessage()
{
    QString text;
    for (int i = 0; text.size() < 3000; ++i)
        text += QStringLiteral("word%1 ").arg(i % 97) + (i % 12 == 11 ? QStringLiteral("\n") : QString());
    return text.left(3000);
}

// One typed letter at the end of the text, then the frame that shows it.
void typeAndPaint(QTextEdit *edit, int i)
{
    const QChar letter = QChar(u'a' + i % 26);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(letter));
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(letter));
    QCoreApplication::sendEvent(edit, &release);
    edit->viewport()->repaint();
}

void BM_ComposerKeystroke(benchmark::State &state)
{
    QWidget window;
    window.resize(900, 300);
    auto *column = new QVBoxLayout(&window);
    auto *composer = new MessageComposer(QStringLiteral("Message #general"), &window);
    composer->mentionSource = [](const QString &) { return QList<MentionCandidate>(); };
    column->addWidget(composer);
    window.show();
    composer->editor()->setPlainText(longMessage());
    composer->editor()->setFocus();
    composer->editor()->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        typeAndPaint(composer->editor(), i++);
        // The composer's own work after a change (its highlighter, the mention check).
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ComposerKeystroke)->Unit(benchmark::kMillisecond);

void BM_PlainTextEditKeystroke(benchmark::State &state)
{
    QTextEdit edit;
    edit.resize(900, 160);
    edit.show();
    edit.setPlainText(longMessage());
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        typeAndPaint(&edit, i++);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PlainTextEditKeystroke)->Unit(benchmark::kMillisecond);

void BM_EmojiPickerOpen(benchmark::State &state)
{
    QWidget window;
    window.resize(1200, 800);
    window.show();
    emojiCategories();
    for (auto _ : state) {
        auto *picker = new EmojiPicker(&window);
        picker->openAt(window.mapToGlobal(QPoint(600, 700)));
        picker->repaint();
        picker->grid()->viewport()->repaint();
        benchmark::DoNotOptimize(picker->isVisible());
        state.PauseTiming();
        delete picker;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EmojiPickerOpen)->Unit(benchmark::kMillisecond);

void BM_PlainEmojiListOpen(benchmark::State &state)
{
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QStringList characters;
    for (const EmojiCategory &category : emojiCategories()) {
        for (const int index : category.emojis)
            characters << emoji::EmojiEntry(index).character();
    }
    for (auto _ : state) {
        auto *panel = new QWidget(&window);
        panel->resize(358, 420);
        auto *column = new QVBoxLayout(panel);
        column->addWidget(new QLineEdit(panel));
        auto *model = new QStringListModel(characters, panel);
        auto *list = new QListView(panel);
        list->setViewMode(QListView::IconMode);
        list->setUniformItemSizes(true);
        list->setModel(model);
        column->addWidget(list);
        panel->move(400, 250);
        panel->show();
        panel->repaint();
        list->viewport()->repaint();
        benchmark::DoNotOptimize(panel->isVisible());
        state.PauseTiming();
        delete panel;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainEmojiListOpen)->Unit(benchmark::kMillisecond);

void printRatio(const RatioReporter &reporter, const char *ours, const char *plain, const char *label, double limitMs)
{
    const auto a = reporter.times.find(ours);
    const auto b = reporter.times.find(plain);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
        return;
    std::printf("%s: %.3f ms, plain %.3f ms, ratio %.2f (limit %.0f ms)\n", label, a->second, b->second,
                a->second / b->second, limitMs);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    quorin::ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "BM_HistoryOpen/iterations:3", "BM_PlainListOpen/iterations:3", "history of 10,000 opened", 100);
    printRatio(reporter, "BM_HistoryScrollFrame", "BM_PlainListScrollFrame", "history scroll frame", 8);
    printRatio(reporter, "BM_SidebarSearch", "BM_PlainContainsLoop", "sidebar search over 2,000", 5);
    printRatio(reporter, "BM_MentionLookup", "BM_PlainMemberScan", "mention lookup over 50,000 members", 10);
    printRatio(reporter, "BM_ComposerKeystroke", "BM_PlainTextEditKeystroke", "composer keystroke to paint, 3,000 characters", 16);
    printRatio(reporter, "BM_EmojiPickerOpen", "BM_PlainEmojiListOpen", "emoji picker opened and painted", 100);
    benchmark::Shutdown();
    return 0;
}
