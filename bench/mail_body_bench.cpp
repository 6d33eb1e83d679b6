// The work a mail body goes through before its page is shown: the dark-colour rewrite and
// the quote split with the inline images put in, each timed per megabyte of body at
// 100 KB, 1 MB and 5 MB, beside a plain parse of the same bytes with the same HTML parser.

#include "app/features/mail/ui/body/dark_mode_mail_html.h"
#include "app/features/mail/ui/details/mail_content_view.h"
#include "app/features/mail/ui/details/mail_quoted_text.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace quorin;

// sizes() registers one run per entry and main() looks the results up by the same numbers, so an
// added entry is both measured and reported.
constexpr qsizetype kSizes[] = {100 * 1024, 1024 * 1024, 5 * 1024 * 1024};

// A newsletter-like body of about `size` bytes: styled blocks with inline colours and
// inline images, and a quoted earlier mail at its end.
const QString &body(qsizetype size)
{
    // Each size is built once and then shared by the benchmarks. operator[] puts in an empty
    // string on first request, which the check below takes as not built yet. References handed out
    // earlier stay valid, because std::map does not move its entries when others are added.
    static std::map<qsizetype, QString> bodies;
    QString &html = bodies[size];
    if (!html.isEmpty())
        return html;
    html = QStringLiteral("<html><body style=\"color: #333\">");
    int n = 0;
    // Stopping 400 characters short leaves room for the last block, of roughly 360 characters, and
    // the quote, so the result lands within a few hundred characters of the size. The text is
    // ASCII, so characters and UTF-8 bytes agree.
    while (html.size() < size - 400) {
        // The image number wraps at eight to match images(): block 9 refers to image1@mail.
        html += QStringLiteral("<div style=\"color:#333333; background-color: #f5f5f5\"><p style=\"color: #202124\">"
                               "Paragraph %1 of the weekly letter, with a <a href=\"https://example.com/%1\" "
                               "style=\"color:#2196f3\">link</a> and <span style=\"color:#abc\">a note</span>.</p>"
                               "<table bgcolor=\"#ffffff\"><tr><td style=\"background: #eeeeee\">cell</td></tr></table>"
                               "<img src=\"cid:image%2@mail\" alt=\"\"></div>\n")
                    .arg(n)
                    .arg(n % 8);
        ++n;
    }
    html += QStringLiteral("<div class=\"gmail_quote\"><div class=\"gmail_attr\">On Mon, Anna wrote:</div>"
                           "<blockquote><p>Earlier text</p></blockquote></div></body></html>");
    return html;
}

// The cid is what the body's image references name, and the id is the key for the image data. The
// count must stay equal to the modulus in body(), or some references would have no file.
QList<MailFileEntity> images()
{
    QList<MailFileEntity> files;
    for (int i = 0; i < 8; ++i) {
        MailFileEntity file;
        file.id = QStringLiteral("att%1").arg(i);
        file.cid = QStringLiteral("image%1@mail").arg(i);
        file.mimeType = QStringLiteral("image/png");
        files << file;
    }
    return files;
}

double megabytes(qsizetype bytes)
{
    return double(bytes) / (1024 * 1024);
}

void BM_DarkModeRewrite(benchmark::State &state)
{
    // Built before the loop, so making the body is not timed.
    const QString &html = body(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(mail_ui::darkModeMailHtml(html));
    state.counters["MB"] = megabytes(html.toUtf8().size());
}

void BM_QuoteSplitAndInlineImages(benchmark::State &state)
{
    const QString &html = body(state.range(0));
    const QList<MailFileEntity> files = images();
    QHash<QString, QString> data;
    for (const MailFileEntity &file : files)
        data.insert(file.id, QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="));
    // The images go in first and the quote search works on that result, so the figure covers both
    // steps.
    for (auto _ : state)
        benchmark::DoNotOptimize(mail_ui::detectQuotedText(mail_ui::resolveCidImages(html, files, data)));
    state.counters["MB"] = megabytes(html.toUtf8().size());
}

// The plain reference: the same bytes parsed by the parser both use, and dropped.
void BM_PlainParse(benchmark::State &state)
{
    // The parse tree points into these bytes, so they must outlive it.
    const QByteArray bytes = body(state.range(0)).toUtf8();
    for (auto _ : state) {
        GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(output);
        // Freeing the tree is inside the timed loop, and without it each pass would leak a whole
        // tree.
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.counters["MB"] = megabytes(bytes.size());
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (qsizetype size : kSizes)
        b->Arg(size);
    // main() prints the adjusted times as milliseconds, which holds only while this unit is set.
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DarkModeRewrite)->Apply(sizes);
BENCHMARK(BM_QuoteSplitAndInlineImages)->Apply(sizes);
BENCHMARK(BM_PlainParse)->Apply(sizes);

// Prints the usual console table and also keeps, by run name, the time per iteration and the
// megabytes, for main() to compare afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Aggregates such as means are left out. A run without the MB counter gets 1, so
            // dividing by it changes nothing.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.counters.count("MB") ? double(run.counters.at("MB")) : 1};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *name : {"BM_DarkModeRewrite", "BM_QuoteSplitAndInlineImages"}) {
        for (qsizetype size : kSizes) {
            // The library appends the argument to the name, as in BM_PlainParse/102400.
            const std::string suffix = "/" + std::to_string(size);
            const auto work = reporter.times.find(name + suffix);
            const auto plain = reporter.times.find("BM_PlainParse" + suffix);
            // A command-line filter can leave either run out, and a zero plain time could not be
            // divided by.
            if (work == reporter.times.end() || plain == reporter.times.end() || plain->second.first <= 0)
                continue;
            // For example, 200 ms for 5 MB prints 40.0 ms per MB, and 2.00 x if the plain parse
            // took 100 ms. The limit is only printed: the exit status stays 0.
            std::printf("%s at %.2f MB: %.1f ms per MB (limit %s), %.2f x the plain parse\n", name, work->second.second,
                        work->second.first / work->second.second,
                        std::string(name) == "BM_DarkModeRewrite" ? "100" : "50", work->second.first / plain->second.first);
        }
    }
    benchmark::Shutdown();
    return 0;
}
