/*
 * Turns a tree of styled text into HTML for a QTextDocument and lays it out, and breaks plain text
 * into a limited number of elided lines. toHtml builds nested tags from the tree; layoutSpan puts
 * them in one div carrying the base colour and then fixes the line heights on the finished blocks.
 * toHtml and plainText walk the tree in the same order, so character counts taken from one hold
 * for the other.
 */
#include "app/ui/text_span.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include "app/ui/ui_metrics.h"

namespace quorin::ui {

namespace {

// Half-opaque red, alpha 128 of 255, becomes rgba(255,0,0,0.502).
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace

QString TextSpan::plainText() const
{
    QString out = text;
    for (const TextSpan &child : children)
        out += child.plainText();
    return out;
}

QString TextSpan::toHtml() const
{
    QStringList css;
    if (color)
        css << QStringLiteral("color:") + cssColor(*color);
    if (weight)
        css << QStringLiteral("font-weight:%1").arg(*weight);
    if (size)
        css << QStringLiteral("font-size:%1pt").arg(pixelsToPoints(UiMetrics::textPx(*size)), 0, 'f', 3);
    if (underline)
        css << QStringLiteral("text-decoration:underline");
    // Escaping comes first; done after the newline replacement it would turn the inserted br tags
    // into visible text.
    QString body = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    for (const TextSpan &child : children)
        body += child.toHtml();
    if (css.isEmpty())
        return body;
    return QStringLiteral("<span style=\"") + css.join(QLatin1Char(';')) + QStringLiteral("\">") + body
         + QStringLiteral("</span>");
}

void layoutSpan(QTextDocument &document, const TextSpan &span, const TextStyle &base, double width, bool centred)
{
    document.setDocumentMargin(0);
    document.setDefaultFont(base.font());
    QTextOption option;
    option.setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    const QString color = base.color ? cssColor(*base.color) : QStringLiteral("black");
    document.setHtml(QStringLiteral("<div style=\"color:") + color + QStringLiteral("; white-space:pre-wrap\">")
                     + span.toHtml() + QStringLiteral("</div>"));
    // Every line box takes the style's line height, as the theme's text styles say.
    const double line = base.linePx();
    // setHtml replaces the blocks, so their formats can be set only after it.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(line, QTextBlockFormat::FixedHeight);
        format.setTopMargin(0);
        format.setBottomMargin(0);
        cursor.setBlockFormat(format);
    }
    // A zero or negative width sets no wrap width, which callers use to measure the natural width.
    if (width > 0)
        document.setTextWidth(width);
}

QString elideToLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all remaining text, not just what fits, so elidedText can
        // see that more follows; with maxLines 0 the test never holds and no line is cut.
        if (lines.size() + 1 == maxLines) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace quorin::ui
