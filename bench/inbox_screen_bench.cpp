// The inbox screens over 10,000 rows: a search (keeping the rows whose title, source or
// description hold the text, over the texts the panel takes when it groups the rows) beside
// a plain loop of QString::contains over the same texts, and the taking of the texts itself
// (texts beyond ASCII are folded); and one scrolling frame of the painted day list beside a
// plain QListView whose delegate draws each row's two lines of text.
// Prints both figures, their ratios and the limits (10 ms, 8 ms) at the end.
//   quorin_inbox_screen_bench

#include "app/features/inbox/ui/inbox_grouping.h"
#include "app/features/inbox/ui/inbox_item_tile.h"
#include "app/ui/app_fonts.h"
#include "app/ui/app_theme.h"
#include "app/ui/keyed_item_list_view.h"
#include "host/system_time_zone.h"
#include "bench/bench_ratio_reporter.h"
#include "tests/support/build_paths.h"

#include "bench/list_frames.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace quorin;
using quorin::bench::paintViewport;
using namespace quorin::inbox;
using namespace quorin::inbox_ui;

constexpr int kRows = 10000;
constexpr QSize kPane(300, 800);
constexpr int kScrollStep = 120;
const QString kQuery = QStringLiteral("invoice 77");

// Rows as a day of English mail and chat brings them (texts of ASCII alone), or with every
// title, preview and sender beyond ASCII, which the search folds.
QList<InboxEntity> benchItems(bool accented)
{
    QList<InboxEntity> items;
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < kRows; ++i) {
        InboxEntity item;
        const QDateTime date = start.addSecs(-i * 7);
        item.title = accented ? QStringLiteral("Re: Invoice %1 pour le projet de l'hôtel, deuxième version").arg(i)
                              : QStringLiteral("Re: invoice %1 for the hotel project, second draft").arg(i);
        if (i % 2 == 0) {
            item.id = QStringLiteral("mail_google_me@x.test_m%1").arg(i);
            item.description = accented ? QStringLiteral("Bonjour, ci-joint la facture révisée avec les changements de lundi")
                                        : QStringLiteral("Hi, attached is the revised invoice with the changes we discussed on Monday");
            LinkedMailEntity mail;
            mail.hostMail = QStringLiteral("me@x.test");
            mail.fromName = (accented ? QStringLiteral("Émile %1") : QStringLiteral("Sender %1")).arg(i % 97);
            mail.messageId = QStringLiteral("m%1").arg(i);
            mail.threadId = QStringLiteral("t%1").arg(i / 3);
            mail.date = date;
            mail.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
            item.linkedMail = mail;
        } else {
            item.id = QStringLiteral("message_slack_T1_C%1_%2").arg(i % 13).arg(i);
            LinkedMessageEntity message;
            message.teamId = QStringLiteral("T1");
            message.channelId = QStringLiteral("C%1").arg(i % 13);
            message.channelName = (accented ? QStringLiteral("équipe-%1") : QStringLiteral("channel-%1")).arg(i % 13);
            message.messageId = QStringLiteral("%1.000100").arg(1700000000 + i);
            message.date = date;
            message.isDm = i % 3 == 0;
            item.linkedMessage = message;
        }
        InboxConfigEntity row;
        row.id = QStringLiteral("u_") + item.id;
        row.userId = QStringLiteral("u");
        row.dateTime = date;
        item.config = row;
        items << item;
    }
    return items;
}

const QList<InboxEntity> &items(bool accented = false)
{
    static const QList<InboxEntity> plain = benchItems(false);
    static const QList<InboxEntity> beyondAscii = benchItems(true);
    return accented ? beyondAscii : plain;
}

GroupedInboxItems searchGrouped(bool accented = false)
{
    GroupingInputs inputs;
    inputs.items = items(accented);
    inputs.separators = {QDateTime::currentDateTime().addYears(-1)};
    inputs.searchMode = true;
    return groupInboxItems(inputs);
}

// One search as the panel runs it on each change of the query: over the rows' folded texts,
// which the panel makes when the list is grouped (measured apart below).
void BM_InboxSearchRows(benchmark::State &state)
{
    const QList<InboxSearchTexts> texts = inboxSearchTextsOf(searchGrouped());
    int shown = 0;
    for (auto _ : state) {
        const InboxSearchQuery query(kQuery);
        shown = 0;
        for (const InboxSearchTexts &row : texts)
            shown += matchesInboxSearch(row, query) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = shown;
}
BENCHMARK(BM_InboxSearchRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The search texts when a search first runs over a new grouping (a new list, or the same
// list after a live change): every row's texts taken.
void BM_InboxSearchTextsMade(benchmark::State &state)
{
    const GroupedInboxItems grouped = searchGrouped();
    for (auto _ : state)
        benchmark::DoNotOptimize(inboxSearchTextsOf(grouped));
}
BENCHMARK(BM_InboxSearchTextsMade)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first search over a list the panel has not seen (a new day, a new search page): the
// rows' texts taken (those beyond ASCII folded) and the query run over them, as one step.
void firstSearch(benchmark::State &state, bool accented)
{
    const GroupedInboxItems grouped = searchGrouped(accented);
    int shown = 0;
    for (auto _ : state) {
        const InboxSearchQuery query(kQuery);
        shown = 0;
        for (const InboxSearchTexts &row : inboxSearchTextsOf(grouped))
            shown += matchesInboxSearch(row, query) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = shown;
}
void BM_InboxFirstSearch(benchmark::State &state)
{
    firstSearch(state, false);
}
BENCHMARK(BM_InboxFirstSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_InboxFirstSearchBeyondAscii(benchmark::State &state)
{
    firstSearch(state, true);
}
BENCHMARK(BM_InboxFirstSearchBeyondAscii)->Unit(benchmark::kMillisecond)->MinTime(1.0);


void plainSearch(benchmark::State &state, bool accented)
{
    QStringList titles, labels, descriptions;
    for (const InboxEntity &item : items(accented)) {
        titles << item.title;
        labels << (item.linkedMail ? item.linkedMail->fromName : item.linkedMessage->channelName);
        descriptions << item.description.value_or(QString());
    }
    for (auto _ : state) {
        int shown = 0;
        for (int i = 0; i < titles.size(); ++i) {
            shown += titles[i].contains(kQuery, Qt::CaseInsensitive) || labels[i].contains(kQuery, Qt::CaseInsensitive)
                || descriptions[i].contains(kQuery, Qt::CaseInsensitive);
        }
        benchmark::DoNotOptimize(shown);
    }
}
void BM_PlainSearchStrings(benchmark::State &state)
{
    plainSearch(state, false);
}
BENCHMARK(BM_PlainSearchStrings)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_PlainSearchStringsBeyondAscii(benchmark::State &state)
{
    plainSearch(state, true);
}
BENCHMARK(BM_PlainSearchStringsBeyondAscii)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The day list as the panel builds it: one painted tile per row, never a widget per row.
ui::KeyedItemListView *makeInboxList()
{
    auto *view = new ui::KeyedItemListView;
    view->setBreakpoint(1 << 20);
    view->setDisableTapToOpen(true);
    view->setTopGap(0);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kPane);
    const QDateTime now = QDateTime::currentDateTime();
    QList<ui::ListSection> sections;
    for (const InboxEntity &item : items()) {
        InboxTileInputs inputs;
        inputs.item = &item;
        inputs.unread = item.linkedMail.has_value();
        const InboxTileModel model = inboxTileModel(inputs, now);
        ui::ListSection section;
        section.key = item.id;
        section.extent = inboxTileHeight(model, kPane.width()) + 1;
        section.paintTile = [model](QPainter &painter, const QRectF &rect, const ui::ListTileState &) {
            paintInboxTile(painter, rect, model);
        };
        sections << section;
    }
    view->setItems(sections);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

class PlainRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->setFont(ui::bodyMediumTextStyle().font());
        painter->setPen(ui::secondaryTextColor());
        const QRect top = option.rect.adjusted(24, 10, -12, -option.rect.height() / 2);
        painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sender"));
        painter->setFont(ui::bodyLargeTextStyle().font());
        painter->setPen(ui::themeOnSurfaceColor());
        const QRect bottom = option.rect.adjusted(24, option.rect.height() / 2, -12, -10);
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(300, 62); }
};

QListView *makePlainList()
{
    QStringList strings;
    for (const InboxEntity &item : items())
        strings << item.title;
    auto *view = new QListView;
    auto *model = new QStringListModel(strings, view);
    view->setModel(model);
    view->setItemDelegate(new PlainRowDelegate(view));
    view->setUniformItemSizes(true);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kPane);
    view->show();
    return view;
}

void BM_InboxListScrollFrame(benchmark::State &state)
{
    std::unique_ptr<ui::KeyedItemListView> view(makeInboxList());
    QScrollBar *bar = view->listArea()->verticalScrollBar();
    QWidget *viewport = view->listArea()->viewport();
    bench::scrollFrames(state, bar, viewport, kScrollStep);
    state.counters["rows"] = double(view->items().size());
}
BENCHMARK(BM_InboxListScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainListScrollFrame(benchmark::State &state)
{
    std::unique_ptr<QListView> view(makePlainList());
    QScrollBar *bar = view->verticalScrollBar();
    bench::scrollFrames(state, bar, view->viewport(), kScrollStep);
}
BENCHMARK(BM_PlainListScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Medians of interleaved repetitions: a figure and its plain counterpart meet the same load.
void printRatio(const MedianReporter &reporter, const char *name, const char *ours, const char *plain, double limitMs)
{
    const double a = reporter.realMedian(std::string(ours) + "/min_time:1.000");
    const double b = reporter.realMedian(std::string(plain) + "/min_time:1.000");
    if (a <= 0 || b <= 0)
        return;
    std::printf("%s: inbox %.3f ms, plain Qt %.3f ms, ratio %.2f; limit %.1f ms: %s\n", name, a, b, a / b, limitMs,
                a <= limitMs ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    host::readSystemTimeZoneOnce(); // as the program does
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    std::printf("\nmedians of interleaved runs, load average %.2f before, %.2f after\n", loadBefore, oneMinuteLoad());
    printRatio(reporter, "search over 10,000 rows", "BM_InboxSearchRows", "BM_PlainSearchStrings", 10);
    // A search over a list it has not seen takes every row's texts once (folding those whose
    // folding is more than small letters for capitals), as after a live change (a live
    // update's limit, 16 ms).
    printRatio(reporter, "first search over a new list (10,000 rows' texts taken, then searched)", "BM_InboxFirstSearch",
               "BM_PlainSearchStrings", 10);
    printRatio(reporter, "  of it the texts of 10,000 rows", "BM_InboxSearchTextsMade", "BM_PlainSearchStrings", 10);
    printRatio(reporter, "first search over a new list whose every text is beyond ASCII (capitals and accents)", "BM_InboxFirstSearchBeyondAscii",
               "BM_PlainSearchStringsBeyondAscii", 10);
    printRatio(reporter, "search texts after a live change", "BM_InboxSearchTextsMade", "BM_PlainSearchStrings", 16);
    printRatio(reporter, "scroll frame of 10,000 rows", "BM_InboxListScrollFrame", "BM_PlainListScrollFrame", 8);
    benchmark::Shutdown();
    return 0;
}
