#include "app/features/mail/ui/details/mail_content_view.h"
#include "app/features/mail/ui/details/mail_quoted_text.h"
#include "tests/support/build_paths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::mail_ui;

namespace {

QString golden(const QString &name)
{
    QFile file(quorin::test::buildPath("MAIL_GOLDEN_DIR") + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The expected split is kept beside its input: the main part, a line "----- quoted -----"
// and the quoted part.
void expectGolden(const QString &name)
{
    const QString input = golden(name + QStringLiteral(".html"));
    ASSERT_FALSE(input.isEmpty()) << name.toStdString();
    const MailBodyParts parts = detectQuotedText(input);
    const QString produced = parts.main + QStringLiteral("\n----- quoted -----\n") + parts.quoted + QLatin1Char('\n');
    const QString expectedPath = quorin::test::buildPath("MAIL_GOLDEN_DIR") + QLatin1Char('/') + name + QStringLiteral(".expected");
    if (qEnvironmentVariableIsSet("QUORIN_WRITE_GOLDEN")) {
        QFile out(expectedPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(produced.toUtf8());
    }
    EXPECT_EQ(produced, golden(name + QStringLiteral(".expected"))) << name.toStdString();
}

} // namespace

TEST(DetectQuotedText, GmailQuotesFoldAndScriptsGo)
{
    expectGolden(QStringLiteral("quoted_gmail"));
}

TEST(DetectQuotedText, AReplyHeaderFoldsWithWhatFollowsIt)
{
    expectGolden(QStringLiteral("quoted_outlook"));
    // A wrapper whose text only contains the header further down is not the header.
    const MailBodyParts wrapped = detectQuotedText(
        QStringLiteral("<div><p>Thanks</p><div>From: Ana</div><p>Old text</p></div>"));
    EXPECT_EQ(wrapped.main, QStringLiteral("<div><p>Thanks</p></div>"));
    EXPECT_EQ(wrapped.quoted, QStringLiteral("<div>From: Ana</div><p>Old text</p>"));
}

TEST(DetectQuotedText, EmptyPlainAndAllQuotedBodies)
{
    EXPECT_EQ(detectQuotedText(QStringLiteral("  ")), MailBodyParts{});
    EXPECT_EQ(detectQuotedText(QStringLiteral("<p>Just this</p>")), (MailBodyParts{QStringLiteral("<p>Just this</p>"), QString()}));
    // Nothing of its own left: the whole body is the main part, nothing folded.
    const QString allQuoted = QStringLiteral("<blockquote>Earlier text</blockquote>");
    EXPECT_EQ(detectQuotedText(allQuoted), (MailBodyParts{allQuoted, QString()}));
    // Outlook's reference container when there is no other quote.
    EXPECT_EQ(detectQuotedText(QStringLiteral("<p>Hi</p><div id=\"mail-editor-reference-message-container\">Old</div>")),
              (MailBodyParts{QStringLiteral("<p>Hi</p>"),
                             QStringLiteral("<div id=\"mail-editor-reference-message-container\">Old</div>")}));
}

TEST(ShownMailBodyParts, AMainPartThatReadsAsNothingGivesWayToTheQuote)
{
    struct Case {
        const char *html;
        const char *main;
        const char *quoted;
    };
    const Case cases[] = {
        // Only blank markup of its own: the quote is what there is to read.
        {"<p>&nbsp;</p><blockquote>Earlier</blockquote>", "<blockquote>Earlier</blockquote>", ""},
        // An image is something to show: the quote stays folded.
        {"<p><img src=\"cid:logo\"></p><blockquote>Earlier</blockquote>", "<p><img src=\"cid:logo\"></p>",
         "<blockquote>Earlier</blockquote>"},
        {"<p>Mine</p><blockquote>Earlier</blockquote>", "<p>Mine</p>", "<blockquote>Earlier</blockquote>"},
    };
    for (const Case &c : cases) {
        const MailBodyParts parts = shownMailBodyParts(QString::fromUtf8(c.html));
        EXPECT_EQ(parts.main, QString::fromUtf8(c.main)) << c.html;
        EXPECT_EQ(parts.quoted, QString::fromUtf8(c.quoted)) << c.html;
    }
}
