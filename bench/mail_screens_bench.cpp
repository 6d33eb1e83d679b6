// The mail tab's screens: the list of 100,000 threads from three accounts built as the list
// screen builds it (painted tiles whose texts are made on first paint, the view's reset and
// its first painted frame) beside a plain QListView over a QStringListModel of the same subjects; one scrolling frame
// of each; and a thread of 100 messages opened in the details pane until its primary body
// shows, beside a plain scroll area of 100 labels and a QTextBrowser holding the same
// body. Prints the figures, their ratios and the limits (100 ms, 8 ms, 500 ms) at the end.
//   quorin_mail_screens_bench

#include "app/core/state/provider.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/ui/details/mail_content_view.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/mail/ui/list/mail_row.h"
#include "app/ui/app_fonts.h"
#include "app/ui/app_theme.h"
#include "app/ui/keyed_item_list_view.h"
#include "bench/bench_ratio_reporter.h"
#include "host/system_time_zone.h"
#include "tests/support/build_paths.h"

#include "bench/list_frames.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QTimeZone>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace quorin;
using quorin::bench::paintViewport;

// accountColors() has one entry for each of these accounts, so the two change together.
constexpr int kAccounts = 3;
constexpr int kThreads = 100000;
constexpr int kThreadMessages = 100;
constexpr QSize kPane(280, 800);
constexpr QSize kDetails(900, 800);
constexpr int kScrollStep = 120;

// Gmail carries body data in the URL-safe base64 alphabet, here without the trailing padding.
QString base64Url(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Makes one HTML message whose sender, subject and unread state follow from i, so repeated runs
// get the same data. An empty html leaves the payload without a body, which is how the list rows
// are made; the long thread passes real bodies.
GmailMessagePtr gmailMessage(const QString &id, const QString &threadId, int i, const QDateTime &date, const QString &html)
{
    GmailMessage message;
    message.id = id;
    message.threadId = threadId;
    // Every third message is unread: 0, 3, 6 and so on.
    message.labelIds = i % 3 ? QStringList{QStringLiteral("INBOX")} : QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    GmailMessagePart payload;
    payload.mimeType = QStringLiteral("text/html");
    payload.headers = QList<GmailMessagePartHeader>{
        {QStringLiteral("From"), QStringLiteral("Sender %1 <sender%1@example.org>").arg(i % 211)},
        {QStringLiteral("To"), QStringLiteral("me@example.com")},
        {QStringLiteral("Subject"), QStringLiteral("Re: the hotel brochure proof, round %1").arg(i)},
        {QStringLiteral("Date"), date.toString(Qt::RFC2822Date)}};
    // The size is counted in characters, which equals the byte count only because messageBody()
    // writes plain ASCII.
    if (!html.isEmpty())
        payload.body = GmailMessagePartBody{std::nullopt, qint64(html.size()), base64Url(html)};
    message.payload = payload;
    message.snippet = QStringLiteral("Hi, the revised proof is attached with the changes we discussed on Monday");
    return std::make_shared<const GmailMessage>(message);
}

// The merged list as the screen holds it: newest first, one row per thread.
const QList<MailEntity> &listRows()
{
    // The rows are made on the first call and kept for the life of the program, so a benchmark
    // that must not time this work has to call the function before its loop.
    static const QList<MailEntity> rows = [] {
        QList<MailEntity> made;
        made.reserve(kThreads);
        const QDateTime start(QDate(2025, 9, 9), QTime(13, 55), QTimeZone::utc());
        for (int i = 0; i < kThreads; ++i) {
            const QString account = QStringLiteral("account%1@example.com").arg(i % kAccounts);
            // Each row is one minute older than the one before, which gives the newest-first
            // order: row 0 is at 13:55 and row 60 at 12:55.
            const GmailMessagePtr head =
                gmailMessage(QStringLiteral("m%1").arg(i), QStringLiteral("t%1").arg(i), i, start.addSecs(-i * 60), {});
            // The thread consists of its head message alone, so no row carries a longer
            // conversation.
            made << MailEntity::google(account, head, QList<GmailMessagePtr>{head});
        }
        return made;
    }();
    return rows;
}

// The keys must be spelled exactly as listRows() spells the account addresses.
const QHash<QString, QString> &accountColors()
{
    static const QHash<QString, QString> colors{{QStringLiteral("account0@example.com"), QStringLiteral("#f44336")},
                                                {QStringLiteral("account1@example.com"), QStringLiteral("#009688")},
                                                {QStringLiteral("account2@example.com"), QStringLiteral("#3f51b5")}};
    return colors;
}

// The list screen's rebuild: a painted tile per row whose texts are worked out when it is
// first painted.
void fillMailList(ui::KeyedItemListView &view)
{
    const double extent = mail_ui::mailRowExtent();
    const QList<MailEntity> &rows = listRows();
    // Each tile's closure holds a share of this cache, so it lives as long as any of those tiles.
    // A new one is made on every fill, so no pass of the reset benchmark starts with texts left
    // over from the pass before.
    const auto cache = std::make_shared<mail_ui::MailRowTextCache>(rows, QStringLiteral("INBOX"), accountColors());
    QList<ui::ListSection> sections;
    sections.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ui::ListSection section;
        // The message ids, m0 to m99999, are distinct, so the section keys are too.
        section.key = rows.at(i).messageIdOf().value_or(QString());
        section.extent = extent;
        const bool last = i == rows.size() - 1;
        // The closure keeps the row's index and not the row itself, so the sections must stay in
        // the order of the list the cache was made from.
        section.paintTile = [cache, i, last](QPainter &painter, const QRectF &rect, const ui::ListTileState &tile) {
            mail_ui::paintMailRow(painter, rect, cache->texts(i), tile.isSelected, last);
        };
        sections << std::move(section);
    }
    // Moved, so that the list of 100,000 sections is not copied within the timed part.
    view.setItems(std::move(sections));
}

std::unique_ptr<ui::KeyedItemListView> makeMailList()
{
    auto view = std::make_unique<ui::KeyedItemListView>();
    // The breakpoint, 1,048,576, is far above the 280-pixel pane, so the width never reaches it.
    view->setBreakpoint(1 << 20);
    view->setTopGap(0);
    // Lets show() run the normal show and layout steps without a window appearing.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kPane);
    view->show();
    // Handles the events already waiting from the show, so they do not fall into the first timed
    // pass.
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
        // The three rectangles split the height into thirds, with 8 pixels off the outer edges. In
        // a row 90 high starting at 0, the lines take 8 to 30, 30 to 60 and 60 to 82.
        const QRect top = option.rect.adjusted(24, 8, -12, -option.rect.height() * 2 / 3);
        painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sender"));
        painter->setFont(ui::bodyLargeTextStyle().font());
        painter->setPen(ui::themeOnSurfaceColor());
        const QRect middle = option.rect.adjusted(24, option.rect.height() / 3, -12, -option.rect.height() / 3);
        painter->drawText(middle, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->setFont(ui::bodyMediumTextStyle().font());
        painter->setPen(ui::secondaryTextColor());
        const QRect bottom = option.rect.adjusted(24, option.rect.height() * 2 / 3, -12, -8);
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Hi, the revised proof is attached"));
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The height is that of a mail row, cut to whole pixels, so both lists show about the same
        // number of rows in the pane.
        return QSize(kPane.width(), int(mail_ui::mailRowExtent()));
    }
};

QStringList plainSubjects()
{
    QStringList subjects;
    subjects.reserve(kThreads);
    for (const MailEntity &mail : listRows())
        subjects << mail.subject().value_or(QString());
    return subjects;
}

// The view does not take ownership of the model, so the caller must keep it alive. The benchmarks
// declare the model before the view, which destroys the view first.
std::unique_ptr<QListView> makePlainList(QStringListModel *model)
{
    auto view = std::make_unique<QListView>();
    view->setModel(model);
    // setItemDelegate() does not take ownership either; the view frees the delegate because it is
    // its parent.
    view->setItemDelegate(new PlainRowDelegate(view.get()));
    // Lets the view take one row's size for all of them instead of asking for 100,000 size hints.
    view->setUniformItemSizes(true);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kPane);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void BM_MailListResetAndFirstPaint(benchmark::State &state)
{
    // Builds the shared rows now, so the first timed pass does not pay for them.
    listRows();
    std::unique_ptr<ui::KeyedItemListView> view = makeMailList();
    for (auto _ : state) {
        fillMailList(*view);
        // Back to the top, so that each pass paints the same first rows.
        view->listArea()->verticalScrollBar()->setValue(0);
        benchmark::DoNotOptimize(paintViewport(view->listArea()->viewport()));
    }
    state.counters["rows"] = double(view->items().size());
}
// Passes repeat until about a second has been measured. The library also writes the minimum time
// into the run's name, which matters to anything that looks results up by name.
BENCHMARK(BM_MailListResetAndFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainListResetAndFirstPaint(benchmark::State &state)
{
    const QStringList subjects = plainSubjects();
    QStringListModel model;
    std::unique_ptr<QListView> view = makePlainList(&model);
    for (auto _ : state) {
        // Resets the model as the mail list's fill resets its view. The string list is implicitly
        // shared, so the subjects themselves are not copied.
        model.setStringList(subjects);
        view->verticalScrollBar()->setValue(0);
        benchmark::DoNotOptimize(paintViewport(view->viewport()));
    }
}
BENCHMARK(BM_PlainListResetAndFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MailListScrollFrame(benchmark::State &state)
{
    std::unique_ptr<ui::KeyedItemListView> view = makeMailList();
    // The fill and its pending events are finished before the timing starts, so the figure is for
    // scrolling alone. Tiles that come into view for the first time still have their texts made
    // within it.
    fillMailList(*view);
    QCoreApplication::processEvents();
    QScrollBar *bar = view->listArea()->verticalScrollBar();
    bench::scrollFrames(state, bar, view->listArea()->viewport(), kScrollStep);
}
BENCHMARK(BM_MailListScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainListScrollFrame(benchmark::State &state)
{
    // The model takes its strings here, outside the timed frames, and is declared before the view
    // that uses it.
    QStringListModel model(plainSubjects());
    std::unique_ptr<QListView> view = makePlainList(&model);
    QScrollBar *bar = view->verticalScrollBar();
    bench::scrollFrames(state, bar, view->viewport(), kScrollStep);
}
BENCHMARK(BM_PlainListScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Twelve numbered paragraphs followed by a quoted block, with the message number in the text so
// that no two bodies are the same.
QString messageBody(int i)
{
    QString html = QStringLiteral("<div dir=\"ltr\"><p>Hi Maya,</p>");
    for (int p = 0; p < 12; ++p)
        html += QStringLiteral("<p>Paragraph %1 of message %2: the revised proof moves the logo up, tightens the "
                               "headline and keeps the photo credits on the last page.</p>")
                    .arg(p)
                    .arg(i);
    html += QStringLiteral("<div class=\"gmail_quote\"><blockquote>Earlier message quoted here.</blockquote></div></div>");
    return html;
}

const QList<MailEntity> &longThread()
{
    // This takes two passes because each entity is given the complete list of messages, which
    // therefore has to exist first. The messages are an hour apart and oldest first, so the last
    // one is the newest.
    static const QList<MailEntity> thread = [] {
        QList<GmailMessagePtr> messages;
        const QDateTime start(QDate(2025, 9, 1), QTime(9, 0), QTimeZone::utc());
        for (int i = 0; i < kThreadMessages; ++i)
            messages << gmailMessage(QStringLiteral("lt%1").arg(i), QStringLiteral("long"), i, start.addSecs(i * 3600), messageBody(i));
        QList<MailEntity> made;
        for (const GmailMessagePtr &message : messages)
            made << MailEntity::google(QStringLiteral("account0@example.com"), message, messages);
        return made;
    }();
    return thread;
}

void BM_LongThreadOpen(benchmark::State &state)
{
    // Declared outside the loop, so one container serves all the screens and outlives each of
    // them.
    state::ProviderContainer providers;
    const QList<MailEntity> &thread = longThread();
    // The newest message is the one whose body the screen is asked to open.
    const QString primary = thread.last().messageIdOf().value_or(QString());
    for (auto _ : state) {
        // Filled in anew on each pass, because the settings are moved into the screen.
        mail_ui::MailDetailsScreen::Settings settings;
        settings.initialMessages = thread;
        settings.primaryMessageId = primary;
        auto screen = std::make_unique<mail_ui::MailDetailsScreen>(providers, std::move(settings));
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->resize(kDetails);
        screen->show();
        // Shown once its primary body has a face and the pane has painted.
        while (screen->findChildren<mail_ui::MailContentView *>().isEmpty())
            QCoreApplication::processEvents();
        // One more round after the content view exists, for the layout and paint events its
        // creation may have queued.
        QCoreApplication::processEvents();
        // grab() renders the whole screen into a pixmap, so painting is part of the figure. The
        // screen is destroyed at the end of the pass, which is timed as well.
        benchmark::DoNotOptimize(screen->grab());
    }
}
// Wall-clock time is used so that time spent waiting while events are processed counts too; CPU
// time would leave it out.
BENCHMARK(BM_LongThreadOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_PlainLongThreadOpen(benchmark::State &state)
{
    const QList<MailEntity> &thread = longThread();
    for (auto _ : state) {
        auto area = std::make_unique<QScrollArea>();
        // The column is created without a parent, but setWidget() below hands it to the scroll
        // area. The labels and the text browser become its children through the layout, so
        // deleting the area frees them all.
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        // All but the last message get a sender label and a subject label, 198 for 99 messages.
        // The last one is shown as a full body, like the primary message in the details pane.
        for (const MailEntity &message : thread.mid(0, thread.size() - 1)) {
            layout->addWidget(new QLabel(message.sender() ? message.sender()->email : QString()));
            layout->addWidget(new QLabel(message.subject().value_or(QString())));
        }
        auto *body = new QTextBrowser;
        body->setHtml(thread.last().bodyHtml().value_or(QString()));
        layout->addWidget(body);
        area->setWidget(column);
        area->setWidgetResizable(true);
        area->setAttribute(Qt::WA_DontShowOnScreen);
        area->resize(kDetails);
        area->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(area->grab());
    }
}
BENCHMARK(BM_PlainLongThreadOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    host::readSystemTimeZoneOnce(); // as the program does
    // The final 0 keeps a platform the caller has already set. This must come before QApplication,
    // which picks its platform plugin when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Needs the application object to exist, and comes before the benchmarks so that their text is
    // laid out with these fonts.
    ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The number is the limit in milliseconds, matching the unit the benchmarks are registered
    // with. These lines come after the runs because they read the times the reporter has gathered.
    printRatioAgainstLimit(reporter, "list of 100,000 threads: reset and first paint", "BM_MailListResetAndFirstPaint",
               "BM_PlainListResetAndFirstPaint", 100, "mail");
    printRatioAgainstLimit(reporter, "scroll frame of 100,000 threads", "BM_MailListScrollFrame", "BM_PlainListScrollFrame", 8, "mail");
    printRatioAgainstLimit(reporter, "thread of 100 messages opened to its primary body", "BM_LongThreadOpen", "BM_PlainLongThreadOpen", 500, "mail");
    benchmark::Shutdown();
    return 0;
}
