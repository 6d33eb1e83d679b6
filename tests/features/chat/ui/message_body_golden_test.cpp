// Message bodies as a person sees them: each fixture's HTML drawn by the body renderer
// with the shipped fonts, against the picture kept beside it. QUORIN_WRITE_GOLDEN=1 writes
// the pictures anew (look at them before keeping them).

#include "app/features/chat/ui/message/message_body_document.h"
#include "app/ui/app_fonts.h"
#include "tests/support/build_paths.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::chat_ui;

namespace {

constexpr int kWidth = 420;

QString goldenDir()
{
    return test::buildPath("CHAT_GOLDEN_DIR");
}

BodyLook look()
{
    BodyLook look;
    look.font.setFamilies(ui::appFontFamilies());
    look.font.setPixelSize(14);
    look.font.setHintingPreference(QFont::PreferNoHinting);
    look.text = QColor(0x1F, 0x1F, 0x24);
    look.link = QColor(0x1D, 0x5B, 0xD6);
    look.mention = QColor(0x1D, 0x5B, 0xD6);
    look.mentionFill = QColor(0xE3, 0xEC, 0xFB);
    look.codeFill = QColor(0xF1, 0xF1, 0xF4);
    look.quoteBar = QColor(0xC4, 0xC6, 0xD0);
    return look;
}

QImage render(const QString &html)
{
    QTextDocument document;
    renderMessageBody(document, html, look());
    document.setTextWidth(kWidth);
    const QSize size(kWidth, static_cast<int>(std::ceil(document.size().height())));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, look().text);
    document.documentLayout()->draw(&painter, context);
    return image;
}

// The share of pixels whose colour differs by more than a little (anti-aliasing and
// rasteriser rounding stay within it).
double differingShare(const QImage &a, const QImage &b)
{
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (qAbs(p.red() - q.red()) > 40 || qAbs(p.green() - q.green()) > 40 || qAbs(p.blue() - q.blue()) > 40)
                ++differing;
        }
    }
    return static_cast<double>(differing) / std::max<qint64>(1, qint64(a.width()) * a.height());
}

qint64 inkPixels(const QImage &image)
{
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixelColor(x, y).lightness() < 160 ? 1 : 0;
    return ink;
}

} // namespace

TEST(MessageBodyGolden, EachFixtureDrawsAsItsKeptPicture)
{
    ASSERT_GT(ui::registerAppFonts(test::buildPath("QUORIN_FONTS_DIR")), 0);
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans")));
    // The text is drawn in the shipped face, not a system stand-in.
    EXPECT_EQ(QFontInfo(look().font).family(), QStringLiteral("Noto Sans"));
    const QStringList fixtures = QDir(goldenDir()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    ASSERT_GE(fixtures.size(), 5);
    const bool writing = qEnvironmentVariableIsSet("QUORIN_WRITE_GOLDEN");
    for (const QString &fixture : fixtures) {
        QFile input(goldenDir() + QLatin1Char('/') + fixture);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << qPrintable(fixture);
        const QImage drawn = render(QString::fromUtf8(input.readAll()));
        // Every fixture has text to show: a blank drawing is a fault, not a picture.
        EXPECT_GT(inkPixels(drawn), 200) << qPrintable(fixture);
        const QString picture = goldenDir() + QLatin1Char('/') + QString(fixture).replace(QStringLiteral(".html"), QStringLiteral(".png"));
        if (writing) {
            drawn.save(picture);
            continue;
        }
        const QImage kept(picture);
        ASSERT_FALSE(kept.isNull()) << qPrintable(picture);
        ASSERT_EQ(drawn.size(), kept.size()) << qPrintable(fixture);
        EXPECT_LT(differingShare(drawn, kept.convertToFormat(QImage::Format_ARGB32)), 0.004) << qPrintable(fixture);
    }
}
