/*
 * Pins down three separate steps of text handling: reducing a mail's HTML to its new words,
 * shortening long text to at most 160 characters, and decoding HTML references. Each test walks a
 * table of inputs with their expected results, and a failing row prints its input or its label.
 * The functions are called one at a time, so the HTML rows all give short results and the cutting
 * rows hand plain text directly to truncateAtSentence.
 */
#include "app/features/mail/data/mime/mail_snippet.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace {

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(MailSnippet, OnlyTheNewTextOfTheMailReachesTheSnippet)
{
    // Quoted mail goes whether it is marked by a class, by a blockquote, or only by an "On …
    // wrote:" line or a block of From, Sent, to and SUBJECT lines in plain divs. In the reference
    // row a doubly escaped ampersand ends up as a single "&", and the zero-width space &#8203;
    // vanishes. Input of nothing but blanks gives an empty text.
    const std::pair<const char *, const char *> cases[] = {
        {"<div>Harbour Hall it is.<br>I'll send the deposit today.</div>", "Harbour Hall it is. I'll send the deposit today."},
        {"<p>Thanks!</p><div class=\"gmail_quote\"><div class=\"gmail_attr\">On Tue, Tom wrote:</div>"
         "<blockquote>Old text</blockquote></div>",
         "Thanks!"},
        {"<p>See below</p><blockquote type=\"cite\">earlier</blockquote><div class=\"gmail_signature\">Maya | Northwind</div>",
         "See below"},
        {"<div class=\"moz-cite-prefix\">On 9/9 Tom wrote:</div><div class=\"yahoo_quoted\">x</div><p>Fine by me.</p>",
         "Fine by me."},
        {"<header>Newsletter</header><nav>Home | Shop</nav><p>Autumn sale starts Monday.</p><footer>Unsubscribe</footer>"
         "<script>track()</script><style>p{}</style><form><label>Email</label><input></form><noscript>x</noscript><iframe>y</iframe>",
         "Autumn sale starts Monday."},
        {"<div>Sure.</div><div>On Mon, Sep 8, 2025 at 9:00 Tom &lt;tom@x.example&gt; wrote:</div><div>&gt; earlier</div>",
         "Sure."},
        {"<div>OK</div><div>From: Tom</div><div>Sent: Monday</div><div>to: Maya</div><div>SUBJECT: Venue</div>", "OK"},
        // Only blanks and tabs fold; a no-break space stays.
        {"<p>Fish &amp;amp; chips&nbsp;at&#8203; 12:30 &#x2014; see you</p>", "Fish & chips\u00a0at 12:30 — see you"},
        {"<ul><li>Agenda</li><li>Budget</li></ul><p>\n\n\n\n   Wrap   up\t\tnow</p>", "Agenda Budget Wrap up now"},
        {"   \n  ", ""},
    };
    for (const auto &[html, expected] : cases)
        EXPECT_EQ(mailSnippetFromHtml(QString::fromUtf8(html)).toStdString(), std::string(expected)) << html;
}

TEST(MailSnippet, LongTextIsCutAtASentenceAWordOrTheLimit)
{
    const QString sentence = QStringLiteral("The venue walk-through moved to Thursday. "); // 42 characters
    const QString word = QStringLiteral("walkthrough "); // 12 characters
    // 10 × 16 characters land exactly on the limit, which still counts as fitting: no cut and no
    // ellipsis.
    const QString exactly160 = repeated(QStringLiteral("0123456789"), 16);
    struct Case {
        const char *what;
        QString text;
        QString expected;
    };
    // In the sentence row a fourth sentence would end at 3 × 42 + 41 = 167, past the limit, so the
    // third is the last that fits.
    const Case cases[] = {
        {"160 characters stay whole", exactly160, exactly160},
        // Three sentences are 3 × 41 + 2 = 125 characters: at least 96, so cut there, no ellipsis.
        {"cut after the last whole sentence", repeated(sentence, 5),
         repeated(sentence, 3).trimmed()},
        // No sentence end: 13 words are 155 characters (at least 80), so cut after them with
        // "…", which counts toward the 160.
        {"cut after the last whole word", repeated(word, 20), repeated(word, 13).trimmed() + QChar(0x2026)},
        // One sentence of 95 characters is too short, words carry the cut instead.
        {"a short first sentence falls back to words",
         repeated(QStringLiteral("abcd "), 19).trimmed() + QStringLiteral(". ") + repeated(QStringLiteral("efgh "), 30),
         [] {
             QString words = repeated(QStringLiteral("abcd "), 19).trimmed() + QStringLiteral(".");
             // The bound is 159 because the ellipsis takes one place. From 95 characters, twelve
             // additions of five reach 155; a thirteenth would make 160.
             while (QString(words + QStringLiteral(" efgh")).size() <= 159)
                 words += QStringLiteral(" efgh");
             return QString(words + QChar(0x2026));
         }()},
        {"one 300-character word", QString(300, QLatin1Char('x')), QString(159, QLatin1Char('x')) + QChar(0x2026)},
        {"trailing blanks before the cut go", QString(158, QLatin1Char('y')) + QStringLiteral("  ") + QString(50, QLatin1Char('z')),
         QString(158, QLatin1Char('y')) + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        // In the last row the first 159 characters are 158 letters and one blank; the blank is
        // dropped before the ellipsis, so the result has 159 characters, not 160.
        const QString cut = truncateAtSentence(c.text);
        EXPECT_EQ(cut.toStdString(), c.expected.toStdString()) << c.what;
        EXPECT_LE(cut.size(), 160) << c.what;
    }
}

TEST(MailSnippet, EntitiesAreDecodedAndNothingElse)
{
    // Decoded angle brackets stay as visible text and tags already in the input survive, so this
    // function must not be used to strip markup. &#x1F600; lies beyond 16 bits and takes two
    // QChars.
    const std::pair<const char *, const char *> cases[] = {
        {"Fish &amp; chips", "Fish & chips"},
        {"&lt;b&gt;bold&lt;/b&gt; &eacute;t&eacute; &#8217; &#x1F600;", "<b>bold</b> été ’ 😀"},
        {"<b>not a tag</b> </title> &lt;", "<b>not a tag</b> </title> <"},
        {"no references", "no references"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(decodeHtmlEntities(QString::fromUtf8(text)).toStdString(), std::string(expected)) << text;
}
