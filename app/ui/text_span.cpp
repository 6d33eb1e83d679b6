#include "app/ui/text_span.h"

#include <QTextDocument>
#include <QTextOption>

#include "app/ui/ui_metrics.h"

namespace quorin::ui {

namespace {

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
        css << QStringLiteral("font-size:%1px").arg(qRound(UiMetrics::textPx(*size)));
    if (underline)
        css << QStringLiteral("text-decoration:underline");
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
    if (width > 0)
        document.setTextWidth(width);
}

} // namespace quorin::ui
